/*
 * Exercises collection against a single room (id 30) with one current tenancy and one ended
 * tenancy. It covers how the received amount sets the room's balance and carries into the next
 * month, how adjustments, late fees and renewal apply, that a failed collection changes nothing,
 * how payment lists filter, and that the current rent month is settled only once. The helpers
 * settle a month for the room and collect by quoting the charge's current ssje as due, so their
 * collections pass the stale check unless a test builds its own Collection.
 */
#include "support/TestDatabase.h"
#include "charging/Payments.h"
#include "base/Clock.h"
#include "charging/SingleSettlement.h"
#include "data/Query.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

class Payments : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Rent 1000, electricity 0.5 a unit, rent paid to 2024-03-10.
        dm->Exec("insert into baseinfo(id, flag, code, expand5, z3, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '1000', 0.5, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue, expand19) "
                 "values(40, 2, '40', '李四', 1, '6222 0001')");
        // Tenancy 50 is current, with monthly rent on day 10. Tenancy 49 is inactive and must come
        // through renewal untouched.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "df, cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 1, '2024-01-10', '2024-12-09', 100, "
                 "'2024-01-10')");
        // An ended tenancy of the room keeps its own cycle and end.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, startdate, enddate) "
                 "values(49, 0, 30, 40, '季度交租', '2023-01-01', '2023-12-31')");
    }

    // Settles the room for a month with the electricity reading given.
    ChargeRecord settle(const QString &month, double power)
    {
        SettlementStart s = BeginSettlement(*dm, 30, month);
        // The reading is assigned outright rather than added, so it is the meter value itself.
        s.charge.readings[Power] = power;
        return SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), QStringLiteral("张三"));
    }
    CollectionResult collect(const ChargeRecord &c, double received)
    {
        const double due = dm->Scalar(Statement("select ssje from cb where id = ?", {c.id})).toDouble();
        // Every collection is dated 2024-03-12, taken by 王五, and quotes the charge's current ssje
        // as its due.
        return CollectCharge(*dm, {c.id, due, received, QDate(2024, 3, 12), QStringLiteral("王五")});
    }
    double roomNumber(const char *column)
    {
        // column is pasted into the SQL text, so callers pass only fixed column names.
        return dm->Scalar(Statement(QStringLiteral("select %1 from baseinfo where id = 30").arg(column))).toDouble();
    }
};

TEST_F(Payments, CollectionCarriesTheBalanceIntoTheNextSettlement)
{
    const struct {
        const char *name;
        double received;
        double balance;
    } cases[] = {{"exact", 1100, 0}, {"part", 800, 300}, {"advance", 1300, -200}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case clears the charges and resets the room's balance and paid-to date, so every
        // case starts from the same state.
        dm->Exec("delete from cb");
        dm->Exec("update baseinfo set yskye = 0, zjyxq = '2024-03-10' where id = 30");
        const ChargeRecord march = settle("202403", 300); // 1000 rent + 200 units at 0.5
        ASSERT_DOUBLE_EQ(march.amountDue, 1100);

        EXPECT_DOUBLE_EQ(collect(march, k.received).balance, k.balance);
        EXPECT_EQ(count(Statement("select * from cb where id = ? and isover = 1 and oprman_sf = '王五' "
                                  "and cldate = '2024-03-12' and ssje = ? and yskye = ?",
                                  {march.id, k.received, k.balance})),
                  1);
        EXPECT_DOUBLE_EQ(roomNumber("yskye"), k.balance);
        // Collection moves the paid-to date on one month, from 2024-03-10 to 2024-04-10.
        EXPECT_EQ(dm->Scalar(Statement("select zjyxq from baseinfo where id = 30")).toString(), "2024-04-10");

        // The next month starts from what is left.
        const ChargeRecord april = settle("202404", 300);
        EXPECT_DOUBLE_EQ(april.previousBalance, k.balance);
        // April's reading of 300 repeats March's, which adds no power. Its due is therefore the
        // 1000 rent plus the carried balance.
        EXPECT_DOUBLE_EQ(april.amountDue, 1000 + k.balance);
    }
}

