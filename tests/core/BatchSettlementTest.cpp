/*
 * Tests batch settlement. BuildBatchList picks the rooms due in a billing month under a
 * SettlementPolicy and fills each row with the last billed readings. SettleBatch writes one cb
 * charge per row and reports each failing row by its 1-based position. ParseBatchCommand and
 * RunBatchCommand drive the same work from the command line. The fixture seeds rooms, clients and
 * tenancies with fixed id offsets. The tests then change rows, or inject database failures,
 * between building the list and settling it, and check the results by counting cb rows or reading
 * single charges back.
 */
#include "support/TestDatabase.h"
#include "base/Clock.h"
#include "charging/BatchSettlement.h"
#include "domain/OperationLog.h"
#include "support/DbFixture.h"

#include <QTextStream>
#include <gtest/gtest.h>

#include <limits>

using namespace tw;
using tw::test::DbFixture;

class BatchSettlement : public DbFixture {
protected:
    // Let room n (id 1000 + n) with a current tenancy (client 1100 + n,
    // tenancy 1200 + n) whose initial readings are `initial` (ls, rs, df, mq).
    void letRoom(int n, const QString &code, const QString &cycle, int payDay, const QString &validUntil,
                 double initial = 1)
    {
        // Ids come from n. For example, n = 3 gives room 1003, client 1103 and tenancy 1203. The
        // room is inserted with expand10 = 1, and the tests set it to 0 to make the room vacant.
        const qint64 id = 1000 + n;
        dm->Exec(Statement("insert into baseinfo(id, flag, code, dxze, expand30, expand5, expand13, z1, z2, z3, "
                           "zjyxq, yskye, expand10) values(?, 4, ?, ?, '一处', '1000', 50, 20, 3, 0.5, ?, 0, 1)",
                           {id, code, "N-" + code, validUntil}));
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, istrue) values(?, 2, ?, ?, 1)",
                           {id + 100, QString::number(id + 100), "客户" + code}));
        // The tenancy's starting readings are initial to initial+3 for ls, rs, df and mq; with the
        // default 1, that is 1, 2, 3, 4.
        dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, jfdate, jznum, "
                           "startdate, enddate, ls, rs, df, mq, cs_cb_date) values(?, 1, ?, ?, ?, ?, ?, 1, "
                           "'2023-01-01', '2026-12-31', ?, ?, ?, ?, '2023-01-01')",
                           {id + 200, id, id + 100, "客户" + code, cycle, payDay, initial, initial + 1, initial + 2,
                            initial + 3}));
    }
    // A valid stored charge of room n and the month with readings r, r+1, r+2, r+3.
    void storedCharge(int n, int month, double r)
    {
        const qint64 roomId = 1000 + n;
        // Marked valid, read and paid (istrue, iscb, isover), with an id drawn from NextId so it
        // follows the cb counter.
        dm->Exec(Statement("insert into cb(id, fw_id, fw_code, thismonth, ls, rs, df, mq, istrue, iscb, isover) "
                           "values(?, ?, 'x', ?, ?, ?, ?, ?, 1, 1, 1)",
                           {dm->NextId("cb"), roomId, month, r, r + 1, r + 2, r + 3}));
    }
    SettlementPolicy policy(bool monthlyReading, const QString &rentSetting)
    {
        SettlementPolicy p;
        p.monthlyReading = monthlyReading;
        p.rentSetting = rentSetting;
        return p;
    }
    int charges(const QString &condition = "1 = 1", const QVariantList &params = {})
    {
        // condition is pasted into the SQL text, and params bind its placeholders.
        return dm->Scalar(Statement("select count(*) from cb where " + condition, params)).toInt();
    }
};

