#pragma once
// The payment cycles of a tenancy (jzlx), as every feature names them: the
// texts the database and the windows hold, and the months of one period.
#include <QString>
#include <QStringList>

namespace tw {

// "月交租", "双月交租", "季度交租", "半年交租", "年交租", "按天交租".
const QStringList &paymentCycles();
inline const QString kDailyCycle = QStringLiteral("按天交租");
inline const QString kYearlyCycle = QStringLiteral("年交租");

// Months of one period of a cycle: 1, 2, 3, 6, 12, and 1 for the daily
// cycle (and for a text that is no cycle).
int CycleMonths(const QString &cycle);

} // namespace tw
