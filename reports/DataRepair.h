#pragma once
// 数据整理: re-derives what tenancies and open charges copy from rooms and
// clients, after room numbers were changed or a check-in was entered wrongly.
#include <QString>
#include <functional>

namespace tw {

class TDM;

inline const QString kDataRepairQuestion =
    QStringLiteral("数据整理功能将整理因改变房号或入住错误,导致的系统关联性错误进行自动修复!");
inline const QString kDataRepairDone = QStringLiteral("数据整理完成!");
inline constexpr int kDataRepairSteps = 5;

// Progress of the repair: the step (1 to 5) and the records of the step
// done so far out of its count.
using RepairProgress = std::function<void(int step, int done, int count)>;

// The five steps, in one transaction (all or none; throws DbError):
// 1. rooms are occupied exactly when they have a current tenancy;
// 2. current tenancies take their client's name and phone (empty when the
//    client no longer exists);
// 3. open charges the same;
// 4. current tenancies and open charges take their room's number, internal
//    code and office;
// 5. open charges take the name and phone of their client's current tenancy.
// Settled charges and ended tenancies keep what they hold.
void RepairData(TDM &dm, const RepairProgress &progress = {});

} // namespace tw
