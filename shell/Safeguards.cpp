/*
 * Guards the two operations that throw data away, clearing and restore. Each checks the operator's
 * right and the typed confirmation first, then makes a timestamped backup into the backup folder.
 * The backup runs through the caller's WorkRunner, and any Error from it is rethrown as a
 * UserError saying nothing changed, so the clearing or restore starts only once the backup's path
 * is known. After a restore, the record of operations is written into the restored database, and
 * old safety copies are pruned under the automatic-backup policy.
 */
#include "shell/Safeguards.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "data/DataModule.h"
#include "base/Log.h"
#include "domain/OperationLog.h"
#include "domain/OperatorRights.h"
#include "shell/AutoBackup.h"
#include "shell/DataClearing.h"

#include <QDir>
#include <QFileInfo>

namespace tw {

bool isConfirmation(const QString &typed, const QString &company, const QString &word)
{
    // Blank or whitespace-only input never confirms, even when the company name is blank too;
    // otherwise the trimmed text must equal the word or the trimmed company name, e.g. "  清零 "
    // confirms with the word 清零.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return false;
    return t == word || (!company.trimmed().isEmpty() && t == company.trimmed());
}

QString confirmationPrompt(const QString &company, const QString &word)
{
    if (company.trimmed().isEmpty())
        return QStringLiteral("请输入“%1”两个字以确认：").arg(word);
    return QStringLiteral("请输入公司名称“%1”或“%2”以确认：").arg(company.trimmed(), word);
}

QString safetyBackup(const DatabaseSource &database, const QString &dataDir, const QString &what)
{
    const QString folder = backupFolderPath(dataDir);
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("无法创建备份文件夹：") + folder);
    const QString stamp = now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // E.g. for "clearing" the first try is fw-before-clearing-<stamp>.jbk; if that exists the loop
    // tries the same name ending in -2, then -3, until a name is free.
    QString target = QDir(folder).filePath(QStringLiteral("fw-before-%1-%2.jbk").arg(what, stamp));
    // Two within one second: the second gets a number of its own.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("fw-before-%1-%2-%3.jbk").arg(what, stamp).arg(n));
    backupDatabase(database, target);
    return target;
}

namespace {

void checkConfirmed(TDM &dm, const QString &typed, const QString &word)
{
    if (!isConfirmation(typed, dm.settings().comp, word))
        throw UserError(QStringLiteral("确认文字不对，操作没有进行。") + confirmationPrompt(dm.settings().comp, word));
}

} // namespace

void recordBackup(TDM &dm, const QString &file, bool automatic)
{
    logOperationAlone(dm, automatic ? QStringLiteral("自动备份") : QStringLiteral("数据备份"),
                      QDir::toNativeSeparators(file));
}

QString clearWithSafeguards(TDM &dm, const QString &typed, const WorkRunner &run)
{
    requireRight(rightOfCommand(Command::Clearing));
    checkConfirmed(dm, typed, kClearingWord);
    const DatabaseSource source = DatabaseSource::of(dm);
    const QString dataDir = source.dataFolder();
    QString backup;
    try {
        // An empty run falls back to runDirectly, so the backup then runs on the calling thread.
        runCarryingErrors(run ? run : WorkRunner(runDirectly),
                          [&] { backup = safetyBackup(source, dataDir, QStringLiteral("clearing")); });
    } catch (const Error &e) {
        throw UserError(QStringLiteral("清零前的备份没有做成，数据未作任何改动。\n") + e.message());
    }
    // Reached only after the backup succeeded; its path is handed to the clearing in native
    // separators.
    clearBusinessData(dm, QDir::toNativeSeparators(backup));
    return backup;
}

QString restoreWithSafeguards(TDM &dm, const QString &chosenFile, const QString &typed, const WorkRunner &run)
{
    requireRight(rightOfCommand(Command::Restore));
    checkConfirmed(dm, typed, kRestoreWord);
    const DatabaseSource source = DatabaseSource::of(dm);
    const QString dataDir = source.dataFolder();
    const WorkRunner &runner = run ? run : WorkRunner(runDirectly);
    QString backup;
    try {
        runCarryingErrors(runner, [&] { backup = safetyBackup(source, dataDir, QStringLiteral("restore")); });
    } catch (const Error &e) {
        throw UserError(QStringLiteral("恢复前的备份没有做成，数据未作任何改动。\n") + e.message());
    }
    // Read before restoreDatabase replaces the database, so pruning uses the backup settings in
    // force when the restore started, not those of the restored data.
    const AutoBackupPolicy policy(dm.settings().backupDays, dm.settings().backupWeeks);
    restoreDatabase(dm, chosenFile, runner);
    // The restored database carries its own record of operations: the
    // anchor follows it, and the restore is its next record.
    try {
        // A fresh data module connects to the restored database; a failure here is only logged,
        // because the restore has already taken place and must still return its backup path.
        TDM restored;
        restored.ConnectDatabase();
        resetOperationAnchor(restored);
        logOperationAlone(restored, QStringLiteral("数据恢复"), QDir::toNativeSeparators(chosenFile),
                          QStringLiteral("恢复前的备份：") + QDir::toNativeSeparators(backup));
    } catch (const Error &e) {
        LogDetail(QStringLiteral("record of the restore"), e.message());
    }
    // The copies of earlier restores: the database file's own beside it, the
    // server's and these backups in the backup folder.
    if (!source.onServer())
        pruneRestoreSafetyCopies(QFileInfo(source.file).absolutePath(), policy);
    // The backup folder is pruned in both cases, server or local file.
    pruneRestoreSafetyCopies(backupFolderPath(dataDir), policy);
    return backup;
}

} // namespace tw
