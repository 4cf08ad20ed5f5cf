/*
 * Tests the reports: empty days per room and month, the rental trend, distributions over a date
 * range, and tenant types. vacantDays is checked alone against a table of move cases, and each
 * result is turned into compact day runs by runs(). The Analysis fixture then inserts four rooms,
 * their tenancies (client_into), check-outs (tf) and one charge (cb). Each report test reads its
 * figures from those rows, so the expected numbers trace back to the SetUp comments.
 */
#include "reports/ProfitAnalysis.h"
#include "data/Query.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// The empty days as "from-to" runs, e.g. "5-11 20-31".
QString runs(const VacantDays &days)
{
    // Day d sits at index d - 1. From each empty day the run is extended while the following index
    // (the next day) is empty. Setting d to the run's end lets ++d resume after it. For example,
    // empty days 5..11 give "5-11", and a lone day 28 gives "28".
    QStringList out;
    for (int d = 1; d <= 31; ++d) {
        if (!days[size_t(d - 1)])
            continue;
        int end = d;
        while (end < 31 && days[size_t(end)])
            ++end;
        out << (end == d ? QString::number(d) : QStringLiteral("%1-%2").arg(d).arg(end));
        d = end;
    }
    return out.join(QLatin1Char(' '));
}

// One vacancy case: a name for the failure message, the month's moves, the month's length, and the
// expected runs text.
struct RuleCase {
    const char *name;
    MonthMoves moves;
    int length;
    const char *empty;
};

TEST(VacancyRule, EmptyDaysOfEachCase)
{
    // Rule as these rows show it: a check-out day counts as empty and a check-in day as let. "Out
    // on the 5th, in on the 12th" gives 5-11, "out and in on one day" gives nothing, and in 30
    // days "in on the 5th, out on the 20th" gives 1-4 and 20-30.
    const RuleCase cases[] = {
        {"never let", {}, 31, "1-31"},
        {"never let, February", {}, 28, "1-28"},
        {"never let, leap February", {}, 29, "1-29"},
        {"never let, 30 days", {}, 30, "1-30"},
        {"let earlier, no check-out", {{}, {}, "20230105", ""}, 31, ""},
        {"let again after the last check-out", {{}, {}, "20230301", "20230215"}, 30, ""},
        {"let and moved in on the check-out day", {{}, {}, "20230215", "20230215"}, 30, ""},
        {"left before the month", {{}, {}, "20230105", "20230215"}, 31, "1-31"},
        {"check-out only", {{}, {10}, "20230105", ""}, 31, "10-31"},
        {"check-out only, February", {{}, {10}, "20230105", ""}, 28, "10-28"},
        {"check-in on the first", {{1}, {}, "", ""}, 31, ""},
        {"check-in on the 8th", {{8}, {}, "", ""}, 31, "1-7"},
        {"out on the 5th, in on the 12th", {{12}, {5}, "20230105", ""}, 31, "5-11"},
        {"out and in on one day", {{12}, {12}, "20230105", ""}, 31, ""},
        {"in on the 5th, out on the 20th", {{5}, {20}, "", ""}, 30, "1-4 20-30"},
        {"out, in, out again", {{12}, {5, 25}, "20230105", ""}, 31, "5-11 25-31"},
        {"two check-outs before the check-in", {{12}, {3, 5}, "20230105", ""}, 31, "3-11"},
        {"two check-ins, no check-out", {{3, 20}, {}, "", ""}, 31, "1-2"},
        {"two check-ins around a check-out", {{3, 20}, {10}, "", ""}, 31, "1-2 10-19"},
        {"check-out on the last day of February", {{}, {28}, "20230105", ""}, 28, "28"},
    };
    // Each case reports its own name when it fails, so one wrong rule names its case.
    for (const RuleCase &c : cases)
        EXPECT_EQ(runs(vacantDays(c.moves, c.length)), QString::fromLatin1(c.empty)) << c.name;
}

