#include "charging/Payments.h"
#include "charging/Settlement.h"
#include "data/DataModule.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "support/AppStateGuard.h"
#include "support/TestDatabase.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace tw {
namespace {

using test::TempDir;
using test::TestDatabase;

// A connection of its own to a database, for reading it back.
class Reader {
public:
    Reader(const DatabaseSettings &settings, const QString &sqlitePath)
        : name_(QStringLiteral("copy-reader-") + QUuid::createUuid().toString(QUuid::Id128)),
          db_(openDatabase(settings, sqlitePath, name_))
    {
    }
    ~Reader()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase &db() { return db_; }

    // Every row of every table of the schema, each as the texts of its
    // columns, sorted; a database compared with another this way.
    QMap<QString, QStringList> contents()
    {
        QMap<QString, QStringList> tables;
        for (const QString &table : schema::tableNames()) {
            QSqlQuery q(db_);
            EXPECT_TRUE(q.exec(QStringLiteral("select * from %1").arg(table))) << qPrintable(table);
            QStringList rows;
            const QSqlRecord columns = q.record();
            while (q.next()) {
                QStringList values;
                for (int c = 0; c < columns.count(); ++c)
                    values << columns.fieldName(c) + QLatin1Char('=')
                                  + (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
                std::sort(values.begin(), values.end());
                rows << values.join(QLatin1Char('|'));
            }
            rows.sort();
            tables.insert(table, rows);
        }
        return tables;
    }

private:
    QString name_;
    QSqlDatabase db_;
};

QStringList storedTables(const DatabaseSettings &settings)
{
    Reader r(settings, {});
    return schema::storedTables(r.db());
}

struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

CommandRun runCopy(const QString &from, const QString &to)
{
    CommandRun run;
    QTextStream out(&run.out), err(&run.err);
    run.code = dbcopy::RunCopyCommand(from, to, out, err);
    out.flush();
    err.flush();
    return run;
}

// A SQLite file of a small property (rooms, tenancies, charges, a payment,
// names with quotes) and an empty schema on the test server.
class DatabaseCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        TW_POSTGRES_ONLY();
        appState().dataDir = dir.path();
        appState().currentOperator = QStringLiteral("O'Neil");
        source = dir.file(QStringLiteral("source.db"));
        TDM dm;
        dm.setDatabasePath(source);
        ASSERT_NO_THROW(dm.ConnectDatabase());
        const QStringList codes{QStringLiteral("A1#101"), QStringLiteral("O'Neil's loft"), QStringLiteral("B2#\"7\"")};
        for (int r = 0; r < codes.size(); ++r)
            dm.Exec(Statement("insert into baseinfo(id, flag, code, expand5, z2, yskye, expand10) "
                              "values(?, 4, ?, ?, 2, ?, 1)",
                              {100 + r, codes[r], QString::number(1000.55 + r), 0.3 * r}));
        for (int r = 0; r < 2; ++r)
            dm.Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, jfdate, jznum, "
                              "startdate, enddate, ls, rs, df, mq, cs_cb_date, memo) values(?, 1, ?, 0, ?, '月交租', "
                              "10, 1, '2023-10-10', '2024-10-09', 5.5, 6, 7.25, 8, '2023-10-10', ?)",
                              {200 + r, 100 + r, QStringLiteral("O'Neil"), QStringLiteral("it's \"fine\"; -- ok")}));
        const SettlementPolicy policy;
        for (const QString &month : {QStringLiteral("202402"), QStringLiteral("202403")})
            for (qint64 room : {100, 101})
                SettleRoom(dm, room, month, QDate::fromString(month + QStringLiteral("10"), "yyyyMMdd"), policy,
                           QStringLiteral("O'Neil"));
        const qint64 paid = dm.Scalar(Statement("select id from cb where fw_id = 100 and thismonth = 202402")).toLongLong();
        const double due = dm.Scalar(Statement("select ysje from cb where id = ?", {paid})).toDouble();
        CollectCharge(dm, {paid, due, due - 0.37, QDate(2024, 2, 12), QStringLiteral("O'Neil")});
        dm.Disconnect();
        server = std::make_unique<TestDatabase>(dir.path());
    }

    QString serverUrl() const { return server->settings().url(); }

    TempDir dir;
    test::AppStateGuard state;
    QString source;
    std::unique_ptr<TestDatabase> server;
};

