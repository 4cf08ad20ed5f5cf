#pragma once
// The ledger: every money movement of a range of days, from where it is
// stored (check-ins, other expenses and income, booking deposits,
// check-outs, collected charges, supplementary charges), one line per
// group; the daily summary and the yearly table read it. The lines live in
// a work table of this connection alone. Also the batch lock of a range.
#include "data/Sql.h"
#include "domain/PaymentMethods.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <array>
#include <functional>

namespace tw {

class Records;
class TDM;

// The connection's ledger work table and yearly work table.
inline const QString kLedgerTable = QStringLiteral("ledger_lines");
inline const QString kYearTable = QStringLiteral("ledger_year");

// Rebuilds the ledger lines of the days from..to (both included) in one
// transaction. Throws UserError("开始日期不能大于结束日期") for a reversed range
// (the lines stay as they were) and DbError when a step fails (nothing of
// the rebuild stays).
void RebuildLedger(TDM &dm, const QDate &from, const QDate &to);

// The daily detail: the lines whose room and client contain the typed
// texts, by day, with the amount due net of the previous balance as hj1.
Statement LedgerDetailStatement(const QString &room = {}, const QString &client = {});
// The summary: one line per management office and day (thismonth yyyymmdd)
// or month (thismonth yyyymm), with what was received by each payment method
// (methodColumn) and without one (kUnrecordedColumn).
enum class LedgerPeriod { Day, Month };
Statement LedgerSummaryStatement(LedgerPeriod by = LedgerPeriod::Day);
QString methodColumn(PaymentMethod method);
inline const QString kUnrecordedColumn = QStringLiteral("pay_none");
// The detail and the summary of the lines last rebuilt, read into `list`.
void OpenLedgerDetail(Records &list, const QString &room = {}, const QString &client = {});
void OpenLedgerSummary(Records &list, LedgerPeriod by = LedgerPeriod::Day);
// What the lines last rebuilt (those whose room and client contain the
// typed texts) received per payment method: collected charges and first
// charges by the method they were paid with; those stored without one, and
// every other kind of line (refunds, other income and expenses, deposits,
// supplementary charges), as 未记录. The total is the lines' received total.
MethodTotals LedgerMethodTotals(TDM &dm, const QString &room = {}, const QString &client = {});

// What the ledger's reports look up by room number: the room type and the
// current tenancy's contract start, end, cycle, client, deposit and the room's
// monthly rent.
struct LedgerRoomFacts {
    QString roomType, contractStart, contractEnd, cycle, client;
    double deposit = 0, rent = 0;
};
QHash<QString, LedgerRoomFacts> ledgerRoomFacts(TDM &dm);

// The yearly table of `year`: the amount received per room and month
// (month1..month12) and the year's total (hj), rooms whose number contains
// `room`. Rebuilds the connection's yearly work table in one transaction.
Statement YearlyTable(TDM &dm, int year, const QString &room = {});
// What each month of `year` received per payment method, read from the same
// sources as the yearly table, so that each month's total is the sum of the
// table's column of that month (refunds and other expenses as 未记录).
std::array<MethodTotals, 12> YearMethodTotals(TDM &dm, int year);
// Rebuilds the yearly table and reads it into `list`.
void OpenYearlyTable(TDM &dm, Records &list, int year, const QString &room = {});

// Stamps every ledger source row of the days from..to (check-ins by the day
// they were charged, kdrq) with the operator and today, all in one
// transaction. `progress` hears each of the seven steps. Throws UserError for
// a reversed range.
using LockProgress = std::function<void(int done, int total)>;
void BatchLock(TDM &dm, const QDate &from, const QDate &to, const QString &op, const LockProgress &progress = {});

} // namespace tw
