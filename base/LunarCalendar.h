#pragma once
// Dates of the Chinese (lunar) calendar, as the calendars on the home page
// show them beside the ordinary date.
#include <QDate>
#include <QString>

namespace tw {

struct LunarDate {
    int year = 0;       // the Gregorian year in which the lunar year began
    int month = 0;      // 1..12
    int day = 0;        // 1..30
    bool leapMonth = false;
    bool valid = false;
};

// The lunar date of a day (through ICU's Chinese calendar).
LunarDate lunarDate(const QDate &date);

// "丙午年 十月廿四" (a leap month reads "闰"): the year's stem and branch,
// the month's and day's names. Empty for an invalid date or when the
// calendar is not available.
QString lunarDateText(const QDate &date);

} // namespace tw
