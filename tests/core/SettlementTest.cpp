// The settlement engine: previous period, charge computation, rent validity,
// late fee, and the stored charge.
#include "base/AmountInWords.h"
#include "base/Money.h"
#include "charging/Settlement.h"
#include "charging/SingleSettlement.h"
#include "data/Query.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

namespace {

// Default tenancy: quarterly, pay day "10" kept as text, 3 residents and initial readings 5, 6, 7,
// 8 for cold, hot, electricity and gas taken on 2024-03-05.
SettlementTenancy tenancy(const QString &cycle = QStringLiteral("季度交租"))
{
    SettlementTenancy t;
    t.clientId = 40;
    t.contact = QStringLiteral("李四");
    t.cycle = cycle;
    t.payDay = QStringLiteral("10");
    t.residents = 3;
    t.end = QDate(2025, 3, 4);
    t.initialReadings = {5, 6, 7, 8};
    t.initialReadingDate = QDate(2024, 3, 5);
    return t;
}

// Default room: rent 1000 a month, fees 20 and 10 and custom fees 1 and 2 in the first and sixth
// slots, all per month, rent paid up to 2024-06-10 and 100 owed.
SettlementRoom room()
{
    SettlementRoom r;
    r.id = 30;
    r.rent = 1000;
    r.fees.first = 20;
    r.fees.second = 10;
    r.fees.custom = {1, 0, 0, 0, 0, 2};
    r.prices = {3, 20, 0.55, 2.5}; // cold, hot, electricity, gas
    r.rentValidUntil = QDate(2024, 6, 10);
    r.balance = 100;
    return r;
}

// A charge of June 2024 read at cold 15, hot 8, electricity 107, gas 9 after
// 5, 6, 7, 8.
ChargeRecord readCharge()
{
    ChargeRecord c;
    c.roomId = 30;
    c.month = QStringLiteral("202406");
    c.previousReadings = {5, 6, 7, 8};
    c.readings = {15, 8, 107, 9};
    return c;
}

// rentSetting is the sf_zj value; monthly sets monthlyReading, which the settings test shows bills
// fees once per reading instead of once per cycle month.
SettlementPolicy policy(const QString &rentSetting = QStringLiteral("0"), bool monthly = false)
{
    SettlementPolicy p;
    p.rentSetting = rentSetting;
    p.monthlyReading = monthly;
    return p;
}

} // namespace

