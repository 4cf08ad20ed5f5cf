// The record of operations: one record for each committed operation, none
// for one that failed, and a chain that shows any record changed, removed,
// moved or cut off.
#include "domain/OperationLog.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "charging/BatchSettlement.h"
#include "charging/ChargeCorrections.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "charging/Supplementary.h"
#include "data/Query.h"
#include "domain/BaseinfoKinds.h"
#include "domain/Database.h"
#include "registry/Baseinfo.h"
#include "registry/ForcedChange.h"
#include "registry/RoomAccount.h"
#include "registry/RoomBatch.h"
#include "registry/RoomOrder.h"
#include "registry/Rooms.h"
#include "reports/DataRepair.h"
#include "reports/Ledger.h"
#include "shell/Backup.h"
#include "shell/BasicSettings.h"
#include "support/DbFixture.h"
#include "tenancy/Booking.h"
#include "tenancy/CheckIn.h"
#include "tenancy/CheckInCorrection.h"
#include "tenancy/CheckOut.h"

#include <QFile>
#include <QSysInfo>
#include <QTextStream>
#include <gtest/gtest.h>

#include <functional>

using namespace tw;

namespace {

// Fixture with a fixed clock, the operator code "zs", and three rooms (ids 30 to 32) of building
// A1, each with rent 1000 in expand5. The helpers read the log and drive the operations whose
// records are checked.
class OperationLog : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The operations read today from the installed clock. TearDown sets it back to nullptr
        // because `clock_` dies with the fixture.
        setClock(&clock_);
        // This code is what each record stores in oprcode.
        appState().currentOperatorCode = QStringLiteral("zs");
        for (const auto &[id, code] : {std::pair{30, "A1#101"}, std::pair{31, "A1#102"}, std::pair{32, "A1#103"}})
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand7, expand8, expand18, expand30, expand1, "
                               "expand5, expand13, expand4, yj1, z2, z3, yskye, expand10) values(?, 4, ?, 'A1', 2, "
                               "'房屋出租', '管理处', '20', '1000', 50, 2000, 2000, 3.5, 0.68, 0, 0)",
                               {id, QString::fromUtf8(code)}));
    }
    void TearDown() override
    {
        setClock(nullptr);
        DbFixture::TearDown();
    }
    // Moves today to 9:00 of `d`, which the batch settlement of a later month needs.
    void setToday(const QDate &d) { clock_.set(QDateTime(d, QTime(9, 0))); }

    // One row of the oplog table, in the column order of `newest`.
    struct Entry {
        qint64 seq = 0;
        QString time, code, name, station, operation, target, changes;
    };
    qint64 records() { return dm->Scalar("select count(*) from oplog").toLongLong(); }
    // Reads the row with the highest seq. With an empty log, fewer than eight values come back and
    // a default Entry with seq 0 is returned.
    Entry newest()
    {
        const QVariantList r = dm->FirstRow("select seq, oprtime, oprcode, oprman, station, operation, target, changes "
                                            "from oplog order by seq desc limit 1");
        if (r.size() < 8)
            return {};
        return {r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(),
                r[4].toString(),   r[5].toString(), r[6].toString(), r[7].toString()};
    }
    // Registers a client with flag 2, then builds, recalculates and confirms a monthly check-in
    // for the room. Confirming the check-in appends the record the tests count.
    CheckInRecord checkIn(qint64 roomId, const QString &name)
    {
        const qint64 clientId = dm->NextId("baseinfo");
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, istrue) values(?, 2, ?, ?, 1)",
                           {clientId, QString::number(clientId), name}));
        CheckInRecord r = NewCheckIn(*dm, roomId, today());
        r.clientId = clientId;
        r.clientName = name;
        r.cycle = QStringLiteral("月交租");
        r.payDay = QStringLiteral("10");
        Recalculate(r, false);
        ConfirmCheckIn(*dm, r, QStringLiteral("张三"));
        return r;
    }
    // The month text is stored as a number, so "202610" is bound as 202610. With no live charge
    // the invalid result gives 0.
    qint64 chargeOf(qint64 roomId, const QString &month)
    {
        return dm
            ->Scalar(Statement("select id from cb where fw_id = ? and thismonth = ? and istrue = 1",
                               {roomId, month.toInt()}))
            .toLongLong();
    }
    double due(qint64 chargeId)
    {
        return dm->Scalar(Statement("select ssje from cb where id = ?", {chargeId})).toDouble();
    }
    // A list of one table's rows for the editing windows' operations.
    std::unique_ptr<Query> rows(const QString &sql, const QVariantList &values = {})
    {
        // Each call opens its own Query named "rows", so the returned list is independent of the
        // editors' lists.
        auto q = std::make_unique<Query>(dm.get(), QStringLiteral("rows"));
        dm->OpenQuery(Statement(sql, values), *q);
        return q;
    }
    // The room's row made current in the room editor.
    void chooseRoom(Tclass_ctr_Baseinfo &rooms, const QString &code)
    {
        rooms.Refresh();
        for (int r = 0; r < rooms.list().recordCount(); ++r)
            if (rooms.list().value(r, QStringLiteral("code")).toString() == code)
                rooms.list().setCurrentRow(r);
    }
    // `count` records appended directly, each with a figure in its changes.
    void appendRecords(int count)
    {
        for (int i = 1; i <= count; ++i)
            logOperation(*dm, QStringLiteral("收款"), QStringLiteral("A1#10%1").arg(i),
                         QStringLiteral("实收金额：%1.00").arg(i * 100));
    }
    // The log emptied and its head set back to the seed: a database as the
    // migration leaves it.
    void startAfresh()
    {
        dm->Exec("delete from oplog");
        dm->Exec("update oplog_head set records = 0, hash = seed");
        QFile::remove(operationAnchorPath(*dm));
    }
    QString hashOf(qint64 seq)
    {
        return dm->Scalar(Statement("select hash from oplog where seq = ?", {seq})).toString();
    }

    // The starting time of every test; `setToday` and `set` move it forward.
    FixedClock clock_{QDateTime(QDate(2026, 9, 1), QTime(9, 0))};
};

