#include "base/Startup.h"
#include "base/TemporaryFiles.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tw;

namespace {

const char *kDataVar = "TENWICK_KILLED_RUN_DATA";
const char *kFileVar = "TENWICK_KILLED_RUN_FILE";
const char *kReady = "temporary-in-flight";

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

} // namespace

// Not a test of its own: the run that the test below kills. It does what a
// backup does up to the middle of writing its copy and then waits.
TEST(TemporaryFiles, DISABLED_RunKilledWhileWritingACopy)
{
    const QString data = qEnvironmentVariable(kDataVar);
    const QString file = qEnvironmentVariable(kFileVar);
    if (data.isEmpty() || file.isEmpty())
        GTEST_SKIP();
    auto *inFlight = new temporaries::InFlight(data, file); // never finished
    ASSERT_TRUE(inFlight->recorded());
    tw::test::writeFile(file, QByteArray(4096, 'p'));
    tw::test::writeFile(file + "-journal", QByteArray(512, 'j'));
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    QThread::sleep(60);
}

TEST(TemporaryFiles, TemporariesOfAKilledRunAreGoneAfterTheNextStart)
{
    tw::test::TempDir data, backups;
    const QString killedCopy = temporaries::siblingName(backups.file("a.jbk"), "part");

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDataVar, data.path());
    env.insert(kFileVar, killedCopy);
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=TemporaryFiles.DISABLED_RunKilledWhileWritingACopy"});
    QByteArray output;
    while (!output.contains(kReady) && run.waitForReadyRead(30000))
        output += run.readAllStandardOutput();
    ASSERT_TRUE(output.contains(kReady)) << output.toStdString();
    run.kill();
    run.waitForFinished();
    ASSERT_TRUE(QFile::exists(killedCopy));
    ASSERT_EQ(temporaries::recorded(data.path()), QStringList{killedCopy});

    // A restore copy beside the database from a run before the record, with
    // the engine's journal, and a copy this process is still writing.
    tw::test::writeFile(data.file("fw.db.restore-1a2b3c4d.tmp"), "half a database");
    tw::test::writeFile(data.file("fw.db.restore-1a2b3c4d.tmp-journal"), "journal");
    auto writing = std::make_unique<temporaries::InFlight>(data.path(), data.file("fw.db.restore-9f8e7d6c.tmp"));
    ASSERT_TRUE(writing->recorded());
    tw::test::writeFile(writing->path(), "in progress");

    {
        tw::test::AppStateGuard guard;
        StartOptions options;
        options.dataDir = data.path();
        initialiseProcessState(data.path(), options);
    }

    EXPECT_TRUE(filesIn(backups.path()).isEmpty()) << filesIn(backups.path()).join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(data.file("fw.db.restore-1a2b3c4d.tmp")));
    EXPECT_FALSE(QFile::exists(data.file("fw.db.restore-1a2b3c4d.tmp-journal")));
    EXPECT_TRUE(QFile::exists(writing->path()));
    EXPECT_EQ(temporaries::recorded(data.path()), QStringList{writing->path()});

    // Finished, the copy and every trace of the record are gone.
    writing.reset();
    for (const QString &name : filesIn(data.path()))
        EXPECT_TRUE(name.endsWith(".ini")) << name.toStdString();
}
