#include "support/TestDatabase.h"
#include "base/IniFile.h"
#include "data/Dialect.h"
#include "data/Passwords.h"
#include "data/Schema.h"
#include "support/DbFixture.h"

#include <QFile>
#include <QSqlQuery>
#include <set>
#include <thread>

using namespace tw;
using tw::test::DbFixture;

class Schema : public DbFixture {};

TEST_F(Schema, FirstStartCreatesTablesAndDeliveredRowsAndSecondStartKeepsThem)
{
    // Reads the new database file.
    TW_SQLITE_ONLY();
    for (const QString &table : schema::tableNames())
        EXPECT_NO_THROW(count(Statement(QStringLiteral("select * from ") + table))) << table.toStdString();
    EXPECT_EQ(count("select * from baseinfo where id <= 15"), 15);
    EXPECT_EQ(count("select * from baseinfo where id > 15"), 0);
    EXPECT_EQ(count("select * from baseinfo where flag = 9 and code = 'system' and expand1 is null"), 1);
    EXPECT_EQ(count("select * from cs"), 1);
    EXPECT_EQ(dm->Scalar("select count(*) from maxvalue").toInt(), 1);
    EXPECT_EQ(dm->Scalar("select id from maxvalue where tablename = 'baseinfo'").toInt(), 15);
    EXPECT_EQ(schema::storedVersion(dm->db()), schema::currentVersion());
    EXPECT_TRUE(QFile::exists(dir.file("fw.db")));

    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code) values(?, 4, ?)", {100, "A#101"})));
    dm.reset();
    dm = std::make_unique<TDM>();
    ASSERT_NO_THROW(dm->ConnectDatabase());
    EXPECT_EQ(count("select * from baseinfo"), 16);
    EXPECT_EQ(dm->Scalar("select count(*) from maxvalue").toInt(), 1);
}

TEST_F(Schema, ColumnTypesAndDefaults)
{
    // Text in a numeric column is refused; unit prices keep their fraction.
    EXPECT_FALSE(dm->ExecSql(Statement("insert into baseinfo(id, flag, z3) values(200, 4, 'abc')")));
    EXPECT_FALSE(dm->ExecSql(Statement("insert into cb(id, fw_id, ysje) values(1, 1, ?)", {"十元"})));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, z3, z1) values(201, 4, ?, '0.6')", {0.6})));
    EXPECT_DOUBLE_EQ(dm->Scalar("select z3 + z1 from baseinfo where id = 201").toDouble(), 1.2);

    // A tenancy inserted without istrue is active; numbers default to 0.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into client_into(id, fw_id) values(1, 201)")));
    EXPECT_EQ(dm->Scalar("select istrue from client_into where id = 1").toInt(), 1);
    ASSERT_TRUE(dm->ExecSql(Statement("insert into dzday(fw_code) values('1#101')")));
    EXPECT_EQ(dm->Scalar("select ssje + ysje + field6 + fwzj_new from dzday").toDouble(), 0.0);

    // Dates and booleans are stored as ISO text and 0/1.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into cb(id, fw_id, cbdatetime, cldate, isover) values(2, 1, ?, ?, ?)",
                                      {QDate(2026, 3, 1), QDateTime(QDate(2026, 3, 2), QTime(8, 5, 9)), true})));
    EXPECT_EQ(dm->Scalar("select cbdatetime || '|' || cldate || '|' || isover from cb where id = 2").toString(),
              "2026-03-01|2026-03-02 08:05:09|1");
}

