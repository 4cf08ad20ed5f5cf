#include "shell/Backup.h"

#include "base/Clock.h"
#include "base/Platform.h"
#include "base/TemporaryFiles.h"
#include "data/DataModule.h"
#include "data/DatabaseBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tw {

namespace {

// The data folder: the one holding the database file. The record of
// temporaries in flight is kept there.
QString dataFolderOf(const QString &databasePath) { return QFileInfo(databasePath).absolutePath(); }

// Opens the database file the way the program does at start (connection
// options, schema check and upgrade, shared queries) and closes it again.
bool opensAsTheProgram(const QString &databasePath, QString *error)
{
    try {
        TDM probe;
        probe.setDatabasePath(databasePath);
        probe.ConnectDatabase();
        probe.Disconnect();
        return true;
    } catch (const Error &e) {
        *error = e.message();
        return false;
    }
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
    if (!QFileInfo(databasePath).isFile()) {
        if (error)
            *error = QStringLiteral("数据库文件不存在：") + databasePath;
        return false;
    }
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
    // Listed in the data folder before it exists, so that the next start
    // removes it should the program be killed while it is written; removed
    // when this function returns, unless it got the target name.
    const temporaries::InFlight part(dataFolderOf(databasePath), temporaries::siblingName(target, QStringLiteral("part")));
    if (!part.recorded()) {
        if (error)
            *error = QStringLiteral("无法写入数据文件夹：") + dataFolderOf(databasePath);
        return false;
    }
    bool ok = dbfile::snapshot(databasePath, part.path(), &why) && dbfile::check(part.path(), &why);
    if (ok && !QFile::rename(part.path(), target)) {
        why = QStringLiteral("无法写入文件：") + target;
        ok = false;
    }
    if (ok)
        platform::syncFolder(folder);
    else if (error)
        *error = why;
    return ok;
}

// --- restore -----------------------------------------------------------------

DatabaseRestore::DatabaseRestore(QString chosenFile, QString databasePath)
    : chosen_(std::move(chosenFile)), database_(std::move(databasePath))
{
}

// The prepared copy, if still there, goes with its entry.
DatabaseRestore::~DatabaseRestore() = default;

bool DatabaseRestore::fail(const QString &text)
{
    error_ = text;
    return false;
}

bool DatabaseRestore::prepare()
{
    ready_ = false;
    QString why;
    // By file identity, not by name: a hard link to the database is the
    // database itself under another name.
    if (platform::sameFile(chosen_, database_))
        return fail(QStringLiteral("所选文件就是正在使用的数据库文件，请选择备份文件。"));
    if (!dbfile::check(chosen_, &why))
        return fail(QStringLiteral("所选文件不能用于恢复：") + why);

    // A copy beside the database file: the final rename then stays on one
    // file system and is atomic.
    inFlight_.reset();
    prepared_.clear();
    inFlight_ = std::make_unique<temporaries::InFlight>(dataFolderOf(database_),
                                                        temporaries::siblingName(database_, QStringLiteral("restore")));
    if (!inFlight_->recorded()) {
        inFlight_.reset();
        return fail(QStringLiteral("无法写入数据文件夹：") + dataFolderOf(database_));
    }
    prepared_ = inFlight_->path();
    if (!QFile::copy(chosen_, prepared_))
        return fail(QStringLiteral("无法复制文件到数据文件夹：") + prepared_);
    // A backup read from a write-protected medium must not make the
    // database read-only.
    QFile::setPermissions(prepared_, QFile::permissions(prepared_) | QFile::ReadOwner | QFile::WriteOwner);
    if (!platform::syncFile(prepared_))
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
    ready_ = false;
    inFlight_.reset(); // the prepared copy is the database file now

    // The checks above read the file; only opening it as the program does
    // shows that the program can start on it. If it cannot, the old
    // database goes back in its place.
    if (!opensAsTheProgram(database_, &why)) {
        const QString text = QStringLiteral("恢复的数据库无法打开：") + why;
        QString back;
        if (safety.isEmpty()) {
            dbfile::removeWithCompanions(database_);
        } else if (!dbfile::replace(safety, database_, &back)) {
            return fail(text + QStringLiteral("\n原数据库未能放回，其安全副本保存在：") + safety + QLatin1Char('\n') + back);
        }
        platform::syncFolder(dataFolderOf(database_));
        return fail(text + (safety.isEmpty() ? QStringLiteral("\n恢复的文件已移除。")
                                             : QStringLiteral("\n原数据库已放回原处。")));
    }
    platform::syncFolder(dataFolderOf(database_));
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