// The lookback is one cycle: 1 month for monthly and daily, 2 bimonthly, 3 quarterly, 6
// half-yearly, 12 yearly, borrowing from the year when the month underflows, as 202402 quarterly
// gives 202311.
TEST(Settlement, PreviousPeriodMonthWrapsIntoThePreviousYear)
{
    const struct {
        const char *month, *cycle, *expected;
    } cases[] = {
        {"202402", "季度交租", "202311"}, {"202401", "月交租", "202312"}, {"202401", "按天交租", "202312"},
        {"202402", "双月交租", "202312"}, {"202403", "半年交租", "202309"}, {"202405", "年交租", "202305"},
        {"202412", "季度交租", "202409"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviousPeriodMonth(c.month, c.cycle), c.expected) << c.month << ' ' << c.cycle;
    EXPECT_EQ(PreviousMonth("202401"), "202312");
}

TEST(Settlement, PrepareReadingTakesThePreviousChargeOrTheTenancysInitialReadings)
{
    ChargeRecord c;
    PreviousCharge previous{{11, 12, 13, 14}, {1, 2, 3, 4}, QDate(2023, 11, 9)};
    // With a previous charge, its readings, usages and reading date are copied and the previous
    // month is one cycle back.
    ASSERT_TRUE(Tclass_ctr_CB::PrepareReading(c, "202402", "季度交租", "10", previous, tenancy()));
    EXPECT_EQ(c.previousMonth, "202311");
    EXPECT_EQ(c.previousReadings, (PerUtility{11, 12, 13, 14}));
    EXPECT_EQ(c.readings, c.previousReadings) << "the current readings start at the previous ones";
    EXPECT_EQ(c.previousUsages, (PerUtility{1, 2, 3, 4}));
    EXPECT_EQ(c.previousReadingDate, QDate(2023, 11, 9));

    ChargeRecord first;
    first.previousUsages = {9, 9, 9, 9};
    // Without one, the tenancy's initial readings and date are used and previous usages are reset
    // to zero, replacing the 9s already in the record.
    ASSERT_TRUE(Tclass_ctr_CB::PrepareReading(first, "202404", "月交租", "10", std::nullopt, tenancy()));
    EXPECT_EQ(first.previousReadings, (PerUtility{5, 6, 7, 8}));
    EXPECT_EQ(first.previousUsages, (PerUtility{0, 0, 0, 0}));
    EXPECT_EQ(first.previousReadingDate, QDate(2024, 3, 5));

    ChargeRecord untouched;
    // A blank pay day makes PrepareReading return false before touching the record, so neither
    // previousMonth nor the period is set.
    EXPECT_FALSE(Tclass_ctr_CB::PrepareReading(untouched, "202404", "月交租", " ", previous, tenancy()));
    EXPECT_TRUE(untouched.previousMonth.isEmpty());
    EXPECT_FALSE(untouched.periodFrom.isValid());
}

TEST(Settlement, RentPeriodRunsFromThePayDayOfTheBillingMonthForOnePeriod)
{
    // The period starts on the pay day in the billing month and ends one cycle later. Pay day 0 is
    // fixed once to the month's last day, so February 2023 gives the 28th and the end keeps the
    // 28th in March; a pay day past a month's end is clamped in each month, so 31 starts on
    // 2024-02-29 and ends on March 31.
    const struct {
        const char *month, *cycle, *payDay;
        QDate from, to;
    } cases[] = {
        {"202402", "季度交租", "10", {2024, 2, 10}, {2024, 5, 10}},
        {"202401", "月交租", "15", {2024, 1, 15}, {2024, 2, 15}},
        {"202401", "按天交租", "15", {2024, 1, 15}, {2024, 2, 15}},
        {"202411", "双月交租", "5", {2024, 11, 5}, {2025, 1, 5}},
        {"202409", "半年交租", "1", {2024, 9, 1}, {2025, 3, 1}},
        {"202402", "年交租", "29", {2024, 2, 29}, {2025, 2, 28}},
        // "0" is the billing month's last day.
        {"202302", "月交租", "0", {2023, 2, 28}, {2023, 3, 28}},
        {"202401", "月交租", "0", {2024, 1, 31}, {2024, 2, 29}},
        // A pay day the billing month does not have is its last day.
        {"202402", "月交租", "31", {2024, 2, 29}, {2024, 3, 31}},
        {"202304", "月交租", "31", {2023, 4, 30}, {2023, 5, 31}},
        {"202311", "季度交租", "30", {2023, 11, 30}, {2024, 2, 29}},
    };
    for (const auto &k : cases) {
        ChargeRecord c;
        Tclass_ctr_CB::PrepareReading(c, k.month, k.cycle, k.payDay, std::nullopt, tenancy());
        EXPECT_EQ(c.periodFrom, k.from) << k.month << ' ' << k.cycle << ' ' << k.payDay;
        EXPECT_EQ(c.periodTo, k.to) << k.month << ' ' << k.cycle << ' ' << k.payDay;
    }
}

// Traced: rent runs from the paid-up date over the months from it up to the billing month
// (catch-up) plus one cycle, and a date past the billing month bills nothing. Monthly paid to
// 2026-10-10 billed in 202612 gives 2 catch-up months plus 1, ending 2027-01-10; quarterly paid to
// 2026-12-01 billed in 202701 gives 1 plus 3. Daily counts days up to the pay day, 3-05 to 3-10
// giving 5.
TEST(Settlement, RentIsBilledFromThePaidUpDateOnceForEveryMonth)
{
    const struct {
        const char *name, *month, *cycle, *payDay;
        QDate paidUpTo;
        int months, catchUp;
        QDate to;
    } cases[] = {
        {"due this month", "202603", "月交租", "10", {2026, 3, 10}, 1, 0, {2026, 4, 10}},
        {"two months nobody settled", "202612", "月交租", "10", {2026, 10, 10}, 3, 2, {2027, 1, 10}},
        {"quarterly, paid up beyond the month", "202611", "季度交租", "1", {2026, 12, 1}, 0, 0, {2026, 12, 1}},
        {"quarterly, the paid-up month", "202612", "季度交租", "1", {2026, 12, 1}, 3, 0, {2027, 3, 1}},
        {"quarterly, a month late", "202701", "季度交租", "1", {2026, 12, 1}, 4, 1, {2027, 4, 1}},
        {"month end", "202402", "月交租", "0", {2024, 1, 31}, 2, 1, {2024, 3, 31}},
        {"pay day 31 in February", "202401", "月交租", "31", {2024, 1, 31}, 1, 0, {2024, 2, 29}},
        {"yearly", "202402", "年交租", "15", {2024, 2, 15}, 12, 0, {2025, 2, 15}},
        {"no paid-up date: one period from the pay day", "202402", "季度交租", "10", {}, 3, 0, {2024, 5, 10}},
        {"daily: the days up to the pay day", "202403", "按天交租", "10", {2024, 3, 5}, 5, 0, {2024, 3, 10}},
        {"daily: paid beyond it", "202403", "按天交租", "10", {2024, 3, 20}, 0, 0, {2024, 3, 20}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const RentBilling b = RentFor(QString::fromUtf8(k.cycle), k.payDay, k.paidUpTo, k.month, 1000);
        EXPECT_EQ(b.months, k.months);
        EXPECT_EQ(b.catchUpMonths, k.catchUp);
        EXPECT_EQ(b.to, k.to);
        // amount is rent times months in every case, the daily count of days included.
        EXPECT_DOUBLE_EQ(b.amount, 1000.0 * k.months);
        if (k.months > 0) {
            // Without a paid-up date the run starts on the billing month's pay day, 2024-02-10.
            EXPECT_EQ(b.from, k.paidUpTo.isValid() ? k.paidUpTo : QDate(2024, 2, 10));
        }
    }
}

TEST(Settlement, SettleChargesMeteredUtilitiesFeesRentAndTheBalance)
{
    // Traced: usages 10, 2, 100, 1 at prices 3, 20, 0.55, 2.5 cost 30, 40, 55 and 2.5; quarterly,
    // rent and each fee are taken three times, giving 3000, 60, 30 and custom 3 and 6; the 100
    // owed is added for 3326.5, and amount due and collected start equal to the total.
    const ChargeRecord c = Tclass_ctr_CB::Settle(readCharge(), tenancy(), room(), policy());
    EXPECT_EQ(c.usages, (PerUtility{10, 2, 100, 1}));
    EXPECT_EQ(c.prices, (PerUtility{3, 20, 0.55, 2.5}));
    EXPECT_DOUBLE_EQ(c.amounts[Power], 55);
    EXPECT_EQ(c.rent, 3000) << "quarterly rent with sf_zj \"0\"";
    EXPECT_EQ(c.firstFee, 60);
    EXPECT_EQ(c.secondFee, 30);
    EXPECT_EQ(c.custom, (std::array<double, 6>{3, 0, 0, 0, 0, 6}));
    EXPECT_EQ(c.previousBalance, 100);
    EXPECT_DOUBLE_EQ(c.total, 3000 + 30 + 40 + 55 + 2.5 + 60 + 30 + 9 + 100);
    EXPECT_EQ(c.amountDue, c.total);
    EXPECT_EQ(c.collected, c.total);
    EXPECT_EQ(c.readingDay, 30);
    EXPECT_EQ(c.payDay, 10);
    EXPECT_EQ(c.residents, 3);
    EXPECT_EQ(c.newRent, 1000);
    EXPECT_EQ(c.contact, "李四");
    EXPECT_EQ(c.contractEnd, QDate(2025, 3, 4));
}

TEST(Settlement, RentFeesAndSharedColdWaterFollowTheSettings)
{
    struct Case {
        const char *name;
        QString rentSetting;
        bool monthly;
        QDate validUntil;
        bool sharesColdWater;
        double rent, firstFee, custom6, coldWater;
    };
    // Traced: rent is billed when the room is paid up to within the billing month and not beyond
    // it, for sf_zj 0 and 1 alike here; monthly reading takes fees once (20, custom 2) while rent
    // still covers the quarter; shared cold water replaces the metered 30 by 4.5 per resident per
    // month, 4.5 × 3 × 3 = 40.5 by the cycle or 13.5 monthly, and zeroes the cold usage and price.
    const Case cases[] = {
        {"rent due", "0", false, {2024, 6, 10}, false, 3000, 60, 6, 30},
        {"paid up beyond the month: no rent, whatever sf_zj says", "0", false, {2024, 9, 10}, false, 0, 60, 6, 30},
        {"sf_zj not 0: other month", "1", false, {2024, 9, 10}, false, 0, 60, 6, 30},
        {"sf_zj not 0: the paid-up month", "1", false, {2024, 6, 10}, false, 3000, 60, 6, 30},
        {"monthly reading: fees once, rent by the cycle", "0", true, {2024, 6, 10}, false, 3000, 20, 2, 30},
        {"shared cold water by the cycle", "0", false, {2024, 6, 10}, true, 3000, 60, 6, 4.5 * 3 * 3},
        {"shared cold water with monthly reading", "0", true, {2024, 6, 10}, true, 3000, 20, 2, 4.5 * 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SettlementRoom r = room();
        r.rentValidUntil = k.validUntil;
        r.sharesColdWater = k.sharesColdWater;
        r.coldWaterPerResident = 4.5;
        const ChargeRecord c = Tclass_ctr_CB::Settle(readCharge(), tenancy(), r, policy(k.rentSetting, k.monthly));
        EXPECT_EQ(c.rent, k.rent);
        EXPECT_EQ(c.firstFee, k.firstFee);
        EXPECT_EQ(c.custom[5], k.custom6);
        EXPECT_DOUBLE_EQ(c.amounts[ColdWater], k.coldWater);
        EXPECT_EQ(c.usages[ColdWater], k.sharesColdWater ? 0 : 10);
        EXPECT_EQ(c.prices[ColdWater], k.sharesColdWater ? 0 : 3);
        EXPECT_DOUBLE_EQ(c.amounts[Power], 55) << "metered utilities are charged in every case";
        // periodCharges is the record's own charges; the previous balance of 100 comes on top.
        EXPECT_DOUBLE_EQ(c.total, c.periodCharges() + 100);
    }
}

TEST(Settlement, TenancyFlagsMeterReplacedEmptyPricesAndWholeYuan)
{
    // Monthly, so rent 1000 and each fee taken once.
    SettlementTenancy t = tenancy(QStringLiteral("月交租"));
    t.noFirstFee = true;
    // notMetered zeroes that utility's readings, usage and amount; for cold water it also
    // overrides the shared charge set below.
    t.notMetered[HotWater] = true;
    SettlementRoom r = room();
    r.sharesColdWater = true; // the tenancy does not pay cold water
    r.coldWaterPerResident = 4.5;
    t.notMetered[ColdWater] = true;
    r.prices[Gas] = 0; // empty price
    ChargeRecord in = readCharge();
    // A replaced meter may read below its previous reading without the refusal the next test
    // shows; the typed usage 40 is kept and billed at 0.55, giving 22.
    in.readings[Power] = 3;  // new meter, below the old reading
    in.meterReplaced[Power] = true;
    in.usages[Power] = 40;   // typed
    SettlementPolicy p = policy();
    p.wholeYuan = true;
    r.balance = 0.2;
    const ChargeRecord c = Tclass_ctr_CB::Settle(in, t, r, p);
    for (Utility u : {ColdWater, HotWater}) {
        EXPECT_EQ(c.readings[u], 0);
        EXPECT_EQ(c.previousReadings[u], 0);
        EXPECT_EQ(c.usages[u], 0);
        EXPECT_EQ(c.amounts[u], 0);
    }
    EXPECT_EQ(c.usages[Power], 40);
    EXPECT_DOUBLE_EQ(c.amounts[Power], 22);
    // A zero price still records the usage but bills nothing.
    EXPECT_EQ(c.usages[Gas], 1);
    EXPECT_EQ(c.amounts[Gas], 0);
    EXPECT_EQ(c.firstFee, 0);
    EXPECT_EQ(c.secondFee, 10);
    // Its own 1000 + 22 + 10 + 1 + 2 = 1035 in whole yuan, on top of the
    // 0.20 the room owed before: every cent of the balance is carried.
    EXPECT_DOUBLE_EQ(c.total, 1035.2);
}

TEST(Settlement, TheFirstReadingBelowItsPreviousStopsWithItsMessage)
{
    // Readings are checked cold, hot, electricity, gas and the first one below its previous stops
    // the settlement: in the second case hot, electricity and gas are all low but only rs is
    // reported, and the fourth shows 7.5 under 8 is refused.
    const struct {
        PerUtility readings;
        const char *field, *message;
    } cases[] = {
        {{4, 8, 107, 9}, "ls", "冷水刻度本月刻度不能小于上月或初始刻度,请核对!"},
        {{15, 5, 6, 7}, "rs", "(热水刻度)本月刻度不能小于上月或初始刻度,请核对!"},
        {{15, 8, 6, 7}, "df", "(电表刻度)本月刻度不能小于上月或初始刻度,请核对!"},
        {{15, 8, 107, 7.5}, "mq", "(煤气刻度)本月刻度不能小于上月或初始刻度,请核对!"},
    };
    for (const auto &k : cases) {
        ChargeRecord in = readCharge();
        in.readings = k.readings;
        try {
            Tclass_ctr_CB::Settle(in, tenancy(), room(), policy());
            // Reached only if Settle returned for a reading below its previous.
            ADD_FAILURE() << k.field << " accepted";
        } catch (const FieldError &e) {
            EXPECT_EQ(e.field(), k.field);
            EXPECT_EQ(e.message(), k.message);
        }
    }
}

// The next paid-up date is the pay day one cycle after the reading month: pay day 0 or 00 is that
// month's last day, a day past its end is clamped, as 31 in April gives the 30th, and daily rent
// gets an invalid date.
TEST(Settlement, NextRentValidUntilIsOnePeriodLaterOnThePayDay)
{
    const struct {
        const char *cycle, *payDay;
        QDate reading, expected;
    } cases[] = {
        {"月交租", "10", {2024, 1, 12}, {2024, 2, 10}},
        {"双月交租", "10", {2024, 11, 12}, {2025, 1, 10}},
        {"季度交租", "31", {2023, 11, 30}, {2024, 2, 29}},
        {"半年交租", "5", {2024, 3, 5}, {2024, 9, 5}},
        {"年交租", "29", {2024, 2, 29}, {2025, 2, 28}},
        {"月交租", "0", {2024, 1, 31}, {2024, 2, 29}},
        {"月交租", "00", {2024, 3, 15}, {2024, 4, 30}},
        {"月交租", "31", {2024, 3, 31}, {2024, 4, 30}},
        {"按天交租", "10", {2024, 3, 15}, {}},
    };
    for (const auto &k : cases)
        EXPECT_EQ(NextRentValidUntil(k.cycle, k.payDay, k.reading), k.expected) << k.cycle << ' ' << k.payDay;
}

TEST(Settlement, LateFeeCountsEachTermPastItsOwnGracePeriod)
{
    // Rent 1000, other charges 200 (hot water), balance 50; read 2024-06-10.
    const struct {
        const char *name;
        QDate today;
        LateFeeRates rates;
        int overdueDays;
        double lateFee;
    } cases[] = {
        {"both overdue", {2024, 6, 20}, {0.01, 3, 0.02, 5}, 7, 7 * 1000 * 0.01 + 200 * 5 * 0.02},
        {"rent overdue, other charges in their grace", {2024, 6, 14}, {0.01, 3, 0.02, 5}, 1, 10},
        {"other charges overdue, rent in its grace", {2024, 6, 14}, {0.01, 5, 0.02, 3}, 0, 200 * 1 * 0.02},
        {"read in the future", {2024, 6, 1}, {0.01, 3, 0.02, 5}, 0, 0},
        {"no rates", {2024, 6, 20}, lateFeeRates("", "", "", ""), 10, 0},
    };
    // Rates are rent rate, rent grace days, fee rate and fee grace days. Each term runs from the
    // reading date past its own grace: read 6-10, today 6-20 is 10 days, so rent is 7 × 1000 ×
    // 0.01 = 70 and the 200 of other charges 5 × 200 × 0.02 = 20. overdueDays reports the rent
    // term, and the 50 balance bears no fee.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ChargeRecord c;
        c.readingDate = QDate(2024, 6, 10);
        c.rent = 1000;
        c.amounts[HotWater] = 200;
        c.previousBalance = 50;
        // Preset so the checks see CalcLateFee replace it rather than add to it.
        c.lateFee = 999;
        CalcLateFee(c, k.rates, k.today, false);
        EXPECT_EQ(c.overdueDays, k.overdueDays);
        EXPECT_DOUBLE_EQ(c.lateFee, k.lateFee);
        // Rent 1000, other charges 200 and balance 50 plus the late fee; collected and the words
        // follow it.
        EXPECT_DOUBLE_EQ(c.amountDue, 1250 + k.lateFee);
        EXPECT_EQ(c.collected, c.amountDue);
        EXPECT_EQ(c.amountInWords, AmountInWords(c.amountDue));
    }
    // Text rates are read by position; the empty strings above gave no fee at all.
    const LateFeeRates typed = lateFeeRates("0.01", "3", "0.02", "5");
    EXPECT_EQ(typed.rentRate, 0.01);
    EXPECT_EQ(typed.feeGraceDays, 5);
}

// Stored settlements on a database.
class StoredSettlement : public DbFixture {
protected:
    // Room 30 starts vacant (expand10 0) with rent text 1000, expand13 20 as the fee stored in
    // dsf1, prices z1 to z4 and rent paid up to 2024-03-10; client 40 carries the name, phone and
    // identity number the stored charge copies.
    void SetUp() override
    {
        DbFixture::SetUp();
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand5, expand13, z1, z2, z3, z4, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', 'A1101', '1000', 20, 20, 3, 0.5, null, '2024-03-10', 0, 0)");
        dm->Exec("insert into baseinfo(id, flag, code, name, expand4, expand2, istrue) values(40, 2, '40', '李四', "
                 "'13800000000', '110101199001011234', 1)");
    }
    // Lets room 30 to client 40 from 2023-10-10 with 2 residents and readings 5, 6, 7, 8, then
    // marks it let with 700 owed and the rent paid up to the date CalcRentValidUntil gives for the
    // check-in.
    void let(const QString &cycle, const QString &payDay)
    {
        dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                           "ls, rs, df, mq, cs_cb_date) values(50, 1, 30, 40, ?, ?, 2, '2023-10-10', '2024-10-09', "
                           "5, 6, 7, 8, '2023-10-10')",
                           {cycle, payDay.toInt()}));
        // The first charge paid the rent up to its pay day.
        dm->Exec(Statement("update baseinfo set expand10 = 1, yskye = 700, zjyxq = ? where id = 30",
                           {CalcRentValidUntil(cycle, payDay, QDate(2023, 10, 10)).toString(Qt::ISODate)}));
    }
    // A charge row for room 30 with the given month and cold reading, other readings 6, 7, 8, cold
    // usage 1 and the valid flag in istrue.
    void storedCharge(qint64 id, int month, double cold, bool valid = true)
    {
        dm->Exec(Statement("insert into cb(id, fw_id, thismonth, ls, rs, df, mq, lsyl, cbdatetime, istrue) "
                           "values(?, 30, ?, ?, 6, 7, 8, 1, '2023-11-10', ?)",
                           {id, month, cold, int(valid)}));
    }
    // The column name is pasted into the SQL text and the id bound.
    QVariant stored(qint64 id, const char *column)
    {
        return dm->Scalar(Statement(QStringLiteral("select %1 from cb where id = ?").arg(QLatin1String(column)), {id}));
    }
};

