#pragma once
// The reminder counts of the administrator's home page.
#include <QDate>

namespace tw {

class TDM;

struct ReminderCounts {
    int arrears = 0;       // 欠费房数: let rooms paid only up to a day before today
    int expiring = 0;      // 合同到期报警: current contracts ending within two calendar months
    int settleSoon = -1;   // 五天内结算提醒 (-1: not counted)
    int vacant = 0;        // 空房数
    int rentIncrease = 0;  // 一月内租金递增
};

ReminderCounts CountReminders(TDM &dm, const QDate &today);

} // namespace tw
