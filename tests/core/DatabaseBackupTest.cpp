/*
 * Tests backing up and restoring the program's SQLite database file. The cases cover a backup
 * taken while another connection writes, restore with a safety copy, refusal of damaged or
 * foreign-layout files, and older versions that upgrade. They also cover the live file reached
 * under other names, a prepared copy damaged before the swap, a restore stopped before the swap,
 * failed backups, and backup file naming. The helpers open files through raw sqlite3 connections
 * of their own, so checks see what is on disk rather than what the data module holds. After a
 * restore that goes ahead, each test builds a fresh TDM and connects it to reach the restored
 * data.
 */
#include "shell/Backup.h"
#include "base/TemporaryFiles.h"
#include "data/DatabaseBackup.h"
#include "data/Schema.h"
#include "support/DbFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <atomic>
#include <filesystem>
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
    // Opened read-only, so a check never creates or changes the file; a missing file fails to open
    // and yields -1.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = sqlite3_column_int64(st, 0);
        // sqlite3_finalize and sqlite3_close accept a null handle, so both run on every path,
        // including a failed open or prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

QStringList filesIn(const QString &folder)
{
    // File names only, sorted by name, so two listings of the same folder compare equal whatever
    // order the file system returns.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Runs statements on a database file (created when missing); false when one fails.
bool execInFile(const QString &path, const char *sql)
{
    // sqlite3_open creates a missing file, which is how the marker-only database is built from
    // nothing.
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A database holding the version marker of the program and nothing else.
const char *kMarkerOnly = "CREATE TABLE schema_info (app TEXT NOT NULL, version INTEGER NOT NULL) STRICT;"
                          "INSERT INTO schema_info VALUES ('Tenwick', 1)";

// Goes through UTF-16 so paths with non-ASCII characters reach std::filesystem without a
// narrow-codepage conversion.
std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

// Statements that change the stored definition of a table in place, as a
// crafted file would (the rows are not touched).
std::string rewritten(const char *table, const char *from, const char *to)
{
    // writable_schema lets the UPDATE edit sqlite_master directly; only the stored CREATE text
    // changes. For example, rewritten("bfy", " AUTOINCREMENT", "") drops that keyword from bfy's
    // definition while its pages and rows stay as written.
    return std::string("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, '") + from + "', '" + to
           + "') WHERE type = 'table' AND name = '" + table + "'";
}

// The definitions of everything in the database the data module works on.
QString liveLayout(TDM &dm)
{
    // Sorting by name makes the text comparable between calls; ifnull covers entries whose sql is
    // null, such as automatic indexes.
    return dm.Scalar("select group_concat(name || ': ' || ifnull(sql, ''), char(10)) "
                     "from (select name, sql from sqlite_master order by name)")
        .toString();
}

// A database file as an installation of version 4 or 7 left it: the
// program's own file with what the later versions added taken away again,
// and a row of its data.
void makeOlderFile(const QString &path, int version)
{
    {
        // A connection of its own name, so the fixture's default connection is not touched; the
        // inner block lets db and q be destroyed before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // Builds the current layout first, then the undo list steps it back to the requested
        // version.
        schema::ensure(db);
        QStringList undo = test::withoutRoomAccounts();
        // The conditions accumulate: version 4 undoes what 5, 6 and 7 added, while version 7
        // matches none of them and keeps only the room-account removal.
        if (version < 7)
            undo << "DROP INDEX ux_baseinfo_code" << "DROP INDEX ux_baseinfo_building"
                 << "DROP INDEX ux_baseinfo_internal_code";
        if (version < 6)
            undo << "DROP INDEX ux_cb_room_month";
        if (version < 5)
            undo << "ALTER TABLE cb DROP COLUMN photo" << "ALTER TABLE cs DROP COLUMN xskd";
        // Row 800 is what the upgrade test looks for after restoring, to show the data came
        // through.
        undo << QStringLiteral("UPDATE schema_info SET version = %1").arg(version)
             << "INSERT INTO baseinfo (id, flag, code) VALUES (800, 4, 'older')";
        QSqlQuery q(db);
        for (const QString &sql : undo)
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("older");
}

} // namespace

// Backups of the SQLite file; a shared PostgreSQL database is backed up
// by the server's own tools.
class DatabaseBackup : public DbFixture {
protected:
    void SetUp() override
    {
        // Checked before the fixture's own setup runs.
        TW_SQLITE_ONLY();
        DbFixture::SetUp();
    }
    QString backupPath(const QString &name) { return backups.file(name); }
    // Backups live in a folder apart from the live database, so listings of dir.path() are not
    // changed by backup files.
    tw::test::TempDir backups;
};

TEST_F(DatabaseBackup, BackupTakenWhileAnotherConnectionWritesIsConsistentAndRestores)
{
    // A second connection commits pairs of rows; every consistent state holds
    // an even number of them.
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    // A second connection commits two rows per transaction, so any consistent state holds an even
    // number of rows.
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(dm->databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Lets the writer wait up to ten seconds for a lock held during a backup instead of
        // failing at once.
        sqlite3_busy_timeout(db, 10000);
        const QByteArray filler(2000, 'x');
        for (int i = 0; !stop; ++i) {
            // IMMEDIATE takes the write lock at BEGIN, so both inserts land in one transaction.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int k = 0; k < 2; ++k) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, "insert into log(oprman, memo) values('writer', ?)", -1, &st, nullptr);
                sqlite3_bind_text(st, 1, filler.constData(), int(filler.size()), SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_finalize(st);
            }
            // Only commits that succeed are counted.
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++committed;
        }
        sqlite3_close(db);
    });
    // Backups start only after at least 20 commits (40 rows), so the writer is known to be
    // running.
    while (committed < 20)
        std::this_thread::yield();

    QStringList taken;
    for (int i = 0; i < 5; ++i) {
        const QString target = backupPath(QStringLiteral("b%1.jbk").arg(i));
        ASSERT_NO_THROW(backupDatabase(dm->databasePath(), target));
        taken << target;
    }
    stop = true;
    writer.join();
    // Counted after the writer stops; the check below that it exceeds the last backup's count
    // shows writes continued during the backups.
    const qint64 atEnd = scalarInFile(dm->databasePath(), "select count(*) from log");

    // Backups are taken in order, so their row counts must never fall. For example, 40 then 46
    // passes, while 41 would be half a transaction.
    qint64 previous = 0;
    for (const QString &file : taken) {
        EXPECT_NO_THROW(dbfile::check(file));
        const qint64 rows = scalarInFile(file, "select count(*) from log");
        EXPECT_GT(rows, 0);
        EXPECT_EQ(rows % 2, 0) << "backup cut through a transaction";
        EXPECT_GE(rows, previous);
        previous = rows;
        // Self-contained files: nothing beside them.
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
    // Exactly the five backups are in the folder; no journal or log files are left beside them.
    EXPECT_EQ(filesIn(backups.path()).size(), taken.size()) << filesIn(backups.path()).join(' ').toStdString();
    EXPECT_GT(atEnd, previous) << "the writer did not run during the backups";

    // The last backup restores and, reconnected, holds exactly the rows it was taken with.
    ASSERT_NO_THROW(restoreDatabase(*dm, taken.last()));
    dm = std::make_unique<TDM>();
    ASSERT_NO_THROW(dm->ConnectDatabase());
    EXPECT_EQ(dm->Scalar("select count(*) from log").toLongLong(), previous);
    EXPECT_EQ(dm->Scalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(DatabaseBackup, RestoreReplacesDatabaseAndKeepsTheOldOneAsSafetyCopy)
{
    // The second name checks that an extension in mixed case is accepted.
    for (const char *name : {"a.jbk", "b.Jbk"}) {
        SCOPED_TRACE(name);
        const QString file = backupPath(QString::fromLatin1(name));
        ASSERT_NO_THROW(backupDatabase(dm->databasePath(), file));
        // Changed after the backup, still in the write-ahead log when restoring.
        ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'after')", {500})));

        // prepare runs while the data module is still connected; the test disconnects only before
        // swap.
        DatabaseRestore restore(file, dm->databasePath());
        ASSERT_NO_THROW(restore.prepare());
        dm->Disconnect();
        ASSERT_NO_THROW(restore.swap());
        // The safety copy contains row 500, written after the backup and still in the log, so the
        // old database is kept complete.
        EXPECT_EQ(scalarInFile(restore.safetyCopy(), "select count(*) from baseinfo where id = 500"), 1);

        dm = std::make_unique<TDM>();
        ASSERT_NO_THROW(dm->ConnectDatabase());
        EXPECT_EQ(count("select * from baseinfo where id = 500"), 0);
        // The rows present when the backup was taken are back.
        EXPECT_EQ(count("select * from baseinfo where id <= 15"), 15);
        // Neither the prepared copy nor any recorded temporary file remains after the swap.
        EXPECT_FALSE(QFile::exists(restore.preparedFile()));
        EXPECT_TRUE(temporaries::recorded(dir.path()).isEmpty());
    }
}

TEST_F(DatabaseBackup, UnusableFilesAreRefusedAndTheCurrentDataStays)
{
    const QString good = backupPath("good.jbk");
    ASSERT_NO_THROW(backupDatabase(dm->databasePath(), good));
    const QByteArray bytes = tw::test::readFile(good);

    // Cases: plain text, half a backup, only its first 4096 bytes, an empty file, a valid SQLite
    // file with an unrelated table, and a file that does not exist.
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
        // Each is refused both by the file check alone and by a full restore.
        EXPECT_FALSE(test::refusal([&] { dbfile::check(backupPath(QString::fromLatin1(name))); }).isEmpty());
        EXPECT_FALSE(test::refusal([&] { restoreDatabase(*dm, backupPath(QString::fromLatin1(name))); }).isEmpty());
        EXPECT_TRUE(dm->isConnected());
        EXPECT_EQ(count("select * from baseinfo where id = 700"), 1);
        // A refusal leaves the live database connected, its data intact and its folder unchanged.
        EXPECT_EQ(filesIn(dir.path()), before);
    }
    // The database in use cannot be restored onto itself.
    EXPECT_THROW(restoreDatabase(*dm, dm->databasePath()), UserError);
    EXPECT_TRUE(dm->isConnected());
    EXPECT_EQ(count("select * from baseinfo where id = 700"), 1);
    EXPECT_NO_THROW(dbfile::check(good));
}

TEST_F(DatabaseBackup, RestoreRefusesFilesWhoseLayoutIsNotTheProgramsOwn)
{
    const QString good = backupPath("good.jbk");
    ASSERT_NO_THROW(backupDatabase(dm->databasePath(), good));

    // Each file is a good backup changed by the statements (the marker-only
    // file is made from nothing); the reason names what is wrong.
    const struct {
        const char *name;
        std::string sql;
        const char *reason;
    } cases[] = {
        {"marker-only", kMarkerOnly, "缺少数据表：baseinfo"},
        {"missing-table", "DROP TABLE mon", "缺少数据表：mon"},
        {"extra-table", "CREATE TABLE notes (x TEXT)", "含有本系统没有建立的数据表：notes"},
        {"missing-column", "ALTER TABLE log DROP COLUMN memo", "缺少列 memo"},
        {"extra-column", "ALTER TABLE log ADD COLUMN note TEXT", "多出列 note"},
        {"other-type", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo INTEGER) STRICT",
         "数据表 stat_fy"},
        {"other-order", "DROP TABLE stat_fy; CREATE TABLE stat_fy (memo TEXT, id INTEGER PRIMARY KEY) STRICT",
         "数据表 stat_fy"},
        {"not-strict", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT)",
         "数据表 stat_fy"},
        {"foreign-index", "CREATE INDEX ix_log_memo ON log(memo)", "ix_log_memo"},
        {"changed-index", "DROP INDEX ix_tf_room; CREATE INDEX ix_tf_room ON tf(glc)", "ix_tf_room"},
        {"foreign-view", "CREATE VIEW v_rooms AS SELECT * FROM baseinfo", "视图：v_rooms"},
        {"foreign-trigger", "CREATE TRIGGER t_wipe AFTER INSERT ON log BEGIN DELETE FROM baseinfo; END",
         "触发器：t_wipe"},
        {"newer-version", "UPDATE schema_info SET version = version + 1", "更新版本"},
        // Rules inside a table's definition: deleting a former tenant would
        // delete the room's charges with him; every payment would be refused.
        {"cascading-tenant",
         rewritten("cb", "kh_id INTEGER DEFAULT 0", "kh_id INTEGER DEFAULT 0 REFERENCES baseinfo(id) ON DELETE CASCADE"),
         "数据表 cb 与本系统不符（列 kh_id 的定义不同；外键不同）"},
        {"checked-payment-day", rewritten("cb", "cldate TEXT", "cldate TEXT CHECK (cldate IS NULL)"),
         "数据表 cb 与本系统不符（列 cldate 的定义不同；检查约束不同）"},
        {"table-foreign-key",
         "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT, "
         "FOREIGN KEY (id) REFERENCES log(id) ON DELETE CASCADE) STRICT",
         "数据表 stat_fy 与本系统不符（外键不同）"},
        {"table-check", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT, CHECK (memo <> '')) STRICT",
         "数据表 stat_fy 与本系统不符（检查约束不同）"},
        {"collation", rewritten("log", "memo TEXT", "memo TEXT COLLATE NOCASE"),
         "数据表 log 与本系统不符（列 memo 的定义不同；排序规则不同）"},
        {"unique", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT UNIQUE) STRICT",
         "唯一约束或主键不同"},
        {"other-key", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER, memo TEXT, PRIMARY KEY (id, memo)) STRICT",
         "数据表 stat_fy 与本系统不符（列 id、memo 的定义不同；唯一约束或主键不同）"},
        {"without-rowid", "DROP TABLE stat_fy; CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT) STRICT, WITHOUT ROWID",
         "数据表 stat_fy 与本系统不符（列 id 的定义不同；唯一约束或主键不同；表的存储方式不同）"},
        {"generated-column", "ALTER TABLE log ADD COLUMN shown TEXT GENERATED ALWAYS AS (memo) VIRTUAL",
         "数据表 log 与本系统不符（多出列 shown）"},
        {"no-autoincrement", rewritten("bfy", " AUTOINCREMENT", ""), "数据表 bfy 与本系统不符（列 id 的定义不同）"},
        {"quoted-name", rewritten("stat_fy", "CREATE TABLE stat_fy", "CREATE TABLE \"stat_fy\""),
         "数据表 stat_fy 与本系统不符（表的定义不同）"},
    };

    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'keep')", {700})));
    const QStringList before = filesIn(dir.path());
    const QString layoutBefore = liveLayout(*dm);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = backupPath(QString::fromLatin1(c.name) + ".jbk");
        // std::string compares with kMarkerOnly by content; only that case starts from an empty
        // file instead of a copy of the good backup.
        if (c.sql != kMarkerOnly) {
            ASSERT_TRUE(QFile::copy(good, file));
        }
        // Creates the marker-only file from nothing, or changes the copy of the good backup.
        ASSERT_TRUE(execInFile(file, c.sql.c_str()));

        // The expected reason is matched as a substring of the refusal message.
        const QString why = test::refusal([&] { restoreDatabase(*dm, file); });
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        ASSERT_TRUE(dm->isConnected());
        EXPECT_EQ(filesIn(dir.path()), before);
        // Nothing of the file reached the live database: no trigger fires on
        // a write of the program, the data is the old one.
        EXPECT_EQ(liveLayout(*dm), layoutBefore);
        // If the t_wipe trigger had reached the live database, this insert would empty baseinfo
        // and the row-700 check below would fail.
        EXPECT_TRUE(dm->ExecSql(Statement("insert into log(oprman, memo) values('张三', 'after refusal')")));
        EXPECT_EQ(count("select * from baseinfo where id = 700"), 1);
    }
    EXPECT_NO_THROW(dbfile::check(good));

    // The same definition in other spelling (case, spacing, comments) is the
    // same definition.
    const QString respelt = backupPath("respelt.jbk");
    ASSERT_TRUE(QFile::copy(good, respelt));
    ASSERT_TRUE(execInFile(respelt, rewritten("stat_fy", "CREATE TABLE stat_fy (id INTEGER PRIMARY KEY, memo TEXT) STRICT",
                                              "create table stat_fy(\n  id integer primary key, -- the key\n"
                                              "  memo text /* free, text */\n)strict")
                                        .c_str()));
    // Confirms the rewrite took effect, so the check below passing is not a no-op replace.
    EXPECT_EQ(scalarInFile(respelt, "select count(*) from sqlite_master where sql like 'create table stat_fy(%'"), 1);
    // Spelling differences in case, spacing and comments are accepted by the check.
    EXPECT_NO_THROW(dbfile::check(respelt));
}

