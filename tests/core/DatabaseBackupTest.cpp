#include "shell/Backup.h"
#include "data/DatabaseBackup.h"
#include "support/DbFixture.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace tw;
using tw::test::DbFixture;

namespace {

// First column of the first row of a query on a database file, through a
// connection of its own; -1 when the query fails.
qint64 scalarInFile(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 result = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class DatabaseBackup : public DbFixture {
protected:
    QString backupPath(const QString &name) { return backups.file(name); }
    tw::test::TempDir backups;
};

TEST_F(DatabaseBackup, BackupTakenWhileAnotherConnectionWritesIsConsistentAndRestores)
{
    // A second connection commits pairs of rows; every consistent state holds
    // an even number of them.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(dm->databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray filler(2000, 'x');
        for (int i = 0; !stop; ++i) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int k = 0; k < 2; ++k) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, "insert into log(oprman, memo) values('writer', ?)", -1, &st, nullptr);
                sqlite3_bind_text(st, 1, filler.constData(), int(filler.size()), SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_finalize(st);
            }
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++committed;
        }
        sqlite3_close(db);
    });
    while (committed < 20)
        std::this_thread::yield();

    QStringList taken;
    for (int i = 0; i < 5; ++i) {
        const QString target = backupPath(QStringLiteral("b%1.jbk").arg(i));
        QString error;
        ASSERT_TRUE(backupDatabase(dm->databasePath(), target, &error)) << error.toStdString();
        taken << target;
    }
    stop = true;
    writer.join();
    const qint64 atEnd = scalarInFile(dm->databasePath(), "select count(*) from log");

    qint64 previous = 0;
    for (const QString &file : taken) {
        QString error;
        EXPECT_TRUE(dbfile::check(file, &error)) << error.toStdString();
        const qint64 rows = scalarInFile(file, "select count(*) from log");
        EXPECT_GT(rows, 0);
        EXPECT_EQ(rows % 2, 0) << "backup cut through a transaction";
        EXPECT_GE(rows, previous);
        previous = rows;
        // Self-contained files: nothing beside them.
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
    EXPECT_EQ(filesIn(backups.path()).size(), taken.size()) << filesIn(backups.path()).join(' ').toStdString();
    EXPECT_GT(atEnd, previous) << "the writer did not run during the backups";

    QString error;
    ASSERT_TRUE(restoreDatabase(*dm, taken.last(), &error)) << error.toStdString();
    dm = std::make_unique<TDM>();
    ASSERT_NO_THROW(dm->ConnectDatabase());
    EXPECT_EQ(dm->Scalar("select count(*) from log").toLongLong(), previous);
    EXPECT_EQ(dm->Scalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(DatabaseBackup, RestoreReplacesDatabaseAndKeepsTheOldOneAsSafetyCopy)
{
    for (const char *name : {"a.jbk", "b.Jbk"}) {
        SCOPED_TRACE(name);
        const QString file = backupPath(QString::fromLatin1(name));
        QString error;
        ASSERT_TRUE(backupDatabase(dm->databasePath(), file, &error)) << error.toStdString();
        // Changed after the backup, still in the write-ahead log when restoring.
        ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'after')", {500})));

        DatabaseRestore restore(file, dm->databasePath());
        ASSERT_TRUE(restore.prepare()) << restore.error().toStdString();
        dm->Disconnect();
        ASSERT_TRUE(restore.swap()) << restore.error().toStdString();
        EXPECT_EQ(scalarInFile(restore.safetyCopy(), "select count(*) from baseinfo where id = 500"), 1);

        dm = std::make_unique<TDM>();
        ASSERT_NO_THROW(dm->ConnectDatabase());
        EXPECT_EQ(count("select * from baseinfo where id = 500"), 0);
        EXPECT_EQ(count("select * from baseinfo where id <= 15"), 15);
        EXPECT_FALSE(QFile::exists(restore.preparedFile()));
    }
}

TEST_F(DatabaseBackup, UnusableFilesAreRefusedAndTheCurrentDataStays)
{
    const QString good = backupPath("good.jbk");
    QString error;
    ASSERT_TRUE(backupDatabase(dm->databasePath(), good, &error));
    const QByteArray bytes = tw::test::readFile(good);

    tw::test::writeFile(backupPath("text.jbk"), "这不是数据库\nnot a database either\n");
    tw::test::writeFile(backupPath("half.jbk"), bytes.left(bytes.size() / 2));
    tw::test::writeFile(backupPath("head.jbk"), bytes.left(4096));
    tw::test::writeFile(backupPath("empty.jbk"), QByteArray());
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(backupPath("other.jbk")).constData(), &db);
        sqlite3_exec(db, "create table baseinfo(id integer); insert into baseinfo values(1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'keep')", {700})));
    const QStringList before = filesIn(dir.path());
    for (const char *name : {"text.jbk", "half.jbk", "head.jbk", "empty.jbk", "other.jbk", "missing.jbk"}) {
        SCOPED_TRACE(name);
        QString why;
        EXPECT_FALSE(dbfile::check(backupPath(QString::fromLatin1(name)), &why));
        EXPECT_FALSE(why.isEmpty());
        why.clear();
        EXPECT_FALSE(restoreDatabase(*dm, backupPath(QString::fromLatin1(name)), &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(dm->isConnected());
        EXPECT_EQ(count("select * from baseinfo where id = 700"), 1);
        EXPECT_EQ(filesIn(dir.path()), before);
    }
    // The database in use cannot be restored onto itself.
    EXPECT_FALSE(restoreDatabase(*dm, dm->databasePath(), &error));
    EXPECT_TRUE(dm->isConnected());
    EXPECT_EQ(count("select * from baseinfo where id = 700"), 1);
    EXPECT_TRUE(dbfile::check(good, &error)) << error.toStdString();
}

TEST_F(DatabaseBackup, RestoreStoppedBeforeTheSwapLeavesTheOldDatabaseWorking)
{
    const QString file = backupPath("x.jbk");
    QString error;
    ASSERT_TRUE(backupDatabase(dm->databasePath(), file, &error));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'mine')", {600})));
    const QStringList before = filesIn(dir.path());

    bool asked = false;
    EXPECT_FALSE(restoreDatabase(*dm, file, &error, runDirectly, [&] {
        asked = true;
        return false;
    }));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(error.isEmpty());

    // The data module works on the old data again, shared queries included.
    ASSERT_TRUE(dm->isConnected());
    EXPECT_EQ(count("select * from baseinfo where id = 600"), 1);
    EXPECT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'more')", {601})));
    EXPECT_GT(dm->cdsOpr->recordCount(), 0);
    EXPECT_EQ(dm->Scalar("PRAGMA integrity_check").toString(), "ok");
    // No prepared copy or safety copy left behind.
    QStringList after = filesIn(dir.path());
    after.removeAll("fw.db-wal");
    after.removeAll("fw.db-shm");
    QStringList expected = before;
    expected.removeAll("fw.db-wal");
    expected.removeAll("fw.db-shm");
    EXPECT_EQ(after, expected);
}

