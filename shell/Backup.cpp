#include "shell/Backup.h"

#include "domain/OperatorRights.h"

#include "base/Clock.h"
#include "base/Platform.h"
#include "base/TemporaryFiles.h"
#include "data/DataModule.h"
#include "data/DatabaseBackup.h"
#include "data/ServerArchive.h"
#include "domain/OperationLog.h"
#include "shell/AutoBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace tw {

namespace {

// Opens the database the way the program does at start (connection
// options, schema check and upgrade, shared queries) and closes it again;
// throws what opening throws.
void openAsTheProgram(const DatabaseSource &database)
{
    TDM probe;
    if (database.onServer())
        probe.setConnectionSettings(database.server);
    else
        probe.setDatabasePath(database.file);
    probe.ConnectDatabase();
    probe.Disconnect();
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

void runCarryingErrors(const WorkRunner &run, const std::function<void()> &work)
{
    std::exception_ptr thrown;
    run([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
}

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

void checkBackup(const DatabaseSource &database, const QString &file)
{
    if (database.onServer())
        serverarchive::check(file);
    else
        dbfile::check(file);
}

void backupDatabase(const DatabaseSource &database, const QString &target)
{
    if (!database.onServer() && !QFileInfo(database.file).isFile())
        throw UserError(QStringLiteral("数据库文件不存在：") + database.file);
    if (QFileInfo::exists(target))
        throw UserError(QStringLiteral("该文件已经存在：") + target);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("无法创建文件夹：") + folder);
    // The copy gets its final name only once it is complete and checked, so
    // that a broken backup never carries the name of a good one.
    // Listed in the data folder before it exists, so that the next start
    // removes it should the program be killed while it is written; removed
    // when this function returns, unless it got the target name.
    const temporaries::InFlight part(database.dataFolder(), temporaries::siblingName(target, QStringLiteral("part")));
    if (!part.recorded())
        throw UserError(QStringLiteral("无法写入数据文件夹：") + database.dataFolder());
    if (database.onServer())
        serverarchive::dump(database.server, part.path());
    else
        dbfile::snapshot(database.file, part.path());
    checkBackup(database, part.path());
    if (!QFile::rename(part.path(), target))
        throw UserError(QStringLiteral("无法写入文件：") + target);
    platform::syncFolder(folder);
    // Each backup also brings the anchor of the record of operations up to
    // the database's newest record.
    updateOperationAnchor(database.server, database.file,
                          operationAnchorPath(database.file, database.server, database.dataFolder()));
}

// --- restore -----------------------------------------------------------------

DatabaseRestore::DatabaseRestore(QString chosenFile, DatabaseSource database)
    : chosen_(std::move(chosenFile)), source_(std::move(database)), database_(source_.file)
{
}

// The prepared copy, if still there, goes with its entry.
DatabaseRestore::~DatabaseRestore() = default;

void DatabaseRestore::fail(const QString &text)
{
    failure_ = text;
    throw UserError(text);
}

void DatabaseRestore::prepare()
{
    ready_ = false;
    if (source_.onServer())
        return prepareOnServer();
    // By file identity, not by name: a hard link to the database is the
    // database itself under another name.
    if (platform::sameFile(chosen_, database_))
        fail(QStringLiteral("所选文件就是正在使用的数据库文件，请选择备份文件。"));
    try {
        dbfile::check(chosen_);
    } catch (const Error &e) {
        fail(QStringLiteral("所选文件不能用于恢复：") + e.message());
    }

    // A copy beside the database file: the final rename then stays on one
    // file system and is atomic.
    inFlight_.reset();
    prepared_.clear();
    inFlight_ = std::make_unique<temporaries::InFlight>(source_.dataFolder(),
                                                        temporaries::siblingName(database_, QStringLiteral("restore")));
    if (!inFlight_->recorded()) {
        inFlight_.reset();
        fail(QStringLiteral("无法写入数据文件夹：") + source_.dataFolder());
    }
    prepared_ = inFlight_->path();
    if (!QFile::copy(chosen_, prepared_))
        fail(QStringLiteral("无法复制文件到数据文件夹：") + prepared_);
    // A backup read from a write-protected medium must not make the
    // database read-only.
    QFile::setPermissions(prepared_, QFile::permissions(prepared_) | QFile::ReadOwner | QFile::WriteOwner);
    if (!platform::syncFile(prepared_))
        fail(QStringLiteral("无法写入文件：") + prepared_);
    try {
        dbfile::check(prepared_);
    } catch (const Error &e) {
        fail(QStringLiteral("复制后的文件校验失败：") + e.message());
    }
    ready_ = true;
}

void DatabaseRestore::swap()
{
    if (!ready_)
        fail(failure_.isEmpty() ? QStringLiteral("恢复文件尚未准备好。") : failure_);
    if (source_.onServer())
        return swapOnServer();
    const bool hadDatabase = QFileInfo::exists(database_);
    QString safety;
    if (hadDatabase) {
        // Fold the write-ahead log into the file, so that the file alone is
        // the complete old database, both as safety copy and for the removal
        // of its companions below.
        try {
            dbfile::makeSelfContained(database_);
        } catch (const Error &e) {
            fail(e.message());
        }
        safety = database_ + QStringLiteral(".before-restore-")
                 + now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        dbfile::removeWithCompanions(safety);
        // A second name for the old file costs nothing and keeps it whole
        // when the rename below replaces the first; copy where links fail.
        std::error_code ec;
        std::filesystem::create_hard_link(std::filesystem::path(database_.toStdU16String()),
                                          std::filesystem::path(safety.toStdU16String()), ec);
        if (ec && !QFile::copy(database_, safety))
            fail(QStringLiteral("无法保留原数据库的安全副本：") + safety);
    }
    const auto abandon = [&](const QString &text) {
        if (!safety.isEmpty())
            QFile::remove(safety);
        fail(text);
    };
    if (beforeReplace && !beforeReplace())
        abandon(QStringLiteral("数据恢复已中止，原数据库未改动。"));
    try {
        dbfile::replace(prepared_, database_);
    } catch (const Error &e) {
        abandon(e.message());
    }
    ready_ = false;
    inFlight_.reset(); // the prepared copy is the database file now

    // The checks above read the file; only opening it as the program does
    // shows that the program can start on it. If it cannot, the old
    // database goes back in its place.
    try {
        openAsTheProgram(source_);
    } catch (const Error &e) {
        const QString text = QStringLiteral("恢复的数据库无法打开：") + e.message();
        if (safety.isEmpty()) {
            dbfile::removeWithCompanions(database_);
        } else {
            try {
                dbfile::replace(safety, database_);
            } catch (const Error &back) {
                fail(text + QStringLiteral("\n原数据库未能放回，其安全副本保存在：") + safety + QLatin1Char('\n')
                     + back.message());
            }
        }
        platform::syncFolder(source_.dataFolder());
        fail(text
             + (safety.isEmpty() ? QStringLiteral("\n恢复的文件已移除。") : QStringLiteral("\n原数据库已放回原处。")));
    }
    platform::syncFolder(source_.dataFolder());
    safetyCopy_ = safety;
}

// On a server the archive replaces the schema's contents in one
// transaction; the file checks and renames have no part in it.
void DatabaseRestore::prepareOnServer()
{
    try {
        serverarchive::checkForRestore(source_.server, chosen_);
    } catch (const Error &e) {
        fail(QStringLiteral("所选文件不能用于恢复：") + e.message());
    }
    ready_ = true;
}

void DatabaseRestore::swapOnServer()
{
    const QString safety = QDir(backupFolderPath(source_.dataDir))
                               .filePath(QStringLiteral("fw-before-restore-")
                                         + now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral(".jbk"));
    QFile::remove(safety);
    try {
        backupDatabase(source_, safety);
    } catch (const Error &e) {
        fail(QStringLiteral("无法保留原数据库的安全副本：") + e.message());
    }
    if (beforeReplace && !beforeReplace()) {
        QFile::remove(safety);
        fail(QStringLiteral("数据恢复已中止，原数据库未改动。"));
    }
    try {
        serverarchive::restore(source_.server, chosen_);
    } catch (const Error &e) {
        QFile::remove(safety);
        fail(e.message());
    }
    ready_ = false;
    try {
        openAsTheProgram(source_);
    } catch (const Error &e) {
        const QString text = QStringLiteral("恢复的数据库无法打开：") + e.message();
        try {
            serverarchive::restore(source_.server, safety);
        } catch (const Error &back) {
            fail(text + QStringLiteral("\n原数据库未能放回，其安全副本保存在：") + safety + QLatin1Char('\n')
                 + back.message());
        }
        fail(text + QStringLiteral("\n原数据库已放回原处。"));
    }
    safetyCopy_ = safety;
}

void restoreDatabase(TDM &dm, const QString &chosenFile, const WorkRunner &run,
                     const std::function<bool()> &beforeReplace)
{
    requireRight(rightOfCommand(Command::Restore));
    const WorkRunner &runner = run ? run : WorkRunner(runDirectly);
    DatabaseRestore restore(chosenFile, DatabaseSource::of(dm));
    restore.beforeReplace = beforeReplace;
    runCarryingErrors(runner, [&] { restore.prepare(); });
    dm.Disconnect();
    try {
        runCarryingErrors(runner, [&] { restore.swap(); });
    } catch (const Error &e) {
        try {
            dm.ConnectDatabase();
        } catch (const Error &again) {
            throw UserError(e.message() + QStringLiteral("\n重新连接数据库失败：") + again.message());
        }
        throw;
    }
}

} // namespace tw