// --- appending -------------------------------------------------------------------------

TEST_F(OperationLog, EveryOperationOnMoneyOrMasterDataAppendsItsRecordsAndTheChainHolds)
{
    SettlementPolicy policy;
    qint64 september = 0, october = 0;
    SupplementaryCharge extra;
    // `records` is how many log rows the step adds. `mentions` is a text the newest record's
    // changes must contain.
    struct Step {
        const char *operation;
        const char *target;
        std::function<void()> run;
        int records = 1;
        const char *mentions = ""; // a text the newest record's changes hold
    };
    // The steps run in order and depend on one another. The September charge id set by a
    // settlement step is used by the corrections, the collection and the delete that follow, and
    // `extra` carries the supplementary charge across its three steps.
    const std::vector<Step> steps{
        {"订房", "A1#102",
         [&] {
             SaveBooking(*dm, {31, "A1#102", "管理处", "赵六", "13900000000", "200", today(), {}});
         },
         1, "订金：200.00"},
        {"入住登记", "A1#101", [&] { checkIn(30, QStringLiteral("李四")); }, 1, "客户：李四"},
        {"入住纠正", "A1#101",
         [&] {
             auto list = rows("select * from client_into where fw_id = 30 and istrue = 1");
             list->setValue("fwzj", 1100.0);
             SaveCheckInCorrection(*dm, *list, QStringLiteral("张三"));
         },
         1, "每月租金：1000.00→1100.00"},
        {"结算", "A1#101",
         [&] { september = SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, "202609"), 0, policy, "张三").id; }, 1,
         "结算月份：202609"},
        {"结算修改", "A1#101",
         [&] {
             ChargeAdjustment a = LoadChargeAdjustment(*dm, september);
             a.lateFee = 12.5;
             SaveChargeAdjustment(*dm, a, false);
         },
         1, "滞纳金：0.00→12.50"},
        {"收款", "A1#101",
         [&] {
             CollectCharge(*dm, {september, due(september), 300, today(), "王五"});
         },
         1, "实收金额：300.00"},
        {"收费纠正", "A1#101",
         [&] {
             auto list = rows("select * from cb where id = ?", {september});
             list->setValue("ssje", 310.0);
             SaveChargeCorrection(*dm, *list);
         },
         1, "→310.00"},
        {"结算", "A1#101",
         [&] {
             // Moving today into October lets the batch list offer month 202610 for room 30.
             setToday(QDate(2026, 10, 10));
             std::vector<BatchRow> list = BuildBatchList(*dm, "202610", policy);
             auto row = std::find_if(list.begin(), list.end(), [](const BatchRow &r) { return r.roomId == 30; });
             // An ASSERT inside the lambda only leaves the lambda; the loop checks HasFatalFailure
             // to stop the test.
             ASSERT_NE(row, list.end());
             ASSERT_EQ(SettleBatch(*dm, {*row}, policy, "张三").settled, 1);
             october = chargeOf(30, "202610");
         },
         1, "结算月份：202610"},
        {"删除结算", "A1#101", [&] { DeleteCharge(*dm, october); }, 1, "结算月份：202610"},
        {"删除收费", "A1#101", [&] { DeletePaidCharge(*dm, september, "张三"); }, 1, "实收金额：310.00"},
        {"补交费用", "A1#101",
         [&] {
             extra = NewSupplementaryCharge(*dm, 30);
             extra.rent = 100;
             extra.amountChanged();
             SaveNewSupplementaryCharge(*dm, extra);
         },
         1, "租金：100.00"},
        {"补交费用纠正", "A1#101",
         [&] {
             extra.received = 40;
             extra.receivedChanged();
             SaveSupplementaryCorrection(*dm, extra);
         },
         1, "→40.00"},
        {"删除补交费用", "A1#101", [&] { DeleteSupplementaryCharge(*dm, extra.id); }},
        {"强行变更", "A1#101",
         [&] {
             // The forced change sets the balance to 123.45, and the check-out step after it
             // reports that balance.
             ApplyForcedChange(*dm, {30, "123.45", "2026-10-10", {}, "月交租", "张三"});
         },
         1, "→123.45"},
        {"退房", "A1#101",
         [&] {
             CheckOutRecord r = NewCheckOut(*dm, 30, false);
             r.refund = r.computedRefund(false);
             ConfirmCheckOut(*dm, r, "王五");
         },
         1, "结余：123.45"},
        {"退房纠正", "A1#101",
         [&] {
             auto list = rows("select * from tf where fw_id = 30");
             list->setValue("wyj", 20.0);
             SaveCheckOutCorrection(*dm, *list);
         },
         1, "违约金：0.00→20.00"},
        {"入住登记", "A1#103", [&] { checkIn(32, QStringLiteral("钱七")); }},
        {"删除入住", "A1#103",
         [&] {
             auto list = rows("select * from client_into where fw_id = 32 and istrue = 1");
             DeleteCheckIn(*dm, *list, "张三");
         },
         1, "客户名称：钱七"},
        {"房屋修改", "A1#102",
         [&] {
             Tclass_ctr_Baseinfo rooms(*dm, roomKind(), "张三");
             chooseRoom(rooms, "A1#102");
             ASSERT_TRUE(rooms.BeginEdit());
             rooms.list().setValue("expand5", "1200");
             rooms.SaveRecord();
         },
         1, "房屋租金：1000.00→1200.00"},
        {"房屋删除", "A1#103",
         [&] {
             Tclass_ctr_Baseinfo rooms(*dm, roomKind(), "张三");
             chooseRoom(rooms, "A1#103");
             rooms.DeleteRecord();
         },
         1, "房号：A1#103"},
        {"批量增加房屋", "B1#202",
         [&] {
             BatchRoomsInput in;
             in.building = "B1";
             in.numbers = "201,202";
             in.roomType = 2;
             in.area = "20";
             // Two rooms are created, so this step adds two records, and the newest names room
             // 202.
             ASSERT_EQ(CreateBatchRooms(*dm, in).created.size(), 2);
         },
         2, "房屋类型：单间"},
        {"房屋顺序调整", "房屋显示顺序",
         [&] {
             auto list = newList(*dm, "order");
             OpenRoomOrder(*list);
             SetRoomOrder(*list, 0, 7);
             SaveRoomOrder(*list);
         },
         1, "→7"},
        {"全部房屋加锁", "全部房屋", [&] { LockAllRooms(*dm, "张三"); }, 1, "房屋数：4"},
        {"设置修改", "基本设置",
         [&] {
             BasicSettings settings(*dm);
             BasicSettingsTexts t = settings.load();
             t.comp = "安居公司";
             t.lxdh = "0571-1234567";
             t.numbers["ls"] = "3.2";
             settings.save(t);
         },
         1, "企业名称：空→安居公司"},
        {"加锁", "对账 2026-09-01 至 2026-10-31",
         [&] { BatchLock(*dm, QDate(2026, 9, 1), QDate(2026, 10, 31), "张三"); }},
        {"数据整理", "全部房屋", [&] { RepairData(*dm); }},
        {"结余修复", "A1#102",
         [&] {
             // Setting room 31's balance to 5 creates a difference that the repair puts back to 0,
             // which its record shows as 5.00→0.00.
             dm->Exec("update baseinfo set yskye = 5 where id = 31");
             RepairRoomBalances(*dm, RoomBalanceDifferences(*dm), "张三");
         },
         1, "结余：5.00→0.00"},
    };

    qint64 expected = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.operation);
        s.run();
        // Stops at the first step whose own ASSERT failed, so later steps don't run on missing
        // state.
        if (HasFatalFailure())
            return;
        expected += s.records;
        // The running total catches a step that writes no record, or more records than it should.
        ASSERT_EQ(records(), expected);
        const Entry e = newest();
        EXPECT_EQ(e.operation, QString::fromUtf8(s.operation));
        EXPECT_EQ(e.target, QString::fromUtf8(s.target));
        EXPECT_TRUE(e.changes.contains(QString::fromUtf8(s.mentions))) << e.changes.toStdString();
        // The name comes from the current operator code, not from the name an operation was given,
        // which is why every step shows the same name.
        EXPECT_EQ(e.name, QStringLiteral("张三"));
    }

    // After all steps the whole chain must verify, and the number of records checked must equal
    // the records counted.
    const OperationLogCheck check = verifyOperationLog(*dm);
    EXPECT_TRUE(check.intact) << check.summary().toStdString();
    EXPECT_EQ(check.checked, expected);
    EXPECT_EQ(check.summary(), QStringLiteral("操作日志：已检查 %1 条，完好").arg(expected));
}