TEST_F(Payments, AdjustmentsRenewalAndLateFee)
{
    const ChargeRecord march = settle("202403", 100);
    ChargeAdjustment a = LoadChargeAdjustment(*dm, march.id);
    a.custom[1] = 15.5;
    a.newRent = 1200;
    a.contractEnd = QDate(2025, 12, 9);
    a.cycle = QStringLiteral("季度交租");
    // The reading of 100 adds no power after the fixture's earlier 100, so the total is the 1000
    // rent plus the 15.5 custom item. The new 1200 rent does not apply to this charge.
    EXPECT_DOUBLE_EQ(a.total(false), 1015.5);
    SaveChargeAdjustment(*dm, a, false);
    EXPECT_EQ(count(Statement("select * from cb where id = ? and zj = 1015.5 and ysje = 1015.5 and ssje = 1015.5 "
                              "and field2 = 15.5",
                              {march.id})),
              1);

    // A late fee computed after the edit replaces the edited amount due and
    // keeps the edited fee.
    dm->Exec("update cs set znl = '0.01', fday = '0', khbh = '0', start_n = '0'");
    dm->OpenSharedQueries();
    ApplyLateFees(*dm, {{march.id, march.roomCode}}, CurrentLateFeeRates(*dm), QDate(2024, 3, 20), false);
    // qfday 10 counts the days from 2024-03-10 to 2024-03-20. The fee of 100 is added to the
    // edited 1015.5, giving 1115.5.
    EXPECT_EQ(count(Statement("select * from cb where id = ? and qfday = 10 and znj = 100 and ysje = 1115.5",
                              {march.id})),
              1);

    // A cycle the program does not know is refused.
    a = LoadChargeAdjustment(*dm, march.id);
    a.cycle = QStringLiteral("每周");
    EXPECT_THROW(SaveChargeAdjustment(*dm, a, false), UserError);

    // Renewal takes effect at collection: the room's rent, the current
    // tenancy's end and cycle; the ended tenancy is left alone.
    collect(march, 1115.5);
    EXPECT_DOUBLE_EQ(roomNumber("expand5"), 1200);
    EXPECT_EQ(count("select * from client_into where id = 50 and enddate = '2025-12-09' and jzlx = '季度交租'"), 1);
    EXPECT_EQ(count("select * from client_into where id = 49 and enddate = '2023-12-31'"), 1);
    // The next settlement charges the new rent for a quarter.
    const ChargeRecord next = settle("202404", 100);
    // The renewed quarterly cycle at the new 1200 rent gives 3 × 1200 = 3600.
    EXPECT_DOUBLE_EQ(next.rent, 3600);
}

TEST_F(Payments, AFailedCollectionLeavesEverythingOpen)
{
    const ChargeRecord march = settle("202403", 100);
    // Updates to baseinfo are made to fail during collection. The charge, the room balance and the
    // paid-to date must all stay as they were.
    test::injectFailure(*dm, "keep_rooms", "update", "baseinfo");
    EXPECT_THROW(collect(march, 500), Error);
    EXPECT_EQ(count(Statement("select * from cb where id = ? and isover = 0 and oprman_sf is null", {march.id})), 1);
    EXPECT_DOUBLE_EQ(roomNumber("yskye"), 0);
    EXPECT_EQ(dm->Scalar(Statement("select zjyxq from baseinfo where id = 30")).toString(), "2024-04-10")
        << "paid up to where the settlement billed";
    test::dropFailure(*dm, "keep_rooms", "baseinfo");

    // An amount changed elsewhere since the cashier saw it, a second
    // collection and a deleted charge are all refused.
    EXPECT_THROW(CollectCharge(*dm, {march.id, 999, 999, QDate(2024, 3, 12), "王五"}), StaleRecordError);
    // Once a real collection closes the charge, both a second collection and a delete are refused.
    collect(march, 1000);
    EXPECT_THROW(CollectCharge(*dm, {march.id, 1000, 1000, QDate(2024, 3, 12), "王五"}), StaleRecordError);
    EXPECT_THROW(DeleteOpenCharge(*dm, march.id), StaleRecordError);
}

