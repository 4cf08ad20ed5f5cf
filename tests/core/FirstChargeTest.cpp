// The first charge of a check-in and the date it pays the rent up to.
#include "tenancy/FirstCharge.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {
FirstChargeInput input(const QString &cycle, QDate start, const QString &payDay, double rent = 1000)
{
    FirstChargeInput in;
    in.cycle = cycle;
    in.rent = rent;
    in.start = start;
    in.end = start.addYears(1).addDays(-1);
    in.payDay = payDay;
    return in;
}
} // namespace

TEST(FirstCharge, RentOfTheFirstPeriodAndItsValidity)
{
    struct Case {
        const char *cycle;
        QDate start;
        const char *payDay;
        int days;         // rzfzts
        double firstRent; // yjfy
        QDate validUntil;
    } cases[] = {
        {"月交租", {2024, 3, 5}, "10", 6, 193.55, {2024, 3, 10}},     // 1000 x 6 / 31, to this month's pay day
        {"季度交租", {2024, 3, 10}, "10", 31, 3000, {2024, 6, 10}},   // start on the pay day: whole periods
        {"月交租", {2024, 4, 30}, "0", 30, 1000, {2024, 5, 31}},      // month end, started on the last day: a month
        {"月交租", {2024, 1, 15}, "31", 17, 548.39, {2024, 1, 31}},   // 17 days to the 31st
        {"季度交租", {2024, 1, 31}, "0", 31, 3000, {2024, 4, 30}},    // month end on the last day: whole periods
        {"月交租", {2024, 3, 20}, "10", 22, 709.68, {2024, 4, 10}},   // to the pay day of the next month
        {"半年交租", {2024, 3, 5}, "00", 27, 5870.97, {2024, 8, 31}}, // "00": the month's last day
        {"年交租", {2024, 2, 29}, "15", 16, 11551.72, {2025, 2, 15}},
        {"双月交租", {2024, 12, 20}, "5", 17, 1548.39, {2025, 2, 5}},
        {"月交租", {2024, 4, 30}, "31", 30, 1000, {2024, 5, 31}},      // pay day 31 in April is the 30th
        {"月交租", {2024, 2, 29}, "30", 29, 1000, {2024, 3, 30}},      // 29 February, pay day beyond it
        {"月交租", {2023, 2, 28}, "29", 28, 1000, {2023, 3, 29}},
        {"按天交租", {2024, 3, 5}, "0", 364, 364000, {}},              // a year less a day, one rent a day
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cycle) + " " + c.start.toString(Qt::ISODate).toStdString() + " " + c.payDay);
        const FirstCharge charge = CalcFirstCharge(input(QString::fromUtf8(c.cycle), c.start, c.payDay));
        EXPECT_EQ(charge.days, c.days);
        EXPECT_DOUBLE_EQ(charge.firstRent, c.firstRent);
        if (c.validUntil.isValid()) {
            EXPECT_EQ(CalcRentValidUntil(QString::fromUtf8(c.cycle), c.payDay, c.start), c.validUntil);
        }
    }
}

TEST(FirstCharge, FeesDepositsAndWholeYuan)
{
    FirstChargeInput in = input("月交租", {2024, 3, 5}, "10");
    in.deposit = 650;
    in.fees.first = 100;      // 100 x 6 / 31 = 19.35
    in.fees.second = 31;      // 6.00
    in.fees.custom[5] = 15.5; // 3.00
    FirstCharge c = CalcFirstCharge(in);
    EXPECT_DOUBLE_EQ(c.firstFee, 19.35);
    EXPECT_DOUBLE_EQ(c.secondFee, 6.0);
    EXPECT_DOUBLE_EQ(c.custom[5], 3.0);
    EXPECT_DOUBLE_EQ(c.total, 650 + 193.55 + 19.35 + 6 + 3);

    in.wholeYuan = true;
    c = CalcFirstCharge(in);
    EXPECT_DOUBLE_EQ(c.firstRent, 194);
    EXPECT_DOUBLE_EQ(c.firstFee, 19.35) << "fees stay to the cent";
    EXPECT_DOUBLE_EQ(c.total, 872);

    FirstCharge byHand;
    byHand.firstRent = 1234.5;
    EXPECT_DOUBLE_EQ(FirstChargeTotal(byHand, 0, true), 1235);
    byHand.firstRent = 1233.5;
    EXPECT_DOUBLE_EQ(FirstChargeTotal(byHand, 0, true), 1234);
    byHand.firstRent = 1234.4;
    EXPECT_DOUBLE_EQ(FirstChargeTotal(byHand, 0, true), 1234);
}

TEST(FirstCharge, DailyCycle)
{
    FirstChargeInput in = input("按天交租", {2024, 3, 5}, "0", 80);
    in.fees.first = 100;
    in.end = in.start;
    in.previousDays = 7;
    FirstCharge c = CalcFirstCharge(in);
    EXPECT_DOUBLE_EQ(c.firstRent, 80) << "one day";
    EXPECT_EQ(c.days, 7) << "keeps its days";
    EXPECT_DOUBLE_EQ(c.firstFee, 100) << "one full fee";
    in.end = QDate(2024, 3, 15);
    c = CalcFirstCharge(in);
    EXPECT_EQ(c.days, 10);
    EXPECT_DOUBLE_EQ(c.firstRent, 800);
    EXPECT_EQ(CycleMonths("按天交租"), 1);
    EXPECT_EQ(CycleMonths("年交租"), 12);
}

TEST(FirstCharge, NewTenancyDefaults)
{
    EXPECT_EQ(DefaultPayDay("-1", {2024, 3, 1}), 0);
    EXPECT_EQ(DefaultPayDay("-1", {2024, 3, 30}), 0);
    EXPECT_EQ(DefaultPayDay("-1", {2024, 3, 15}), 14);
    EXPECT_EQ(DefaultPayDay("5", {2024, 3, 15}), 5);
    EXPECT_EQ(DefaultPayDay("0", {2024, 3, 15}), 0);
    EXPECT_EQ(DefaultContractEnd({2024, 3, 5}), QDate(2025, 3, 4));
    EXPECT_EQ(DefaultContractEnd({2024, 2, 29}), QDate(2025, 2, 27));
}