TEST_F(OperationLog, ARecordNamesTheOperatorTheWorkstationAndTheClocksTime)
{
    clock_.set(QDateTime(QDate(2026, 9, 2), QTime(14, 5, 6)));
    logOperation(*dm, "收款", "A1#101", "实收金额：1.00");
    const Entry e = newest();
    // The fixture's log is empty, so the first record gets seq 1.
    EXPECT_EQ(e.seq, 1);
    EXPECT_EQ(e.time, "2026-09-02 14:05:06");
    EXPECT_EQ(e.code, "zs");
    EXPECT_EQ(e.name, "张三");
    EXPECT_EQ(e.station, QSysInfo::machineHostName());
    // Record 1 follows the database's seed; the head names the newest record.
    const ChainHead head = chainHead(*dm);
    // Record 1's prev_hash is the database's seed, and the head holds the count and the hash of
    // the newest record. The 64-character hash differs from the seed.
    EXPECT_EQ(dm->Scalar("select prev_hash from oplog where seq = 1").toString(), head.seed);
    EXPECT_EQ(head.records, 1);
    EXPECT_EQ(head.hash, hashOf(1));
    EXPECT_EQ(head.hash.size(), 64);
    EXPECT_NE(head.hash, head.seed);
}

TEST_F(OperationLog, AnOperatorsPasswordIsNeverWrittenOnlyThatItChanged)
{
    Tclass_ctr_Baseinfo operators(*dm, *baseinfoKind(formcode::Operators), "张三");
    operators.Refresh();
    operators.AddRecord();
    operators.list().setValue("code", "lisi");
    // The password is passed to SaveRecord apart from the list values.
    operators.SaveRecord(QStringLiteral("geheim-42"));
    Entry e = newest();
    EXPECT_EQ(e.operation, "操作员新增");
    EXPECT_EQ(e.target, "lisi");
    // The operator row (flag 9) keeps its password form in expand1. The changes text must not
    // contain even its first 20 characters.
    const QString stored = dm->Scalar("select expand1 from baseinfo where flag = 9 and code = 'lisi'").toString();
    ASSERT_FALSE(stored.isEmpty());
    // The rights left unticked are no change; the staff page a new operator
    // may enter is.
    EXPECT_EQ(e.changes, "操作员：空→lisi；密码已修改；可进入员工界面：否→是");
    EXPECT_FALSE(e.changes.contains(stored.left(20)));

    // A new password only: the record says so and nothing else.
    ASSERT_TRUE(operators.BeginEdit());
    // Editing without touching any field but giving a new password logs only the password note.
    operators.SaveRecord(QStringLiteral("anders"));
    e = newest();
    EXPECT_EQ(e.operation, "操作员修改");
    EXPECT_EQ(e.changes, "密码已修改");
}

