#pragma once
// Date arithmetic of the billing periods on eight-digit date texts
// ("yyyymmdd"). Stateless; a text that cannot be read throws UserError with
// the operator's message.
#include "base/Errors.h"

#include <QChar>
#include <QDate>
#include <QString>

namespace tw {

class TclassDatetimeBase {
public:
    // What ShiftDate adds.
    enum ShiftKind { ShiftYears = 0, ShiftMonths = 1, ShiftDays = 2 };

    // The last day of the date's month (an invalid date for an invalid one).
    static QDate LastDayOfMonth(const QDate &date);

    // The month month + months of the year, carried into the year in either
    // direction (month 3 and -3 give December of the year before), on the
    // given day or on the last day of that month when the day is beyond it.
    // An invalid date when the day is below 1 or the year leaves QDate's range.
    static QDate AddMonthsClamped(int months, int year, int day, int month);

    // Shifts the date text "yyyymmdd" by amount years (kind 0), months (kind 1,
    // clamped to the month's last day) or days (kind 2) and returns the new
    // "yyyymmdd". Adding years to 29 February of a leap year gives 28 February.
    // A kind other than 0, 1, 2, a text that is not eight digits of an existing
    // date, or a result outside the years 1 to 9999 throws UserError:
    // "输入的时间标识超出范围，表示为0，1，2！" for the kind (checked first),
    // "时间处理出错，请查看传入的时间格式是否20001102这格式！" for the text.
    static QString ShiftDate(const QString &text, int amount, int kind);

    // Writes an integer date text with separators: "20001112" gives
    // "2000-11-12", "2000112" gives "0200-01-12", "-20001112" gives
    // "-2000-11-12"; digits beyond eight are cut off. A text that is not an
    // integer throws UserError
    // "时间处理出错，请查看传入的时间格式是否20001112这格式！".
    static QString FormatDateText(const QString &text);

    // Cuts text to its first width characters, or prefixes it with pad until
    // it is width characters long.
    static QString LeftFill(const QString &text, int width, QChar pad = QLatin1Char(' '));

    // The separator FormatDateText puts between year, month and day.
    static constexpr QChar kDateSeparator = QLatin1Char('-');
};

} // namespace tw
