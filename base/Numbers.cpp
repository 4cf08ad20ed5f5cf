/*
 * Parses and checks numbers against per-kind rules and formats them for display. Text is first
 * mapped from full-width input, then checked for plain decimal syntax and its count of decimals,
 * then converted with the C locale and range-checked; the Require and Check functions turn a
 * refusal into a FieldError carrying the kind's message. Display rounds money to cents and trims
 * trailing zeros from readings and prices, and caption words choose which format a column uses.
 */
#include "base/Numbers.h"

#include "base/Errors.h"

#include <QLocale>

#include <cmath>

namespace tw {

namespace {

constexpr double kMoney = 9999999999.99;

// Full-width digits, point and signs as typed with a Chinese input method.
QString plainForm(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        // Full-width digits U+FF10..U+FF19 map onto '0'..'9' by offset; U+2212 is the mathematical
        // minus sign.
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(u'0' + (u - 0xFF10));
        else if (u == 0xFF0E)
            c = QLatin1Char('.');
        else if (u == 0xFF0D || u == 0x2212)
            c = QLatin1Char('-');
        else if (u == 0xFF0B)
            c = QLatin1Char('+');
    }
    // Trimming comes after mapping, so the result may be empty, which ParseNumber reads as 0.
    return s.trimmed();
}

// Optional sign, digits, at most one point, at least one digit; the count of
// decimals after trailing zeros are dropped.
bool plainDecimal(const QString &s, int *decimals)
{
    int digits = 0, point = -1, last = 0;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A sign counts only at index 0, so "1-2" or "--1" fail at the digit test.
        if ((c == u'-' || c == u'+') && i == 0)
            continue;
        if (c == u'.' && point < 0) {
            point = i;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        ++digits;
        // Only a nonzero digit moves last, so trailing zeros do not count: "12.500" has point 2
        // and last 1, one decimal. A lone "." has no digits and fails.
        if (point >= 0 && c != u'0')
            last = i - point;
    }
    *decimals = point < 0 ? 0 : last;
    return digits > 0;
}

} // namespace

const NumberRule &RuleOf(NumberKind kind)
{
    static const NumberRule rules[] = {
        {-kMoney, kMoney, 2},      // Amount
        {0, kMoney, 2},            // Payment
        {0, 999999999.99, 2},      // Reading
        {0, 99999.9999, 4},        // Price
        {0, 9999999.99, 2},        // Area
        {0, 999999, 0},            // Count
        {0, 31, 0},                // PayDay
        {0, 1, 6},                 // Rate
        {-kMoney, kMoney, 4},      // Number
    };
    // Rows are indexed by the enum's value, so they must stay in NumberKind's order.
    return rules[int(kind)];
}

QString NumberMessage(NumberKind kind)
{
    switch (kind) {
    case NumberKind::Amount:
        return QStringLiteral("请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!");
    case NumberKind::Payment:
        return QStringLiteral("请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!");
    case NumberKind::Reading:
        return QStringLiteral("请输入正确的表读数（0至999999999.99，最多两位小数）!");
    case NumberKind::Price:
        return QStringLiteral("请输入正确的单价（0至99999.9999，最多四位小数）!");
    case NumberKind::Area:
        return QStringLiteral("请输入正确的面积（0至9999999.99，最多两位小数）!");
    case NumberKind::Count:
        return QStringLiteral("请输入正确的数量（0至999999的整数）!");
    case NumberKind::PayDay:
        return QStringLiteral("交租日必须是0至31之间的整数（0表示月底）!");
    case NumberKind::Rate:
        return QStringLiteral("请输入正确的比率（0至1，百分之2就填0.02，最多六位小数）!");
    case NumberKind::Number:
        break;
    }
    // Number gets the generic message, the same text as kNotNumericMessage.
    return QStringLiteral("输入不正确,请输入数值型!");
}

std::optional<double> ParseNumber(const QString &text, NumberKind kind)
{
    const QString s = plainForm(text);
    if (s.isEmpty())
        return 0.0;
    int decimals = 0;
    if (!plainDecimal(s, &decimals) || decimals > RuleOf(kind).decimals)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !IsValidNumber(v, kind))
        return std::nullopt;
    // "-0" or "-0.00" parse to negative zero, which compares equal to 0 and is replaced by plain
    // zero.
    return v == 0 ? 0.0 : v; // never "-0"
}