TEST_F(Payments, ListsFilterByTextAndBankAccount)
{
    settle("202403", 100);
    // Room 31 (B2#201) belongs to a client with no bank account, unlike client 40, so the bank
    // filters split the two rooms.
    dm->Exec("insert into baseinfo(id, flag, code, expand5, zjyxq, expand10) values(31, 4, 'B2#201', '800', "
             "'2024-03-01', 1)");
    // The apostrophe in O'Neil checks that a name with a quote still matches as plain text. In the
    // cases below, the quote-laden filter string must match no row.
    dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(41, 2, '41', 'O''Neil', 1)");
    dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, startdate, enddate, cs_cb_date) "
             "values(51, 1, 31, 41, '月交租', 1, '2024-01-01', '2024-12-31', '2024-01-01')");
    SettlementStart s = BeginSettlement(*dm, 31, "202403");
    SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), "张三");

    Query list(dm.get(), "list");
    const struct {
        PaymentFilter filter;
        QStringList rooms;
    } cases[] = {
        {{}, {"A1#101", "B2#201"}},
        {{"B2", {}, {}, PaymentFilter::Bank::Any}, {"B2#201"}},
        {{{}, {}, "O'Neil", PaymentFilter::Bank::Any}, {"B2#201"}},
        {{{}, {}, "' or '1'='1", PaymentFilter::Bank::Any}, {}},
        {{{}, {}, {}, PaymentFilter::Bank::WithAccount}, {"A1#101"}},
        {{{}, {}, {}, PaymentFilter::Bank::WithoutAccount}, {"B2#201"}},
    };
    for (const auto &k : cases) {
        OpenPaymentList(*dm, list, k.filter);
        QStringList rooms;
        for (int row = 0; row < list.recordCount(); ++row)
            rooms << list.value(row, "fw_code").toString();
        EXPECT_EQ(rooms, k.rooms) << k.filter.clientName.toStdString();
    }
    // A filter holding only A1 lists room A1#101, whose client's bank account appears in yhzh.
    OpenPaymentList(*dm, list, {"A1"});
    EXPECT_EQ(list.text("yhzh"), "6222 0001");

    BillFilter bank;
    bank.special = BillFilter::Special::NoBankAccount;
    OpenBillCandidates(*dm, list, bank);
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.text("fw_code"), "B2#201");
}

TEST_F(Payments, TheRoomListsSettleTheRentMonthOnce)
{
    // With today at 2024-03-15 and pay day 10, the current rent month is 202403. It is billed from
    // 2024-03-10 and paid to 2024-04-10.
    ScopedClock clock(QDate(2024, 3, 15));
    const auto first = SettleCurrentRentMonth(*dm, 30, CurrentSettlementPolicy(*dm), "张三", today());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->month, "202403");
    EXPECT_EQ(count("select * from cb where fw_id = 30 and thismonth = 202403 and cldate = '2024-03-15' "
                    "and cbdatetime = '2024-03-10' and zjyxq = '2024-04-10'"),
              1);
    // A second call returns nothing and adds no charge.
    EXPECT_FALSE(SettleCurrentRentMonth(*dm, 30, CurrentSettlementPolicy(*dm), "张三", today()));
    EXPECT_EQ(count("select * from cb"), 1);

    // Clearing expand10 and every tenancy's istrue leaves the room with nothing to settle, and the
    // call is refused.
    dm->Exec("update baseinfo set expand10 = 0 where id = 30");
    dm->Exec("update client_into set istrue = 0");
    EXPECT_THROW(SettleCurrentRentMonth(*dm, 30, CurrentSettlementPolicy(*dm), "张三", today()), UserError);
}

} // namespace