// Keys the program keeps unique are held by the database too; other kinds
// and empty internal codes are free. An older database whose rows break a
// rule is named and left at its version.
TEST_F(Schema, UniqueKeysAreHeldByTheDatabase)
{
    dm->Exec("insert into baseinfo(id, flag, code, dxze, expand4) values(100, 4, 'A1#101', 'X1', ''), "
             "(101, 4, 'A1#102', '', ''), (102, 4, 'A1#103', '', ''), (103, 16, '人民路1号', null, 'A1'), "
             "(104, 2, 'K1', null, null), (105, 13, '住宅', null, null), (106, 13, '住宅', null, null)");
    const char *refused[] = {
        "insert into baseinfo(id, flag, code) values(200, 4, 'A1#101')",
        "insert into baseinfo(id, flag, code, dxze) values(201, 4, 'A1#109', 'X1')",
        "insert into baseinfo(id, flag, code, expand4) values(202, 16, '人民路2号', 'A1')",
        "insert into baseinfo(id, flag, code) values(203, 2, 'K1')",
        "insert into baseinfo(id, flag, code) values(204, 9, 'system')",
    };
    for (const char *statement : refused) {
        SCOPED_TRACE(statement);
        try {
            dm->Exec(statement);
            ADD_FAILURE() << "not refused";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.detail().toStdString();
        }
    }
    // A room number of another kind is no room number.
    EXPECT_NO_THROW(dm->Exec("insert into baseinfo(id, flag, code) values(205, 2, 'A1#101')"));

    if (test::onPostgres())
        return; // the older database below is a SQLite file
    const QString path = dir.file("old.db");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-keys");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        schema::ensure(db);
        QSqlQuery q(db);
        for (const char *index : {"ux_baseinfo_code", "ux_baseinfo_building", "ux_baseinfo_internal_code"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index))));
        for (const QString &sql : test::withoutRoomAccounts())
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        // Version 6: before the unique keys.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE schema_info SET version = 6")));
        ASSERT_TRUE(q.exec("INSERT INTO baseinfo (id, flag, code) VALUES (100, 4, 'A1#101'), (101, 4, 'A1#101')"));
        try {
            schema::ensure(db);
        } catch (const DbError &e) {
            failure = e.message();
        }
        EXPECT_EQ(schema::storedVersion(db), 6);
    }
    QSqlDatabase::removeDatabase("old-keys");
    EXPECT_TRUE(failure.contains(QStringLiteral("编码 A1#101（2条）"))) << failure.toStdString();
}

TEST_F(Schema, OperatorsOfAnOlderDatabaseKeepEveryRoleAndWhatTheyCouldDo)
{
    if (test::onPostgres())
        return; // the older database below is a SQLite file
    const QString path = dir.file("old-operators.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-operators");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        schema::ensure(db);
        QSqlQuery q(db);
        for (const QString &sql : test::withoutRoomAccounts())
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        ASSERT_TRUE(q.exec("UPDATE schema_info SET version = 7"));
        // A clerk, and a manager of the operators.
        ASSERT_TRUE(q.exec("INSERT INTO baseinfo (id, flag, code, is_field3) VALUES (20, 9, 'clerk', 0), (21, 9, 'boss', 1)"));
        schema::ensure(db);
        ASSERT_TRUE(q.exec("SELECT code, role_staff, role_admin, role_leader, qx_rz, qx_set, qx_bak, qx_ql, qx_hf, qx_log "
                           "FROM baseinfo WHERE flag = 9 ORDER BY id"));
        QStringList rows;
        while (q.next()) {
            QStringList row{q.value(0).toString()};
            for (int i = 1; i < 10; ++i)
                row << q.value(i).toString();
            rows << row.join(' ');
        }
        EXPECT_EQ(rows, (QStringList{"system 1 1 1 1 1 1 1 1 1", "clerk 1 1 1 1 1 1 0 0 0", "boss 1 1 1 1 1 1 1 1 1"}));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("old-operators");
}

TEST_F(Schema, NamesAreStoredAndFoundAsTyped)
{
    for (const QString &name : {QStringLiteral("O'Neil"), QStringLiteral("' or '1'='1"), QStringLiteral("50%_off\\")}) {
        SCOPED_TRACE(name.toStdString());
        const qint64 id = dm->NextId("baseinfo");
        ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, name) values(?, 2, ?, ?)", {id, name, name})));
        EXPECT_FALSE(dm->IsCodeFree(2, name));
        EXPECT_EQ(count(Statement("select * from baseinfo where flag = 2 and " + sql::likeClause("name"),
                                  {sql::likePattern(name)})),
                  1);
    }
    EXPECT_TRUE(dm->IsCodeFree(2, "O'Neill"));
    // Wildcards typed by the operator match only themselves.
    EXPECT_EQ(count(Statement("select * from baseinfo where flag = 2 and " + sql::likeClause("name"), {sql::likePattern("%")})), 1);
    EXPECT_EQ(count(Statement("select * from baseinfo where flag = 2 and " + sql::likeClause("name"), {sql::likePattern("_")})), 1);
    EXPECT_EQ(count(Statement("select * from baseinfo where flag = 2 and " + sql::likeClause("name"), {sql::likePattern("")})), 3);
}

