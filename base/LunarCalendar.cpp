/*
 * Converts a Gregorian day to the Chinese calendar through ICU and names it by the sixty-year
 * stem-branch cycle and the month and day words. lunarDateText formats only a valid result and
 * otherwise returns empty text.
 */
#include "base/LunarCalendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace tw {

LunarDate lunarDate(const QDate &date)
{
    LunarDate out;
    if (!date.isValid())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    // Each calendar adopts the zone it is given, so each gets its own clone while the original
    // stays with the unique_ptr.
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    std::unique_ptr<icu::Calendar> gregorian(icu::Calendar::createInstance(utc->clone(), icu::Locale("en_US"), status));
    std::unique_ptr<icu::Calendar> chinese(
        icu::Calendar::createInstance(utc->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status) || !gregorian || !chinese)
        return out;
    gregorian->clear();
    // Noon, with both calendars in UTC, keeps the instant well inside the day; ICU months count
    // from 0.
    gregorian->set(date.year(), date.month() - 1, date.day(), 12, 0, 0);
    const UDate at = gregorian->getTime(status);
    chinese->setTime(at, status);
    out.month = chinese->get(UCAL_MONTH, status) + 1;
    out.day = chinese->get(UCAL_DATE, status);
    out.leapMonth = chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
    // The extended year of the Chinese calendar counts from 2637 BCE.
    out.year = chinese->get(UCAL_EXTENDED_YEAR, status) - 2637;
    // ICU calls do nothing once status has failed, so this one check covers every step above.
    out.valid = U_SUCCESS(status);
    return out;
}

QString lunarDateText(const QDate &date)
{
    const LunarDate d = lunarDate(date);
    if (!d.valid)
        return {};
    static const QString stems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    static const QString branches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
    static const QStringList months{QStringLiteral("正"), QStringLiteral("二"), QStringLiteral("三"),
                                    QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                    QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九"),
                                    QStringLiteral("十"), QStringLiteral("冬"), QStringLiteral("腊")};
    static const QString digits = QStringLiteral("一二三四五六七八九十");
    // Year 4 began a cycle, so the offset modulo 60 gives the position; for 2026, 2022 % 60 = 42,
    // stem 42 % 10 = 2, branch 42 % 12 = 6.
    const int cycle = ((d.year - 4) % 60 + 60) % 60;
    QString day;
    // Days 10, 20 and 30 are spelled out because day % 10 - 1 would index -1; otherwise day 24
    // takes tens[2] and digits[3].
    if (d.day == 10)
        day = QStringLiteral("初十");
    else if (d.day == 20)
        day = QStringLiteral("二十");
    else if (d.day == 30)
        day = QStringLiteral("三十");
    else {
        static const QStringList tens{QStringLiteral("初"), QStringLiteral("十"), QStringLiteral("廿")};
        day = tens[d.day / 10] + digits[(d.day % 10) - 1];
    }
    return QString(stems[cycle % 10]) + branches[cycle % 12] + QStringLiteral("年 ")
           + (d.leapMonth ? QStringLiteral("闰") : QString()) + months[d.month - 1] + QStringLiteral("月") + day;
}

} // namespace tw
