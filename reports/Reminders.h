#pragma once
// The reminders of the administrator's home page: the five counts and the
// lists behind them. Every list is computed in memory for the caller alone
// (two workstations on one database never see each other's lists) with a
// fixed number of statements, whatever the number of rooms. Failing
// statements throw DbError.
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace tw {

class TDM;

struct ReminderCounts {
    int owing = 0;         // 欠费房数: let rooms that owe (roomOwedSql), as 欠费明细 lists them
    int arrears = 0;       // 租金到期房数: let rooms paid only up to a day before today
    int expiring = 0;      // 合同到期报警: current contracts ending within two calendar months
    int settleSoon = 0;    // 五天内结算提醒: tenancies due today or within five days
    int vacant = 0;        // 空房数
    int rentIncrease = 0;  // 一月内租金递增
};

ReminderCounts CountReminders(TDM &dm, const QDate &today);

// Rows of named columns, as a reminder grid shows them.
struct ReminderList {
    QStringList fields;
    std::vector<QVariantList> rows;

    int size() const { return int(rows.size()); }
    QVariant value(int row, const QString &field) const;
    // The values of one column, in row order.
    QVariantList column(const QString &field) const;
};

// 五天内结算提醒: the current tenancies of let rooms whose rent runs out in
// the current month and that have no charge for it yet, whose pay day (0
// the month's last day, a day past the month's end its last day) is today
// or within the next five days.
int CountSettlementsDueSoon(TDM &dm, const QDate &today);

// 空房查看: every vacant room (all room columns).
ReminderList VacantRoomList(TDM &dm);
// 欠租报警: let rooms paid only up to a day before today, oldest first:
// glc, fw_code, fwzj, fw_id, zjyxq, zkhname, lxdh, jzlx (of the current
// tenancy) and ts, the days since zjyxq.
ReminderList ArrearsList(TDM &dm, const QDate &today);
// 合同到期报警: current contracts ending no more than two calendar months
// after today's month (ended ones included), soonest first, with the
// room's code fw_code, the client's name khname and phone lxdh, and the
// month difference cy.
ReminderList ContractExpiryList(TDM &dm, const QDate &today);
// 租金递增: current tenancies with a rent increase in today's month or the next.
ReminderList RentIncreaseList(TDM &dm, const QDate &today);

// 结算提醒: the three grids of the settlement reminder.
struct SettlementReminder {
    // Due this month and not charged yet, pay day today or later, soonest
    // first: fw_id, kh_id, glc, fw_code, zkhname, lxdh (the client's phone),
    // fwzj, jfdate (within the month), startdate, jzlx, kdrq, enddate,
    // zjyxq, ts (days from today to the pay day), and the readings rs, ls,
    // df, mq with usages rsyl, lsyl, ydl, mqyl of the previous billing
    // period's newest valid charge, or the tenancy's check-in readings and
    // zero usages when there is none.
    ReminderList due;
    // Current tenancies of let rooms neither due this month nor charged for it.
    ReminderList notDue;
    // The charges of the current month: id, fw_id, kh_id, glc, fw_code,
    // lxr, lxdh, ysje, isover.
    ReminderList charged;
};
// monthlyReading: the setting iscb (every month is read).
SettlementReminder BuildSettlementReminder(TDM &dm, const QDate &today, bool monthlyReading);

} // namespace tw
