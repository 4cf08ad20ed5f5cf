/*
 * Holds the cycle texts and turns one into its period months through a table parallel to the list.
 */
#include "domain/PaymentCycles.h"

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
    // Text not in the list gives 1.
    return at < 0 ? 1 : months[at];
}

} // namespace tw
