#include "base/Money.h"

#include "base/Errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tw {

long long ToCents(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= kMoneyLimit)
        throw UserError(QStringLiteral("金额无效或超出本系统能计算的范围（绝对值须小于1000万亿元）!"));
    if (amount == 0)
        return 0;
    // 18 significant digits, as the amount is written in decimal: d.ddddddddddddddddde±x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(amount));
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
    long long milli = std::stoll(digits.substr(0, size_t(keep)));
    long long cents = milli / 10 + (milli % 10 >= 5 ? 1 : 0);
    return amount < 0 ? -cents : cents;
}

double RoundMoney(double amount, bool wholeYuan)
{
    long long cents = ToCents(amount);
    if (wholeYuan) {
        const long long magnitude = (cents < 0 ? -cents : cents) + 50;
        const long long yuan = magnitude / 100;
        cents = (cents < 0 ? -yuan : yuan) * 100;
    }
    return double(cents) / 100.0;
}

} // namespace tw
