#include "data/Dialect.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <libpq-fe.h>
#include <optional>

namespace tw::sql {

namespace {
std::atomic<Engine> g_engine{Engine::SQLite};
bool pg() { return engine() == Engine::PostgreSQL; }
} // namespace

Engine engine() { return g_engine.load(); }
void setEngine(Engine e) { g_engine.store(e); }

Engine engineOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

QString driverName(Engine e) { return e == Engine::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"); }

DbError::Kind errorKind(const QSqlError &error)
{
    if (isUniqueViolation(error))
        return DbError::Kind::UniqueViolation;
    const QString code = error.nativeErrorCode();
    // PostgreSQL: deadlock_detected, serialization_failure; SQLite: busy and
    // locked (after the busy timeout).
    if (code == QLatin1String("40P01") || code == QLatin1String("40001") || code == QLatin1String("5")
        || code == QLatin1String("6") || code == QLatin1String("517") || code == QLatin1String("262"))
        return DbError::Kind::Busy;
    return DbError::Kind::Other;
}

bool isUniqueViolation(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL: SQLSTATE unique_violation (also of a primary key).
    if (code == QLatin1String("23505"))
        return true;
    // SQLite: the extended codes of a unique index and of a primary key; the
    // plain constraint code (without extended codes) only with its text.
    if (code == QLatin1String("2067") || code == QLatin1String("1555"))
        return true;
    return code == QLatin1String("19") && error.databaseText().startsWith(QLatin1String("UNIQUE constraint failed"));
}

QString adaptDefinition(const QString &sql, Engine e)
{
    if (e != Engine::PostgreSQL)
        return sql;
    // Column types: SQLite's 64-bit INTEGER and REAL are PostgreSQL's BIGINT
    // and DOUBLE PRECISION (its REAL has only 24 bits); a key that the engine
    // fills when an insert leaves it out is a BIGSERIAL. Every table is
    // strict on PostgreSQL anyway.
    static const QRegularExpression key(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY(\\s+AUTOINCREMENT)?\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression real(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression strict(QStringLiteral("\\)\\s*STRICT\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(key, QStringLiteral("BIGSERIAL PRIMARY KEY"));
    out.replace(integer, QStringLiteral("BIGINT"));
    out.replace(real, QStringLiteral("DOUBLE PRECISION"));
    out.replace(strict, QStringLiteral(")"));
    return out;
}

SortKey ascending(const QString &expression, Nulls nulls)
{
    SortKey key(expression);
    key.nulls = nulls;
    return key;
}

SortKey descending(const QString &expression, Nulls nulls)
{
    SortKey key(expression, true);
    key.nulls = nulls;
    return key;
}

QString orderBy(const QList<SortKey> &keys)
{
    QStringList parts;
    parts.reserve(keys.size());
    for (const SortKey &k : keys)
        parts << k.expression + (k.descending ? QStringLiteral(" desc") : QString())
                     + (k.nulls == Nulls::First ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last"));
    return QStringLiteral("order by ") + parts.join(QStringLiteral(", "));
}

QString monthNumber(const QString &d)
{
    return QStringLiteral("(cast(substr(%1,1,4) as integer)*12+cast(substr(%1,6,2) as integer))").arg(d);
}

QString monthDiff(const QString &a, const QString &b)
{
    return QStringLiteral("(%1-%2)").arg(monthNumber(b), monthNumber(a));
}

QString dateText(const QString &column) { return QStringLiteral("substr(%1,1,10)").arg(column); }

QString monthKey(const QString &column)
{
    return QStringLiteral("(substr(%1,1,4)||substr(%1,6,2))").arg(column);
}

QString dayKey(const QString &column)
{
    return QStringLiteral("(substr(%1,1,4)||substr(%1,6,2)||substr(%1,9,2))").arg(column);
}

// SQLite's like ignores the case of latin letters; PostgreSQL's ilike does so too.
QString likeClause(const QString &column)
{
    return (pg() ? QStringLiteral("coalesce(%1,'') ilike ? escape '\\'") : QStringLiteral("coalesce(%1,'') like ? escape '\\'"))
        .arg(column);
}

QString likePattern(const QString &typed)
{
    QString t = typed;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString concat(const QString &a, const QString &b) { return QStringLiteral("(%1||%2)").arg(a, b); }

QString sameValue(const QString &column) { return sameValue(column, engine()); }

QString sameValue(const QString &column, Engine e)
{
    return (e == Engine::PostgreSQL ? QStringLiteral("%1 is not distinct from ?") : QStringLiteral("%1 is ?")).arg(column);
}

QString lastInsertId(const QString &table) { return lastInsertId(table, engine()); }

QString lastInsertId(const QString &table, Engine e)
{
    return e == Engine::PostgreSQL ? QStringLiteral("select currval(pg_get_serial_sequence('%1', 'id'))").arg(table)
                : QStringLiteral("select last_insert_rowid()");
}

// SQLite: the write lock of the whole file is taken when the transaction
// begins. PostgreSQL: the rows read are locked until the transaction ends.
QString forUpdate() { return pg() ? QStringLiteral(" for update") : QString(); }

QString indexedBy(const QString &index) { return pg() ? QString() : QStringLiteral(" indexed by ") + index; }

QString restartIdSequence(const QString &table)
{
    return QStringLiteral("select setval(pg_get_serial_sequence('%1', 'id'), greatest(coalesce((select max(id) from "
                          "maxvalue where tablename = '%1'), 0), coalesce((select max(id) from %1), 0)) + 1, "
                          "false)")
        .arg(table);
}

QString greater(const QString &a, const QString &b)
{
    return (pg() ? QStringLiteral("greatest(%1, %2)") : QStringLiteral("max(%1, %2)")).arg(a, b);
}

QString lesser(const QString &a, const QString &b)
{
    return (pg() ? QStringLiteral("least(%1, %2)") : QStringLiteral("min(%1, %2)")).arg(a, b);
}

// The connection opens with synchronous=FULL. In WAL mode NORMAL syncs only
// at checkpoints, which also sync everything committed before them; those
// come every 10000 pages of the log instead of every 1000 meanwhile.
// PostgreSQL: a commit returns before its log reaches the disk; a crash of
// the server loses at most the last moments, never half a transaction.
bool batchSharesCommits() { return !pg(); }

QStringList quickCommits()
{
    if (pg())
        return {QStringLiteral("select set_config('synchronous_commit', 'off', false)")};
    return {QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA wal_autocheckpoint=10000")};
}

QString commitSetting()
{
    return pg() ? QStringLiteral("select current_setting('synchronous_commit')") : QStringLiteral("PRAGMA synchronous");
}

bool isSafeCommitSetting(const QVariant &value)
{
    if (pg())
        return value.toString() == QLatin1String("on");
    return value.toInt() >= 2; // FULL or EXTRA
}

QStringList safeCommits()
{
    if (pg())
        return {QStringLiteral("select set_config('synchronous_commit', 'on', false)")};
    return {QStringLiteral("PRAGMA wal_autocheckpoint=1000"), QStringLiteral("PRAGMA synchronous=FULL"),
            QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")};
}

QString freedSpaceSetting() { return pg() ? QString() : QStringLiteral("PRAGMA secure_delete"); }

QString overwriteFreedSpace(const QString &setting)
{
    bool number = false;
    const int value = setting.toInt(&number);
    // 0 off, 1 on, 2 only where it costs no extra writes.
    return pg() ? QString() : QStringLiteral("PRAGMA secure_delete=%1").arg(number && value >= 0 && value <= 2 ? value : 1);
}

QString emptyLog() { return pg() ? QString() : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"); }

QString analyze(const QString &table, const QStringList &columns, Engine e)
{
    if (e != Engine::PostgreSQL)
        return {};
    return QStringLiteral("ANALYZE ") + table
           + (columns.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(columns.join(QStringLiteral(", "))));
}

namespace {

// The libpq connection under Qt's driver; null for any other driver.
PGconn *libpqConnection(QSqlDatabase &db)
{
    if (engineOf(db) != Engine::PostgreSQL || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver names the type by its struct (pg_conn) or its typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// A number (or yes/no) as the server reads it back: integers as they are,
// others as the shortest text that reads back as the same value; nothing
// for a value of another type. A number that is not finite is refused
// (DbError naming `what`).
std::optional<QByteArray> numberText(const QVariant &v, const QString &what)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QByteArray::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw DbError(what, QStringLiteral("A number that is not finite cannot be sent to the server."));
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return QByteArray(v.toBool() ? "1" : "0");
    default:
        return std::nullopt;
    }
}

// One value in COPY's text format: \N for null, text with the backslash,
// tab and line breaks escaped. Numbers as the shortest text that reads back
// as the same value.
void appendCopyValue(QByteArray &out, const QVariant &v)
{
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    if (const std::optional<QByteArray> number = numberText(v, QStringLiteral("COPY"))) {
        out += *number;
        return;
    }
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

QString serverMessage(PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

} // namespace

bool bulkInsert(QSqlDatabase &db, const QString &table, const QStringList &columns,
                const std::function<bool(QVariantList &row)> &next, qint64 *rows)
{
    PGconn *conn = libpqConnection(db);
    if (!conn)
        return false;
    const QString copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(',')));
    PGresult *started = PQexec(conn, copy.toUtf8().constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        throw DbError(copy, serverMessage(conn));
    // Rows are sent in blocks of about a quarter megabyte.
    constexpr qsizetype kBlock = 256 * 1024;
    QByteArray block;
    block.reserve(kBlock + 4096);
    QVariantList row;
    qint64 sent = 0;
    QString failure;
    const auto send = [&] {
        if (!block.isEmpty() && PQputCopyData(conn, block.constData(), int(block.size())) != 1)
            failure = serverMessage(conn);
        block.clear();
    };
    try {
        while (failure.isEmpty()) {
            row.clear();
            if (!next(row))
                break;
            if (row.size() != columns.size())
                throw DbError(copy,
                              QStringLiteral("A row of %1 values for %2 columns.").arg(row.size()).arg(columns.size()));
            for (qsizetype c = 0; c < row.size(); ++c) {
                if (c > 0)
                    block += '\t';
                appendCopyValue(block, row[c]);
            }
            block += '\n';
            ++sent;
            if (block.size() >= kBlock)
                send();
        }
    } catch (...) {
        // The copy is abandoned: the server ends it with an error, and the
        // transaction can only roll back.
        PQputCopyEnd(conn, "abandoned");
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        throw;
    }
    send();
    if (PQputCopyEnd(conn, failure.isEmpty() ? nullptr : "the rows could not be sent") != 1 && failure.isEmpty())
        failure = serverMessage(conn);
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    if (!failure.isEmpty())
        throw DbError(copy, failure);
    *rows = sent;
    return true;
}

namespace {

// "?" placeholders as libpq's "$1", "$2", ...; a "?" inside quotes stays.
QByteArray numberedPlaceholders(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar ch : text) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += ch;
    }
    return out.toUtf8();
}

// A bound value as libpq sends it: null, text, or bytes (binary format).
struct SentValue {
    QByteArray data;
    bool null = false;
    bool binary = false;
};

SentValue sentValue(const QVariant &v)
{
    SentValue out;
    if (v.isNull()) {
        out.null = true;
        return out;
    }
    if (std::optional<QByteArray> number = numberText(v, QStringLiteral("pipeline"))) {
        out.data = std::move(*number);
    } else if (v.typeId() == QMetaType::QByteArray) {
        out.data = v.toByteArray();
        out.binary = true;
    } else {
        out.data = v.toString().toUtf8();
    }
    return out;
}

// A statement's bound values as sent, each as stored(value).
std::vector<SentValue> sentValues(const QVariantList &params, const std::function<QVariant(const QVariant &)> &stored)
{
    std::vector<SentValue> out;
    out.reserve(size_t(params.size()));
    for (const QVariant &value : params)
        out.push_back(sentValue(stored(value)));
    return out;
}

// Sent values in the arrays libpq takes.
struct Parameters {
    explicit Parameters(const std::vector<SentValue> &values)
    {
        data.reserve(values.size());
        lengths.reserve(values.size());
        formats.reserve(values.size());
        for (const SentValue &one : values) {
            data.push_back(one.null ? nullptr : one.data.constData());
            lengths.push_back(int(one.data.size()));
            formats.push_back(one.binary ? 1 : 0);
        }
    }
    int count() const { return int(data.size()); }
    std::vector<const char *> data;
    std::vector<int> lengths;
    std::vector<int> formats;
};

// The driver reads a query's rows as they are asked for: the end of the
// last one may still be waiting on the connection. It is read off before
// anything else is sent.
void readOffPending(PGconn *conn)
{
    if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
}

// The statement's text as sent: a oneRow statement becomes a select that
// fails (an integer that does not read) unless its rows number exactly one.
// The failing value depends on the rows, so the server cannot fold it away
// while planning.
QByteArray sentText(const SentStatement &s)
{
    if (!s.oneRow)
        return numberedPlaceholders(s.statement.sql);
    return numberedPlaceholders(
        QStringLiteral("with checked as (%1) select case when count(*) = 1 then 1 "
                       "else cast('expected one row, found ' || count(*) as integer) end from checked")
            .arg(s.statement.sql));
}

// The statements prepared on each server connection (by its backend
// process), by their text: a statement sent again is not parsed and planned
// again.
struct PreparedOnServer {
    QMutex mutex;
    QHash<QPair<const void *, int>, QHash<QByteArray, QByteArray>> names;
    // Names are never given twice: a statement prepared inside a transaction
    // that rolled back stays prepared on the server.
    quint64 issued = 0;
};
PreparedOnServer &preparedOnServer()
{
    static PreparedOnServer p;
    return p;
}

// The name the statement is prepared under on the connection, preparing it
// first when it is new there; empty when it cannot be (it is then sent
// with its text).
QByteArray preparedName(PGconn *conn, const QByteArray &text, int params)
{
    PreparedOnServer &p = preparedOnServer();
    QMutexLocker lock(&p.mutex);
    QHash<QByteArray, QByteArray> &names = p.names[{conn, PQbackendPID(conn)}];
    if (const auto found = names.constFind(text); found != names.cend())
        return found.value();
    // Kept within bounds: a connection running many different statements
    // sends the rarer ones with their text.
    if (names.size() >= 256)
        return {};
    const QByteArray name = "tenwick_sent_" + QByteArray::number(++p.issued);
    PGresult *r = PQprepare(conn, name.constData(), text.constData(), params, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok)
        return {};
    names.insert(text, name);
    return name;
}

// Forgets the names prepared on the connection: the server no longer holds
// them (its connection is another one by now).
void forgetPrepared(PGconn *conn)
{
    PreparedOnServer &p = preparedOnServer();
    QMutexLocker lock(&p.mutex);
    p.names.remove({conn, PQbackendPID(conn)});
}

} // namespace

bool sendTogether(QSqlDatabase &db, const std::vector<SentTransaction> &transactions,
                  const std::function<QVariant(const QVariant &)> &stored, QStringList *failures)
{
    PGconn *conn = libpqConnection(db);
    if (!conn)
        return false;
    failures->clear();
    if (transactions.empty())
        return true;
    const QString what = QStringLiteral("pipeline");
    readOffPending(conn);
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        throw DbError(what, QStringLiteral("Transactions are sent together only outside an open transaction."));

    // Each statement's text as sent, and its name where it is prepared on the
    // server (before the pipeline starts, which takes no other requests).
    struct Plan {
        QByteArray text;
        QByteArray prepared;
    };
    QHash<QPair<QString, bool>, Plan> plans;
    const auto planOf = [&](const SentStatement &s) -> const Plan & {
        return plans.find({s.statement.sql, s.oneRow}).value();
    };
    // Values in the form they are sent in; a value that cannot be sent stops
    // the transaction before anything is.
    std::vector<std::vector<std::vector<SentValue>>> values(transactions.size());
    for (size_t t = 0; t < transactions.size(); ++t) {
        values[t].reserve(transactions[t].size());
        for (const SentStatement &s : transactions[t]) {
            const QPair<QString, bool> key{s.statement.sql, s.oneRow};
            if (!plans.contains(key)) {
                Plan plan{sentText(s), {}};
                plan.prepared = preparedName(conn, plan.text, int(s.statement.params.size()));
                plans.insert(key, plan);
            }
            values[t].push_back(sentValues(s.statement.params, stored));
        }
    }
    if (PQenterPipelineMode(conn) != 1)
        throw DbError(what, serverMessage(conn));

    QString broken;
    bool forgetNames = false;
    const auto send = [&](size_t t) {
        for (size_t i = 0; i < transactions[t].size() && broken.isEmpty(); ++i) {
            const Plan &plan = planOf(transactions[t][i]);
            const Parameters p(values[t][i]);
            const int sent = plan.prepared.isEmpty()
                                 ? PQsendQueryParams(conn, plan.text.constData(), p.count(), nullptr, p.data.data(),
                                                     p.lengths.data(), p.formats.data(), 0)
                                 : PQsendQueryPrepared(conn, plan.prepared.constData(), p.count(), p.data.data(),
                                                       p.lengths.data(), p.formats.data(), 0);
            if (sent != 1)
                broken = serverMessage(conn);
        }
        // The end of a transaction: what went before it commits together.
        if (broken.isEmpty() && PQpipelineSync(conn) != 1)
            broken = serverMessage(conn);
    };
    const auto read = [&](size_t t) {
        QString failure;
        for (size_t i = 0; i < transactions[t].size() && broken.isEmpty(); ++i) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                broken = serverMessage(conn);
                break;
            }
            const ExecStatusType status = PQresultStatus(r);
            // A statement this side thought prepared is not (the server's
            // connection is another one by now): the names are forgotten.
            if (const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE); state && qstrcmp(state, "26000") == 0)
                forgetNames = true;
            if (failure.isEmpty()) {
                if (status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR)
                    failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
                else if (status == PGRES_PIPELINE_ABORTED)
                    failure = QStringLiteral("The transaction was abandoned.");
                else if (status == PGRES_TUPLES_OK && transactions[t][i].oneRow && PQntuples(r) != 1)
                    failure = QStringLiteral("The check returned %1 rows.").arg(PQntuples(r));
            }
            PQclear(r);
            // Each statement's answers end with an empty result.
            while (PGresult *rest = PQgetResult(conn))
                PQclear(rest);
        }
        // The end of the transaction: its commit may still fail (a rule
        // checked at commit), answered before the end is confirmed.
        for (int empty = 0; broken.isEmpty();) {
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) != CONNECTION_OK || ++empty > 4)
                    broken = serverMessage(conn);
                continue;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status != PGRES_PIPELINE_SYNC && failure.isEmpty())
                failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            if (status == PGRES_PIPELINE_SYNC)
                break;
        }
        if (broken.isEmpty())
            failures->append(failure);
    };
    // Sent in runs; the next run goes before the answers of the one before
    // are read, so that the server is never idle while this side reads. Two
    // runs' answers stay well inside the socket's buffers: the server never
    // waits for this side to read while this side is still sending.
    constexpr size_t kRun = 16;
    const size_t count = transactions.size();
    for (size_t t = 0; t < std::min(count, kRun) && broken.isEmpty(); ++t)
        send(t);
    for (size_t from = 0; from < count && broken.isEmpty(); from += kRun) {
        for (size_t t = from + kRun; t < std::min(count, from + 2 * kRun) && broken.isEmpty(); ++t)
            send(t);
        for (size_t t = from; t < std::min(count, from + kRun) && broken.isEmpty(); ++t)
            read(t);
    }
    if (forgetNames)
        forgetPrepared(conn);
    if (!broken.isEmpty()) {
        // What was not answered is dropped with the connection's pipeline.
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        PQexitPipelineMode(conn);
        throw DbError(what, broken, DbError::Kind::Open);
    }
    if (PQexitPipelineMode(conn) != 1)
        throw DbError(what, serverMessage(conn), DbError::Kind::Open);
    return true;
}

namespace {

// Type codes of the server's built-in types (pg_type.oid).
enum : Oid {
    kBool = 16,
    kBytes = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kBytes:
        return QMetaType::fromType<QByteArray>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOid:
        return QMetaType::fromType<int>();
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QMetaType::fromType<double>();
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::fromType<QDateTime>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// One value of a result in the server's text format, as the driver's own
// queries give it.
QVariant readValue(const PGresult *r, int row, int column, Oid type)
{
    const QMetaType meta = metaTypeOf(type);
    if (PQgetisnull(r, row, column))
        return QVariant(meta);
    const char *text = PQgetvalue(r, row, column);
    const QByteArray raw = QByteArray::fromRawData(text, PQgetlength(r, row, column));
    switch (meta.id()) {
    case QMetaType::Bool:
        return text[0] == 't';
    case QMetaType::LongLong:
        return raw.toLongLong();
    case QMetaType::Int:
        return raw.toInt();
    case QMetaType::Double: {
        bool ok = false;
        if (const double d = raw.toDouble(&ok); ok)
            return d;
        if (raw == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (raw == "Infinity" || raw == "-Infinity")
            return raw.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
        return QVariant(meta);
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        if (!bytes)
            return QVariant(meta);
        QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return out;
    }
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
    case QMetaType::QDateTime: {
        // "2026-12-14 10:30:00[.123][+08]": ISO with a space, and an offset
        // of hours alone where the zone has no minutes.
        QString iso = QString::fromLatin1(raw);
        iso.replace(10, 1, QLatin1Char('T'));
        static const QRegularExpression hoursOnly(QStringLiteral("([+-]\\d\\d)$"));
        iso.replace(hoursOnly, QStringLiteral("\\1:00"));
        const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
        return type == kTimestampTz ? at.toLocalTime() : at;
    }
    default:
        return QString::fromUtf8(raw);
    }
}

// The server's refusal as the error the callers know: its code decides the
// kind (a broken rule of uniqueness, a deadlock to try again).
[[noreturn]] void throwRefusal(const Statement &s, const PGresult *r, PGconn *conn)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString message = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : serverMessage(conn);
    const QSqlError error(QString(), message, QSqlError::StatementError,
                          state ? QString::fromLatin1(state) : QString());
    throw DbError(s.sql, message.isEmpty() ? serverMessage(conn) : message, errorKind(error));
}

} // namespace

bool runOnServer(QSqlDatabase &db, const Statement &s, const std::function<QVariant(const QVariant &)> &stored,
                 Answer *answer)
{
    PGconn *conn = libpqConnection(db);
    if (!conn)
        return false;
    const std::vector<SentValue> values = sentValues(s.params, stored);
    const Parameters p(values);
    readOffPending(conn);
    const QByteArray text = numberedPlaceholders(s.sql);
    QByteArray name = preparedName(conn, text, p.count());
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
    const auto execute = [&] {
        return Result(name.isEmpty() ? PQexecParams(conn, text.constData(), p.count(), nullptr, p.data.data(),
                                                    p.lengths.data(), p.formats.data(), 0)
                                     : PQexecPrepared(conn, name.constData(), p.count(), p.data.data(),
                                                      p.lengths.data(), p.formats.data(), 0),
                      &PQclear);
    };
    Result result = execute();
    // A name the server does not hold (another server connection at the
    // same address): the names are forgotten and the statement prepared
    // again. Outside a transaction only, where nothing was spoilt by it.
    if (const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        state && qstrcmp(state, "26000") == 0) {
        result.reset();
        forgetPrepared(conn);
        // Inside a transaction the refusal spoilt it: the whole transaction
        // may be tried again, and then prepares the statement anew.
        if (PQtransactionStatus(conn) != PQTRANS_IDLE)
            throw DbError(s.sql, QStringLiteral("A statement prepared before was no longer held by the server."),
                          DbError::Kind::Busy);
        name = preparedName(conn, text, p.count());
        result = execute();
    }
    const PGresult *r = result.get();
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throwRefusal(s, r, conn);
    answer->fields.clear();
    answer->rows.clear();
    // A change without "returning" has no columns and no rows.
    const int columns = PQnfields(r);
    const int rows = PQntuples(r);
    std::vector<Oid> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        answer->fields << QString::fromUtf8(PQfname(r, c));
        types[size_t(c)] = PQftype(r, c);
    }
    answer->rows.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.push_back(readValue(r, row, c, types[size_t(c)]));
        answer->rows.push_back(std::move(values));
    }
    // The rows a change changed (also with "returning"), or a query read.
    answer->changed = QByteArray(PQcmdTuples(result.get())).toInt();
    return true;
}

} // namespace tw::sql
