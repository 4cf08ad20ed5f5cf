#pragma once
// Engine-level pieces of backup and restore: consistent copies of a live
// database file, checks of a copy, and putting a copy in place of the
// database file. Each function opens its own connections, so all of them may
// run on a worker thread. None of them talks to the operator: a failure
// throws an Error (UserError, or DbError where the program's own layout
// cannot be built) whose message() tells the operator why; the engine's own
// words go to the log.
#include <QString>

namespace tw::dbfile {

// Copies the database at source into a new file target with the engine's
// online backup, so that the copy is a consistent snapshot even while other
// connections keep writing. The copy is self-contained (no -wal file). target
// must not exist; on failure nothing is left at target.
void snapshot(const QString &source, const QString &target);

// Checks that the file is a readable database that passes the engine's
// integrity check and that it was made by this program: a version this
// program can open (the current one or older), holding exactly the tables,
// indexes, triggers and views the program's migrations create for that
// version, each table defined as they define it (columns, types, defaults,
// keys, foreign keys, CHECK rules, collations, STRICT, WITHOUT ROWID). A file
// with anything else is refused, not cleaned up: it was not written by this
// program, and a foreign trigger, view or rule would act on the program's own
// statements once the file is in use (a foreign key that deletes a room's
// charges with a former tenant, a CHECK rule that refuses every payment).
// Opens the file read-only and leaves nothing beside it.
void check(const QString &path);

// Folds the write-ahead log of a closed database into the file itself and
// switches it to a rollback journal, so that the file alone holds all of its
// data. Fails when another connection still has the database open.
void makeSelfContained(const QString &path);

// Puts replacement in place of target in one atomic rename. Stale -wal and
// -shm files of target are removed first: call makeSelfContained(target)
// before, so they hold nothing of value.
void replace(const QString &replacement, const QString &target);

// Removes a database file with its -wal, -shm and -journal companions.
void removeWithCompanions(const QString &path);

} // namespace tw::dbfile
