#include "data/DatabaseCopy.h"

#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace tw::dbcopy {

namespace {

// A connection of its own, closed and removed when done with.
class Connection {
public:
    explicit Connection(const QString &where)
        : name_(QStringLiteral("tw-copy-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        if (where.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)) {
            try {
                settings_ = DatabaseSettings::fromUrl(where);
            } catch (const UserError &e) {
                throw DbError(where, e.message());
            }
        } else {
            path_ = QFileInfo(where).absoluteFilePath();
        }
    }
    ~Connection()
    {
        if (db_.isValid())
            db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool isPostgres() const { return settings_.isPostgres(); }
    QString path() const { return path_; }
    QString label() const { return isPostgres() ? settings_.url() : path_; }
    QSqlDatabase &open()
    {
        db_ = openDatabase(settings_, path_, name_);
        schema::configure(db_);
        return db_;
    }
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    DatabaseSettings settings_;
    QString path_;
    QSqlDatabase db_;
};

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(sql, q.lastError().text());
}

QVariant scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(sql, q.lastError().text());
    return q.next() ? q.value(0) : QVariant();
}

// Sum of a column in cents, as the check compares amounts.
qint64 cents(QSqlDatabase &db, const QString &table, const QString &column)
{
    return std::llround(scalar(db, QStringLiteral("select coalesce(sum(%1), 0) from %2").arg(column, table)).toDouble()
                        * 100);
}

// Where the engine has no bulk path (SQLite), rows go in many to a
// statement, each value bound: one statement per group of rows instead of
// one per row, within the engines' limits on the values of one statement.
constexpr int kValuesPerStatement = 2000;
constexpr int kRowsPerStatement = 100;

qint64 copyTable(QSqlDatabase &from, QSqlDatabase &to, const QString &table)
{
    const QStringList columns = schema::columnNames(table);
    const int width = int(columns.size());
    const int perStatement = std::max(1, std::min(kRowsPerStatement, kValuesPerStatement / width));
    QSqlQuery read(from);
    read.setForwardOnly(true);
    const QString select = QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table);
    if (!read.exec(select))
        throw DbError(select, read.lastError().text());
    qint64 rows = 0;
    // The server's own bulk path where it has one.
    const auto next = [&](QVariantList &values) {
        if (!read.next())
            return false;
        for (int c = 0; c < width; ++c)
            values << read.value(c);
        return true;
    };
    if (sql::bulkInsert(to, table, columns, next, &rows)) {
        if (read.lastError().isValid())
            throw DbError(select, read.lastError().text());
        return rows;
    }
    const QString row = QLatin1Char('(') + placeholders(width) + QLatin1Char(')');
    const auto insertOf = [&](int rows) {
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << row;
        return QStringLiteral("insert into %1 (%2) values %3")
            .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    };
    // The statement of a full group, prepared once; the last group's own.
    QSqlQuery full(to);
    const QString fullInsert = insertOf(perStatement);
    bool prepared = false;
    QVariantList pending;
    pending.reserve(qsizetype(width) * perStatement);
    const auto flush = [&](int rows) {
        QSqlQuery partial(to);
        QSqlQuery *write = &full;
        QString insert = fullInsert;
        if (rows == perStatement) {
            if (!prepared && !full.prepare(fullInsert))
                throw DbError(fullInsert, full.lastError().text());
            prepared = true;
        } else {
            insert = insertOf(rows);
            write = &partial;
            if (!partial.prepare(insert))
                throw DbError(insert, partial.lastError().text());
        }
        for (int i = 0; i < pending.size(); ++i)
            write->bindValue(i, pending[i]);
        if (!write->exec())
            throw DbError(insert, write->lastError().text());
        pending.clear();
    };
    int grouped = 0;
    while (read.next()) {
        for (int c = 0; c < width; ++c)
            pending << read.value(c);
        ++rows;
        if (++grouped == perStatement) {
            flush(grouped);
            grouped = 0;
        }
    }
    if (read.lastError().isValid())
        throw DbError(select, read.lastError().text());
    if (grouped > 0)
        flush(grouped);
    return rows;
}

} // namespace

