#pragma once
// Batch meter reading: the work list of the let rooms due in a month with
// their previous readings, and settling that list room by room through the
// settlement engine. The list lives in memory, so every workstation (and
// every scheduled run) has its own.
#include "charging/Settlement.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QTextStream;

namespace tw {

class TDM;

// One due room of the work list.
struct BatchRow {
    QString month;              // ts: billing month yyyymm
    qint64 roomId = 0;          // fw_id
    QString roomCode;           // fw_code
    QString clientName;         // zkhname
    QString office;             // glc
    int payDay = 0;             // jfdate (0: month end)
    QDate contractStart;        // startdate
    QString cycle;              // jzlx
    PerUtility readings{};         // current readings (ls, rs, df, mq)
    PerUtility previousReadings{}; // previous readings, same order
    std::optional<PreviousCharge> previous; // the charge they come from, if any
    bool previousLooked = false; // previous looked up by the list (none: the tenancy's)
};

// Told after every step of a long run: `done` of `total` items.
using ReadingProgress = std::function<void(int done, int total)>;

// Whether a text is a billing month: six digits yyyymm with a month 01 to 12.
bool IsBillingMonth(const QString &month);

// The work list of `month`: every current tenancy of a let room without a
// valid charge of the month; with sf_zj not "0" only the rooms whose rent is
// due (paid up to this month or an earlier one). The previous readings are
// those of the room's newest valid charge before the month (the last
// readings billed), else the tenancy's initial readings; the current
// readings equal them. Sorted by pay day, then room number.
std::vector<BatchRow> BuildBatchList(TDM &dm, const QString &month, const SettlementPolicy &policy,
                                     const ReadingProgress &progress = {});

// How a settled list ended.
struct BatchOutcome {
    int due = 0;          // rows of the list
    int settled = 0;      // charges stored
    QStringList failures; // one line per row that failed, in row order
    int failed() const { return int(failures.size()); }
};

// Settles the rows in their order. Each room's charge is checked and stored
// in a transaction of its own (the once-per-room-and-month rule is checked
// inside it), so that a failing row leaves nothing behind and does not
// stop the others; the row's line tells why. Charges are completed as the
// single settlement completes a new one, with `op` as the reader.
// Committed-change notices of the data module are given once at the end.
BatchOutcome SettleBatch(TDM &dm, const std::vector<BatchRow> &rows, const SettlementPolicy &policy,
                         const QString &op, const ReadingProgress &progress = {});

// The start of a result line of row n (from 1): "第n条数据：".
QString BatchLinePrefix(int n);

// cb_error.txt in the data folder: the failure lines of the last settled
// list, one per line. Saving and loading never fail: a file that cannot be
// written is left, one that cannot be read gives no lines.
QString BatchErrorFile();
void SaveBatchErrors(const QStringList &lines);
QStringList LoadBatchErrors();

// The scheduled run: "--batch-settle [yyyymm]" (default the current month)
// with "--operator CODE" (default "system").
struct BatchCommand {
    QString month;        // as given; empty for the current month
    QString operatorCode = QStringLiteral("system");
    bool malformed = false; // "--operator" without a code
};
// The command of the arguments; none without "--batch-settle".
std::optional<BatchCommand> ParseBatchCommand(const QStringList &arguments);

inline constexpr int kBatchAllSettled = 0;
inline constexpr int kBatchNotRun = 1;      // no database, or a malformed month
inline constexpr int kBatchSomeFailed = 2;  // failed rows named in cb_error.txt

// Runs the command on the database of the data folder set up by the
// process state: builds the list, settles it, writes cb_error.txt, prints
// one summary line to `out` (problems to `err`) and returns the exit code.
int RunBatchCommand(const BatchCommand &command, QTextStream &out, QTextStream &err);

} // namespace tw