TEST_F(BatchSettlement, ListsTheDueRoomsWithTheLastReadingsBilled)
{
    // Billing month May 2024.
    letRoom(1, "A101", "月交租", 10, "2024-05-10");   // charge of April
    letRoom(2, "A102", "季度交租", 5, "2024-07-05");  // charges of February and April
    letRoom(3, "A103", "月交租", 10, "2024-05-10");   // settled for May already
    // Pay day 0 sorts first. This room's only charge is March with r = 60, and it is still taken
    // as the previous readings for May.
    letRoom(4, "A104", "季度交租", 0, "2024-05-31", 40); // only a charge of March, two months back
    letRoom(5, "A105", "月交租", 10, "2024-05-10");   // vacant
    dm->Exec("update baseinfo set expand10 = 0 where id = 1005");
    storedCharge(1, 202404, 10);
    storedCharge(2, 202402, 20);
    storedCharge(2, 202404, 30);
    storedCharge(3, 202405, 50);
    storedCharge(4, 202403, 60);

    // All four policy combinations. With rentSetting "1", A102 drops out because its validity runs
    // to 2024-07-05; quarterlyPrevious is unused then, since A102 is not listed.
    const struct {
        bool monthlyReading;
        const char *rentSetting;
        QStringList rooms;       // in pay-day order
        double quarterlyPrevious; // cold-water reading taken for A102
    } cases[] = {
        {false, "0", {"A104", "A102", "A101"}, 30}, // April, the last readings billed
        {true, "0", {"A104", "A102", "A101"}, 30},
        {false, "1", {"A104", "A101"}, 0},          // A102's rent is paid beyond May
        {true, "1", {"A104", "A101"}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(QStringLiteral("iscb %1 sf_zj %2").arg(k.monthlyReading).arg(k.rentSetting).toStdString());
        const std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", policy(k.monthlyReading, k.rentSetting));
        QStringList rooms;
        for (const BatchRow &r : rows) {
            rooms << r.roomCode;
            EXPECT_EQ(r.month, "202405");
            // A built row starts with readings equal to the previous ones, so settling it
            // unchanged charges no usage.
            EXPECT_EQ(r.readings, r.previousReadings);
            if (r.roomCode == "A101") {
                EXPECT_EQ(r.previousReadings, (PerUtility{10, 11, 12, 13}));
            }
            if (r.roomCode == "A102") {
                EXPECT_EQ(r.previousReadings[ColdWater], k.quarterlyPrevious);
            }
            if (r.roomCode == "A104") { // March's, however far back
                EXPECT_EQ(r.previousReadings, (PerUtility{60, 61, 62, 63}));
                EXPECT_EQ(r.clientName, "客户A104");
                EXPECT_EQ(r.office, "一处");
                EXPECT_EQ(r.cycle, "季度交租");
            }
        }
        EXPECT_EQ(rooms, k.rooms);
    }
}

TEST_F(BatchSettlement, EveryFailingRowIsToldWhileTheOthersSettle)
{
    // The clock is fixed so that the date columns written to the charges are predictable.
    ScopedClock clock(QDate(2024, 2, 20));
    for (int i = 1; i <= 6; ++i)
        letRoom(i, QStringLiteral("B%1").arg(i), "月交租", 10, "2024-02-10");
    letRoom(7, "B7", "季度交租", 0, "2024-02-29"); // month end
    std::vector<BatchRow> rows = BuildBatchList(*dm, "202402", SettlementPolicy());
    ASSERT_EQ(rows.size(), 7u);
    // Because B7 comes first, rows[i] for i ≥ 1 is room Bi, and its failure message counts it as
    // row i + 1; for example, rows[1] is reported as 第2条.
    ASSERT_EQ(rows.front().roomCode, "B7"); // pay day 0 first
    rows[1].roomCode.clear();
    rows[2].month = "20242";
    // Both readings drop below the previous ones, but only one failure message comes back for the
    // row.
    rows[3].readings[ColdWater] -= 1; // hot water is named first
    rows[3].readings[HotWater] -= 1;
    storedCharge(5, 202402, 3);       // settled elsewhere after the list was made
    dm->Exec("update baseinfo set expand10 = 0 where id = 1006"); // vacated since
    rows[4].readings[Power] += 4;     // a reading above the previous one is charged

    const BatchOutcome outcome = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    // All 7 rows are due, and only rows[0] (B7) and rows[4] (B4) settle; the other five fail, each
    // in its own way.
    EXPECT_EQ(outcome.due, 7);
    EXPECT_EQ(outcome.settled, 2);
    EXPECT_EQ(outcome.failures,
              QStringList({"第2条数据：没房号，处理失败", "第3条数据：B2没抄表月份或抄表月份格式错误，处理失败",
                           "第4条数据：B3的热水现刻度小于前刻度，处理失败，此数据如果是换表，则要单个抄表处理",
                           "第6条数据：B5的202402已经抄过表，不能再生成数据", "第7条数据：B6无法识别"}));
    EXPECT_EQ(charges(), 3); // B4, B7 and the one stored elsewhere

    Query q(dm.get(), "charges");
    dm->OpenQuery(Statement("select * from cb where fw_id = 1007"), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("cb_year"), "2024");
    EXPECT_EQ(q.text("cb_month"), "02"); // as the single settlement stores it
    EXPECT_EQ(q.integer("thismonth"), 202402);
    // Pay day 0 becomes the last day of the month, 29 in February 2024. The quarterly cycle then
    // gives a cb_thisdate three months on, at the end of May.
    EXPECT_EQ(q.integer("jfdate1"), 29);
    EXPECT_EQ(q.text("cbdatetime"), "2024-02-29");
    EXPECT_EQ(q.text("cb_update"), "2024-03-01");
    EXPECT_EQ(q.text("cb_thisdate"), "2024-05-31");
    EXPECT_EQ(q.text("oprman_cb"), "张三");
    EXPECT_TRUE(q.boolean("iscb"));
    EXPECT_TRUE(q.boolean("istrue"));
    EXPECT_FALSE(q.boolean("isover"));
    // 3000 and 150 are the room's 1000 and 50 times three months, and zj is their sum.
    EXPECT_DOUBLE_EQ(q.number("fwzj"), 3000); // a quarter's rent
    EXPECT_DOUBLE_EQ(q.number("dsf"), 150);
    EXPECT_DOUBLE_EQ(q.number("zj"), 3150);
    EXPECT_EQ(q.number("upls"), 1);
    EXPECT_EQ(q.number("ls"), 1);

    dm->OpenQuery(Statement("select * from cb where fw_id = 1004"), q);
    ASSERT_EQ(q.recordCount(), 1);
    // ydl is the 4 units the power reading rose by; ydfy 2 matches 4 × 0.5, the room's z3.
    EXPECT_DOUBLE_EQ(q.number("ydl"), 4);
    EXPECT_DOUBLE_EQ(q.number("ydfy"), 2);
    EXPECT_EQ(q.text("cbdatetime"), "2024-02-10");
}

TEST_F(BatchSettlement, SettlingAListAgainCreatesNothing)
{
    letRoom(1, "C1", "月交租", 10, "2024-05-10");
    letRoom(2, "C2", "月交租", 12, "2024-05-12");
    const std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", SettlementPolicy());
    ASSERT_EQ(SettleBatch(*dm, rows, SettlementPolicy(), "张三").settled, 2);

    // A second run of the same rows finds every month already read and writes nothing, and a
    // rebuilt list is empty because both rooms are settled for May.
    const BatchOutcome again = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    EXPECT_EQ(again.settled, 0);
    EXPECT_EQ(again.failures, QStringList({"第1条数据：C1的202405已经抄过表，不能再生成数据",
                                           "第2条数据：C2的202405已经抄过表，不能再生成数据"}));
    EXPECT_EQ(charges(), 2);
    EXPECT_TRUE(BuildBatchList(*dm, "202405", SettlementPolicy()).empty());
}

TEST_F(BatchSettlement, AFailingRoomLeavesNothingAndTheOthersComplete)
{
    for (int i = 1; i <= 3; ++i)
        letRoom(i, QStringLiteral("D%1").arg(i), "月交租", 10 + i, "2024-05-10");
    const std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", SettlementPolicy());
    // The database refuses the second room's charge as it is written.
    test::injectFailure(*dm, "refuse_d2", "insert", "cb", "new.fw_id = 1002");

    const BatchOutcome outcome = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    EXPECT_EQ(outcome.settled, 2);
    ASSERT_EQ(outcome.failed(), 1);
    EXPECT_TRUE(outcome.failures[0].startsWith("第2条数据：D2处理失败：")) << outcome.failures[0].toStdString();
    // The operator reads a sentence; the database's own words are in the log.
    EXPECT_FALSE(outcome.failures[0].contains("injected failure"));
    EXPECT_TRUE(QString::fromUtf8(test::readFile(dm->logFilePath())).contains("injected failure"));
    EXPECT_EQ(charges("fw_id = 1002"), 0);
    // The ids were drawn for the rooms together: the counter, one row, stands
    // past every stored charge.
    EXPECT_EQ(count("select * from maxvalue where tablename = 'cb' and id >= (select max(id) from cb)"), 1);
    // 1050 is one month of 1000 plus 50, and jfdate1 copies the tenancy's pay day.
    EXPECT_EQ(charges("fw_id in (1001, 1003) and zj = 1050 and oprman_cb = '张三' and cb_month = '05' "
                      "and lxr like '客户D%' and jfdate1 = jfdate"),
              2);
}

TEST(BatchCommandLine, ParsesTheMonthAndTheOperator)
{
    // Rules shown by the cases: without --batch-settle there is no command. The month defaults to
    // empty and the operator to "system". A value may follow as the next argument or after "=",
    // and the month is not checked while parsing. A bare --operator still gives a batch command,
    // but one marked malformed.
    const struct {
        QStringList args;
        bool isBatch;
        QString month, op;
        bool malformed;
    } cases[] = {
        {{"tenwick", "--data-dir", "d"}, false, {}, {}, false},
        {{"tenwick", "--batch-settle"}, true, {}, "system", false},
        {{"tenwick", "--batch-settle", "202405", "--operator", "op7"}, true, "202405", "op7", false},
        {{"tenwick", "--operator=op7", "--batch-settle=2024-05"}, true, "2024-05", "op7", false},
        {{"tenwick", "--batch-settle", "--operator"}, true, {}, {}, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        const auto c = ParseBatchCommand(k.args);
        ASSERT_EQ(c.has_value(), k.isBatch);
        if (!c)
            continue;
        EXPECT_EQ(c->month, k.month);
        EXPECT_EQ(c->operatorCode, k.op);
        EXPECT_EQ(c->malformed, k.malformed);
    }
    // A billing month is exactly six ASCII digits with a month from 01 to 12; full-width digits,
    // separators, 5 or 7 digits, and months 00 or 13 all fail.
    for (const char *month : {"202405", "190001", "999912"})
        EXPECT_TRUE(IsBillingMonth(month)) << month;
    for (const char *month : {"", "20245", "2024-05", "202413", "202400", "2024０5", "2024055"})
        EXPECT_FALSE(IsBillingMonth(QString::fromUtf8(month))) << month;
}

TEST_F(BatchSettlement, CommandLineRunReportsAndExits)
{
    ScopedClock clock(QDate(2024, 5, 20));
    letRoom(1, "E1", "月交租", 10, "2024-05-10");
    letRoom(2, "E2", "月交租", 10, "2024-05-10");
    letRoom(3, "E3", "月交租", 10, "2024-05-10");
    // Two operators (flag 9): op7 has no is_field1 value at first, while op8 has is_field1 = 0.
    dm->Exec("insert into baseinfo(id, flag, code, name) values(990, 9, 'op7', '王五')");
    dm->Exec("insert into baseinfo(id, flag, code, name, is_field1) values(991, 9, 'op8', '赵六', 0)");
    test::injectFailure(*dm, "refuse_e3", "insert", "cb", "new.fw_id = 1003");
    QString complaint;
    auto run = [&complaint](BatchCommand command, QString *printed) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int rc = RunBatchCommand(command, o, e);
        o.flush();
        e.flush();
        *printed = out.trimmed();
        complaint = err.trimmed();
        return rc;
    };
    QString printed;
    BatchCommand command;
    // The operator named must hold the right of settling, as at the desk.
    for (const char *code : {"op8", "nobody"}) {
        command.operatorCode = QString::fromLatin1(code);
        EXPECT_EQ(run(command, &printed), kBatchNotRun) << code;
        EXPECT_EQ(complaint, QStringLiteral("操作员%1：您没有该功能的操作权限").arg(QLatin1String(code)));
    }
    EXPECT_EQ(charges("thismonth = 202405"), 0);
    // Once op7 has is_field1 = 1, the run goes ahead.
    dm->Exec("update baseinfo set is_field1 = 1 where code = 'op7'");
    command.operatorCode = "op7";
    // One of the three rooms fails by injection, so the result is kBatchSomeFailed, and the
    // charges carry the operator's name rather than the code.
    EXPECT_EQ(run(command, &printed), kBatchSomeFailed);
    EXPECT_EQ(printed, "批量结算202405：应结算3间，已结算2间，失败1间");
    EXPECT_EQ(charges("thismonth = 202405 and oprman_cb = '王五'"), 2);
    // LoadBatchErrors returns the failures of the last run; the next clean run leaves it empty.
    const QStringList errors = LoadBatchErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("第3条数据：E3处理失败：")) << errors[0].toStdString();

    test::dropFailure(*dm, "refuse_e3", "cb");
    // An empty month is taken from the clock, here May 2024, and only E3 is still due.
    EXPECT_EQ(run(BatchCommand(), &printed), kBatchAllSettled); // the operator system by default
    EXPECT_EQ(printed, "批量结算202405：应结算1间，已结算1间，失败0间");
    EXPECT_EQ(charges("fw_id = 1003 and oprman_cb = '系统管理员'"), 1);
    EXPECT_TRUE(LoadBatchErrors().isEmpty());

    // 202413 is not a billing month, so nothing runs; June then settles all three rooms again.
    command.month = "202413";
    EXPECT_EQ(run(command, &printed), kBatchNotRun);
    command.month = "202406";
    EXPECT_EQ(run(command, &printed), kBatchAllSettled);
    EXPECT_EQ(printed, "批量结算202406：应结算3间，已结算3间，失败0间");

    if (test::onPostgres())
        return; // a server's database has no file to be missing
    // With the data directory pointed at an empty folder, the run is refused and no fw.db is
    // created there.
    test::TempDir empty; // no database there
    appState().dataDir = empty.path();
    EXPECT_EQ(run(command, &printed), kBatchNotRun);
    EXPECT_FALSE(QFile::exists(empty.file("fw.db")));
}