TEST_F(DatabaseCopy, SqliteToPostgresAndBackKeepsEveryRowAndSum)
{
    const QMap<QString, QStringList> original = Reader({}, source).contents();
    qint64 rows = 0;
    for (const QStringList &t : original)
        rows += t.size();
    ASSERT_GT(original.value(QStringLiteral("cb")).size(), 3);
    const QString summary = QStringLiteral("数据库已复制：%1个数据表，%2行，行数和合计已核对\n")
                                .arg(schema::tableNames().size())
                                .arg(rows);

    const CommandRun there = runCopy(source, serverUrl());
    EXPECT_EQ(there.code, dbcopy::kCopyDone) << qPrintable(there.err);
    EXPECT_EQ(there.out, summary);
    EXPECT_EQ(Reader(server->settings(), {}).contents(), original);

    const QString back = dir.file(QStringLiteral("back.db"));
    const CommandRun home = runCopy(serverUrl(), back);
    EXPECT_EQ(home.code, dbcopy::kCopyDone) << qPrintable(home.err);
    EXPECT_EQ(home.out, summary);
    EXPECT_EQ(Reader({}, back).contents(), original);

    // The copy is a database the program works on: new records get new ids.
    TDM dm;
    dm.setConnectionSettings(server->settings());
    ASSERT_NO_THROW(dm.ConnectDatabase());
    const qint64 newest = dm.Scalar(Statement("select max(id) from cb")).toLongLong();
    EXPECT_GT(dm.NextId(QStringLiteral("cb")), newest);
}

// Texts with the characters the server's bulk path escapes, empty and
// missing values, numbers at the ends of their range, and more rows than one
// statement or one block of the bulk path carries: there and back unchanged,
// and the server's planner knows the rows.
TEST_F(DatabaseCopy, EveryValueAndEveryRowGoesThereAndBackUnchanged)
{
    {
        Reader r({}, source);
        QSqlQuery q(r.db());
        ASSERT_TRUE(q.exec("BEGIN"));
        ASSERT_TRUE(
            q.prepare("insert into baseinfo(id, flag, code, name, expand1, expand8, z1) values(?, 2, ?, ?, ?, ?, ?)"));
        const QVariantList texts{"tab\there", "line\nbreak\r\n", "back\\slash \\N", "", "\\", "引号'\"", QVariant()};
        const QVariantList integers{qint64(9007199254740993),  qint64(-1), 0, QVariant(),
                                    qint64(-9007199254740993), 7,          8};
        const QVariantList reals{0.1, 1e-300, 123456789.123456789, -2.5, 1e300, QVariant(), 1.0 / 3};
        for (int i = 0; i < texts.size(); ++i) {
            for (const QVariant &v : {QVariant(5000 + i), QVariant(QStringLiteral("K%1").arg(i)), texts[i],
                                      texts[texts.size() - 1 - i], integers[i], reals[i]})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << qPrintable(q.lastError().text());
        }
        QSqlQuery charge(r.db());
        ASSERT_TRUE(
            charge.prepare("insert into cb(id, fw_id, thismonth, istrue, ysje, lxr) values(?, 100, ?, 0, ?, ?)"))
            << qPrintable(charge.lastError().text());
        for (int n = 0; n < 1300; ++n) {
            for (const QVariant &v : {QVariant(10000 + n), QVariant(202001 + n % 12), QVariant(n * 0.01),
                                      QVariant(QStringLiteral("第%1条\t").arg(n))})
                charge.addBindValue(v);
            ASSERT_TRUE(charge.exec()) << qPrintable(charge.lastError().text());
        }
        q.finish();
        charge.finish();
        ASSERT_TRUE(QSqlQuery(r.db()).exec("COMMIT"));
    }
    const QMap<QString, QStringList> original = Reader({}, source).contents();

    const CommandRun there = runCopy(source, serverUrl());
    ASSERT_EQ(there.code, dbcopy::kCopyDone) << qPrintable(there.err);
    EXPECT_EQ(Reader(server->settings(), {}).contents(), original);
    const QString back = dir.file(QStringLiteral("back.db"));
    const CommandRun home = runCopy(serverUrl(), back);
    ASSERT_EQ(home.code, dbcopy::kCopyDone) << qPrintable(home.err);
    EXPECT_EQ(Reader({}, back).contents(), original);

    Reader r(server->settings(), {});
    QSqlQuery q(r.db());
    ASSERT_TRUE(q.exec("select reltuples from pg_class where oid = 'cb'::regclass") && q.next());
    EXPECT_EQ(q.value(0).toInt(), original.value(QStringLiteral("cb")).size());
}

TEST_F(DatabaseCopy, RefusesATargetInUseAndWritesNothing)
{
    // A schema holding the program's tables, and an existing file.
    TDM dm;
    dm.setConnectionSettings(server->settings());
    ASSERT_NO_THROW(dm.ConnectDatabase());
    const QMap<QString, QStringList> before = Reader(server->settings(), {}).contents();
    dm.Disconnect();

    const CommandRun toServer = runCopy(source, serverUrl());
    EXPECT_EQ(toServer.code, dbcopy::kCopyNotRun);
    EXPECT_TRUE(toServer.out.isEmpty());
    EXPECT_TRUE(toServer.err.startsWith(QStringLiteral("数据库没有复制：目标数据库不是空的"))) << qPrintable(toServer.err);
    EXPECT_EQ(Reader(server->settings(), {}).contents(), before);

    const QString existing = dir.file(QStringLiteral("existing.db"));
    test::writeFile(existing, "not a copy");
    const CommandRun toFile = runCopy(serverUrl(), existing);
    EXPECT_EQ(toFile.code, dbcopy::kCopyNotRun);
    EXPECT_TRUE(toFile.err.contains(QStringLiteral("目标数据库文件已经存在"))) << qPrintable(toFile.err);
    EXPECT_EQ(test::readFile(existing), "not a copy");

    EXPECT_EQ(runCopy(serverUrl(), serverUrl()).code, dbcopy::kCopyNotRun);
}

