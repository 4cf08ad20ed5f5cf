#pragma once
// The fixed fees every charge carries (卫生费 dsf, 管理费 swf and the six
// custom fees field1..field6), checked as amounts the way each window and
// business function must.
#include <QString>

#include <array>

namespace tw {

// FieldError on the first fee outside the money range (NumberKind::Amount),
// its label prefixed with `prefix` (a room number and "的", or nothing).
void CheckFeeAmounts(double first, double second, const std::array<double, 6> &custom, const QString &prefix = {});

} // namespace tw