TEST_F(StoredSettlement, FirstSettlementStartsFromTheCheckInAndCarriesTheFirstCharge)
{
    // A vacant room is refused before anything is stored.
    EXPECT_EQ(refusal([&] { SettleRoom(*dm, 30, "202311", QDate(2023, 11, 10), policy(), "张三"); }),
              "该房间还未出租,不能进行结算处理!");
    EXPECT_EQ(count("select * from cb"), 0);

    let(QStringLiteral("月交租"), QStringLiteral("10"));
    // Readings have not moved since check-in, so the charge is rent 1000 and fee 20 plus the 700
    // owed, 1720, and rent is paid up one month past the pay day.
    const ChargeRecord c = SettleRoom(*dm, 30, "202311", QDate(2023, 11, 10), policy(), "张三");
    EXPECT_EQ(c.previousReadings, (PerUtility{5, 6, 7, 8}));
    EXPECT_EQ(c.previousReadingDate, QDate(2023, 10, 10));
    EXPECT_EQ(c.previousBalance, 700) << "the check-in's charge is the room's balance";
    EXPECT_EQ(c.total, 1000 + 20 + 700);
    EXPECT_EQ(c.contact, "李四");
    EXPECT_EQ(c.rentValidUntil, QDate(2023, 12, 10));
    // The previous-period columns hold the check-in's month, readings and date.
    EXPECT_EQ(stored(c.id, "upthismonth").toInt(), 202310);
    EXPECT_EQ(stored(c.id, "upls").toDouble(), 5);
    EXPECT_EQ(stored(c.id, "up_cbdatetime").toString(), "2023-10-10");
    EXPECT_EQ(stored(c.id, "cb_update").toString(), "2023-11-10");
    EXPECT_EQ(stored(c.id, "zj").toDouble(), 1720);
    EXPECT_EQ(stored(c.id, "dsf1").toDouble(), 20);
    EXPECT_EQ(stored(c.id, "sfzh").toString(), "110101199001011234");
    EXPECT_EQ(stored(c.id, "oprman_cb").toString(), "张三");
    EXPECT_EQ(stored(c.id, "istrue").toInt(), 1);
    EXPECT_EQ(stored(c.id, "isover").toInt(), 0);
    EXPECT_EQ(stored(c.id, "dxze").toString(), AmountInWords(1720.0));
    // Settling leaves the room's balance alone; only zjyxq moves.
    EXPECT_EQ(dm->Scalar("select yskye from baseinfo where id = 30").toDouble(), 700) << "paid later";

    EXPECT_EQ(dm->Scalar("select zjyxq from baseinfo where id = 30").toString(), "2023-12-10")
        << "the rent is billed up to there";

    // The balance changed after the charge was computed: the stored total
    // follows. What the room owed before December is that balance and the
    // November charge's own 1020, still open.
    SettlementStart s = BeginSettlement(*dm, 30, "202312");
    // Settle computes without storing; SaveSettledCharge below stores.
    ChargeRecord next = Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, policy());
    EXPECT_EQ(next.previousReadings[ColdWater], 5) << "the November charge's readings";
    EXPECT_EQ(next.periodFrom, QDate(2023, 12, 10));
    dm->Exec("update baseinfo set yskye = 0 where id = 30");
    // Saved after the balance dropped to 0: the amount carried is 0 plus November's own 1020 (1720
    // less the 700 it carried), so the total is 1020 + 1020 = 2040.
    SaveSettledCharge(*dm, next, false);
    EXPECT_EQ(next.total, 2040);
    EXPECT_EQ(stored(next.id, "up_yskye").toDouble(), 1020);
    EXPECT_EQ(stored(next.id, "ysje").toDouble(), 2040);
}

