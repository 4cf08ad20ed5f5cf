#include "tenancy/FirstCharge.h"

#include "base/Money.h"

#include <cmath>

namespace tw {

const QStringList &paymentCycles()
{
    static const QStringList cycles = {QStringLiteral("月交租"), QStringLiteral("双月交租"), QStringLiteral("季度交租"),
                                       QStringLiteral("半年交租"), kYearlyCycle, kDailyCycle};
    return cycles;
}

int CycleMonths(const QString &cycle)
{
    static const int months[] = {1, 2, 3, 6, 12, 1};
    const int at = int(paymentCycles().indexOf(cycle));
    return at < 0 ? 1 : months[at];
}

FirstCharge CalcFirstCharge(const FirstChargeInput &in)
{
    FirstCharge c;
    const bool daily = in.cycle == kDailyCycle;
    const int a = in.start.daysInMonth();
    const int h = in.payDay.trimmed() == QLatin1String("0") ? a : in.payDay.trimmed().toInt();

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

    auto fee = [&](double f) { return RoundCents(daily ? f : f * n / a + f * (k - 1)); };
    c.firstFee = fee(in.fees.first);
    c.secondFee = fee(in.fees.second);
    for (size_t i = 0; i < c.custom.size(); ++i)
        c.custom[i] = fee(in.fees.custom[i]);

    c.firstRent = RoundMoney(c.firstRent, in.wholeYuan);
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
    return RoundMoney(sum, wholeYuan);
}

QDate CalcRentValidUntil(const QString &cycle, const QString &payDay, const QDate &start)
{
    const int k = CycleMonths(cycle);
    const QString p = payDay.trimmed();
    const bool monthEnd = p == QLatin1String("0");
    // One period on, keeping the day where the month has it.
    const QDate onePeriod = cycle == kYearlyCycle ? start.addYears(1) : start.addMonths(k);
    const QDate base = monthEnd ? start.addMonths(k - 1) : onePeriod;
    const int length = base.daysInMonth();
    int day = p.toInt();
    if (length < day || p == QLatin1String("00"))
        day = length;
    if (day != 0)
        return QDate(onePeriod.year(), onePeriod.month(), std::min(day, onePeriod.daysInMonth()));
    return QDate(base.year(), base.month(), length);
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
