#include "data/Dialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <atomic>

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

} // namespace tw::sql