// Rooms whose stored figures are no numbers (typed before they were checked,
// or written by another program) are reported one by one; the others are
// settled as if those rooms were not there.
TEST_F(BatchSettlement, WhenTheRoomsSharedCommitFailsEachRoomIsSettledOnItsOwn)
{
    for (int i = 1; i <= 4; ++i)
        letRoom(i, QStringLiteral("G%1").arg(i), "月交租", 10, "2024-05-10");
    const std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", SettlementPolicy());
    // The third room's charge breaks a rule the database checks only when
    // the transaction commits.
    test::injectCommitFailure(*dm, "refuse_g3", "cb", "new.fw_id = 1003");

    // When the shared commit fails, the other three rooms are still charged and their zjyxq moves
    // on a month to 2024-06-10, while G3 keeps 2024-05-10.
    const BatchOutcome outcome = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    EXPECT_EQ(outcome.settled, 3);
    ASSERT_EQ(outcome.failed(), 1);
    EXPECT_TRUE(outcome.failures[0].contains("G3处理失败")) << outcome.failures[0].toStdString();
    EXPECT_EQ(charges(), 3);
    EXPECT_EQ(charges("fw_id = 1003"), 0);
    EXPECT_EQ(dm->Scalar("select zjyxq from baseinfo where id = 1003").toString(), "2024-05-10");
    EXPECT_EQ(dm->Scalar("select count(*) from baseinfo where flag = 4 and zjyxq = '2024-06-10'").toInt(), 3);
}

