// Backups and restores of a shared PostgreSQL database: archives written by
// the server's tools, checked like the SQLite file's copies.
#include "base/Errors.h"
#include "data/Schema.h"
#include "data/ServerArchive.h"
#include "shell/AutoBackup.h"
#include "shell/Backup.h"
#include "support/DbFixture.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <atomic>
#include <thread>

namespace tw {
namespace {

using test::DbFixture;

class ServerBackup : public DbFixture {
protected:
    void SetUp() override
    {
        TW_POSTGRES_ONLY();
        DbFixture::SetUp();
    }
    DatabaseSource source() const { return DatabaseSource::of(*dm); }
    QString backupPath(const QString &name) { return backups.file(name); }

    // An archive written by pg_dump directly, for files this program would
    // not have written.
    void dumpDirectly(const QString &target)
    {
        const DatabaseSettings &s = database->settings();
        QProcess p;
        p.start(QStringLiteral("pg_dump"), {"-Fc", "-n", database->schema(), "-f", target, "-h", s.host, "-p", s.port,
                                            "-U", s.role, "-d", s.name});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    }
    test::TempDir backups;
};

TEST_F(ServerBackup, BackupTakenWhileAnotherWorkstationWritesIsConsistentAndRestores)
{
    // Another workstation commits pairs of rows; every consistent state
    // holds an even number of them.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::thread writer([&] {
        TDM station;
        database->attach(station);
        station.ConnectDatabase();
        while (!stop) {
            TDM::Transaction t(station);
            station.Exec("insert into log(oprman, memo) values('writer', 'a')");
            station.Exec("insert into log(oprman, memo) values('writer', 'b')");
            t.commit();
            ++committed;
        }
    });
    while (committed < 20)
        std::this_thread::yield();
    QStringList taken;
    for (int i = 0; i < 3; ++i) {
        taken << backupPath(QStringLiteral("b%1.jbk").arg(i));
        EXPECT_NO_THROW(backupDatabase(source(), taken.last()));
    }
    stop = true;
    writer.join();

    // Restored, the last copy holds whole transactions only, and not the
    // rows written after it.
    const qint64 atEnd = dm->Scalar("select count(*) from log").toLongLong();
    ASSERT_NO_THROW(restoreDatabase(*dm, taken.last()));
    auto after = secondWorkstation();
    const qint64 restored = after->Scalar("select count(*) from log").toLongLong();
    EXPECT_GT(restored, 0);
    EXPECT_EQ(restored % 2, 0) << "backup cut through a transaction";
    EXPECT_LT(restored, atEnd);
    // Ids go on from the restored counters.
    EXPECT_NO_THROW(after->Exec("insert into log(oprman, memo) values('after', 'c')"));
    // The data replaced is kept as the safety copy in the backup folder.
    const QStringList safety =
        QDir(backupFolderPath(dir.path())).entryList({QStringLiteral("fw-before-restore-*.jbk")}, QDir::Files);
    ASSERT_EQ(safety.size(), 1);
    EXPECT_NO_THROW(checkBackup(source(), QDir(backupFolderPath(dir.path())).filePath(safety.first())));
}

TEST_F(ServerBackup, UnusableArchivesAreRefusedAndTheCurrentDataStays)
{
    const QString good = backupPath("good.jbk");
    ASSERT_NO_THROW(backupDatabase(source(), good));
    dm->Exec("insert into baseinfo(id, flag, code) values(500, 4, 'O''Neil')");

    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    test::writeFile(backupPath("text.jbk"), "not an archive");
    test::writeFile(backupPath("cut.jbk"), bytes.left(bytes.size() * 2 / 3));

    // Archives with what the program never makes, or of a newer version.
    dm->Exec("create view rooms_view as select id, code from baseinfo");
    dumpDirectly(backupPath("view.jbk"));
    dm->Exec("drop view rooms_view");
    dm->Exec("update schema_info set version = 99");
    dumpDirectly(backupPath("newer.jbk"));
    dm->Exec(QStringLiteral("update schema_info set version = %1").arg(schema::currentVersion()));

    const struct {
        const char *file;
        const char *says;
    } cases[] = {
        {"missing.jbk", "文件不存在"},
        {"text.jbk", "不是有效的备份文件"},
        {"cut.jbk", "备份"},
        {"view.jbk", "本系统没有的对象"},
        {"newer.jbk", "更新版本"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        DatabaseRestore restore(backupPath(c.file), source());
        const QString why = test::refusal([&] { restore.prepare(); });
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
        EXPECT_EQ(test::refusal([&] { restore.swap(); }), why);
        EXPECT_EQ(count("select * from baseinfo where code = 'O''Neil'"), 1);
    }

    // Stopped before the replacement, nothing changes and no safety copy stays.
    DatabaseRestore stopped(good, source());
    ASSERT_NO_THROW(stopped.prepare());
    stopped.beforeReplace = [] { return false; };
    EXPECT_THROW(stopped.swap(), UserError);
    EXPECT_EQ(count("select * from baseinfo where code = 'O''Neil'"), 1);
    EXPECT_TRUE(QDir(backupFolderPath(dir.path())).entryList(QDir::Files).isEmpty());
}

TEST_F(ServerBackup, ScheduledBackupWritesAnArchiveAndTellsAFailure)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const QString target = backupPath("nightly.jbk");
    EXPECT_EQ(RunBackupCommand({target}, o, e), kBackupDone) << err.toStdString();
    EXPECT_TRUE(out.contains("nightly.jbk")) << out.toStdString();
    EXPECT_NO_THROW(checkBackup(source(), target));

    // A server that does not answer: not run, and told at the next login.
    appState().database.port = QStringLiteral("1");
    EXPECT_EQ(RunBackupCommand({backupPath("other.jbk")}, o, e), kBackupNotRun);
    EXPECT_FALSE(QFile::exists(backupPath("other.jbk")));
    EXPECT_EQ(pendingBackupFailures(dir.path()).size(), 1);
}

} // namespace
} // namespace tw
