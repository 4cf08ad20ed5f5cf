#pragma once
// The safeguards of the two operations that throw data away: clearing the
// business data and putting a backup in place of the database. Each needs its
// own right, a confirmation the operator types (the company's name, or the
// operation's own word), and a backup made and checked first, in the backup
// folder under a name the operator can find. Widget-free.
#include "shell/Backup.h"

#include <QString>

namespace tw {

class TDM;

inline const QString kClearingWord = QStringLiteral("清零");
inline const QString kRestoreWord = QStringLiteral("恢复");

// Whether the typed text confirms: the company's name when one is set, or
// the operation's word; blanks around either do not count.
bool isConfirmation(const QString &typed, const QString &company, const QString &word);

// What the confirmation box asks for.
QString confirmationPrompt(const QString &company, const QString &word);

// A backup of the database into the backup folder of dataDir named
// "fw-before-<what>-yyyyMMdd-hhmmss.jbk", checked before it counts (see
// backupDatabase). Returns its path; throws an Error when it cannot be made.
QString safetyBackup(const DatabaseSource &database, const QString &dataDir, const QString &what);

// Records a backup made (by hand or the automatic one) in the record of
// operations; a record that cannot be written is only logged.
void recordBackup(TDM &dm, const QString &file, bool automatic);

// Clearing with its safeguards: the right of 数据清零, the confirmation,
// then the backup (through run, e.g. behind a busy indicator), then the
// clearing itself. Returns the backup's path. Throws UserError (no right,
// not confirmed) or the Error of the backup or of the clearing; nothing is
// cleared unless the backup was made.
QString clearWithSafeguards(TDM &dm, const QString &typed, const WorkRunner &run = runDirectly);

// Restore with its safeguards: the right of 数据恢复, the confirmation, the
// backup of the current database, then the restore (see restoreDatabase);
// afterwards the safety copies of earlier restores rotate like the automatic
// backups. Returns the backup's path.
QString restoreWithSafeguards(TDM &dm, const QString &chosenFile, const QString &typed,
                              const WorkRunner &run = runDirectly);

} // namespace tw
