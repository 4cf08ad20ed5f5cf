#include "data/Dialect.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <atomic>

namespace tw::sql {

namespace {
std::atomic<Engine> g_engine{Engine::SQLite};
bool pg() { return engine() == Engine::PostgreSQL; }

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The keyword at i (case-insensitive, standing alone as a word).
bool keywordAt(const QString &s, qsizetype i, QLatin1StringView word)
{
    if (i > 0 && isWordChar(s[i - 1]))
        return false;
    const qsizetype end = i + word.size();
    if (end > s.size() || QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    return end == s.size() || !isWordChar(s[end]);
}

// One sort key with SQLite's place for empty values.
QString withNulls(const QString &key)
{
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(QLatin1String("nulls"), Qt::CaseInsensitive))
        return key;
    const QString lower = k.toLower();
    const bool descending = lower.endsWith(QLatin1String(" desc"));
    QString out = key;
    while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out + (descending ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first"))
           + key.mid(out.size());
}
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

QString adapt(const QString &sql, Engine e)
{
    if (e != Engine::PostgreSQL)
        return sql;
    static const QRegularExpression definition(QStringLiteral("^\\s*(create|alter)\\s+(temporary\\s+|temp\\s+)?table\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (definition.match(sql).hasMatch())
        return adaptDefinition(sql, e);
    if (!sql.contains(QLatin1String("order"), Qt::CaseInsensitive))
        return sql;
    // One pass over the statement. Each "order by" list (of any depth) collects
    // its current key; a key ends at a comma of its depth, at the parenthesis
    // that closes its depth, at limit/offset/for, or at the end, and is then
    // written with its nulls order to what encloses the list.
    QString out;
    out.reserve(sql.size() + 32);
    struct Sort {
        int depth;
        QString key;
    };
    std::vector<Sort> sorts;
    int depth = 0;
    auto sink = [&]() -> QString & { return sorts.empty() ? out : sorts.back().key; };
    auto endKey = [&](bool endList) {
        const QString key = withNulls(sorts.back().key);
        sorts.back().key.clear();
        if (endList) {
            sorts.pop_back();
            sink() += key;
        } else {
            QString &parent = sorts.size() > 1 ? sorts[sorts.size() - 2].key : out;
            parent += key + QLatin1Char(',');
        }
    };
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        const bool atSortDepth = !sorts.empty() && sorts.back().depth == depth;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < sql.size() && !(sql[j] == c && !(j + 1 < sql.size() && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1;
            sink() += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('(')) {
            sink() += c;
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            if (atSortDepth)
                endKey(true);
            sink() += c;
            --depth;
            ++i;
        } else if (atSortDepth && c == QLatin1Char(',')) {
            endKey(false);
            ++i;
        } else if (atSortDepth
                   && (keywordAt(sql, i, QLatin1StringView("limit")) || keywordAt(sql, i, QLatin1StringView("offset"))
                       || keywordAt(sql, i, QLatin1StringView("for")))) {
            endKey(true);
        } else if (keywordAt(sql, i, QLatin1StringView("order"))) {
            qsizetype j = i + 5;
            while (j < sql.size() && sql[j].isSpace())
                ++j;
            if (keywordAt(sql, j, QLatin1StringView("by"))) {
                sink() += sql.mid(i, j + 2 - i);
                sorts.push_back({depth, QString()});
                i = j + 2;
            } else {
                sink() += sql.mid(i, 5);
                i += 5;
            }
        } else {
            sink() += c;
            ++i;
        }
    }
    while (!sorts.empty())
        endKey(true);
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
                          "maxvalue where lower(tablename) = '%1'), 0), coalesce((select max(id) from %1), 0)) + 1, "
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