Outcome copyDatabase(const QString &fromText, const QString &toText)
{
    Outcome outcome;
    bool targetMade = false;
    QString targetFile;
    try {
        Connection from(fromText);
        Connection to(toText);
        if (!from.isPostgres() && !QFileInfo::exists(from.path()))
            throw UserError(QStringLiteral("没有这个数据库文件：") + from.path());
        if (!to.isPostgres() && QFileInfo::exists(to.path()))
            throw UserError(QStringLiteral("目标数据库文件已经存在：") + to.path());
        if (from.label() == to.label())
            throw UserError(QStringLiteral("源数据库与目标数据库相同"));

        // The source as the program would open it; a source whose rows break
        // a rule of uniqueness is refused here, with the rows named. A
        // database without the program's tables is no source: it is not
        // given them.
        QSqlDatabase &source = from.open();
        if (schema::storedVersion(source) == 0)
            throw UserError(QStringLiteral("源数据库不是本程序的数据库：") + from.label());
        schema::ensure(source);

        QSqlDatabase &target = to.open();
        if (!to.isPostgres()) {
            targetMade = true;
            targetFile = to.path();
        }
        if (!schema::storedTables(target).isEmpty())
            throw UserError(QStringLiteral("目标数据库不是空的：") + to.label());

        exec(target, to.isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        try {
            schema::upgrade(target);
            for (const QString &table : schema::tableNames())
                exec(target, QStringLiteral("delete from %1").arg(table));
            QStringList mismatches;
            for (const QString &table : schema::tableNames()) {
                const qint64 rows = copyTable(from.db(), target, table);
                outcome.rows += rows;
                ++outcome.tables;
                const qint64 stored = scalar(target, QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
                const qint64 source = scalar(from.db(), QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
                if (stored != source || rows != source)
                    mismatches << QStringLiteral("%1: %2/%3 rows").arg(table).arg(stored).arg(source);
                for (const QString &column : schema::numberColumns(table))
                    if (cents(target, table, column) != cents(from.db(), table, column))
                        mismatches << QStringLiteral("%1.%2 sum").arg(table, column);
            }
            outcome.checkFailed = !mismatches.isEmpty();
            if (!mismatches.isEmpty())
                throw DbError(QStringLiteral("copy check"),
                              QStringLiteral("复制后的数据与源数据不符：") + mismatches.join(QStringLiteral("; ")));
            // PostgreSQL hands out the next ids from the table's sequences.
            if (to.isPostgres())
                for (const QString &table : schema::tableNames())
                    if (schema::columnNames(table).contains(QStringLiteral("id")))
                        scalar(target, sql::restartIdSequence(table));
            exec(target, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(target).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // The server plans its statements from statistics of the tables,
        // which a table filled in one go does not have yet: without them the
        // first days of work would search the largest tables row by row.
        // The copy stands when that fails (the log says why): the server
        // analyzes the tables itself later.
        for (const QString &table : schema::tableNames()) {
            const QString analyze = sql::analyze(table, {}, sql::engineOf(target));
            try {
                if (!analyze.isEmpty())
                    exec(target, analyze);
            } catch (const DbError &) {
            }
        }
        outcome.copied = true;
        targetMade = false;
    } catch (const Error &e) {
        outcome.error = e.message();
        outcome.copied = false;
    }
    // A new file that did not become a copy is not left behind.
    if (targetMade && !targetFile.isEmpty())
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(targetFile + QString::fromLatin1(suffix));
    return outcome;
}

int RunCopyCommand(const QString &from, const QString &to, QTextStream &out, QTextStream &err)
{
    const Outcome o = copyDatabase(from, to);
    if (!o.copied) {
        // One line: a failed statement's text and the database's words.
        err << QStringLiteral("数据库没有复制：") << QString(o.error).replace(QLatin1Char('\n'), QStringLiteral("：")) << '\n';
        return o.checkFailed ? kCopyFailed : kCopyNotRun;
    }
    out << QStringLiteral("数据库已复制：%1个数据表，%2行，行数和合计已核对\n").arg(o.tables).arg(o.rows);
    return kCopyDone;
}

} // namespace tw::dbcopy
