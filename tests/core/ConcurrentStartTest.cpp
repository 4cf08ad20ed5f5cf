// Several programs started at the same moment on one data folder.
#include "data/DataModule.h"
#include "data/Schema.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tw;

// Starts three start probes at the same moment on a new temporary folder and repeats this six
// times. Each probe has 30 seconds to exit normally with code 0, and its error output is printed
// if it does not. The test then opens fw.db and requires the current schema version with the
// delivered rows present once: 15 baseinfo rows, one maxvalue row and one cs row. Racing first
// starts must therefore neither fail nor write the delivered rows twice.
TEST(ConcurrentStart, ProgramsStartingTogetherOnANewFolderAllStart)
{
    constexpr int kTrials = 6;
    constexpr int kPrograms = 3;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        test::TempDir dir;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < kPrograms; ++i) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->start(QStringLiteral(TENWICK_START_PROBE), {QStringLiteral("--data-dir"), dir.path()});
        }
        for (auto &p : programs) {
            ASSERT_TRUE(p->waitForFinished(30000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        // One schema with its delivered rows, written once.
        TDM dm;
        dm.setDatabasePath(dir.file(QStringLiteral("fw.db")));
        ASSERT_NO_THROW(dm.openConnection());
        EXPECT_EQ(schema::storedVersion(dm.db()), schema::currentVersion());
        EXPECT_EQ(dm.Scalar("select count(*) from baseinfo").toInt(), 15);
        EXPECT_EQ(dm.Scalar("select count(*) from maxvalue").toInt(), 1);
        EXPECT_EQ(dm.Scalar("select count(*) from cs").toInt(), 1);
    }
}