bool IsValidNumber(double value, NumberKind kind)
{
    const NumberRule &r = RuleOf(kind);
    return std::isfinite(value) && value >= r.min && value <= r.max;
}

namespace {
[[noreturn]] void refuse(NumberKind kind, const QString &column, const QString &label)
{
    // With a label the message reads label, a full-width colon, then the kind's message.
    throw FieldError(column, label.isEmpty() ? NumberMessage(kind) : label + QStringLiteral("：") + NumberMessage(kind));
}
} // namespace

double RequireNumber(const QString &text, NumberKind kind, const QString &column, const QString &label)
{
    const std::optional<double> v = ParseNumber(text, kind);
    if (!v)
        refuse(kind, column, label);
    return *v;
}

Money RequireMoney(const QString &text, NumberKind kind, const QString &column, const QString &label)
{
    Q_ASSERT(kind == NumberKind::Amount || kind == NumberKind::Payment);
    return RoundMoney(RequireNumber(text, kind, column, label), false);
}

double CheckNumber(double value, NumberKind kind, const QString &column, const QString &label)
{
    if (!IsValidNumber(value, kind))
        refuse(kind, column, label);
    return value;
}

QString moneyShown(double yuan, bool currency)
{
    // Non-finite values give empty text here instead of reaching ToCents, which would throw.
    if (!std::isfinite(yuan))
        return {};
    return RoundCents(yuan).shown(currency);
}

namespace {

QString trimmedDecimals(double value, int decimals, int keep)
{
    if (!std::isfinite(value))
        return {};
    QString s = QString::number(value, 'f', decimals);
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point < 0)
        return s;
    qsizetype end = s.size();
    // Zeros are stripped only down to keep decimals: priceText(3.5) formats "3.5000" and keeps
    // "3.50".
    while (end > point + 1 + keep && s.at(end - 1) == QLatin1Char('0'))
        --end;
    // With no decimals left the point goes too: readingText(371) turns "371.00" into "371". A
    // value rounding to negative zero, such as -0.001, becomes "-0" and is shown as "0".
    if (end == point + 1)
        --end;
    s.truncate(end);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace

QString readingText(double value) { return trimmedDecimals(value, 2, 0); }

QString priceText(double value) { return trimmedDecimals(value, 4, 2); }

QString numberShown(double value, ValueFormat format)
{
    switch (format) {
    case ValueFormat::Reading:
        return readingText(value);
    case ValueFormat::Price:
        return priceText(value);
    case ValueFormat::Money:
        break;
    }
    return moneyShown(value);
}

ValueFormat formatOfCaption(const QString &caption)
{
    static const QStringList readings{QStringLiteral("刻度"), QStringLiteral("用量"), QStringLiteral("读数"),
                                      QStringLiteral("度数"), QStringLiteral("面积"), QStringLiteral("吨数")};
    for (const QString &word : readings)
        if (caption.contains(word))
            return ValueFormat::Reading;
    // Reading words are checked first, so a caption holding both a reading word and a price word
    // reads as a reading.
    if (caption.contains(QStringLiteral("单价")) || caption.endsWith(QStringLiteral("价格")))
        return ValueFormat::Price;
    return ValueFormat::Money;
}

bool isMoneyCaption(const QString &caption)
{
    static const QStringList notMoney{QStringLiteral("天数"), QStringLiteral("次数"), QStringLiteral("月份"),
                                      QStringLiteral("日期"), QStringLiteral("有效期"), QStringLiteral("期限"),
                                      QStringLiteral("人数"), QStringLiteral("类型"), QStringLiteral("方式"),
                                      QStringLiteral("时间"), QStringLiteral("号")};
    // Exclusions win over money words: a caption holding both 费 and 日期 is not money.
    for (const QString &word : notMoney)
        if (caption.contains(word))
            return false;
    static const QStringList money{QStringLiteral("金额"), QStringLiteral("租金"), QStringLiteral("押金"),
                                   QStringLiteral("费"), QStringLiteral("余额"), QStringLiteral("结余"),
                                   QStringLiteral("合计"), QStringLiteral("收入"), QStringLiteral("支出"),
                                   QStringLiteral("欠"), QStringLiteral("款"), QStringLiteral("应收"),
                                   QStringLiteral("实收"), QStringLiteral("滞纳金"), QStringLiteral("总额")};
    for (const QString &word : money)
        if (caption.contains(word))
            return formatOfCaption(caption) == ValueFormat::Money;
    return false;
}

} // namespace tw
