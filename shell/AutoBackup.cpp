/*
 * Makes the daily automatic copy of the database in the BackUp folder, prunes older copies by a
 * days-and-weeks policy, and keeps a file of failures for the next login. runDueAutomaticBackup
 * checks whether today's copy is missing, runs makeAutomaticBackup through the given runner and
 * records the outcome. RunBackupCommand does the same from the command line, or writes one copy to
 * a named file. Each copy's name carries its day, which automaticBackupDay and
 * restoreSafetyCopyDay read back so that AutoBackupPolicy::toRemove can rank the copies. Failures
 * are appended one timestamped line at a time, read by pendingBackupFailures, and dropped by
 * clearBackupFailures once shown.
 */
#include "shell/AutoBackup.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Platform.h"
#include "base/TemporaryFiles.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tw {

namespace {

const QString kFailureFile = QStringLiteral("backup_failed.txt");
// Beside each automatic copy: the anchor of its record of operations.
const QString kAnchorSuffix = QStringLiteral(".anchor");

struct Dated {
    QDate day;
    QString name;
};

// The copies of a listing whose names carry a day, newest first.
std::vector<Dated> datedCopies(const QStringList &fileNames, QDate (*dayOf)(const QString &))
{
    // Names whose day cannot be read are left out, so they are never pruned. Copies of the same
    // day are ordered by name, so the ranking does not depend on the listing order.
    std::vector<Dated> copies;
    for (const QString &name : fileNames) {
        const QDate day = dayOf(name);
        if (day.isValid())
            copies.push_back({day, name});
    }
    std::sort(copies.begin(), copies.end(), [](const Dated &a, const Dated &b) {
        return a.day != b.day ? a.day > b.day : a.name > b.name;
    });
    return copies;
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system files are listed too, so such copies still count for isDue and pruning.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Puts a complete copy in place of an older one of the same name in one rename.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at `to`. The UTF-16 paths keep non-ASCII
    // names intact.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    if (ec)
        throw UserError(QStringLiteral("无法写入文件：%1（%2）").arg(to, QString::fromLocal8Bit(ec.message().c_str())));
}

// Records what went wrong with an automatic copy for the next login.
void recordOutcome(const QString &dataDir, const AutoBackupOutcome &outcome)
{
    // A failed copy and old copies that could not be deleted are separate lines, so one run may
    // record two.
    if (!outcome.ok)
        recordBackupFailure(dataDir, QStringLiteral("自动备份失败：") + outcome.error);
    if (!outcome.leftOver.isEmpty())
        recordBackupFailure(dataDir, QStringLiteral("旧的自动备份无法删除：") + outcome.leftOver.join(QStringLiteral("、")));
}

QString oneLine(QString text)
{
    // "\r\n" is replaced first so that it becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

QString backupFolderPath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("BackUp")); }

QString automaticBackupName(const QDate &day)
{
    // Gives "fw-auto-" followed by the day as yyyyMMdd and ".jbk", the exact form
    // automaticBackupDay parses back.
    return QStringLiteral("fw-auto-") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".jbk");
}

QDate automaticBackupDay(const QString &fileName)
{
    // The pattern is anchored, so a copy's ".anchor" file never matches and is never ranked.
    // QDate::fromString returns an invalid date for an impossible day such as month 13.
    static const QRegularExpression pattern(QStringLiteral("^fw-auto-(\\d{8})\\.jbk$"));
    const auto m = pattern.match(fileName);
    if (!m.hasMatch())
        return {};
    return QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
}

QDate restoreSafetyCopyDay(const QString &fileName)
{
    // The file's own safety copy ("fw.db.before-restore-20261213-101500") and
    // a server's archive ("fw-before-restore-20261213-101500.jbk").
    static const QRegularExpression pattern(
        QStringLiteral("^(?:.+\\.before-restore-|fw-before-restore-)(\\d{8})-\\d{6}(?:\\.jbk)?$"));
    const auto m = pattern.match(fileName);
    if (!m.hasMatch())
        return {};
    return QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
}

QStringList pruneRestoreSafetyCopies(const QString &folder, const AutoBackupPolicy &policy)
{
    QStringList removed;
    // Safety copies are ranked by the same policy as the automatic copies, reading their day with
    // restoreSafetyCopyDay.
    for (const QString &name : policy.toRemove(filesIn(folder), restoreSafetyCopyDay)) {
        const QString path = QDir(folder).filePath(name);
        // A file copy keeps its write-ahead companions beside it.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        // A name counts as removed when the main file is gone. The -wal and -shm files are not
        // checked.
        if (!QFileInfo::exists(path))
            removed << name;
    }
    return removed;
}

