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

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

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

    bool open(const QByteArray &name, int flags, QString *error)
    {
        const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            setError(error, QStringLiteral("无法打开数据库文件：") + engineMessage(db_));
            close();
            return false;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        return true;
    }
    void close()
    {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    sqlite3 *get() const { return db_; }
    QString message() const { return engineMessage(db_); }

    // Runs a statement and returns the first column of every row; false when
    // the statement fails (the engine's message in *error).
    bool rows(const char *sql, QStringList *out, QString *error)
    {
        QList<QStringList> table;
        if (!this->table(QString::fromUtf8(sql), &table, error))
            return false;
        if (out)
            for (const QStringList &row : std::as_const(table))
                *out << row.value(0);
        return true;
    }

    // Runs a statement and appends every row with all of its columns as
    // texts (null as an empty text).
    bool table(const QString &sql, QList<QStringList> *out, QString *error)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            setError(error, message());
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                row << (text ? QString::fromUtf8(text) : QString());
            }
            out->append(row);
        }
        const bool ok = rc == SQLITE_DONE;
        if (!ok)
            setError(error, message());
        sqlite3_finalize(st);
        return ok;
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

bool snapshot(const QString &source, const QString &target, QString *error)
{
    if (!QFileInfo(source).isFile()) {
        setError(error, QStringLiteral("数据库文件不存在：") + source);
        return false;
    }
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("目标文件已经存在：") + target);
        return false;
    }

    bool ok = false;
    {
        Connection src, dst;
        if (!src.open(fileName(source), SQLITE_OPEN_READONLY, error))
            return false;
        if (!dst.open(fileName(target), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
            removeWithCompanions(target);
            return false;
        }
        sqlite3_backup *b = sqlite3_backup_init(dst.get(), "main", src.get(), "main");
        if (!b) {
            setError(error, QStringLiteral("备份无法开始：") + dst.message());
        } else {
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
            if (rc != SQLITE_DONE || finish != SQLITE_OK) {
                setError(error, QStringLiteral("复制数据库失败：") + dst.message());
            } else {
                // The copy inherits the source's write-ahead-log mode; a
                // backup file must stand alone.
                QStringList mode;
                QString why;
                if (!dst.rows("PRAGMA journal_mode=DELETE", &mode, &why) || mode.value(0) != QLatin1String("delete"))
                    setError(error, QStringLiteral("复制数据库失败：") + (why.isEmpty() ? mode.value(0) : why));
                else
                    ok = true;
            }
        }
    }
    if (!ok)
        removeWithCompanions(target);
    return ok;
}

bool check(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        setError(error, QStringLiteral("文件不存在或无法读取：") + path);
        return false;
    }
    Connection c;
    if (!c.open(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error))
        return false;
    QStringList result;
    QString why;
    if (!c.rows("PRAGMA integrity_check(20)", &result, &why)) {
        setError(error, QStringLiteral("该文件不是有效的数据库文件：") + why);
        return false;
    }
    if (result.value(0) != QLatin1String("ok")) {
        LogDetail(QStringLiteral("integrity check of ") + path, result.mid(0, 3).join(QStringLiteral("; ")));
        setError(error, QStringLiteral("数据库文件已损坏（详细原因已记入日志）。"));
        return false;
    }
    QStringList version;
    if (!c.rows("SELECT version FROM schema_info WHERE app = 'Tenwick'", &version, nullptr) || version.isEmpty()
        || version.value(0).toInt() < 1) {
        setError(error, QStringLiteral("该文件不是本系统的数据库。"));
        return false;
    }
    const int stored = version.value(0).toInt();
    if (stored > schema::currentVersion()) {
        setError(error, QStringLiteral("该文件由更新版本的本系统生成，本版本无法使用。"));
        return false;
    }

    // The file must hold what the program's migrations made of a database of
    // its version, and nothing else: an older version is upgraded by the
    // usual migrations when the program opens it, which they can do only on
    // the layout they left behind.
    schema::Layout expected, actual;
    try {
        expected = schema::layoutOfVersion(stored);
    } catch (const Error &e) {
        setError(error, e.message());
        return false;
    }
    if (!schema::readLayout([&c](const QString &sql, QList<QStringList> *rows) { return c.table(sql, rows, nullptr); },
                            &actual)) {
        setError(error, QStringLiteral("该文件不是有效的数据库文件：") + c.message());
        return false;
    }
    const QStringList differences = schema::layoutDifferences(expected, actual);
    if (!differences.isEmpty()) {
        setError(error, QStringLiteral("该文件的数据结构与本系统（第 %1 版）不符：").arg(stored)
                            + differences.join(QStringLiteral("；")));
        return false;
    }
    return true;
}

bool makeSelfContained(const QString &path, QString *error)
{
    Connection c;
    if (!c.open(fileName(path), SQLITE_OPEN_READWRITE, error))
        return false;
    sqlite3_busy_timeout(c.get(), 2000);
    QStringList mode;
    QString why;
    if (!c.rows("PRAGMA journal_mode=DELETE", &mode, &why) || mode.value(0) != QLatin1String("delete")) {
        setError(error, QStringLiteral("数据库正被其他程序使用，请关闭后再试。") + (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
        return false;
    }
    c.close();
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        setError(error, QStringLiteral("数据库正被其他程序使用，请关闭后再试。"));
        return false;
    }
    return true;
}

bool replace(const QString &replacement, const QString &target, QString *error)
{
    // Companions of the old file would be taken as part of the new one.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = target + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::remove(companion)) {
            setError(error, QStringLiteral("无法删除文件：") + companion);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(replacement.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (ec) {
        setError(error, QStringLiteral("无法替换数据库文件（可能没有权限或文件正被使用，详细原因已记入日志）。"));
        LogDetail(QStringLiteral("replacing the database file"), QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

} // namespace tw::dbfile
