#include "tenancy/FirstCharge.h"

#include "base/Money.h"

#include <algorithm>
#include <cmath>

namespace tw {

FirstCharge CalcFirstCharge(const FirstChargeInput &in)
{
    FirstCharge c;
    const bool daily = in.cycle == kDailyCycle;
    const int a = in.start.daysInMonth();
    // A pay day beyond the month's length is the month's last day.
    const int pay = in.payDay.trimmed().toInt();
    const int h = pay <= 0 ? a : std::min(pay, a);

    // The daily charge; the month-based cycles replace it below.
    c.days = in.previousDays;
    if (in.end.isValid() && in.start.isValid() && in.end != in.start) {
        c.days = int(std::lround(double(in.start.daysTo(in.end))));
        c.firstRent = c.days * in.rent;
    } else {
        c.firstRent = in.rent;
    }

    const int d = in.start.day();
    const int n = d == h ? a : d < h ? h - d + 1 : a - d + h + 1;
    const int k = CycleMonths(in.cycle);
    if (!daily)
        c.firstRent = in.rent * n / a + in.rent * (k - 1);

    auto fee = [&](double f) { return RoundCents(daily ? f : f * n / a + f * (k - 1)).yuan(); };
    c.firstFee = fee(in.fees.first);
    c.secondFee = fee(in.fees.second);
    for (size_t i = 0; i < c.custom.size(); ++i)
        c.custom[i] = fee(in.fees.custom[i]);

    c.firstRent = RoundMoney(c.firstRent, in.wholeYuan).yuan();
    if (!daily)
        c.days = n;
    c.total = FirstChargeTotal(c, in.deposit, in.wholeYuan);
    return c;
}

double FirstChargeTotal(const FirstCharge &charge, double deposit, bool wholeYuan)
{
    double sum = deposit + charge.firstRent + charge.firstFee + charge.secondFee;
    for (double f : charge.custom)
        sum += f;
    return RoundMoney(sum, wholeYuan).yuan();
}

QDate CalcRentValidUntil(const QString &cycle, const QString &payDay, const QDate &start)
{
    if (!start.isValid())
        return {};
    // The first charge pays up to the pay day it ends on: a start before the
    // pay day pays that month's pay day and K - 1 further months, a start on
    // or after it the next month's pay day and K - 1 further months.
    const int k = cycle == kYearlyCycle ? 12 : CycleMonths(cycle);
    const int pay = payDay.trimmed().toInt();
    const int h = pay <= 0 ? start.daysInMonth() : std::min(pay, start.daysInMonth());
    const int ahead = start.day() < h ? k - 1 : k;
    const QDate month = QDate(start.year(), start.month(), 1).addMonths(ahead);
    return QDate(month.year(), month.month(), pay <= 0 ? month.daysInMonth() : std::min(pay, month.daysInMonth()));
}

int DefaultPayDay(const QString &settingsPayDay, const QDate &today)
{
    if (settingsPayDay.trimmed() != QLatin1String("-1"))
        return settingsPayDay.trimmed().toInt();
    const int d = today.day();
    return d == 1 || d == 30 || d == 31 ? 0 : today.addDays(-1).day();
}

QDate DefaultContractEnd(const QDate &start) { return start.addYears(1).addDays(-1); }

} // namespace tw