TEST_F(StoredSettlement, QuarterlyInFebruaryLooksBackToNovemberThenToJanuary)
{
    let(QStringLiteral("季度交租"), QStringLiteral("10"));
    // Charges 3 and 5 have valid flag 0 and are never taken as the previous one.
    storedCharge(1, 202310, 50);
    storedCharge(2, 202311, 60);
    storedCharge(3, 202311, 70, false);
    storedCharge(4, 202401, 80);
    storedCharge(5, 202402, 90, false);
    // The latest valid charge before February wins over the one exactly a quarter back.
    EXPECT_EQ(BeginSettlement(*dm, 30, "202402").charge.previousReadings[ColdWater], 80)
        << "the last readings billed: January";
    dm->Exec("delete from cb where thismonth = 202401");
    const ChargeRecord c = BeginSettlement(*dm, 30, "202402").charge;
    EXPECT_EQ(c.previousReadings[ColdWater], 60) << "the valid record of November, however far back";
    EXPECT_EQ(c.previousMonth, "202311");
    EXPECT_EQ(c.previousUsages[ColdWater], 1);
}

TEST_F(StoredSettlement, PayDay31InFebruaryIsTheMonthsLastDay)
{
    let(QStringLiteral("月交租"), QStringLiteral("31"));
    dm->Exec("update baseinfo set zjyxq = '2024-02-29' where id = 30");
    // Pay day 31 in February: reading date 2024-02-29, resolved day 29 in jfdate1, and the period
    // and the new paid-up date end on March 31.
    const ChargeRecord c = SettleRoom(*dm, 30, "202402", QDate(2024, 2, 29), policy(), "张三");
    EXPECT_EQ(stored(c.id, "cb_update").toString(), "2024-02-29");
    EXPECT_EQ(stored(c.id, "cb_thisdate").toString(), "2024-03-31");
    EXPECT_EQ(stored(c.id, "jfdate1").toInt(), 29);
    EXPECT_EQ(stored(c.id, "zjyxq").toString(), "2024-03-31");
}