TEST_F(OperationLog, AFailedOperationLeavesNoRecordAndTheNextOneContinuesTheChain)
{
    // One check-in and one settlement give the two records that the failures below must leave
    // untouched.
    checkIn(30, QStringLiteral("李四"));
    ASSERT_EQ(records(), 1);
    const qint64 charge =
        SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, "202609"), 0, SettlementPolicy(), "张三").id;
    ASSERT_EQ(records(), 2);

    // The database refuses a row of the operation after its record was made.
    test::injectFailure(*dm, "no_tenancy", "insert", "client_into");
    EXPECT_THROW(checkIn(31, QStringLiteral("王五")), Error);
    test::dropFailure(*dm, "no_tenancy", "client_into");
    EXPECT_EQ(records(), 2);

    // The record itself cannot be written: the collection does not happen.
    test::injectFailure(*dm, "no_record", "insert", "oplog");
    EXPECT_THROW(CollectCharge(*dm, {charge, due(charge), 100, today(), "王五"}), Error);
    test::dropFailure(*dm, "no_record", "oplog");
    EXPECT_EQ(dm->Scalar(Statement("select isover from cb where id = ?", {charge})).toInt(), 0);
    EXPECT_EQ(records(), 2);

    // A rule refusing the operation inside its transaction, after the record.
    EXPECT_THROW(dm->inTransaction([&] {
        logOperation(*dm, "收款", "A1#101");
        throw UserError(QStringLiteral("金额不对"));
    }),
                 UserError);
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(chainHead(*dm).records, 2);

    // A committed operation has exactly one record, continuing the chain.
    CollectCharge(*dm, {charge, due(charge), 100, today(), "王五"});
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(newest().seq, 3);
    const OperationLogCheck check = verifyOperationLog(*dm);
    EXPECT_TRUE(check.intact) << check.summary().toStdString();
    EXPECT_EQ(check.checked, 3);
}

