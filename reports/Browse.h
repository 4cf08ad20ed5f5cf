#pragma once
// The browse lists: meter readings and collected charges of a range of
// billing months, check-outs and check-ins of a range of days, and the
// equipment of every room. Each list is one statement whose typed filters
// are bound as contains-patterns (a quote, % or _ is matched as typed; an
// empty filter lists every record, nulls included). Also the count and sums
// the lists show under their rows.
#include "data/Sql.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace tw {

class Records;

inline const QString kMonthsReversedMessage = QStringLiteral("开始月份不能大于结束月份!");
inline const QString kDaysReversedMessage = QStringLiteral("开始日期不能大于结束日期");

// The billing month yyyymm of a year and month.
inline int billingMonth(int year, int month) { return year * 100 + month; }

// A range of billing months (yyyymm, both included) and the typed filters.
struct MonthBrowseFilter {
    int fromMonth = 0;
    int toMonth = 0;
    QString room;         // room number contains
    QString internalCode; // internal code contains
    QString client;       // client name contains (collected charges only)
};

// 抄表浏览: every charge record of the months, with the client's name
// (khname, looked up by kh_id) and the cycle as lx.
// Throws UserError(kMonthsReversedMessage) when the range is reversed.
Statement MeterReadingBrowse(const MonthBrowseFilter &filter);

// 收费浏览: the paid charge records of the months. Throws
// UserError(kMonthsReversedMessage) when the range is reversed.
Statement CollectedChargeBrowse(const MonthBrowseFilter &filter);

// 退房浏览: the check-outs whose day lies in from..to (both included). A
// reversed range is not refused; it lists nothing.
Statement CheckOutBrowse(const QDate &from, const QDate &to);

// A range of days (both included) and the typed filters.
struct DayBrowseFilter {
    QDate from;
    QDate to;
    QString room;
    QString internalCode;
};

// 客户入住浏览: the check-ins charged (kdrq) in the range, current and ended
// tenancies alike, newest first. Throws UserError(kDaysReversedMessage) when
// the range is reversed.
Statement CheckInBrowse(const DayBrowseFilter &filter);

// 房屋设备查看: every room with its equipment counts.
Statement RoomEquipmentBrowse();

// Each browse list read into `list` (its statement from now on); the same
// refusals as the statements, and DbError when the read fails.
void OpenMeterReadingBrowse(Records &list, const MonthBrowseFilter &filter);
void OpenCollectedChargeBrowse(Records &list, const MonthBrowseFilter &filter);
void OpenCheckOutBrowse(Records &list, const QDate &from, const QDate &to);
void OpenCheckInBrowse(Records &list, const DayBrowseFilter &filter);
void OpenRoomEquipmentBrowse(Records &list);

// The number of rows of a list and the sums of some of its columns, added
// up in whole cents.
struct ListTotals {
    int count = 0;
    std::vector<std::pair<QString, double>> sums; // column, sum; in the order asked

    double sum(const QString &column) const;
};
ListTotals SumColumns(const Records &rows, const QStringList &columns);

} // namespace tw
