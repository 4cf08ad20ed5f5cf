#include "base/Startup.h"
#include "base/TemporaryFiles.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tw;

namespace {

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

} // namespace

TEST(TemporaryFiles, TemporariesOfAKilledRunAreGoneAfterTheNextStart)
{
    tw::test::TempDir data, backups;
    const QString killedCopy = temporaries::siblingName(backups.file("a.jbk"), "part");

    // A run that is killed while it writes a backup copy.
    QProcess run;
    run.start(QStringLiteral(TENWICK_START_PROBE), {"--hold-temporary", data.path(), killedCopy});
    const QByteArray ready = "temporary-in-flight";
    QByteArray output;
    while (!output.contains(ready) && run.waitForReadyRead(30000))
        output += run.readAllStandardOutput();
    ASSERT_TRUE(output.contains(ready)) << output.toStdString();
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
