#pragma once
// The record of operations (操作日志). Every operation that changes money or
// master data appends one record inside its own transaction: when, who,
// from which workstation, what, the record it touched and the values before
// and after. Records are only ever appended. Each carries the hash of the
// record before it and of its own content, so that a record changed,
// removed or moved breaks the chain; the newest record's number and hash are
// also kept outside the database, in the anchor file beside it, so that
// newest records cut off are found too.
#include "base/AppState.h"
#include "base/Records.h"
#include "data/Sql.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

class QSqlDatabase;
class QTextStream;

namespace tw {

class TDM;
struct BaseinfoKind;

// --- appending --------------------------------------------------------------

// Appends a record: `operation` is the short name of what was done
// ("入住登记", "收款", "房屋修改"), `target` the room number or record it
// touched, `changes` the values before and after (ChangeList). The operator
// (appState().currentOperator and currentOperatorCode), the workstation (the
// host name) and the time (the clock) are taken from the process state.
// Runs inside the caller's transaction (one of its own when none is open):
// when the operation rolls back, so does its record. Throws DbError.
void logOperation(TDM &dm, const QString &operation, const QString &target, const QString &changes = {});

// Appends a record of something that happened outside any transaction of
// the database (a refused login, a restore), in a transaction of its own.
// Throws nothing: a record that cannot be written is told in the day's log
// file, and false returned.
bool logOperationAlone(TDM &dm, const QString &operation, const QString &target, const QString &changes = {}) noexcept;

// The head of a database's chain: its seed (the previous hash of record 1,
// drawn when the database got the log), the number of records and the
// newest hash (the seed while there is none).
struct ChainHead {
    QString seed;
    qint64 records = 0;
    QString hash;
};

// Records appended by a writer that sends the statements of many
// operations at once (TDM::runTransactions), each operation a transaction of
// its own: the statements of each record move the head from where the record
// before it left it, and fail where the head is elsewhere. So records land
// one after another or not at all: after the first transaction that fails,
// the ones behind it fail too.
class LogAppender {
public:
    // From the head this workstation last wrote or the one `seen` (read
    // together with what the operation depends on), whichever is further
    // along; else the database's, read now.
    explicit LogAppender(TDM &dm, const std::optional<ChainHead> &seen = std::nullopt);
    // The statements appending the next record (operator, workstation and
    // time as logOperation takes them).
    SentTransaction append(const QString &operation, const QString &target, const QString &changes = {});
    // The first `count` records appended landed: the workstation's head
    // follows the last of them.
    void landed(size_t count);

private:
    TDM &dm_;
    qint64 records_ = 0;
    QString hash_;
    std::vector<std::pair<qint64, QString>> appended_;
};

// --- describing changes -------------------------------------------------------

// A value as the record shows it: amounts with two decimals (up to four for
// unit prices), dates as yyyy-MM-dd, yes/no as 是/否, an empty value as 空;
// one line of at most 200 characters.
QString shownValue(const QVariant &value);

// The changes of one operation as one line: "租金：1000.00→1200.00；电话：空→139..."
class ChangeList {
public:
    // A value that changed; nothing when both show the same.
    ChangeList &add(const QString &what, const QVariant &before, const QVariant &after);
    // A value of a record made or removed, or a figure of the operation;
    // nothing when it is empty.
    ChangeList &value(const QString &what, const QVariant &value);
    // A sentence of its own ("密码已修改").
    ChangeList &note(const QString &text);
    QString text() const { return parts_.join(QStringLiteral("；")); }
    bool isEmpty() const { return parts_.isEmpty(); }

private:
    QStringList parts_;
};

// The caption of a column of a kind of record (its field label or list
// caption, the configured caption of a fee or meter); the column's name when
// the kind has none.
QString columnCaption(const QString &column, const BaseinfoKind *kind);
// The unsaved edits of the current record of a list that the rules are
// about to store, before → after (every value of a new record). The
// password of an operator shows as "密码已修改", never as a value.
QString pendingChangesText(const Records &list, const BaseinfoKind *kind = nullptr);
// The values of the current record (for a record being deleted), by the
// kind's list columns (every column with a value without a kind).
QString recordText(const Records &list, const BaseinfoKind *kind = nullptr);

// --- the chain ------------------------------------------------------------------

// The head as the database holds it; throws DbError.
ChainHead chainHead(TDM &dm);

// What a check of the chain found.
struct OperationLogCheck {
    bool readable = false; // false: the database could not be read at all
    bool intact = false;
    qint64 checked = 0;     // records in the database
    qint64 firstBroken = 0; // number of the first broken record (0: none, or not one record)
    QString reason;         // why it is broken, one sentence
    bool anchorCompared = false;
    // One line: "操作日志：已检查 N 条，完好" or "操作日志：已检查 N 条，<reason>".
    QString summary() const;
};

// Checks every record of the chain against the one before it and its own
// content, the head against the newest record, and (when the anchor file
// exists) the anchor against the chain. Reads the records in pages; writes
// nothing. A database that cannot be read gives readable false.
OperationLogCheck verifyOperationLog(TDM &dm, const QString &anchorFile);
OperationLogCheck verifyOperationLog(TDM &dm);
// The same on a connection of the caller's (a backup file being checked).
OperationLogCheck verifyOperationLog(QSqlDatabase &db, const QString &anchorFile);

// --- the anchor -------------------------------------------------------------------

// The anchor file of a database: oplog.anchor beside a SQLite file, in the
// data folder for a server's database.
QString operationAnchorPath(const QString &sqliteFile, const DatabaseSettings &server, const QString &dataDir);
QString operationAnchorPath(const TDM &dm);

// The anchor as the file holds it; none when the file does not exist or
// cannot be read as an anchor.
std::optional<ChainHead> readOperationAnchor(const QString &file);
// Writes the head to the file (replacing it at once, never half written);
// false when it cannot be written.
bool writeOperationAnchor(const QString &file, const ChainHead &head);

// Brings the anchor file up to the database's head. The anchor only moves
// forward: when the chain no longer holds the record it names (records cut
// off or rewritten) it is left as it is, for the check to find, and false
// returned. An anchor of another chain (another database in this place) is
// kept as oplog.anchor.old and replaced. Run at each backup and when the
// program closes its database. Throws nothing (a problem goes to the day's
// log file).
bool updateOperationAnchor(TDM &dm) noexcept;
// The same through a connection of its own to the database (a backup on a
// worker thread).
bool updateOperationAnchor(const DatabaseSettings &server, const QString &sqliteFile,
                           const QString &anchorFile) noexcept;
// The head of the database through a connection of its own; none when it
// cannot be read. Taken before a backup, it is the anchor of the copy.
std::optional<ChainHead> readChainHead(const DatabaseSettings &server, const QString &sqliteFile) noexcept;

// Writes the anchor anew from the database's head, whatever the file held:
// after a restore replaced the database with a backup (whose chain is
// shorter or another). Throws DbError when the head cannot be read and
// UserError when the file cannot be written.
void resetOperationAnchor(TDM &dm);

// --- the list ---------------------------------------------------------------------

struct OperationFilter {
    QDate from;           // invalid: no lower bound
    QDate to;             // inclusive; invalid: no upper bound
    QString operatorText; // part of the operator's name or code
    QString operation;    // part of the operation's name
    QString target;       // part of the room number or record
};

// The records matching the filter, newest first: seq (编号), oprtime (时间),
// oprman (操作员), oprcode (操作员编码), station (工作站), operation (操作),
// target (对象), changes (修改内容). Throws DbError.
void OpenOperationLog(TDM &dm, Records &list, const OperationFilter &filter);

// --- the command line ---------------------------------------------------------------

// "--verify-log": checks the chain of the data folder's database.
bool ParseVerifyLogCommand(const QStringList &arguments);
inline constexpr int kLogIntact = 0;
inline constexpr int kLogNotRead = 1; // no database, or it cannot be opened
inline constexpr int kLogBroken = 2;
// Prints one line to `out` (why the database cannot be read to `err`) and
// returns the exit code.
int RunVerifyLogCommand(QTextStream &out, QTextStream &err);

} // namespace tw
