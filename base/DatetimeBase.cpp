/*
 * Implements date shifting and formatting on eight-digit date texts. ShiftDate reads the text with
 * readDateText and picks year, month or day arithmetic by kind, with months going through
 * AddMonthsClamped. It then checks the result with writable before printing it back as yyyymmdd.
 * FormatDateText and LeftFill work on the characters only and never check that the digits form a
 * real date.
 */
#include "base/DatetimeBase.h"


#include <climits>
#include <optional>

namespace tw {

namespace {

const QString kBadKind = QStringLiteral("输入的时间标识超出范围，表示为0，1，2！");
const QString kBadShiftText = QStringLiteral("时间处理出错，请查看传入的时间格式是否20001102这格式！");
const QString kBadFormatText = QStringLiteral("时间处理出错，请查看传入的时间格式是否20001112这格式！");

// Reads "yyyymmdd" (eight ASCII digits of an existing date).
std::optional<QDate> readDateText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 8)
        return std::nullopt;
    // Digits are checked one by one because toInt alone would also accept a sign or spaces inside
    // the eight characters.
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const QDate date(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Day and month shifts can reach year 0 or negative years, which QDate holds but the four-digit
// text cannot.
bool writable(const QDate &date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

} // namespace

QDate TclassDatetimeBase::LastDayOfMonth(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QDate TclassDatetimeBase::AddMonthsClamped(int months, int year, int day, int month)
{
    // Count months from January of year 0 so that negative shifts carry
    // correctly across years.
    const qint64 index = qint64(year) * 12 + (month - 1) + months;
    // Example: March 2024 with months -3 gives index 24287, which is year 2023 and month index 11,
    // that is December 2023.
    qint64 y = index / 12;
    qint64 m0 = index % 12;
    // C++ division truncates toward zero, so a negative index leaves a negative remainder. Index
    // -1 gives y 0 and m0 -1, corrected to y -1 and m0 11, that is December of year -1.
    if (m0 < 0) {
        m0 += 12;
        y -= 1;
    }
    // The bound keeps the later int conversion in range.
    if (y < INT_MIN / 2 || y > INT_MAX / 2 || day < 1)
        return {};
    const QDate first(int(y), int(m0) + 1, 1);
    if (!first.isValid())
        return {};
    // Example: 31 January 2023 plus one month gives 28 February 2023.
    return QDate(first.year(), first.month(), qMin(day, first.daysInMonth()));
}

QString TclassDatetimeBase::ShiftDate(const QString &text, int amount, int kind)
{
    if (kind < ShiftYears || kind > ShiftDays)
        throw UserError(kBadKind);
    const std::optional<QDate> date = readDateText(text);
    if (!date)
        throw UserError(kBadShiftText);

    QDate result;
    switch (kind) {
    case ShiftYears: {
        // Widened to qint64 so that a huge amount cannot overflow the addition before the range
        // check.
        const qint64 year = qint64(date->year()) + amount;
        if (year >= 1 && year <= 9999) {
            result = QDate(int(year), date->month(), date->day());
            if (!result.isValid()) // 29 February in a common year
                result = QDate(int(year), date->month(), date->day() - 1);
        }
        break;
    }
    case ShiftMonths:
        result = AddMonthsClamped(amount, date->year(), date->day(), date->month());
        break;
    case ShiftDays:
        result = date->addDays(amount);
        break;
    }
    if (!writable(result))
        throw UserError(kBadShiftText);
    return QString::asprintf("%04d%02d%02d", result.year(), result.month(), result.day());
}

QString TclassDatetimeBase::FormatDateText(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw UserError(kBadFormatText);
    // qAbs on qint64 keeps INT_MIN from overflowing. Example: "123456789" is cut to "12345678" and
    // gives "1234-56-78", unchecked as a date.
    const QString digits = LeftFill(QString::number(qAbs(qint64(value))), 8, QLatin1Char('0'));
    QString result = digits.left(4) + kDateSeparator + digits.mid(4, 2) + kDateSeparator + digits.mid(6, 2);
    if (value < 0)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString TclassDatetimeBase::LeftFill(const QString &text, int width, QChar pad)
{
    if (width <= 0)
        return {};
    // Cutting keeps the left part: "123456789" at width 8 gives "12345678".
    if (text.size() >= width)
        return text.left(width);
    return QString(width - text.size(), pad) + text;
}

} // namespace tw
