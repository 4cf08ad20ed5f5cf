#pragma once
// SQL pieces whose spelling differs between database engines. Everything
// outside the data layer builds statements from these instead of writing
// engine-specific SQL itself.
#include "data/Sql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <utility>
#include <vector>

class QSqlDatabase;
class QSqlError;

namespace tw::sql {

// The engines the program runs on: the SQLite file of one computer, or a
// PostgreSQL server shared by several workstations.
enum class Engine { SQLite, PostgreSQL };
// The engine of the program's database; the pieces below are spelt for it.
// Set when the data module connects.
Engine engine();
void setEngine(Engine e);
Engine engineOf(const QSqlDatabase &db);
// Qt's driver name for an engine.
QString driverName(Engine e);
// Whether a failed statement was refused because its row would break a rule
// of uniqueness (a unique index or key), on either engine.
bool isUniqueViolation(const QSqlError &error);

// How the operator is told of a failed statement (a broken uniqueness rule,
// a deadlock or lock that may pass when tried again, anything else).
DbError::Kind errorKind(const QSqlError &error);

// A table definition (CREATE TABLE, ALTER TABLE ... ADD COLUMN) written with
// SQLite's column types (INTEGER, REAL, TEXT, INTEGER PRIMARY KEY, STRICT) in
// the engine's types. Only for the definitions the schema builds; every other
// statement is written once for both engines and runs as it is written.
QString adaptDefinition(const QString &sql, Engine e);

// Where a sort key puts its empty (null) values.
enum class Nulls { First, Last };
// One key of an order-by list: an expression, its direction and the place of
// its empty values. The engines differ there (SQLite sorts nulls as the
// smallest values, PostgreSQL as the largest), so every key names its place;
// by default SQLite's: first ascending, last descending.
struct SortKey {
    SortKey(const char *expression) : SortKey(QString::fromUtf8(expression)) {}
    SortKey(QString expression, bool descending = false)
        : expression(std::move(expression)), descending(descending), nulls(descending ? Nulls::Last : Nulls::First)
    {
    }
    QString expression;
    bool descending;
    Nulls nulls;
};
SortKey ascending(const QString &expression, Nulls nulls = Nulls::First);
SortKey descending(const QString &expression, Nulls nulls = Nulls::Last);
// "order by " and the keys, each with its direction and its nulls order:
// orderBy({"thismonth", descending("id")}) is
// "order by thismonth nulls first, id desc nulls last".
QString orderBy(const QList<SortKey> &keys);

// Month count year*12+month of a date column (ISO text).
QString monthNumber(const QString &column);
// Difference in calendar months from date a to date b (ISO date texts).
QString monthDiff(const QString &a, const QString &b);
// The "yyyy-mm-dd" text of a date or date-time column.
QString dateText(const QString &column);
// Text "yyyymm" of a date column.
QString monthKey(const QString &column);
// Text "yyyymmdd" of a date column.
QString dayKey(const QString &column);
// "coalesce(column,'') like ? escape '\'" for a contains-filter; bind
// likePattern(typed text) to the placeholder.
QString likeClause(const QString &column);
// "%text%" with %, _ and the escape character escaped.
QString likePattern(const QString &typed);
// Concatenation of two text expressions.
QString concat(const QString &a, const QString &b);
// "column equals ?" where two nulls are equal too.
QString sameValue(const QString &column);
QString sameValue(const QString &column, Engine e);
// The id the engine gave the last row inserted into the table.
QString lastInsertId(const QString &table);
QString lastInsertId(const QString &table, Engine e);
// Appended to a select that reads values the transaction will write back.
QString forUpdate();
// Placed after a table name: SQLite is told which index to search (its
// planner may prefer another one after ANALYZE); PostgreSQL chooses itself.
QString indexedBy(const QString &index);
// PostgreSQL: sets the id sequence of a table past its counter rows (in
// maxvalue) and past the ids it holds.
QString restartIdSequence(const QString &table);
// The larger / smaller of two values (scalar, not the aggregate).
QString greater(const QString &a, const QString &b);
QString lesser(const QString &a, const QString &b);

// Whether a batch may gather many of its items in one transaction, each
// item a savepoint of its own (TDM::inSavepoint): on the embedded engine the
// transaction holds the file's only write lock, so an item cannot deadlock
// with another program and one commit for many items saves the disk writes
// of each. On a shared server each item commits on its own, so that other
// workstations wait for no more than one item and an item picked in a
// deadlock is tried again by itself.
bool batchSharesCommits();

// A run of many small transactions (one per item of a batch) need not wait
// for the disk at every commit: each transaction still lands whole or not
// at all, only the last ones before a power cut may be lost (and are redone
// by running the batch again). quickCommits() starts that, outside any
// transaction; safeCommits() ends it and writes what was committed
// meanwhile to the disk. Statements to run in their order.
QStringList quickCommits();
QStringList safeCommits();
// The connection's commit setting, read back, and whether it is the safe one.
QString commitSetting();
bool isSafeCommitSetting(const QVariant &value);

// Replacing a value so that no readable copy of it stays in the database's
// files (a password an older installation kept as plain text). The engine
// keeps what an update or delete frees as it was unless told to overwrite
// it: freedSpaceSetting() reads that setting, overwriteFreedSpace() sets it
// to a value read before ("1": overwrite). emptyLog(), run after the commit,
// writes the write-ahead log into the database file and empties it, so that
// no earlier image of a page stays there; its first column is non-zero when
// another connection's read kept it from doing so. All of them are empty on
// PostgreSQL, whose files are the server's.
QString freedSpaceSetting();
QString overwriteFreedSpace(const QString &setting);
QString emptyLog();

// Brings the planner's statistics of a table up to date after a run that
// wrote many of its rows, of the named columns only when given. PostgreSQL
// plans from them (a month's new open charges unknown to them send the
// cashier's reads through the wrong index); empty on SQLite, where the
// program keeps none and names its indexes itself.
QString analyze(const QString &table, const QStringList &columns = {}, Engine e = engine());

// Fills a table through the server's bulk path: PostgreSQL's COPY ... FROM
// STDIN on the connection itself (inside its open transaction), each value
// sent as data, never as statement text. next(row) fills the values of the
// next row in the order of columns and returns false after the last; the
// rows written are counted in *rows. False (nothing done) when the engine has
// no such path (SQLite: the caller inserts the rows). Throws DbError when
// the server refuses a row; the transaction can then only roll back.
bool bulkInsert(QSqlDatabase &db, const QString &table, const QStringList &columns,
                const std::function<bool(QVariantList &row)> &next, qint64 *rows);

// Runs transactions on a PostgreSQL connection, each one on its own (all of
// its statements land or none), sent to the server in runs of several
// without waiting for the answer to each statement (libpq's pipeline): many
// small transactions cost the server's work, not a round trip per
// statement. For each transaction, in order, *failures gets the server's
// message when it failed and an empty text when it committed. Only outside
// an open transaction. False (nothing sent) on another engine. Throws
// DbError when the connection itself fails; transactions answered before
// have landed then.
// Each value is sent as stored(value).
bool sendTogether(QSqlDatabase &db, const std::vector<SentTransaction> &transactions,
                  const std::function<QVariant(const QVariant &)> &stored, QStringList *failures);

// What one statement answered: its columns and rows (read whole), and for a
// change the number of rows it changed.
struct Answer {
    QStringList fields;
    std::vector<QVariantList> rows;
    int changed = -1;
};

// Runs one statement on a PostgreSQL connection in a single round trip:
// prepared once per server connection under a name, each value sent as a
// parameter (as stored(value)), the rows read whole. Values come back as
// the driver's own queries give them (integers, doubles, texts, bytes,
// dates; a null of the column's type). False (nothing done) on another
// engine. Throws DbError, of the kind the server's code says, when the
// statement fails.
bool runOnServer(QSqlDatabase &db, const Statement &s, const std::function<QVariant(const QVariant &)> &stored,
                 Answer *answer);

} // namespace tw::sql