TEST_F(StoredSettlement, LateFeeIsStoredOnTheOpenCharge)
{
    let(QStringLiteral("月交租"), QStringLiteral("10"));
    const ChargeRecord c = SettleRoom(*dm, 30, "202311", QDate(2023, 11, 10), policy(), "张三");
    // Readings did not move, so the 20 fee is the only other charge bearing a late fee.
    ApplyLateFee(*dm, c.id, {0.01, 3, 0.02, 5}, QDate(2023, 11, 20), false);
    // 7 × 1000 × 0.01 + 20 × 5 × 0.02 = 72
    EXPECT_EQ(stored(c.id, "znj").toDouble(), 72);
    EXPECT_EQ(stored(c.id, "qfday").toInt(), 7);
    // The late fee raises both amount due and amount collected.
    EXPECT_EQ(stored(c.id, "ysje").toDouble(), 1720 + 72);
    EXPECT_EQ(stored(c.id, "ssje").toDouble(), 1720 + 72);

    // Once marked isover 1 the charge refuses a new late fee with StaleRecordError and keeps its
    // stored one.
    dm->Exec(Statement("update cb set isover = 1 where id = ?", {c.id}));
    EXPECT_THROW(ApplyLateFee(*dm, c.id, {0.01, 3, 0.02, 5}, QDate(2023, 11, 25), false), StaleRecordError);
    EXPECT_EQ(stored(c.id, "znj").toDouble(), 72);
}

