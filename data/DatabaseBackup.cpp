#include "data/DatabaseBackup.h"
#include "base/Log.h"

#include "data/Schema.h"
#include "data/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>
#include <utility>

namespace tw::dbfile {
namespace {

constexpr int kBusyTimeoutMs = 10000;

// What the engine said, for the log; for the operator, what it means.
QString engineMessage(sqlite3 *db)
{
    if (!db)
        return QStringLiteral("内存不足");
    LogDetail(QStringLiteral("database file"), QString::fromUtf8(sqlite3_errmsg(db)));
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("不是数据库文件");
    case SQLITE_CORRUPT:
        return QStringLiteral("文件已损坏");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("文件正被其他程序使用");
    case SQLITE_CANTOPEN:
        return QStringLiteral("文件无法打开（不存在或没有权限）");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("没有写入权限");
    case SQLITE_IOERR:
        return QStringLiteral("读写文件出错");
    default:
        return QStringLiteral("数据库文件操作失败（详细原因已记入日志）");
    }
}

// Owns one raw connection.
class Connection {
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const QByteArray &name, int flags)
    {
        const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = engineMessage(db_);
            close();
            throw UserError(QStringLiteral("无法打开数据库文件：") + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    void close()
    {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3 *get() const { return db_; }
    // The last failure in the operator's words (the engine's in the log).
    QString message() const { return engineMessage(db_); }

    // Runs a statement and returns every row with all of its columns as
    // texts (null as an empty text); a failure throws UserError with
    // message().
    QList<QStringList> table(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw UserError(message());
        QList<QStringList> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                row << (text ? QString::fromUtf8(text) : QString());
            }
            rows.append(row);
        }
        const QString failure = rc == SQLITE_DONE ? QString() : message();
        sqlite3_finalize(st);
        if (!failure.isEmpty())
            throw UserError(failure);
        return rows;
    }

    // The first column of every row of a statement, as table().
    QStringList rows(const char *sql)
    {
        const QList<QStringList> all = table(QString::fromUtf8(sql));
        QStringList column;
        for (const QStringList &row : all)
            column << row.value(0);
        return column;
    }

private:
    sqlite3 *db_ = nullptr;
};

QByteArray fileName(const QString &path) { return QFile::encodeName(QFileInfo(path).absoluteFilePath()); }

// A read-only URI that also takes no locks and creates no -shm/-wal files:
// for files that nothing else writes to (a backup, a file about to be restored).
QByteArray immutableUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toUtf8()
           + "?immutable=1";
}

} // namespace

void removeWithCompanions(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void snapshot(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        throw UserError(QStringLiteral("数据库文件不存在：") + source);
    if (QFileInfo::exists(target))
        throw UserError(QStringLiteral("目标文件已经存在：") + target);

    Connection src;
    src.open(fileName(source), SQLITE_OPEN_READONLY);
    try {
        Connection dst;
        dst.open(fileName(target), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup *b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!b)
            throw UserError(QStringLiteral("备份无法开始：") + dst.message());
        // All pages in one step: the whole copy is read under one read
        // transaction of the source, i.e. from one committed state.
        int rc;
        int waited = 0;
        while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (waited >= kBusyTimeoutMs)
                break;
            sqlite3_sleep(50);
            waited += 50;
        }
        const int finish = sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE || finish != SQLITE_OK)
            throw UserError(QStringLiteral("复制数据库失败：") + dst.message());
        // The copy inherits the source's write-ahead-log mode; a backup file
        // must stand alone.
        QString mode;
        try {
            mode = dst.rows("PRAGMA journal_mode=DELETE").value(0);
        } catch (const Error &e) {
            throw UserError(QStringLiteral("复制数据库失败：") + e.message());
        }
        if (mode != QLatin1String("delete"))
            throw UserError(QStringLiteral("复制数据库失败：") + mode);
    } catch (...) {
        // The target's connection is closed by now.
        removeWithCompanions(target);
        throw;
    }
}

void check(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw UserError(QStringLiteral("文件不存在或无法读取：") + path);
    Connection c;
    c.open(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    QStringList result;
    try {
        result = c.rows("PRAGMA integrity_check(20)");
    } catch (const Error &e) {
        throw UserError(QStringLiteral("该文件不是有效的数据库文件：") + e.message());
    }
    if (result.value(0) != QLatin1String("ok")) {
        LogDetail(QStringLiteral("integrity check of ") + path, result.mid(0, 3).join(QStringLiteral("; ")));
        throw UserError(QStringLiteral("数据库文件已损坏（详细原因已记入日志）。"));
    }
    QStringList version;
    try {
        version = c.rows("SELECT version FROM schema_info WHERE app = 'Tenwick'");
    } catch (const Error &) {
        // No version table: refused below like a file without the row.
    }
    if (version.isEmpty() || version.value(0).toInt() < 1)
        throw UserError(QStringLiteral("该文件不是本系统的数据库。"));
    const int stored = version.value(0).toInt();
    if (stored > schema::currentVersion())
        throw UserError(QStringLiteral("该文件由更新版本的本系统生成，本版本无法使用。"));

    // The file must hold what the program's migrations made of a database of
    // its version, and nothing else: an older version is upgraded by the
    // usual migrations when the program opens it, which they can do only on
    // the layout they left behind.
    const schema::Layout expected = schema::layoutOfVersion(stored);
    schema::Layout actual;
    const auto reader = [&c](const QString &sql, QList<QStringList> *rows) {
        try {
            *rows += c.table(sql);
            return true;
        } catch (const Error &) {
            return false;
        }
    };
    if (!schema::readLayout(reader, &actual))
        throw UserError(QStringLiteral("该文件不是有效的数据库文件：") + c.message());
    const QStringList differences = schema::layoutDifferences(expected, actual);
    if (!differences.isEmpty())
        throw UserError(QStringLiteral("该文件的数据结构与本系统（第 %1 版）不符：").arg(stored)
                        + differences.join(QStringLiteral("；")));
}

void makeSelfContained(const QString &path)
{
    const QString inUse = QStringLiteral("数据库正被其他程序使用，请关闭后再试。");
    Connection c;
    c.open(fileName(path), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(c.get(), 2000);
    QString mode;
    try {
        mode = c.rows("PRAGMA journal_mode=DELETE").value(0);
    } catch (const Error &e) {
        throw UserError(inUse + QLatin1Char('\n') + e.message());
    }
    if (mode != QLatin1String("delete"))
        throw UserError(inUse);
    c.close();
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        throw UserError(inUse);
}

void replace(const QString &replacement, const QString &target)
{
    // Companions of the old file would be taken as part of the new one.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = target + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::remove(companion))
            throw UserError(QStringLiteral("无法删除文件：") + companion);
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(replacement.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (ec) {
        LogDetail(QStringLiteral("replacing the database file"), QString::fromLocal8Bit(ec.message().c_str()));
        throw UserError(QStringLiteral("无法替换数据库文件（可能没有权限或文件正被使用，详细原因已记入日志）。"));
    }
}

} // namespace tw::dbfile
