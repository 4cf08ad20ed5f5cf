#pragma once
// Automatic backups: once a day a checked copy of the database (the online
// backup of Backup.h) in the backup folder of the data folder, made at the
// first login of the day or by a scheduled run of the program
// ("--backup"). Old automatic copies are removed by a rotation that keeps
// the newest daily copies and weekly ones before them; copies an operator
// made are never touched. A failure is written to a record in the data folder
// that the next login shows. Widget-free.
#include "shell/Backup.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace tw {

// The folder of the backups: "BackUp" in the data folder.
QString backupFolderPath(const QString &dataDir);

// The file name of the automatic copy of a day: "fw-auto-yyyyMMdd.jbk".
QString automaticBackupName(const QDate &day);
// The day of an automatic copy's file name (a name without folder); an
// invalid date for any other name.
QDate automaticBackupDay(const QString &fileName);

// Which automatic copies stay. The newest `days` copies are the daily ones;
// of the copies before them, the newest of each calendar week (Monday to
// Sunday) is kept for the latest `weeks` such weeks. Names that are not
// automatic copies are never chosen for removal.
class AutoBackupPolicy {
public:
    AutoBackupPolicy(int days, int weeks);

    int days() const { return days_; }
    int weeks() const { return weeks_; }

    // True when the folder listing holds no automatic copy of today.
    bool isDue(const QDate &today, const QStringList &fileNames) const;
    // The automatic copies of the listing that the rotation removes, newest first.
    QStringList toRemove(const QStringList &fileNames) const;
    // The same rotation for copies whose day dayOf reads from their names.
    QStringList toRemove(const QStringList &fileNames, QDate (*dayOf)(const QString &)) const;

private:
    int days_;
    int weeks_;
};

// The day of a safety copy a restore kept of the database it replaced; an
// invalid date for any other name.
QDate restoreSafetyCopyDay(const QString &fileName);
// Removes the safety copies of earlier restores in folder that the rotation
// of the automatic copies would not keep; returns the names removed.
QStringList pruneRestoreSafetyCopies(const QString &folder, const AutoBackupPolicy &policy);

struct AutoBackupOutcome {
    bool ok = false;
    QString file;          // the copy made (full path)
    QStringList removed;   // automatic copies the rotation removed (file names)
    QStringList leftOver;  // automatic copies the rotation could not remove
    QString error;         // why the copy failed
};

// Makes today's automatic copy in folder and runs the rotation there. A copy
// of today made earlier is replaced by the new one (atomically, once the new
// copy is complete and checked). The rotation runs only after a good copy.
// A copy that fails is told in the outcome, not thrown.
AutoBackupOutcome makeAutomaticBackup(const DatabaseSource &database, const QString &folder, const QDate &today,
                                      const AutoBackupPolicy &policy);

// The record of failed automatic backups in the data folder: one line each,
// "yyyy-MM-dd hh:mm:ss " + the text. Appends a line; false when the record
// cannot be written.
bool recordBackupFailure(const QString &dataDir, const QString &text);
// The lines of the record not yet shown.
QStringList pendingBackupFailures(const QString &dataDir);
// Takes shown lines off the record (lines added since stay).
void clearBackupFailures(const QString &dataDir, const QStringList &shown);
// The record's file.
QString backupFailureFile(const QString &dataDir);

// The message a login shows for the pending lines.
QString backupFailureMessage(const QStringList &lines);

// Run at login: when today's automatic copy is due, makes it through `run`
// (e.g. on a worker thread behind a busy indicator) and records a failure or
// a copy the rotation could not remove. Returns the outcome, or none when no
// copy was due. Throws nothing.
std::optional<AutoBackupOutcome> runDueAutomaticBackup(const DatabaseSource &database, const QString &dataDir,
                                                      const QDate &today, const AutoBackupPolicy &policy,
                                                      const WorkRunner &run = runDirectly);

// --- scheduled runs -----------------------------------------------------------

// "--backup [FILE]": without FILE today's automatic copy with rotation, with
// FILE a copy to that file (which must not exist).
struct BackupCommand {
    QString file;
};
// The command of the arguments; none without "--backup".
std::optional<BackupCommand> ParseBackupCommand(const QStringList &arguments);

inline constexpr int kBackupDone = 0;
inline constexpr int kBackupNotRun = 1;  // no data folder, or the database cannot be opened
inline constexpr int kBackupFailed = 2;  // the copy failed (recorded for the next login)

// Runs the command on the database of the data folder set up by the process
// state: prints one summary line to `out` (problems to `err`), records a
// failure for the next login, and returns the exit code.
int RunBackupCommand(const BackupCommand &command, QTextStream &out, QTextStream &err);

} // namespace tw