TEST_F(BatchSettlement, PoisonedRoomsAreReportedAndTheOthersSettled)
{
    for (int i = 1; i <= 6; ++i)
        letRoom(i, QStringLiteral("P%1").arg(i), "月交租", 10, "2024-05-10");
    // Non-finite or out-of-range values are stored in the room rows of P2 to P5, and P6's row gets
    // an infinite reading, so only P1 is clean.
    dm->Exec("update baseinfo set expand5 = 'nan' where id = 1002");
    dm->Exec("update baseinfo set expand5 = '1e16' where id = 1003");
    dm->Exec("update baseinfo set z1 = 1e300 where id = 1004");
    dm->Exec("update baseinfo set expand5 = '-inf' where id = 1005");
    std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", SettlementPolicy());
    ASSERT_EQ(rows.size(), 6u);
    for (BatchRow &r : rows)
        if (r.roomId == 1006)
            r.readings[ColdWater] = std::numeric_limits<double>::infinity();
    // Each of the five bad rooms fails with a validation message that does not echo the bad value.
    const BatchOutcome outcome = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    EXPECT_EQ(outcome.settled, 1);
    ASSERT_EQ(outcome.failed(), 5) << outcome.failures.join("\n").toStdString();
    for (const QString &f : outcome.failures) {
        EXPECT_TRUE(f.contains("请输入正确的")) << f.toStdString();
        EXPECT_FALSE(f.contains("nan", Qt::CaseInsensitive) || f.contains("inf", Qt::CaseInsensitive)) << f.toStdString();
    }
    EXPECT_EQ(charges(), 1);
    EXPECT_EQ(charges("fw_id = 1001 and zj = 1050"), 1);
    // The five failed rooms keep their old zjyxq, while P1's moves on.
    EXPECT_EQ(dm->Scalar("select count(*) from baseinfo where flag = 4 and zjyxq = '2024-05-10'").toInt(), 5);
}

