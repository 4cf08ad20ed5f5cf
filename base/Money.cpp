#include "base/Money.h"

#include "base/Errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tw {

namespace {

// The cent step on the amount's 18-significant-digit decimal form D (D >= 0):
// its digits down to the thousandth of a yuan, then half up on that digit,
// which is floor(100 D + 0.5).
long long centsByDigits(double magnitude)
{
    // d.ddddddddddddddddde±x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", magnitude);
    const char *e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    std::string digits;
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    // The value is 0.digits * 10^(exponent + 1). Keep the digits down to the
    // thousandth of a yuan: cents plus the deciding digit.
    const int keep = exponent + 1 + 3; // digits before the point + 3 decimals
    if (keep <= 0)
        return 0;
    while (int(digits.size()) < keep)
        digits += '0';
    const long long milli = std::stoll(digits.substr(0, size_t(keep)));
    return milli / 10 + (milli % 10 >= 5 ? 1 : 0);
}

} // namespace

long long ToCents(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= kMoneyLimit)
        throw UserError(QStringLiteral("金额无效或超出本系统能计算的范围（绝对值须小于1000万亿元）!"));
    if (amount == 0)
        return 0;
    const double magnitude = std::fabs(amount);
    long long cents = 0;
    // The shortcut: below 10^9 yuan, 100 * magnitude + 0.5 computed in double
    // has the floor of the exact value unless it lands on a whole number,
    // and the 18 digits lie far closer to the amount than one step of a
    // double there, so they share that floor. Amounts near half a cent
    // (193.545, 0.125), where it lands on or near a whole number, are written
    // out in digits; so is everything beyond 10^9 yuan.
    const double shifted = magnitude * 100.0 + 0.5;
    const double whole = std::floor(shifted);
    const double fraction = shifted - whole;
    if (magnitude < 1e9 && fraction > 1e-4 && fraction < 1 - 1e-4)
        cents = static_cast<long long>(whole);
    else
        cents = centsByDigits(magnitude);
    return amount < 0 ? -cents : cents;
}

Money RoundMoney(Money amount, bool wholeYuan)
{
    if (!wholeYuan)
        return amount;
    const qint64 cents = amount.cents();
    const qint64 yuan = ((cents < 0 ? -cents : cents) + 50) / 100;
    return Money::fromCents((cents < 0 ? -yuan : yuan) * 100);
}

Money RoundMoney(double amount, bool wholeYuan) { return RoundMoney(Money::fromCents(ToCents(amount)), wholeYuan); }

QString Money::text() const
{
    const quint64 magnitude = cents_ < 0 ? 0 - quint64(cents_) : quint64(cents_);
    const quint64 fraction = magnitude % 100;
    QString s = QString::number(magnitude / 100) + QLatin1Char('.') + QLatin1Char(char('0' + fraction / 10))
                + QLatin1Char(char('0' + fraction % 10));
    return cents_ < 0 ? QLatin1Char('-') + s : s;
}

QString Money::shown(bool currency) const
{
    const quint64 magnitude = cents_ < 0 ? 0 - quint64(cents_) : quint64(cents_);
    QString whole = QString::number(magnitude / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    const quint64 fraction = magnitude % 100;
    QString s = whole + QLatin1Char('.') + QLatin1Char(char('0' + fraction / 10)) + QLatin1Char(char('0' + fraction % 10));
    if (currency)
        s.prepend(QChar(0x00A5));
    return cents_ < 0 ? QLatin1Char('-') + s : s;
}

Money moneyOf(const QVariant &stored)
{
    if (stored.metaType() == QMetaType::fromType<Money>())
        return stored.value<Money>();
    if (stored.isNull())
        return {};
    return RoundMoney(stored.toDouble(), false);
}

} // namespace tw