TEST_F(DatabaseBackup, BackupsOfOlderVersionsRestoreAndTheirUpgradesBackUpAndRestoreAgain)
{
    // Version 4 has every later addition undone; version 7 lacks only the room accounts.
    for (int version : {4, 7}) {
        SCOPED_TRACE(version);
        const QString older = backupPath(QStringLiteral("v%1.jbk").arg(version));
        ASSERT_NO_FATAL_FAILURE(makeOlderFile(older, version));
        ASSERT_NO_THROW(restoreDatabase(*dm, older));
        dm = std::make_unique<TDM>();
        ASSERT_NO_THROW(dm->ConnectDatabase());
        // After restoring and reconnecting, the stored version equals the current one.
        EXPECT_EQ(schema::storedVersion(dm->db()), schema::currentVersion());
        EXPECT_EQ(count("select * from baseinfo where id = 800"), 1);

        // Upgraded step by step, the database has the definitions of a new one.
        const QString upgraded = backupPath(QStringLiteral("v%1-upgraded.jbk").arg(version));
        // Restoring a backup of the upgraded database again passes the layout checks, which shows
        // the upgrade yields the same definitions as a new database.
        ASSERT_NO_THROW(backupDatabase(dm->databasePath(), upgraded));
        ASSERT_NO_THROW(restoreDatabase(*dm, upgraded));
        dm = std::make_unique<TDM>();
        ASSERT_NO_THROW(dm->ConnectDatabase());
        EXPECT_EQ(count("select * from baseinfo where id = 800"), 1);
    }
}