class NextId : public DbFixture {};

// One counter row per table, moved on in place: ids follow one another,
// a group of them is consecutive, and rows stored without the counter are
// stepped over.
TEST_F(NextId, KeepsOneCounterRowPerTable)
{
    EXPECT_EQ(dm->NextId("cb"), 1);
    EXPECT_EQ(dm->NextId(" cb "), 2);
    EXPECT_EQ(dm->NextIds("CB", 3), 3);
    EXPECT_EQ(dm->NextId("cb"), 6);
    EXPECT_EQ(dm->NextIds("cb", 0), 0);
    EXPECT_EQ(listed("select tablename || '=' || id as t from maxvalue where lower(tablename) = 'cb'", "t"), "cb=6");
    ASSERT_TRUE(dm->ExecSql("insert into cb(id, fw_id) values(40, 1)"));
    EXPECT_EQ(dm->NextIds("cb", 2), 41);
    EXPECT_EQ(dm->NextId("cb"), 43);
    EXPECT_EQ(dm->NextId("baseinfo"), 16);
    EXPECT_EQ(dm->NextId("client_into"), 1);
    EXPECT_EQ(listed("select tablename || '=' || id as t from maxvalue order by tablename", "t"),
              "baseinfo=16 cb=43 client_into=1");
}

// An older database kept a counter row per id handed out, under names in
// any case. The upgrade leaves one row per table with its largest id, and
// the ids go on from there.
TEST_F(NextId, AnOlderDatabasesCounterRowsBecomeOneRowPerTable)
{
    dm->Exec("drop index ux_maxvalue_table");
    dm->Exec("create index ix_maxvalue_table on maxvalue(lower(tablename), id)");
    dm->Exec("delete from maxvalue");
    for (int id = 1; id <= 300; ++id)
        dm->Exec(Statement("insert into maxvalue(tablename, id) values(?, ?)",
                           {id % 3 == 0 ? QStringLiteral("CB") : QStringLiteral("cb"), id}));
    dm->Exec("insert into maxvalue(tablename, id) values('baseinfo', 15), ('baseinfo', 70), ('Tf', 4)");
    dm->Exec("update schema_info set version = 12");
    dm = secondWorkstation();

    EXPECT_EQ(schema::storedVersion(dm->db()), schema::currentVersion());
    EXPECT_EQ(listed("select tablename || '=' || id as t from maxvalue order by tablename", "t"),
              "baseinfo=70 cb=300 tf=4");
    EXPECT_EQ(dm->NextId("cb"), 301);
    EXPECT_EQ(dm->NextId("Baseinfo"), 71);
    EXPECT_EQ(dm->NextId("tf"), 5);
    if (test::onPostgres()) {
        // The planner was told of the rows.
        EXPECT_EQ(dm->Scalar("select reltuples from pg_class where oid = 'maxvalue'::regclass").toInt(), 3);
    }
}

TEST_F(NextId, FailedInsertFailsTheCallerAndItsTransaction)
{
    test::injectFailure(*dm, "no_more", "insert", "maxvalue", "new.tablename = 'tf'");
    EXPECT_THROW(dm->NextId("tf"), DbError);
    EXPECT_THROW(dm->inTransaction([&] {
        dm->Exec(Statement("insert into baseinfo(id, flag, code) values(300, 2, 'x')"));
        dm->NextId("tf");
    }),
                 DbError);
    EXPECT_EQ(count("select * from baseinfo where id = 300"), 0);
    EXPECT_FALSE(dm->inTransaction());
}

