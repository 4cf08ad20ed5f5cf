#include "shell/Backup.h"

#include "base/Clock.h"
#include "data/DataModule.h"
#include "data/DatabaseBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <system_error>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tw {

namespace {

// Forces a file's contents to the disk before it is renamed into place.
bool flushToDisk(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(f.handle()) == 0;
#else
    return f.flush();
#endif
}

QString uniqueSibling(const QString &path, const QString &tag)
{
    return path + QLatin1Char('.') + tag + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
}

} // namespace

void runDirectly(const std::function<void()> &work) { work(); }

QString backupFileName(const QString &chosen)
{
    // Only the file-name part is changed, so that a short name never eats
    // into the folder.
    const int slash = int(std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\'))));
    const QString folder = chosen.left(slash + 1);
    const QString name = chosen.mid(slash + 1);
    if (name.size() <= 3)
        return folder + name + QStringLiteral(".jbk");
    return folder + name.left(name.size() - 3) + QStringLiteral("jbk");
}

bool backupDatabase(const QString &databasePath, const QString &target, QString *error)
{
    QString why;
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("该文件已经存在：") + target;
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法创建文件夹：") + folder;
        return false;
    }
    // The copy gets its final name only once it is complete and checked, so
    // that a broken backup never carries the name of a good one.
    const QString part = uniqueSibling(target, QStringLiteral("part"));
    bool ok = dbfile::snapshot(databasePath, part, &why) && dbfile::check(part, &why);
    if (ok && !QFile::rename(part, target)) {
        why = QStringLiteral("无法写入文件：") + target;
        ok = false;
    }
    if (!ok) {
        dbfile::removeWithCompanions(part);
        if (error)
            *error = why;
    }
    return ok;
}

// --- restore -----------------------------------------------------------------

DatabaseRestore::DatabaseRestore(QString chosenFile, QString databasePath)
    : chosen_(std::move(chosenFile)), database_(std::move(databasePath))
{
}

DatabaseRestore::~DatabaseRestore()
{
    if (!prepared_.isEmpty() && !swapped_)
        dbfile::removeWithCompanions(prepared_);
}

bool DatabaseRestore::fail(const QString &text)
{
    error_ = text;
    return false;
}

bool DatabaseRestore::prepare()
{
    ready_ = false;
    QString why;
    const QString live = QFileInfo(database_).canonicalFilePath();
    if (!live.isEmpty() && QFileInfo(chosen_).canonicalFilePath() == live)
        return fail(QStringLiteral("所选文件就是正在使用的数据库文件，请选择备份文件。"));
    if (!dbfile::check(chosen_, &why))
        return fail(QStringLiteral("所选文件不能用于恢复：") + why);

    // A copy beside the database file: the final rename then stays on one
    // file system and is atomic.
    if (!prepared_.isEmpty())
        dbfile::removeWithCompanions(prepared_);
    prepared_ = uniqueSibling(database_, QStringLiteral("restore"));
    if (!QFile::copy(chosen_, prepared_))
        return fail(QStringLiteral("无法复制文件到数据文件夹：") + prepared_);
    // A backup read from a write-protected medium must not make the
    // database read-only.
    QFile::setPermissions(prepared_, QFile::permissions(prepared_) | QFile::ReadOwner | QFile::WriteOwner);
    if (!flushToDisk(prepared_))
        return fail(QStringLiteral("无法写入文件：") + prepared_);
    if (!dbfile::check(prepared_, &why))
        return fail(QStringLiteral("复制后的文件校验失败：") + why);
    ready_ = true;
    return true;
}

bool DatabaseRestore::swap()
{
    if (!ready_)
        return fail(error_.isEmpty() ? QStringLiteral("恢复文件尚未准备好。") : error_);
    QString why;
    const bool hadDatabase = QFileInfo::exists(database_);
    QString safety;
    if (hadDatabase) {
        // Fold the write-ahead log into the file, so that the file alone is
        // the complete old database, both as safety copy and for the removal
        // of its companions below.
        if (!dbfile::makeSelfContained(database_, &why))
            return fail(why);
        safety = database_ + QStringLiteral(".before-restore-")
                 + now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        dbfile::removeWithCompanions(safety);
        // A second name for the old file costs nothing and keeps it whole
        // when the rename below replaces the first; copy where links fail.
        std::error_code ec;
        std::filesystem::create_hard_link(std::filesystem::path(database_.toStdU16String()),
                                          std::filesystem::path(safety.toStdU16String()), ec);
        if (ec && !QFile::copy(database_, safety))
            return fail(QStringLiteral("无法保留原数据库的安全副本：") + safety);
    }
    auto abandon = [&](const QString &text) {
        if (!safety.isEmpty())
            QFile::remove(safety);
        return fail(text);
    };
    if (beforeReplace && !beforeReplace())
        return abandon(QStringLiteral("数据恢复已中止，原数据库未改动。"));
    if (!dbfile::replace(prepared_, database_, &why))
        return abandon(why);
    swapped_ = true;
    safetyCopy_ = safety;
    return true;
}

bool restoreDatabase(TDM &dm, const QString &chosenFile, QString *error, const WorkRunner &run,
                     const std::function<bool()> &beforeReplace)
{
    const WorkRunner &runner = run ? run : WorkRunner(runDirectly);
    DatabaseRestore restore(chosenFile, dm.databasePath());
    restore.beforeReplace = beforeReplace;
    bool ok = false;
    runner([&] { ok = restore.prepare(); });
    if (ok) {
        dm.Disconnect();
        runner([&] { ok = restore.swap(); });
        if (!ok) {
            try {
                dm.ConnectDatabase();
            } catch (const Error &e) {
                if (error)
                    *error = restore.error() + QStringLiteral("\n重新连接数据库失败：") + e.message();
                return false;
            }
        }
    }
    if (!ok && error)
        *error = restore.error();
    return ok;
}

} // namespace tw