TEST_F(DatabaseBackup, TheDatabaseInUseIsRefusedUnderAnyName)
{
    // A database file that is itself a complete database, and a row written
    // after that in the log: a restore of the file onto itself would lose it.
    dm->Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'wal')", {710})));
    const QString live = dm->databasePath();
    const QString hardLink = backupPath("linked.jbk");
    const QString symLink = backupPath("symlinked.jbk");
    std::error_code ec;
    // A hard link and a symbolic link give the live file two more names; the loop also adds a path
    // with a "/./" segment.
    std::filesystem::create_hard_link(fsPath(live), fsPath(hardLink), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::create_symlink(fsPath(live), fsPath(symLink), ec);
    ASSERT_FALSE(ec) << ec.message();

    for (const QString &name : {live, hardLink, symLink, dir.path() + "/./fw.db"}) {
        SCOPED_TRACE(name.toStdString());
        const QString why = test::refusal([&] { restoreDatabase(*dm, name); });
        // Each name is recognised as the database in use and refused with the same message.
        EXPECT_TRUE(why.contains("正在使用的数据库文件")) << why.toStdString();
        ASSERT_TRUE(dm->isConnected());
        EXPECT_EQ(count("select * from baseinfo where id = 710"), 1);
    }
}

TEST_F(DatabaseBackup, RestoredFileThatDoesNotOpenGivesWayToTheOldDatabase)
{
    const QString file = backupPath("x.jbk");
    ASSERT_NO_THROW(backupDatabase(dm->databasePath(), file));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'old')", {900})));
    QStringList before = filesIn(dir.path());
    // The -wal and -shm files come and go with connections, so they are left out of the
    // comparison.
    before.removeAll("fw.db-wal");
    before.removeAll("fw.db-shm");

    // The prepared copy passed its checks and is then damaged on the disk
    // before it goes into place.
    const std::pair<const char *, std::function<void(const QString &)>> damages[] = {
        {"not a database", [](const QString &path) { tw::test::writeFile(path, "这已经不是数据库了"); }},
        {"marker only", [](const QString &path) {
             QFile::remove(path);
             execInFile(path, kMarkerOnly);
         }},
    };
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        // The init-capture gives the lambda its own copy of the damage function taken from the
        // structured binding.
        const QString why = test::refusal([&, damage = damage] {
            // The confirm callback runs after the prepared copy passed its checks; returning true
            // lets the restore go on to the swap with the damaged copy.
            restoreDatabase(*dm, file, runDirectly, [&] {
                // Exactly one prepared copy named after the live file is expected in the
                // database's folder.
                const QStringList prepared = QDir(dir.path()).entryList({"fw.db.restore-*.tmp"}, QDir::Files);
                EXPECT_EQ(prepared.size(), 1);
                damage(dir.file(prepared.value(0)));
                return true;
            });
        });
        // The message reports that the restored file would not open and that the old database was
        // put back.
        EXPECT_TRUE(why.contains("恢复的数据库无法打开")) << why.toStdString();
        EXPECT_TRUE(why.contains("原数据库已放回")) << why.toStdString();

        // The data module works on the old data again; neither the safety
        // copy nor the prepared copy is left.
        ASSERT_TRUE(dm->isConnected());
        EXPECT_EQ(count("select * from baseinfo where id = 900"), 1);
        EXPECT_EQ(dm->Scalar("PRAGMA integrity_check").toString(), "ok");
        QStringList after = filesIn(dir.path());
        after.removeAll("fw.db-wal");
        after.removeAll("fw.db-shm");
        // Neither the safety copy nor the prepared copy is left in the folder.
        EXPECT_EQ(after, before);
        EXPECT_TRUE(temporaries::recorded(dir.path()).isEmpty());
    }
}