TEST_F(DatabaseCopy, NamesDuplicateChargesOfARoomAndMonthBeforeWritingAnything)
{
    // A file of the version before the rule, holding two valid charges of
    // room 100 in February.
    {
        Reader r({}, source);
        QSqlQuery q(r.db());
        for (const char *index : {"ux_cb_room_month", "ux_baseinfo_code", "ux_baseinfo_building", "ux_baseinfo_internal_code"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index))));
        for (const QString &sql : test::withoutRoomAccounts())
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        // Version 5: before the rule of one charge per room and month.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE schema_info SET version = 5")));
        ASSERT_TRUE(q.exec("INSERT INTO cb (id, fw_id, thismonth, istrue, ysje) VALUES (900, 100, 202402, 1, 50)"));
    }
    const QByteArray sourceBytes = test::readFile(source);

    const CommandRun toServer = runCopy(source, serverUrl());
    EXPECT_EQ(toServer.code, dbcopy::kCopyNotRun);
    EXPECT_TRUE(toServer.out.isEmpty());
    EXPECT_TRUE(toServer.err.contains(QStringLiteral("同一房号同一月份有多条有效收费记录：100/202402（2条）")))
        << qPrintable(toServer.err);
    EXPECT_EQ(toServer.err.count(QLatin1Char('\n')), 1) << qPrintable(toServer.err);
    EXPECT_TRUE(storedTables(server->settings()).isEmpty());

    const QString file = dir.file(QStringLiteral("copy.db"));
    EXPECT_EQ(runCopy(source, file).code, dbcopy::kCopyNotRun);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(test::readFile(source), sourceBytes);
}

TEST_F(DatabaseCopy, RefusesASourceThatIsNotTheProgramsDatabase)
{
    // The empty schema is no source, and is not made into one.
    const QString file = dir.file(QStringLiteral("copy.db"));
    const CommandRun run = runCopy(serverUrl(), file);
    EXPECT_EQ(run.code, dbcopy::kCopyNotRun);
    EXPECT_TRUE(run.err.contains(QStringLiteral("源数据库不是本程序的数据库"))) << qPrintable(run.err);
    EXPECT_TRUE(storedTables(server->settings()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(runCopy(dir.file(QStringLiteral("missing.db")), serverUrl()).code, dbcopy::kCopyNotRun);
}

TEST(DatabaseAddress, KeepsItsOptionsThroughTheText)
{
    DatabaseSettings s;
    ASSERT_NO_THROW(s = DatabaseSettings::fromUrl(QStringLiteral(
                        "postgresql://landlord@db.local:5433/rent?options=-c%20search_path%3Dbranch_2")));
    EXPECT_EQ(s.options, QStringLiteral("-c search_path=branch_2"));
    DatabaseSettings again;
    ASSERT_NO_THROW(again = DatabaseSettings::fromUrl(s.url()));
    EXPECT_EQ(again.options, s.options);
    EXPECT_EQ(again.name, QStringLiteral("rent"));
    EXPECT_EQ(again.url(), s.url());
    s.options.clear();
    EXPECT_EQ(s.url(), QStringLiteral("postgresql://landlord@db.local:5433/rent"));

    // The server's socket on this machine, named by its directory.
    DatabaseSettings local;
    ASSERT_NO_THROW(local = DatabaseSettings::fromUrl(QStringLiteral(
                        "postgresql://landlord@localhost:5433/rent?host=%2Fvar%2Frun%2Fpostgresql")));
    EXPECT_EQ(local.host, QStringLiteral("/var/run/postgresql"));
    EXPECT_EQ(local.port, QStringLiteral("5433"));
    DatabaseSettings back;
    ASSERT_NO_THROW(back = DatabaseSettings::fromUrl(local.url()));
    EXPECT_EQ(back.host, local.host);
    EXPECT_EQ(back.url(), local.url());
}

TEST(DatabaseAddress, RefusesWhatIsNoAddressOfADatabase)
{
    const struct {
        const char *address;
        const char *says;
    } cases[] = {
        {"mysql://landlord@db.local/rent", "这不是数据库地址"},
        {"fw.db", "这不是数据库地址"},
        {"postgresql://landlord:secret@db.local/rent", "密码文件"},
        {"postgresql://landlord@db.local:5432/", "没有数据库名"},
        {"postgresql://landlord@localhost/rent?host=db.local", "套接字所在的目录"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QString why = test::refusal([&] { DatabaseSettings::fromUrl(QString::fromUtf8(c.address)); });
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << qPrintable(why);
    }
}

} // namespace
} // namespace tw