// A room whose balance changes after the batch read the rooms (a payment at
// another workstation) is settled on what it owes by then; the record of
// operations stays one chain.
TEST_F(BatchSettlement, ARoomChangedAfterItWasReadIsSettledOnItsNewState)
{
    for (int i = 1; i <= 4; ++i)
        letRoom(i, QStringLiteral("K%1").arg(i), "月交租", 10 + i, "2024-05-10");
    const std::vector<BatchRow> rows = BuildBatchList(*dm, "202405", SettlementPolicy());
    ASSERT_EQ(rows.size(), 4u);
    // While the first room's charge is written, the third room's balance
    // moves to 100 owed.
    test::injectCompetingWrite(*dm, "pay_k3", "cb", "new.fw_id = 1001",
                               "update baseinfo set yskye = 100 where id = 1003");

    const BatchOutcome outcome = SettleBatch(*dm, rows, SettlementPolicy(), "张三");
    EXPECT_EQ(outcome.settled, 4);
    EXPECT_EQ(outcome.failed(), 0) << outcome.failures.join('\n').toStdString();
    // The three unchanged rooms carry 0 and are charged 1050; K3 carries the 100 owed and is
    // charged 1150, which is 1050 + 100.
    EXPECT_EQ(charges("fw_id in (1001, 1002, 1004) and up_yskye = 0 and zj = 1050"), 3);
    EXPECT_EQ(charges("fw_id = 1003 and up_yskye = 100 and zj = 1150"), 1);
    // One log entry per room, and the log's chain check must still pass after the competing write.
    EXPECT_EQ(count("select * from oplog where operation = '结算'"), 4);
    const OperationLogCheck check = verifyOperationLog(*dm);
    EXPECT_TRUE(check.intact) << check.summary().toStdString();
}