// Four-decimal unit prices bill fractions of a cent: each item is billed to
// the cent, the stored items add up to the charge's own amount, and working
// the late fee out again from them (none due yet) leaves the amount due.
TEST_F(StoredSettlement, EveryItemIsBilledToTheCentAndTheItemsAddUpToTheCharge)
{
    let(QStringLiteral("月交租"), QStringLiteral("10"));
    dm->Exec("update baseinfo set z2 = 0.0125, z1 = 0.0125, z3 = 0.5555 where id = 30");
    SettlementStart s = BeginSettlement(*dm, 30, "202311");
    s.charge.readings = {15, 8, 107, 8}; // 10 × 0.0125, 2 × 0.0125, 100 × 0.5555
    const qint64 id = SaveSingleSettlement(*dm, s, 0, policy(), "张三").id;
    // 0.125 and 0.025 land on half a cent and are stored rounded up, 0.13 and 0.03.
    EXPECT_EQ(stored(id, "lsfy").toDouble(), 0.13);
    EXPECT_EQ(stored(id, "rsfy").toDouble(), 0.03);
    EXPECT_EQ(stored(id, "ydfy").toDouble(), 55.55);
    EXPECT_EQ(stored(id, "ysje").toDouble(), 1775.71) << "700 owed before, 1000 + 20 + 0.13 + 0.03 + 55.55 own";
    // Items minus the charge's own amount (zj less the carried up_yskye) come to zero.
    EXPECT_EQ(moneyOf(stored(id, "fwzj + dsf + swf + lsfy + rsfy + ydfy + mqfy + field1 + field2 + field3 + field4 "
                                 "+ field5 + field6 - (zj - up_yskye)")),
              Money());
    // Two days after reading, inside both grace periods: no fee, amount due unchanged.
    ApplyLateFee(*dm, id, {0.01, 3, 0.02, 5}, QDate(2023, 11, 12), false);
    EXPECT_EQ(stored(id, "znj").toDouble(), 0);
    EXPECT_EQ(stored(id, "ysje").toDouble(), 1775.71);
}