// Workstations on one server, or programs on one file, drawing ids of one
// table at the same moment, each in a transaction that stores rows with
// them: single ids and groups alike, none is handed out twice and none is
// lost.
TEST_F(NextId, WorkstationsDrawingAtOnceNeverShareAnId)
{
    constexpr int kEach = 40;
    std::vector<qint64> got[2];
    auto worker = [&](int k) {
        TDM other;
        database->attach(other);
        ASSERT_NO_THROW(other.openConnection());
        for (int i = 0; i < kEach; ++i) {
            std::vector<qint64> ids;
            other.inTransaction([&] {
                ids.clear();
                const int n = i % 4 == 3 ? 3 : 1;
                const qint64 first = n == 1 ? other.NextId("cb") : other.NextIds("cb", n);
                for (int j = 0; j < n; ++j) {
                    other.Exec(Statement("insert into cb(id, fw_id) values(?, ?)", {first + j, k + 1}));
                    ids.push_back(first + j);
                }
            });
            got[k].insert(got[k].end(), ids.begin(), ids.end());
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    std::set<qint64> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    const size_t drawn = 2 * (kEach + 2 * (kEach / 4));
    EXPECT_EQ(got[0].size() + got[1].size(), drawn);
    EXPECT_EQ(all.size(), drawn);
    EXPECT_EQ(*all.rbegin(), qint64(drawn));
    EXPECT_EQ(count("select * from cb"), int(drawn));
}

class SharedOps : public DbFixture {};

TEST_F(SharedOps, CodeUniquenessUsesBuildingNumberForBuildings)
{
    // Building: number in expand4, address in code.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand4) values(20, 16, 'A', '东区1号')")));
    EXPECT_FALSE(dm->IsCodeFree(16, "东区1号"));
    EXPECT_TRUE(dm->IsCodeFree(16, "A")); // the address does not block a number
    EXPECT_TRUE(dm->IsCodeFreeOnEdit(16, "东区1号", "东区1号"));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand4) values(21, 16, 'B', '东区2号')")));
    EXPECT_FALSE(dm->IsCodeFreeOnEdit(16, "东区1号", "东区2号"));
    EXPECT_FALSE(dm->IsCodeFree(13, "单间"));
    EXPECT_TRUE(dm->IsCodeFreeOnEdit(13, "单间", "单间"));
    EXPECT_FALSE(dm->IsCodeFreeOnEdit(13, "单间", "商铺"));

    // A room type in use cannot be deleted; other kinds are never checked.
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand8) values(22, 4, '1#101', 2)")));
    EXPECT_FALSE(dm->IsNotReferenced(13, 2));
    EXPECT_TRUE(dm->IsNotReferenced(13, 3));
    EXPECT_TRUE(dm->IsNotReferenced(16, 20));
}