// Days are clamped to at least 1, so the newest copy is always kept. Negative weeks become 0,
// meaning no weekly copies are kept.
AutoBackupPolicy::AutoBackupPolicy(int days, int weeks) : days_(std::max(1, days)), weeks_(std::max(0, weeks)) {}

bool AutoBackupPolicy::isDue(const QDate &today, const QStringList &fileNames) const
{
    // A copy is due only while no file has exactly today's name; the age of other copies does not
    // matter.
    return !fileNames.contains(automaticBackupName(today));
}

QStringList AutoBackupPolicy::toRemove(const QStringList &fileNames) const
{
    return toRemove(fileNames, automaticBackupDay);
}

QStringList AutoBackupPolicy::toRemove(const QStringList &fileNames, QDate (*dayOf)(const QString &)) const
{
    const std::vector<Dated> copies = datedCopies(fileNames, dayOf);
    QStringList removed;
    QSet<QDate> weeksKept;
    for (size_t i = 0; i < copies.size(); ++i) {
        // The newest days_ copies are kept whatever their week. With days 2 and weeks 1, and
        // copies from Wednesday, Tuesday and Monday plus the previous Friday: Wednesday and
        // Tuesday are kept by days, Monday starts a kept week, and Friday's week would be a second
        // one, so Friday is removed.
        if (int(i) < days_)
            continue;
        // The Monday of the copy's week names the week.
        const QDate week = copies[i].day.addDays(1 - copies[i].day.dayOfWeek());
        if (weeksKept.contains(week)) {
            removed << copies[i].name; // an older copy of a week already kept
        } else if (weeksKept.size() < weeks_) {
            weeksKept.insert(week);
        } else {
            removed << copies[i].name;
        }
    }
    return removed;
}

AutoBackupOutcome makeAutomaticBackup(const DatabaseSource &database, const QString &folder, const QDate &today,
                                      const AutoBackupPolicy &policy)
{
    AutoBackupOutcome outcome;
    // Every early return leaves `ok` false and sets `error`.
    if (!QDir().mkpath(folder)) {
        outcome.error = QStringLiteral("无法创建备份文件夹：") + folder;
        return outcome;
    }
    const QString target = QDir(folder).filePath(automaticBackupName(today));
    outcome.file = target;
    // The head of the record of operations before the copy is taken: the
    // copy holds at least these records, and its anchor beside it says so.
    const std::optional<ChainHead> head = readChainHead(database.server, database.file);
    try {
        if (!QFileInfo::exists(target)) {
            // The day's first copy is written straight to the target.
            backupDatabase(database, target);
        } else {
            // Today's earlier copy stays until the new one is complete and checked.
            const temporaries::InFlight next(database.dataFolder(),
                                             temporaries::siblingName(target, QStringLiteral("next")));
            if (!next.recorded())
                throw UserError(QStringLiteral("无法写入数据文件夹：") + database.dataFolder());
            backupDatabase(database, next.path());
            replaceFile(next.path(), target);
            platform::syncFolder(folder);
        }
    } catch (const Error &e) {
        outcome.error = e.message();
        return outcome;
    }
    outcome.ok = true;
    // The anchor is written only after a successful copy.
    if (head)
        writeOperationAnchor(target + kAnchorSuffix, *head);
    // Pruning happens only after success. A copy's anchor is deleted only when the copy itself
    // was, and a copy that cannot be deleted is reported in leftOver.
    for (const QString &name : policy.toRemove(filesIn(folder))) {
        if (QFile::remove(QDir(folder).filePath(name))) {
            outcome.removed << name;
            QFile::remove(QDir(folder).filePath(name + kAnchorSuffix));
        } else {
            outcome.leftOver << name;
        }
    }
    return outcome;
}

// --- the record of failures ------------------------------------------------------

QString backupFailureFile(const QString &dataDir) { return QDir(dataDir).filePath(kFailureFile); }

bool recordBackupFailure(const QString &dataDir, const QString &text)
{
    QFile f(backupFailureFile(dataDir));
    // The file is opened for appending, so failures not yet shown are kept.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line =
        (now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + oneLine(text) + QLatin1Char('\n')).toUtf8();
    // The result is true only if the whole line was written, flushed and synced to disk.
    const bool ok = f.write(line) == line.size() && f.flush();
    f.close();
    return ok && platform::syncFile(f.fileName());
}

