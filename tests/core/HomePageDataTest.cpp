/*
 * Tests the lunar-calendar text given for Gregorian days, including a leap month, the eve of a new
 * year and an invalid date. It also tests the list of rooms that owe and the reminder counts,
 * using rooms inserted under a fixed clock.
 */
#include "base/Clock.h"
#include "base/LunarCalendar.h"
#include "data/Query.h"
#include "registry/Rooms.h"
#include "reports/Reminders.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(LunarCalendar, NamesTheDayOfTheChineseCalendar)
{
    const struct {
        QDate day;
        const char *text;
    } cases[] = {
        {{2024, 2, 10}, "甲辰年 正月初一"},   // the spring festival of 2024
        {{2023, 3, 22}, "癸卯年 闰二月初一"}, // a leap month
        {{2024, 2, 9}, "癸卯年 腊月三十"},    // the eve, still the old year
        {{2025, 10, 6}, "乙巳年 八月十五"},   // mid-autumn
        {{2026, 12, 12}, "丙午年 冬月初四"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lunarDateText(k.day).toStdString(), k.text) << k.day.toString(Qt::ISODate).toStdString();
    // An invalid QDate must give empty text.
    EXPECT_TRUE(lunarDateText(QDate()).isEmpty());
}

class HomePageData : public test::DbFixture {};

TEST_F(HomePageData, ArrearsFollowWhatRoomsOweAndTheRentCountStaysBeside)
{
    // Pins today to 10 May 2024, so the zjyxq dates inserted below fall before, on and after it.
    ScopedClock clock(QDate(2024, 5, 10));
    dm->Exec("insert into baseinfo(id, flag, code, expand10, zjyxq, yskye, bm_id) values"
             "(30, 4, 'yesterday', 1, '2024-05-09', 0, 1), (31, 4, 'today', 1, '2024-05-10', 0, 2), "
             "(32, 4, 'owing', 1, '2024-08-01', 120, 3), (33, 4, 'vacant', 0, '2023-01-01', 50, 4), "
             "(34, 4, 'paid ahead', 1, '2024-06-10', -80, 5)");
    Query q(dm.get(), "arrears");
    // An open charge of the room paid up to today: it owes.
    dm->Exec("insert into cb(id, fw_id, thismonth, ysje, up_yskye, isover, istrue) values(90, 31, 202405, 500, 0, 0, 1)");
    dm->OpenQuery(arrearsRoomsStatement(), q);
    QStringList rooms;
    for (int r = 0; r < q.recordCount(); ++r)
        rooms << q.value(r, "code").toString();
    // Room 31 is expected through its open charge 90, and room 32 through its yskye of 120. Room
    // 33 has yskye 50 but expand10 0, and room 34's yskye is negative, so neither is expected.
    EXPECT_EQ(rooms, (QStringList{"today", "owing"})) << "the rooms that owe";

    const ReminderCounts c = CountReminders(*dm, QDate(2024, 5, 10));
    EXPECT_EQ(c.owing, 2);
    // Only room 30, dated the day before, is expected. Room 31 is dated today, and room 33, though
    // older, has expand10 0.
    EXPECT_EQ(c.arrears, 1) << "rent run out before today, owing or not";
    EXPECT_EQ(c.vacant, 1);
}