TEST_F(StoredSettlement, SettlingManyRoomsStoresWhatSettlingEachWouldAndSkipsVacantRooms)
{
    // Room 30 quarterly with its November charge stored; room 31 below stays vacant, room 32 is
    // let.
    let(QStringLiteral("季度交租"), QStringLiteral("10"));
    storedCharge(1, 202311, 50);
    dm->Exec("insert into baseinfo(id, flag, code, expand5, z2, yskye, expand10) values(31, 4, 'A1#102', '600', 2, 0, 0)");
    dm->Exec("insert into baseinfo(id, flag, code, expand5, z2, yskye, expand10) values(32, 4, 'A1#103', '900', 2, 10, 1)");
    // Room 32: an ended tenancy and the current one, monthly, no client record.
    dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, ls) values"
             "(60, 0, 32, 41, '年交租', 1, 1, '2022-01-01', 1), (61, 1, 32, 42, '月交租', 0, 1, '2023-12-01', 3)");
    // January's charge moves to room 32, so its cold reading 9 becomes that room's previous one.
    storedCharge(2, 202401, 9);
    dm->Exec("update cb set fw_id = 32 where id = 2");
    dm->Exec("update baseinfo set zjyxq = '2024-02-10' where id = 30");

    // Vacant room 31 is skipped without a refusal, leaving charges for rooms 30 and 32.
    const std::vector<ChargeRecord> all = SettleRooms(*dm, {30, 31, 32}, "202402", QDate(2024, 2, 10), policy(), "张三");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].roomId, 30);
    EXPECT_EQ(all[0].previousReadings[ColdWater], 50);
    EXPECT_EQ(all[0].rent, 3000);
    EXPECT_EQ(all[1].roomId, 32);
    EXPECT_EQ(all[1].cycle, "月交租") << "the current tenancy";
    EXPECT_EQ(all[1].clientId, 42);
    EXPECT_EQ(all[1].previousReadings[ColdWater], 9);
    EXPECT_EQ(all[1].periodFrom, QDate(2024, 3, 1)) << "month end: from the next day";
    // Room 32: monthly rent 900 plus its balance of 10.
    EXPECT_EQ(all[1].total, 910);
    EXPECT_NE(all[0].id, all[1].id);
    for (const ChargeRecord &c : all) {
        EXPECT_EQ(stored(c.id, "fw_id").toLongLong(), c.roomId);
        EXPECT_EQ(stored(c.id, "zj").toDouble(), c.total);
        EXPECT_EQ(stored(c.id, "upls").toDouble(), c.previousReadings[ColdWater]);
        EXPECT_EQ(stored(c.id, "thismonth").toInt(), 202402);
    }
    EXPECT_EQ(count("select * from cb where thismonth = 202402 and fw_id = 31"), 0);
    // The ids of the batch are never handed out again, also after a delete.
    const qint64 last = std::max(all[0].id, all[1].id);
    dm->Exec(Statement("delete from cb where id = ?", {last}));
    // NextId stays above the deleted id.
    EXPECT_GT(dm->NextId("cb"), last);
    // The quarterly room alone gives the same charge (once the month's
    // charge is gone: a room has one valid charge a month).
    DeleteCharge(*dm, all[0].id);
    EXPECT_EQ(dm->Scalar("select zjyxq from baseinfo where id = 30").toString(), "2024-02-10")
        << "the rent is paid up to where it was before the deleted charge";
    // Settled alone after the delete, room 30 must give the batch's total, previous readings and
    // period end.
    const ChargeRecord single = SettleRoom(*dm, 30, "202402", QDate(2024, 2, 10), policy(), "张三");
    EXPECT_EQ(single.total, all[0].total);
    EXPECT_EQ(single.previousReadings, all[0].previousReadings);
    EXPECT_EQ(single.periodTo, all[0].periodTo);
}