TEST_F(OperationLog, ABatchRowThatFailsLeavesNoRecordWhileTheOthersKeepTheirs)
{
    checkIn(30, QStringLiteral("李四"));
    checkIn(31, QStringLiteral("王五"));
    const qint64 before = records();
    setToday(QDate(2026, 10, 10));
    SettlementPolicy policy;
    const std::vector<BatchRow> list = BuildBatchList(*dm, "202610", policy);
    ASSERT_EQ(list.size(), 2u);
    // The condition refuses only room 31's charge. Room 30 settles with its record, and the newest
    // record names A1#101.
    test::injectFailure(*dm, "refuse_102", "insert", "cb", "new.fw_id = 31");
    const BatchOutcome outcome = SettleBatch(*dm, list, policy, "张三");
    EXPECT_EQ(outcome.settled, 1);
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(newest().target, "A1#101");
    EXPECT_TRUE(verifyOperationLog(*dm).intact);
}

// --- finding what was done to the records -------------------------------------------------

TEST_F(OperationLog, ARecordChangedRemovedMovedOrCutOffIsFound)
{
    struct Case {
        const char *what;
        std::function<void()> tamper;
        // The seq the check reports as first broken. The head and anchor cases report 0.
        qint64 broken;      // the first broken record (0: none named)
        const char *reason; // what the check says
    };
    const std::vector<Case> cases{
        {"an amount changed", [&] { dm->Exec("update oplog set changes = '实收金额：900.00' where seq = 3"); }, 3,
         "第 3 条记录被改动"},
        {"the operator changed", [&] { dm->Exec("update oplog set oprman = '李四' where seq = 5"); }, 5,
         "第 5 条记录被改动"},
        {"the time changed", [&] { dm->Exec("update oplog set oprtime = '2026-08-31 09:00:00' where seq = 1"); }, 1,
         "第 1 条记录被改动"},
        {"a record removed", [&] { dm->Exec("delete from oplog where seq = 4"); }, 4, "第 4 条记录被删除"},
        {"two records swapped",
         [&] {
             // Records 2 and 3 change places, each with its own hashes.
             dm->Exec("update oplog set seq = 100 where seq = 2");
             dm->Exec("update oplog set seq = 2 where seq = 3");
             dm->Exec("update oplog set seq = 3 where seq = 100");
         },
         2, "第 2 条记录与前一条接不上"},
        {"the newest records cut off with the head set back",
         [&] {
             // The log and the head agree again at 4 records, but the anchor written before still
             // says 6, so records 5 to 6 are reported missing.
             dm->Exec("delete from oplog where seq > 4");
             dm->Exec(Statement("update oplog_head set records = 4, hash = ?", {hashOf(4)}));
         },
         5, "最新的第 5 至 6 条记录被删除（锚文件记有 6 条）"},
        {"the newest record cut off, the head left", [&] { dm->Exec("delete from oplog where seq = 6"); }, 6,
         "最新的第 6 至 6 条记录被删除"},
        {"the newest records rewritten through the program",
         [&] {
             // Records 4 to 6 replaced by others, each hashed as the program
             // would: the chain holds, the anchor does not.
             dm->Exec("delete from oplog where seq > 3");
             dm->Exec(Statement("update oplog_head set records = 3, hash = ?", {hashOf(3)}));
             for (int i = 0; i < 3; ++i)
                 logOperation(*dm, "收款", "A1#109", "实收金额：1.00");
         },
         6, "第 6 条及以前的记录被改写"},
        {"a record added behind the program's back",
         [&] {
             // Record 7 copies record 6's hash as both its prev_hash and its own hash, so its hash
             // cannot match its content.
             dm->Exec(
                 Statement("insert into oplog(seq, oprtime, oprcode, oprman, station, operation, target, changes, "
                           "prev_hash, hash) values(7, '2026-09-01 09:00:00', 'zs', '张三', 'x', '收款', 'A1#101', "
                           "'', ?, ?)",
                           {hashOf(6), hashOf(6)}));
         },
         7, "第 7 条记录被改动"},
        {"the head removed", [&] { dm->Exec("delete from oplog_head"); }, 0, "操作日志的计数行被删除"},
        {"the anchor edited",
         [&] { test::writeFile(operationAnchorPath(*dm), "Tenwick operation log anchor\nrecords=2\n"); }, 0,
         "锚文件被改动或损坏"},
        {"the database replaced by another one's log",
         [&] { dm->Exec(Statement("update oplog_head set seed = ?", {QString(64, QLatin1Char('a'))})); }, 1,
         "第 1 条记录与本数据库的操作日志不符"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty log. The head row is created again only when a previous
        // case deleted it.
        startAfresh();
        dm->Exec("insert into oplog_head(slot, seed, records, hash) select 1, '" + QString(64, QLatin1Char('0'))
                 + "', 0, '" + QString(64, QLatin1Char('0')) + "' where not exists (select 1 from oplog_head)");
        appendRecords(6);
        // Writing the anchor before tampering is what lets the cut-off and rewrite cases be told
        // apart.
        ASSERT_TRUE(updateOperationAnchor(*dm));
        const OperationLogCheck before = verifyOperationLog(*dm);
        ASSERT_TRUE(before.intact) << before.summary().toStdString();
        ASSERT_TRUE(before.anchorCompared);
        EXPECT_EQ(before.summary(), "操作日志：已检查 6 条，完好（已与锚文件核对）");

        c.tamper();
        const OperationLogCheck after = verifyOperationLog(*dm);
        // Each tampering still leaves a log that can be read; only its integrity fails.
        EXPECT_TRUE(after.readable);
        EXPECT_FALSE(after.intact);
        EXPECT_EQ(after.firstBroken, c.broken) << after.summary().toStdString();
        EXPECT_TRUE(after.reason.contains(QString::fromUtf8(c.reason))) << after.summary().toStdString();
    }
}

TEST_F(OperationLog, TheAnchorOnlyMovesForwardUntilARestoreSetsItAnew)
{
    appendRecords(5);
    ASSERT_TRUE(updateOperationAnchor(*dm));
    const QString file = operationAnchorPath(*dm);
    // The anchor only ever moves forward: from 5 records to 7, taking the newest hash each time.
    ASSERT_EQ(readOperationAnchor(file)->records, 5);
    appendRecords(2);
    ASSERT_TRUE(updateOperationAnchor(*dm));
    EXPECT_EQ(readOperationAnchor(file)->records, 7);
    EXPECT_EQ(readOperationAnchor(file)->hash, hashOf(7));

    // Cut back to 3 records: a normal close keeps the anchor as evidence.
    dm->Exec("delete from oplog where seq > 3");
    dm->Exec(Statement("update oplog_head set records = 3, hash = ?", {hashOf(3)}));
    const QByteArray kept = test::readFile(file);
    EXPECT_FALSE(updateOperationAnchor(*dm));
    EXPECT_EQ(test::readFile(file), kept);
    EXPECT_FALSE(verifyOperationLog(*dm).intact);

    // A restore put an older copy in place: the anchor starts from it.
    resetOperationAnchor(*dm);
    EXPECT_EQ(readOperationAnchor(file)->records, 3);
    EXPECT_TRUE(verifyOperationLog(*dm).intact);

    // Another database's anchor in this place is kept aside and replaced.
    ChainHead foreign{QString(64, QLatin1Char('b')), 9, QString(64, QLatin1Char('c'))};
    ASSERT_TRUE(writeOperationAnchor(file, foreign));
    EXPECT_FALSE(verifyOperationLog(*dm).intact);
    EXPECT_TRUE(updateOperationAnchor(*dm));
    EXPECT_EQ(readOperationAnchor(file + ".old")->seed, foreign.seed);
    EXPECT_EQ(readOperationAnchor(file)->seed, chainHead(*dm).seed);
    EXPECT_TRUE(verifyOperationLog(*dm).intact);
}

TEST_F(OperationLog, ABackupBringsTheAnchorUpToTheNewestRecord)
{
    appendRecords(4);
    const QString file = operationAnchorPath(*dm);
    ASSERT_FALSE(QFile::exists(file));
    // No anchor exists before the backup; the backup writes one that matches the 4 records.
    backupDatabase(DatabaseSource::of(*dm), dir.file("copy.jbk"));
    ASSERT_TRUE(readOperationAnchor(file).has_value());
    EXPECT_EQ(readOperationAnchor(file)->records, 4);
    EXPECT_EQ(readOperationAnchor(file)->hash, hashOf(4));
}

TEST_F(OperationLog, ManyRecordsAreCheckedPageByPage)
{
    // More records than one page of the check reads.
    dm->inTransaction([&] { appendRecords(10500); });
    OperationLogCheck check = verifyOperationLog(*dm);
    EXPECT_TRUE(check.intact) << check.summary().toStdString();
    EXPECT_EQ(check.checked, 10500);
    dm->Exec("update oplog set target = 'A1#999' where seq = 10200");
    check = verifyOperationLog(*dm);
    EXPECT_EQ(check.firstBroken, 10200);
}

// --- the command line --------------------------------------------------------------------------

TEST_F(OperationLog, TheVerifyCommandSaysIntactBrokenOrNotReadByItsExitCode)
{
    // Runs the command and joins what it wrote to out and err into one trimmed line, returning the
    // exit code.
    const auto run = [&](QString *line) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int code = RunVerifyLogCommand(out, err);
        out.flush();
        err.flush();
        *line = (outText + errText).trimmed();
        return code;
    };
    appendRecords(3);
    QString line;
    EXPECT_EQ(run(&line), kLogIntact);
    EXPECT_EQ(line, "操作日志：已检查 3 条，完好");
    dm->Exec("update oplog set changes = '实收金额：1.00' where seq = 2");
    // A changed record gives the broken exit code, with the first broken record named in the same
    // summary line.
    EXPECT_EQ(run(&line), kLogBroken);
    EXPECT_EQ(line, "操作日志：已检查 3 条，第 2 条记录被改动");

    // A data folder without a database.
    test::TempDir empty;
    // A data folder with no database gives the not-read exit code and a "not found" message, and
    // the command must not create fw.db there.
    appState().dataDir = empty.path();
    appState().database = DatabaseSettings();
    EXPECT_EQ(run(&line), kLogNotRead);
    EXPECT_TRUE(line.startsWith("找不到数据库")) << line.toStdString();
    EXPECT_FALSE(QFile::exists(empty.file("fw.db")));
}