// Three rooms with histories, two offices, one charge record.
class Analysis : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Areas: 30 (rent 1000), "" (rent 800), "约20" (rent 500), 40 (rent 1000).
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand1, expand5) values"
                 "(201, 4, 'A101', '一区', '30', '1000'), (202, 4, 'A102', '一区', '', '800'),"
                 "(203, 4, 'B201', '二区', '约20', '500'), (204, 4, 'B202', '二区', ' 40 ', '1000')");
        // A101 let since 2023 and left on 10 March 2024; A102 never let;
        // B201 let from 8 March; B202 out on 5 March, new tenant on 12 March.
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, kh_id, startdate, sbyj) values"
                 "(1, 0, 201, 'A101', 301, '2023-01-05', 500), (2, 1, 203, 'B201', 302, '2024-03-08', 600),"
                 "(3, 0, 204, 'B202', 303, '2023-06-01', 0), (4, 1, 204, 'B202', 304, '2024-03-12 09:30:00', 700)");
        // B202 has two check-outs on 5 March, with penalties 0 and 50. The range test counts them
        // as two check-outs and one penalty of 50 on that day.
        dm->Exec("insert into tf(id, fw_id, fw_code, tfdate, wyj) values"
                 "(1, 201, 'A101', '2024-03-10', 150), (2, 204, 'B202', '2024-03-05', 0), (3, 204, 'B202', '2024-03-05', 50)");
        // The only charge: B202 in 202403 with rent 1200. The trend takes it as that month's rent
        // instead of the room's 1000.
        dm->Exec("insert into cb(id, fw_id, fw_code, thismonth, fwzj) values(1, 204, 'B202', 202403, 1200)");
    }
};

TEST_F(Analysis, CalendarOfAMonthByRoom)
{
    // A101 is empty from its check-out on the 10th (22 days), B201 until the day before the 8th
    // (7), B202 from the 5th to the 11th (7), and A102 all 31 days.
    const std::vector<VacancyRow> march = VacancyCalendar(*dm, 2024, 3);
    ASSERT_EQ(march.size(), 4u);
    QStringList seen;
    for (const VacancyRow &r : march)
        seen << QStringLiteral("%1:%2:%3").arg(r.roomCode, runs(r.days)).arg(r.emptyDays);
    EXPECT_EQ(seen, QStringList({"A101:10-31:22", "A102:1-31:31", "B201:1-7:7", "B202:5-11:7"}));

    // February of a common year: the room never let counts 28 days; the
    // let room none.
    const std::vector<VacancyRow> feb = VacancyCalendar(*dm, 2023, 2, QStringLiteral("一区"));
    // Filtering on the first office leaves A101, let since 5 January 2023, and A102, never let.
    ASSERT_EQ(feb.size(), 2u);
    EXPECT_EQ(feb[0].emptyDays, 0);
    EXPECT_EQ(feb[1].emptyDays, 28);
    EXPECT_EQ(runs(feb[1].days), "1-28");
}

TEST_F(Analysis, TrendWeighsAreasByLetDaysAndAveragesRentPerArea)
{
    // The range includes both end months.
    const RentalTrend trend = RentalTrendOf(*dm, 202402, 202403);
    ASSERT_EQ(trend.months.size(), 2u);
    // A102's blank area and B201's "约20" are no numbers; B202's " 40 " counts as 40 once its
    // spaces are trimmed.
    EXPECT_EQ(trend.roomsWithoutArea, QStringList({"A102", "B201"}));

    // February: A101 (30) and B202 (40) let all month.
    const TrendMonth &feb = trend.months[0];
    EXPECT_EQ(feb.month, 202402);
    // 30 + 40 = 70. The average is the mean of rent per area over the rooms that have an area.
    EXPECT_DOUBLE_EQ(feb.letArea, 70);
    EXPECT_EQ(feb.roomsWithArea, 2);
    EXPECT_NEAR(feb.averageRent, (1000.0 / 30 + 1000.0 / 40) / 2, 1e-9); // 29.1666...

    // March: A101 let 9 of 31 days, B202 24 of 31; B202's charge of the
    // month gives its rent.
    const TrendMonth &mar = trend.months[1];
    // A101 is let on days 1-9 and B202 on 31 - 7 = 24 days. Each area is weighted by its share of
    // the month's 31 days. The average uses 1000/30 and B202's charged 1200/40 = 30.
    EXPECT_NEAR(mar.letArea, 30.0 * 9 / 31 + 40.0 * 24 / 31, 1e-9);
    EXPECT_NEAR(mar.averageRent, (1000.0 / 30 + 1200.0 / 40) / 2, 1e-9);

    // A start after the end gives no months and raises no error, unlike RangeChart below.
    EXPECT_TRUE(RentalTrendOf(*dm, 202404, 202403).months.empty());
    // November, December, January and February: four months across the year boundary.
    EXPECT_EQ(RentalTrendOf(*dm, 202311, 202402).months.size(), 4u) << "over the turn of the year";

    // The analysis leaves the rooms as they were.
    EXPECT_EQ(listed("select expand1 from baseinfo where flag=4 order by id", "expand1"), "30  约20  40 ");
}

