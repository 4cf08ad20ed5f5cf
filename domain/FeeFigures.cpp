/*
 * Checks the fixed fees in order, dsf, swf, then field1..field6, so the first amount out of range
 * raises the error, labelled with the prefix and that fee's name.
 */
#include "domain/FeeFigures.h"

#include "base/Numbers.h"

namespace tw {

void CheckFeeAmounts(double first, double second, const std::array<double, 6> &custom, const QString &prefix)
{
    CheckNumber(first, NumberKind::Amount, QStringLiteral("dsf"), prefix + QStringLiteral("卫生费"));
    CheckNumber(second, NumberKind::Amount, QStringLiteral("swf"), prefix + QStringLiteral("管理费"));
    for (size_t i = 0; i < custom.size(); ++i)
        CheckNumber(custom[i], NumberKind::Amount, QStringLiteral("field%1").arg(i + 1), prefix + QStringLiteral("自定义费用"));
}

} // namespace tw