TEST_F(DatabaseBackup, RestoreStoppedBeforeTheSwapLeavesTheOldDatabaseWorking)
{
    const QString file = backupPath("x.jbk");
    ASSERT_NO_THROW(backupDatabase(dm->databasePath(), file));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'mine')", {600})));
    const QStringList before = filesIn(dir.path());

    bool asked = false;
    const QString why = test::refusal([&] {
        // The callback returns false, which stops the restore before the swap; asked shows it was
        // reached.
        restoreDatabase(*dm, file, runDirectly, [&] {
            asked = true;
            return false;
        });
    });
    EXPECT_TRUE(asked);
    // The stop is reported as a refusal with its own message.
    EXPECT_TRUE(why.contains("数据恢复已中止")) << why.toStdString();

    // The data module works on the old data again, shared queries included.
    ASSERT_TRUE(dm->isConnected());
    EXPECT_EQ(count("select * from baseinfo where id = 600"), 1);
    // New writes still work on the old data.
    EXPECT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, 'more')", {601})));
    EXPECT_GT(dm->cdsOpr->recordCount(), 0);
    EXPECT_EQ(dm->Scalar("PRAGMA integrity_check").toString(), "ok");
    // No prepared copy or safety copy left behind.
    QStringList after = filesIn(dir.path());
    // Log and shared-memory files are dropped from both listings, since they depend on connection
    // state.
    after.removeAll("fw.db-wal");
    after.removeAll("fw.db-shm");
    QStringList expected = before;
    expected.removeAll("fw.db-wal");
    expected.removeAll("fw.db-shm");
    EXPECT_EQ(after, expected);
}

TEST_F(DatabaseBackup, FailedBackupLeavesNoFileAndExistingTargetIsKept)
{
    // A missing source is refused and leaves no partial backup behind.
    EXPECT_FALSE(test::refusal([&] { backupDatabase(dir.file("no-such.db"), backupPath("a.jbk")); }).isEmpty());
    EXPECT_TRUE(filesIn(backups.path()).isEmpty());

    tw::test::writeFile(backupPath("taken.jbk"), "mine");
    // An existing target is refused with a UserError and its contents are untouched.
    EXPECT_THROW(backupDatabase(dm->databasePath(), backupPath("taken.jbk")), UserError);
    EXPECT_EQ(tw::test::readFile(backupPath("taken.jbk")), "mine");
    EXPECT_EQ(filesIn(backups.path()), QStringList{"taken.jbk"});
}

TEST(BackupFileName, LastThreeCharactersOfTheNameBecomeJbk)
{
    // Traced expectations: "a.txt" becomes "a.jbk"; "backup" loses "kup" to give "bacjbk"; "x.JBK"
    // is lowercased; "ab" gains ".jbk"; a Windows path keeps its backslashes.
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