QStringList pendingBackupFailures(const QString &dataDir)
{
    QFile f(backupFailureFile(dataDir));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Blank lines are dropped and every line is trimmed, so the lines match those later passed to
    // clearBackupFailures.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

void clearBackupFailures(const QString &dataDir, const QStringList &shown)
{
    // removeOne takes out one occurrence per shown line. Failures recorded after the shown list
    // was read stay in the file.
    QStringList rest = pendingBackupFailures(dataDir);
    for (const QString &line : shown)
        rest.removeOne(line);
    if (rest.isEmpty()) {
        QFile::remove(backupFailureFile(dataDir));
        return;
    }
    // QSaveFile commits the whole replacement at once. If it cannot be opened, the file is left as
    // it was.
    QSaveFile f(backupFailureFile(dataDir));
    if (f.open(QIODevice::WriteOnly)) {
        f.write((rest.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        f.commit();
    }
}

QString backupFailureMessage(const QStringList &lines)
{
    return QStringLiteral("自动备份没有成功，请检查后手工备份数据：\n") + lines.join(QLatin1Char('\n'));
}

std::optional<AutoBackupOutcome> runDueAutomaticBackup(const DatabaseSource &database, const QString &dataDir,
                                                      const QDate &today, const AutoBackupPolicy &policy,
                                                      const WorkRunner &run)
{
    const QString folder = backupFolderPath(dataDir);
    // std::nullopt means today's copy already exists; nothing is run and nothing is recorded.
    if (!policy.isDue(today, filesIn(folder)))
        return std::nullopt;
    AutoBackupOutcome outcome;
    // An empty runner falls back to runDirectly. The runner must finish before it returns, because
    // `outcome` is read right afterwards.
    const WorkRunner &runner = run ? run : WorkRunner(runDirectly);
    runner([&] { outcome = makeAutomaticBackup(database, folder, today, policy); });
    recordOutcome(dataDir, outcome);
    return outcome;
}

// --- scheduled runs -----------------------------------------------------------------

std::optional<BackupCommand> ParseBackupCommand(const QStringList &arguments)
{
    std::optional<BackupCommand> command;
    // Index 0, the program itself, is skipped, and a later --backup replaces an earlier one.
    // "--backup x.jbk" names a file. A bare "--backup" before another "--" option, or "--backup="
    // with nothing after it, leaves the file empty, which selects the automatic copy.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--backup")) {
            command.emplace();
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                command->file = arguments[++i];
        } else if (a.startsWith(QLatin1String("--backup="))) {
            command.emplace();
            command->file = a.section(QLatin1Char('='), 1);
        }
    }
    return command;
}

int RunBackupCommand(const BackupCommand &command, QTextStream &out, QTextStream &err)
{
    const QString dataDir = appState().dataDir;
    // Each reason for not running is written to `err` and to the failure file, and gives
    // kBackupNotRun.
    const auto notRun = [&](const QString &why) {
        err << why << '\n';
        recordBackupFailure(dataDir, QStringLiteral("计划备份没有运行：") + why);
        return kBackupNotRun;
    };
    TDM dm;
    // A data folder without a database is a mistake here, not a first start.
    const DatabaseSource database = DatabaseSource::of(dm);
    if (dm.databaseFileMissing())
        return notRun(QStringLiteral("找不到数据库：") + dm.databasePath());
    RuntimeSettings settings;
    try {
        // The connection is used only to read the retention settings and is closed again before
        // any copy is made.
        dm.ConnectDatabase();
        settings = dm.settings();
        dm.Disconnect();
    } catch (const Error &e) {
        return notRun(QStringLiteral("无法打开数据库：") + e.message());
    }

    // A named file gets one copy and nothing else: no anchor and no pruning.
    if (!command.file.isEmpty()) {
        const QString target = QFileInfo(command.file).absoluteFilePath();
        try {
            backupDatabase(database, target);
        } catch (const Error &e) {
            err << QStringLiteral("备份失败：") << e.message() << '\n';
            recordBackupFailure(dataDir, QStringLiteral("计划备份失败：") + e.message());
            return kBackupFailed;
        }
        out << QStringLiteral("备份文件：") << QDir::toNativeSeparators(target) << '\n';
        return kBackupDone;
    }

    // Unlike runDueAutomaticBackup there is no isDue check, so running again on the same day
    // replaces today's copy.
    const AutoBackupPolicy policy(settings.backupDays, settings.backupWeeks);
    const AutoBackupOutcome outcome =
        makeAutomaticBackup(database, backupFolderPath(dataDir), today(), policy);
    recordOutcome(dataDir, outcome);
    if (!outcome.ok) {
        err << QStringLiteral("备份失败：") << outcome.error << '\n';
        return kBackupFailed;
    }
    // Old copies left undeleted are reported, but the run still counts as done.
    if (!outcome.leftOver.isEmpty())
        err << QStringLiteral("未能删除的旧自动备份：") << outcome.leftOver.join(QStringLiteral(", ")) << '\n';
    out << QStringLiteral("备份文件：") << QDir::toNativeSeparators(outcome.file) << QStringLiteral("，删除旧自动备份")
        << outcome.removed.size() << QStringLiteral("个\n");
    return kBackupDone;
}

} // namespace tw