TEST_F(DatabaseBackup, FailedBackupLeavesNoFileAndExistingTargetIsKept)
{
    QString error;
    EXPECT_FALSE(backupDatabase(dir.file("no-such.db"), backupPath("a.jbk"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(filesIn(backups.path()).isEmpty());

    tw::test::writeFile(backupPath("taken.jbk"), "mine");
    EXPECT_FALSE(backupDatabase(dm->databasePath(), backupPath("taken.jbk"), &error));
    EXPECT_EQ(tw::test::readFile(backupPath("taken.jbk")), "mine");
    EXPECT_EQ(filesIn(backups.path()), QStringList{"taken.jbk"});
}

TEST(BackupFileName, LastThreeCharactersOfTheNameBecomeJbk)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/home/x/a.txt", "/home/x/a.jbk"},
        {"/home/x/backup", "/home/x/bacjbk"},
        {"/home/x/x.JBK", "/home/x/x.jbk"},
        {"/home/x/y.jbk", "/home/x/y.jbk"},
        {"/home/x/数据备份.mdb", "/home/x/数据备份.jbk"},
        {"C:\\data\\fw.zip", "C:\\data\\fw.jbk"},
        {"/home/x/ab", "/home/x/ab.jbk"},
    };
    for (const auto &[chosen, expected] : cases)
        EXPECT_EQ(backupFileName(QString::fromUtf8(chosen)).toStdString(), expected);
}
