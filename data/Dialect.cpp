#include "data/Dialect.h"

namespace tw::sql {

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

QString likeClause(const QString &column)
{
    return QStringLiteral("coalesce(%1,'') like ? escape '\\'").arg(column);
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

QString sameValue(const QString &column) { return QStringLiteral("%1 is ?").arg(column); }

QString lastInsertId(const QString &) { return QStringLiteral("select last_insert_rowid()"); }

// The write lock of the whole file is taken when the transaction begins.
QString forUpdate() { return QString(); }

// The connection opens with synchronous=FULL. In WAL mode NORMAL syncs only
// at checkpoints, which also sync everything committed before them; those
// come every 10000 pages of the log instead of every 1000 meanwhile.
QStringList quickCommits()
{
    return {QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA wal_autocheckpoint=10000")};
}

QStringList safeCommits()
{
    return {QStringLiteral("PRAGMA wal_autocheckpoint=1000"), QStringLiteral("PRAGMA synchronous=FULL"),
            QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")};
}

} // namespace tw::sql