TEST_F(SharedOps, InputChecks)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {{"", true}, {"  ", true}, {"12", true}, {"-0.02", true}, {"1e3", false}, {"nan", false}, {"inf", false}, {"１２", true},
                 {"1,5", false}, {"abc", false}, {"12元", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(TDM::CheckNumeric(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NO_THROW(TDM::RequireNumeric(c.text));
        } else {
            try {
                TDM::RequireNumeric(c.text);
                ADD_FAILURE() << c.text;
            } catch (const UserError &e) {
                EXPECT_EQ(e.message(), "输入不正确,请输入数值型!");
            }
        }
    }
    try {
        TDM::CheckRequiredList({"公司", " "}, {"公司名称", "联系电话"});
        ADD_FAILURE();
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "联系电话不能为空!");
    }
    EXPECT_NO_THROW(TDM::CheckRequiredList({"公司", "123"}, {"公司名称", "联系电话"}));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(SharedOps, PostDeleteAndDeleteRows)
{
    Query &q = *dm->cdsAdd;
    dm->OpenQuery("select * from baseinfo where flag=16", q);
    ASSERT_TRUE(q.isEmpty());
    q.appendRecord();
    q.setValue("id", dm->NextId("baseinfo"));
    q.setValue("flag", 16);
    q.setValue("expand4", "1栋");
    q.setValue("code", "O'Neil路");
    dm->PostMarkedAndReopen(q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("clientflag"), "6666666666");
    EXPECT_EQ(q.integer("id"), 16);

    q.setValue("code", "新地址");
    q.cancel();
    EXPECT_EQ(q.text("code"), "O'Neil路");

    q.deleteCurrent();
    EXPECT_EQ(count("select * from baseinfo where flag=16"), 0);

    EXPECT_EQ(dm->DeleteRows("baseinfo", Statement("where flag = ? and id > ?", {13, 3})), 2);
    EXPECT_EQ(count("select * from baseinfo where flag = 13"), 2);
    EXPECT_THROW(dm->DeleteRows("baseinfo; drop table cs", Statement("where 1=1")), DbError);
    EXPECT_EQ(count("select * from cs"), 1);
}

TEST_F(SharedOps, TransactionsCommitAllOrNothing)
{
    EXPECT_THROW(dm->inTransaction([&] {
        dm->Exec(Statement("insert into cb(id, fw_id) values(1, 1)"));
        dm->Exec(Statement("insert into cb(id, fw_id) values(1, 2)")); // duplicate key
    }),
                 DbError);
    EXPECT_EQ(count("select * from cb"), 0);

    // An inner step that gives up spoils the whole operation.
    EXPECT_THROW(
        {
            TDM::Transaction outer(*dm);
            dm->Exec(Statement("insert into cb(id, fw_id) values(2, 1)"));
            { TDM::Transaction inner(*dm); }
            outer.commit();
        },
        DbError);
    EXPECT_EQ(count("select * from cb"), 0);

    dm->inTransaction([&] {
        dm->Exec(Statement("insert into cb(id, fw_id) values(3, 1)"));
        dm->inTransaction([&] { dm->Exec(Statement("insert into cb(id, fw_id) values(4, 1)")); });
    });
    EXPECT_EQ(count("select * from cb"), 2);
}

TEST_F(SharedOps, AStepThatFailsIsUndoneAloneAndTheTransactionGoesOn)
{
    int undone = 0, committed = 0;
    dm->inTransaction([&] {
        dm->Exec(Statement("insert into cb(id, fw_id) values(1, 1)"));
        // Thrown after a write (and after a nested transaction's write).
        EXPECT_THROW(dm->inSavepoint([&] {
            dm->Exec(Statement("insert into cb(id, fw_id) values(2, 1)"));
            dm->inTransaction([&] { dm->Exec(Statement("insert into cb(id, fw_id) values(3, 1)")); });
            dm->afterRollback([&] { ++undone; });
            dm->afterCommit([&] { ++committed; });
            throw UserError(QStringLiteral("不要了"));
        }),
                     UserError);
        EXPECT_EQ(undone, 1);
        // A statement that fails without throwing (ExecSql) spoils only its step.
        EXPECT_THROW(dm->inSavepoint([&] {
            dm->Exec(Statement("insert into cb(id, fw_id) values(4, 1)"));
            EXPECT_FALSE(dm->ExecSql(Statement("insert into cb(id, fw_id) values(1, 2)")));
        }),
                     DbError);
        dm->inSavepoint([&] {
            dm->Exec(Statement("insert into cb(id, fw_id) values(5, 1)"));
            EXPECT_THROW(dm->inSavepoint([&] { dm->Exec(Statement("insert into cb(id, fw_id) values(5, 2)")); }),
                         DbError);
        });
    });
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(count("select * from cb"), 2);
    EXPECT_EQ(count("select * from cb where id in (1, 5) and fw_id = 1"), 2);

    // Without an open transaction a step is a transaction of its own.
    EXPECT_THROW(dm->inSavepoint([&] {
        dm->Exec(Statement("insert into cb(id, fw_id) values(6, 1)"));
        throw UserError(QStringLiteral("不要了"));
    }),
                 UserError);
    EXPECT_EQ(count("select * from cb"), 2);
}

TEST_F(SharedOps, FailingQueryIsLoggedWithoutBoundValuesAndRaised)
{
    const Statement bad("select * from baseinfo where flag = ? and nosuch = ?", {9, "secret-pass"});
    try {
        dm->OpenQuery(bad, *dm->cdsPublic);
        FAIL() << "no error raised";
    } catch (const DbError &e) {
        EXPECT_EQ(e.statement(), bad.sql);
        EXPECT_TRUE(e.detail().contains("nosuch"));
    }
    EXPECT_FALSE(dm->ExecSql(Statement("update nosuch set a = ?", {"secret-pass"})));
    const QString log = QString::fromUtf8(test::readFile(dm->logFilePath()));
    EXPECT_EQ(log.count("\r\n"), 2);
    EXPECT_TRUE(log.contains(bad.sql));
    EXPECT_TRUE(log.contains("update nosuch"));
    EXPECT_FALSE(log.contains("secret-pass"));
    EXPECT_TRUE(dm->logFilePath().startsWith(dir.path()));
}

TEST_F(SharedOps, SharedQueriesAndSettings)
{
    EXPECT_TRUE(dm->cdsOpr->isOpen());
    EXPECT_TRUE(dm->cdszh_type->isOpen());
    EXPECT_FALSE(dm->cdsFw->isOpen());
    EXPECT_EQ(dm->cdsHx->recordCount(), 4);
    EXPECT_EQ(dm->settings().znl, "0");
    EXPECT_EQ(dm->settings().mrjz, "0");

    ASSERT_TRUE(dm->ExecSql(Statement("update cs set znl = ?, fday = 3, ismoney = 1, mrjz = -1, comp = ?", {0.02, "O'Neil物业"})));
    ASSERT_NO_THROW(dm->OpenSharedQueries());
    EXPECT_EQ(dm->settings().znl, "0.02");
    EXPECT_EQ(dm->settings().fday, "3");
    EXPECT_EQ(dm->settings().mrjz, "-1");
    EXPECT_TRUE(dm->settings().ismoney);
    EXPECT_EQ(dm->settings().comp, "O'Neil物业");

    // A query that cannot open stops the rest, and the connection counts as failed.
    ASSERT_TRUE(dm->ExecSql("update cs set znl = 0.05"));
    dm->cdsHx->setStatement(Statement("select * from no_such_table"));
    for (Query *q : dm->sharedQueries())
        q->close();
    try {
        dm->OpenSharedQueries();
        ADD_FAILURE();
    } catch (const SharedQueryError &e) {
        EXPECT_EQ(e.message(), "基础数据（cdsHx）读取失败，请检查数据库后重新登录（详细原因已记入日志）!");
    }
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(dm->cdsClient->isOpen());
    EXPECT_FALSE(dm->cdsAdd->isOpen());
    EXPECT_EQ(dm->settings().znl, "0.02"); // not reloaded
}

// Transactions sent together: each lands whole or not at all, a failing one
// (a statement refused, a check that finds no row) is undone alone and the
// ones after it go on; values arrive as they were bound.
TEST_F(SharedOps, TransactionsSentTogetherLandEachOnTheirOwn)
{
    const bool pg = test::onPostgres();
    dm->Exec(Statement(QStringLiteral("create table sent_probe(id integer primary key, t text, n %1, b %2)")
                           .arg(pg ? "double precision" : "REAL", pg ? "bytea" : "blob")));
    const auto insert = [](qint64 id, const QVariant &t, const QVariant &n, const QVariant &b) {
        return SentStatement{Statement("insert into sent_probe(id, t, n, b) values(?, ?, ?, ?)", {id, t, n, b})};
    };
    const QString text = QStringLiteral("it's ? \\ 中文\n\t\"x\"");
    const QByteArray bytes("\0\x01\xff'\\", 5);
    const std::vector<SentTransaction> sent{
        {insert(1, text, 0.1, bytes), insert(2, QVariant(), -1e300, QVariant())},
        // A check that finds no row undoes what went before it.
        {insert(3, "three", 3.0, QVariant()),
         {Statement("update sent_probe set t = 'x' where id = ? returning 1", {99}), true}},
        // A refused statement undoes its transaction.
        {insert(4, "four", 4.0, QVariant()), insert(1, "again", 1.0, QVariant())},
        // A "?" inside quotes is text, not a value.
        {{Statement("select 1 from sent_probe where id = ? and coalesce(t, '?') <> '?'", {1}), true},
         insert(5, "after", 2.5, QVariant())},
        {{Statement("update sent_probe set n = n + 1 where id = ? returning 1", {5}), true}},
    };
    const QStringList failures = dm->runTransactions(sent);
    ASSERT_EQ(failures.size(), 5);
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_FALSE(failures[1].isEmpty());
    EXPECT_FALSE(failures[2].isEmpty());
    EXPECT_TRUE(failures[3].isEmpty()) << failures[3].toStdString();
    EXPECT_TRUE(failures[4].isEmpty()) << failures[4].toStdString();
    EXPECT_EQ(count("select * from sent_probe"), 3);
    EXPECT_EQ(count("select * from sent_probe where id in (3, 4)"), 0);
    const QVariantList one = dm->FirstRow(Statement("select t, n, b from sent_probe where id = 1"));
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[0].toString(), text);
    EXPECT_EQ(one[1].toDouble(), 0.1);
    EXPECT_EQ(one[2].toByteArray(), bytes);
    const QVariantList two = dm->FirstRow(Statement("select t, n, b from sent_probe where id = 2"));
    ASSERT_EQ(two.size(), 3);
    EXPECT_TRUE(two[0].isNull());
    EXPECT_EQ(two[1].toDouble(), -1e300);
    EXPECT_TRUE(two[2].isNull());
    EXPECT_EQ(dm->Scalar(Statement("select n from sent_probe where id = 5")).toDouble(), 3.5);

    // The connection goes on as before, and nothing is sent inside an open
    // transaction.
    EXPECT_EQ(dm->Scalar(Statement("select count(*) from sent_probe where id > ?", {1})).toInt(), 2);
    dm->inTransaction([&] { EXPECT_THROW(dm->runTransactions(sent), DbError); });
    EXPECT_TRUE(dm->runTransactions({}).isEmpty());
}