TEST_F(Analysis, DistributionsOverARange)
{
    // Both end days belong to the range.
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    // Penalties are summed per check-out day: 0 + 50 on 5 March and 150 on 10 March. Check-outs
    // count rows, so 5 March has 2.
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::Penalty, from, to),
              ChartSeries({{"20240305", 50}, {"20240310", 150}}));
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::CheckOuts, from, to), ChartSeries({{"20240305", 2}, {"20240310", 1}}));
    // Only the March starts of B201 and B202 fall in the range; the 2023 tenancies do not.
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::CheckIns, from, to), ChartSeries({{"20240308", 1}, {"20240312", 1}}));
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::CheckIns, QDate(2024, 3, 9), QDate(2024, 3, 12)),
              ChartSeries({{"20240312", 1}}))
        << "a time of day on the last day is inside the range";
    EXPECT_EQ(count(RangeList(RangeAnalysis::Penalty, from, to)), 2);
    // A reversed range is refused with UserError here, not answered with an empty series.
    EXPECT_THROW(RangeChart(*dm, RangeAnalysis::CheckIns, to, from), UserError);

    // Summed by expand2 over the expand9 dates: 停车 gives 50 + 25.5 = 75.5, with 31 March inside
    // the range. 广告, dated 1 April, falls outside.
    dm->Exec("insert into baseinfo(id, flag, code, expand2, expand12, expand9) values"
             "(401, 8, '停车费', '停车', 50, '2024-03-03'), (402, 8, '停车费', '停车', 25.5, '2024-03-31'),"
             "(403, 8, '广告', '广告', 300, '2024-04-01'), (404, 23, '维修', '水管', 80, '2024-03-02')");
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::OtherIncome, from, to), ChartSeries({{"停车", 75.5}}));
    EXPECT_EQ(RangeChart(*dm, RangeAnalysis::OtherExpense, from, to), ChartSeries({{"水管", 80}}));
    EXPECT_EQ(count(RangeList(RangeAnalysis::OtherIncome, from, to)), 2);
}

TEST_F(Analysis, TenantTypesOfAllCurrentAndFormerTenants)
{
    // Client 304 has no type, which is counted under the empty label.
    dm->Exec("insert into baseinfo(id, flag, code, dxze) values(301, 2, 'K1', '个人'), (302, 2, 'K2', '企业'),"
             "(303, 2, 'K3', '个人'), (304, 2, 'K4', null), (305, 2, 'K5', '个人')");
    // A tenancy without a client must not hide the former tenants.
    dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, startdate) values(9, 1, 202, 'A102', '2024-01-01')");
    // All five clients by type. Current is 302 and 304 (istrue = 1). Former is 301, 303 and 305;
    // 305 has no tenancy at all.
    EXPECT_EQ(TenantTypes(*dm, TenantSelection::All), ChartSeries({{"", 1}, {"个人", 3}, {"企业", 1}}));
    EXPECT_EQ(TenantTypes(*dm, TenantSelection::Current), ChartSeries({{"", 1}, {"企业", 1}}));
    EXPECT_EQ(TenantTypes(*dm, TenantSelection::Former), ChartSeries({{"个人", 3}}));
    EXPECT_EQ(listed(TenantList(TenantSelection::Former)), "K1 K3 K5");
    // The room codes of the three tenancies with istrue = 1, including A102's tenancy that has no
    // client.
    EXPECT_EQ(listed(DepositList(), "fw_code"), "A102 B201 B202");
}

} // namespace