TEST(OperationLogCommand, IsRecognisedAmongTheArguments)
{
    // The first argument is taken as the program, so the flag alone in the list is not recognised.
    EXPECT_TRUE(ParseVerifyLogCommand({"tenwick", "--data-dir", "x", "--verify-log"}));
    EXPECT_FALSE(ParseVerifyLogCommand({"tenwick", "--backup"}));
    EXPECT_FALSE(ParseVerifyLogCommand({"--verify-log"}));
}

// --- describing changes -----------------------------------------------------------------------------

TEST(OperationChanges, ShowEachValueAsTheWindowsDoAndOnlyWhatChanged)
{
    // `add` records a field only when the two values are shown differently. So 1000.0 against
    // "1000.00" and the equal dates are left out, 0.6 is shown as 0.60, and an empty value as 空.
    // `value` shows a single value (-1250 cents as -12.50) but leaves an empty text out, and
    // `note` adds a text as it stands.
    ChangeList c;
    c.add("租金", 1000.0, QStringLiteral("1000.00")) // the same figure typed as text
        .add("单价", 0.6, 0.6125)
        .add("电话", QVariant(), QStringLiteral("139"))
        .add("有效", true, false)
        .add("日期", QDate(2026, 9, 1), QDate(2026, 9, 1))
        .value("实收", Money::fromCents(-1250))
        .value("备注", QString())
        .note("密码已修改");
    EXPECT_EQ(c.text().toStdString(), "单价：0.60→0.6125；电话：空→139；有效：是→否；实收：-12.50；密码已修改");
    // A shown value is cut to 201 characters (300 x's give 201), and a line break becomes a space.
    EXPECT_EQ(shownValue(QString(300, QLatin1Char('x'))).size(), 201);
    EXPECT_EQ(shownValue(QStringLiteral("两行\n文字")), "两行 文字");
}

} // namespace
