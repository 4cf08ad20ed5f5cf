#include "shell/Backup.h"

#include "base/Clock.h"
#include "base/Platform.h"
#include "base/TemporaryFiles.h"
#include "data/DataModule.h"
#include "data/DatabaseBackup.h"
#include "data/ServerArchive.h"
#include "shell/AutoBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tw {

namespace {

// Opens the database the way the program does at start (connection
// options, schema check and upgrade, shared queries) and closes it again.
bool opensAsTheProgram(const DatabaseSource &database, QString *error)
{
    try {
        TDM probe;
        if (database.onServer())
            probe.setConnectionSettings(database.server);
        else
            probe.setDatabasePath(database.file);
        probe.ConnectDatabase();
        probe.Disconnect();
        return true;
    } catch (const Error &e) {
        *error = e.message();
        return false;
    }
}

// Runs a step of the file and archive functions; false with the message
// of what it threw in *error.
template <class F>
bool succeeds(F step, QString *error)
{
    try {
        step();
        return true;
    } catch (const Error &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace

DatabaseSource::DatabaseSource(QString sqliteFile) : file(std::move(sqliteFile)) {}

DatabaseSource::DatabaseSource(DatabaseSettings serverSettings, QString dataFolder)
    : server(std::move(serverSettings)), dataDir(std::move(dataFolder))
{
}

DatabaseSource DatabaseSource::of(const TDM &dm)
{
    const DatabaseSettings s = dm.connectionSettings();
    if (s.isPostgres())
        return DatabaseSource(s, appState().dataDir);
    return DatabaseSource(dm.databasePath());
}

// The data folder: for a file, the one holding it.
QString DatabaseSource::dataFolder() const { return onServer() ? dataDir : QFileInfo(file).absolutePath(); }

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

bool checkBackup(const DatabaseSource &database, const QString &file, QString *error)
{
    return succeeds([&] { database.onServer() ? void(serverarchive::check(file)) : dbfile::check(file); }, error);
}

bool backupDatabase(const DatabaseSource &database, const QString &target, QString *error)
{
    QString why;
    if (!database.onServer() && !QFileInfo(database.file).isFile()) {
        if (error)
            *error = QStringLiteral("数据库文件不存在：") + database.file;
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
    const temporaries::InFlight part(database.dataFolder(), temporaries::siblingName(target, QStringLiteral("part")));
    if (!part.recorded()) {
        if (error)
            *error = QStringLiteral("无法写入数据文件夹：") + database.dataFolder();
        return false;
    }
    bool ok = succeeds(
                  [&] {
                      database.onServer() ? serverarchive::dump(database.server, part.path())
                                          : dbfile::snapshot(database.file, part.path());
                  },
                  &why)
              && checkBackup(database, part.path(), &why);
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

DatabaseRestore::DatabaseRestore(QString chosenFile, DatabaseSource database)
    : chosen_(std::move(chosenFile)), source_(std::move(database)), database_(source_.file)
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
    if (source_.onServer())
        return prepareOnServer();
    QString why;
    // By file identity, not by name: a hard link to the database is the
    // database itself under another name.
    if (platform::sameFile(chosen_, database_))
        return fail(QStringLiteral("所选文件就是正在使用的数据库文件，请选择备份文件。"));
    if (!succeeds([&] { dbfile::check(chosen_); }, &why))
        return fail(QStringLiteral("所选文件不能用于恢复：") + why);

    // A copy beside the database file: the final rename then stays on one
    // file system and is atomic.
    inFlight_.reset();
    prepared_.clear();
    inFlight_ = std::make_unique<temporaries::InFlight>(source_.dataFolder(),
                                                        temporaries::siblingName(database_, QStringLiteral("restore")));
    if (!inFlight_->recorded()) {
        inFlight_.reset();
        return fail(QStringLiteral("无法写入数据文件夹：") + source_.dataFolder());
    }
    prepared_ = inFlight_->path();
    if (!QFile::copy(chosen_, prepared_))
        return fail(QStringLiteral("无法复制文件到数据文件夹：") + prepared_);
    // A backup read from a write-protected medium must not make the
    // database read-only.
    QFile::setPermissions(prepared_, QFile::permissions(prepared_) | QFile::ReadOwner | QFile::WriteOwner);
    if (!platform::syncFile(prepared_))
        return fail(QStringLiteral("无法写入文件：") + prepared_);
    if (!succeeds([&] { dbfile::check(prepared_); }, &why))
        return fail(QStringLiteral("复制后的文件校验失败：") + why);
    ready_ = true;
    return true;
}

bool DatabaseRestore::swap()
{
    if (!ready_)
        return fail(error_.isEmpty() ? QStringLiteral("恢复文件尚未准备好。") : error_);
    if (source_.onServer())
        return swapOnServer();
    QString why;
    const bool hadDatabase = QFileInfo::exists(database_);
    QString safety;
    if (hadDatabase) {
        // Fold the write-ahead log into the file, so that the file alone is
        // the complete old database, both as safety copy and for the removal
        // of its companions below.
        if (!succeeds([&] { dbfile::makeSelfContained(database_); }, &why))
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
    if (!succeeds([&] { dbfile::replace(prepared_, database_); }, &why))
        return abandon(why);
    ready_ = false;
    inFlight_.reset(); // the prepared copy is the database file now

    // The checks above read the file; only opening it as the program does
    // shows that the program can start on it. If it cannot, the old
    // database goes back in its place.
    if (!opensAsTheProgram(source_, &why)) {
        const QString text = QStringLiteral("恢复的数据库无法打开：") + why;
        QString back;
        if (safety.isEmpty()) {
            dbfile::removeWithCompanions(database_);
        } else if (!succeeds([&] { dbfile::replace(safety, database_); }, &back)) {
            return fail(text + QStringLiteral("\n原数据库未能放回，其安全副本保存在：") + safety + QLatin1Char('\n') + back);
        }
        platform::syncFolder(source_.dataFolder());
        return fail(text + (safety.isEmpty() ? QStringLiteral("\n恢复的文件已移除。")
                                             : QStringLiteral("\n原数据库已放回原处。")));
    }
    platform::syncFolder(source_.dataFolder());
    safetyCopy_ = safety;
    return true;
}

// On a server the archive replaces the schema's contents in one
// transaction; the file checks and renames have no part in it.
bool DatabaseRestore::prepareOnServer()
{
    QString why;
    if (!succeeds([&] { serverarchive::checkForRestore(source_.server, chosen_); }, &why))
        return fail(QStringLiteral("所选文件不能用于恢复：") + why);
    ready_ = true;
    return true;
}

bool DatabaseRestore::swapOnServer()
{
    if (!ready_)
        return fail(error_.isEmpty() ? QStringLiteral("恢复文件尚未准备好。") : error_);
    QString why;
    const QString safety = QDir(backupFolderPath(source_.dataDir))
                               .filePath(QStringLiteral("fw-before-restore-")
                                         + now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".jbk"));
    QFile::remove(safety);
    if (!backupDatabase(source_, safety, &why))
        return fail(QStringLiteral("无法保留原数据库的安全副本：") + why);
    if (beforeReplace && !beforeReplace()) {
        QFile::remove(safety);
        return fail(QStringLiteral("数据恢复已中止，原数据库未改动。"));
    }
    if (!succeeds([&] { serverarchive::restore(source_.server, chosen_); }, &why)) {
        QFile::remove(safety);
        return fail(why);
    }
    ready_ = false;
    if (!opensAsTheProgram(source_, &why)) {
        const QString text = QStringLiteral("恢复的数据库无法打开：") + why;
        QString back;
        if (!succeeds([&] { serverarchive::restore(source_.server, safety); }, &back))
            return fail(text + QStringLiteral("\n原数据库未能放回，其安全副本保存在：") + safety + QLatin1Char('\n') + back);
        return fail(text + QStringLiteral("\n原数据库已放回原处。"));
    }
    safetyCopy_ = safety;
    return true;
}

bool restoreDatabase(TDM &dm, const QString &chosenFile, QString *error, const WorkRunner &run,
                     const std::function<bool()> &beforeReplace)
{
    const WorkRunner &runner = run ? run : WorkRunner(runDirectly);
    DatabaseRestore restore(chosenFile, DatabaseSource::of(dm));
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