// A statement the server no longer holds prepared (its connection is
// another one by now): sent together, it fails its transaction once and the
// next ones prepare it again; run alone outside a transaction, it is
// prepared again at once; inside one, the transaction is tried again.
TEST_F(SharedOps, StatementsTheServerForgotArePreparedAgain)
{
    TW_POSTGRES_ONLY();
    dm->Exec(Statement("create table sent_again(id integer primary key)"));
    const auto insert = [](qint64 id) {
        return std::vector<SentTransaction>{{SentStatement{Statement("insert into sent_again(id) values(?)", {id})}}};
    };
    const auto forget = [&] {
        QSqlQuery q(dm->db());
        ASSERT_TRUE(q.exec("DEALLOCATE ALL"));
    };
    const Statement countRows("select count(*) from sent_again where id > ?", {0});
    ASSERT_EQ(dm->runTransactions(insert(1)), QStringList{QString()});
    ASSERT_EQ(dm->Scalar(countRows).toInt(), 1);
    forget();
    EXPECT_FALSE(dm->runTransactions(insert(2)).value(0).isEmpty());
    EXPECT_EQ(dm->runTransactions(insert(3)), QStringList{QString()});
    EXPECT_EQ(dm->Scalar(countRows).toInt(), 2);

    forget();
    EXPECT_EQ(dm->Scalar(countRows).toInt(), 2);
    forget();
    int attempts = 0;
    dm->inTransaction([&] {
        ++attempts;
        dm->Exec(Statement("insert into sent_again(id) values(?)", {4}));
        EXPECT_EQ(dm->Scalar(countRows).toInt(), 3);
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(dm->Scalar(countRows).toInt(), 3);
}

// On a server, statements run through the connection's own prepared
// statements; what they give back is what the driver's queries give: the
// same values and types, a null of the column's type, the same errors.
TEST_F(SharedOps, ServerValuesReadAsTheDriverReadsThem)
{
    TW_POSTGRES_ONLY();
    const QStringList expressions{
        "cast(42 as integer)", "cast(-7 as smallint)", "cast(9007199254740993 as bigint)", "cast(-5 as bigint)",
        "count(*)", "cast(0.1 as double precision)", "cast(-1e300 as double precision)", "cast(1066.25 as numeric)",
        "sum(cast(2.5 as double precision))", "'票据 \"A#104\" ''x'''", "''", "true", "false",
        "cast('2026-12-14' as date)", "cast('10:30:15' as time)", "cast('2026-12-14 10:30:15.250' as timestamp)",
        "decode('00ff27', 'hex')", "cast(null as integer)", "cast(null as double precision)",
        "cast(null as text)", "cast(null as bytea)", "cast(null as date)"};
    for (const QString &e : expressions) {
        SCOPED_TRACE(e.toStdString());
        QSqlQuery driver(dm->db());
        ASSERT_TRUE(driver.exec("select " + e + " as v from (select 1) one"));
        ASSERT_TRUE(driver.next());
        const QVariant expected = driver.value(0);
        const QVariant got = dm->Scalar(Statement("select " + e + " as v from (select 1) one"));
        EXPECT_EQ(got.isNull(), expected.isNull());
        const bool sameType = got.typeId() == expected.typeId()
                              || (got.typeId() == QMetaType::LongLong && expected.typeId() == QMetaType::ULongLong);
        EXPECT_TRUE(sameType) << got.typeName() << " / " << expected.typeName();
        EXPECT_EQ(got.toString(), expected.toString());
        EXPECT_EQ(got.toByteArray(), expected.toByteArray());
    }
    // Lists read their column names and rows the same way.
    Query q(dm.get(), "values");
    dm->OpenQuery(Statement("select n as Id, n * 1.5 as half from (select cast(? as integer) as n union all select 3) t "
                            "order by n",
                            {2}),
                  q);
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.value(1, "id").toInt(), 3);
    EXPECT_EQ(q.value(0, "HALF").toDouble(), 3.0);
    // A change tells the rows it changed; a refusal keeps its kind.
    dm->Exec(Statement("create table read_probe(id integer primary key, t text)"));
    EXPECT_EQ(dm->Exec(Statement("insert into read_probe(id, t) values(?, ?), (?, ?)", {1, "a", 2, "b"})), 2);
    EXPECT_EQ(dm->Exec(Statement("update read_probe set t = ? where id > ?", {"c", 0})), 2);
    try {
        dm->Exec(Statement("insert into read_probe(id, t) values(?, ?)", {1, "again"}));
        ADD_FAILURE() << "a second row with the same key was stored";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isUniqueViolation());
    }
    EXPECT_THROW(dm->Scalar(Statement("select no_such_column from read_probe")), DbError);
    EXPECT_EQ(dm->Scalar(Statement("select count(*) from read_probe where t = ?", {"c"})).toInt(), 2);
}

// A workstation on the server's own machine reaches it through the server's
// socket, named in the address by its directory: no network in between.
TEST_F(SharedOps, AWorkstationOnTheServersMachineConnectsThroughItsSocket)
{
    TW_POSTGRES_ONLY();
    const QString socketDir = qEnvironmentVariable("TENWICK_TEST_SOCKET_DIR");
    if (socketDir.isEmpty())
        GTEST_SKIP() << "needs TENWICK_TEST_SOCKET_DIR (tools/test-postgres.sh sets it)";
    dm->Exec(Statement("create table socket_probe(id integer primary key)"));
    dm->Exec(Statement("insert into socket_probe(id) values(?)", {7}));
    DatabaseSettings s = dm->connectionSettings();
    s.host = socketDir;
    TDM local;
    local.setConnectionSettings(DatabaseSettings::fromUrl(s.url()));
    ASSERT_NO_THROW(local.ConnectDatabase());
    EXPECT_EQ(local.Scalar(Statement("select id from socket_probe")).toInt(), 7);
    // The server sees no network address for a socket's connection.
    EXPECT_TRUE(local.Scalar(Statement("select inet_server_addr()")).isNull());
    EXPECT_FALSE(dm->Scalar(Statement("select inet_server_addr()")).isNull());
}
