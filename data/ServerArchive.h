#pragma once
// Backups of a database on a PostgreSQL server: the server's own tools
// (pg_dump, pg_restore, psql) write and read an archive of the schema the
// program works in. Like the functions for the SQLite file, none of these
// talks to the operator: a failure throws an Error (UserError, or DbError
// when the server cannot be reached or read) whose message() tells the
// operator why; the tools' and the server's own words go to the log. Each
// runs the tools as child processes and opens its own connections, so all of
// them may run on a worker thread.
#include "base/AppState.h"

#include <QString>
#include <QStringList>

namespace tw::serverarchive {

// What the checks read from an archive.
struct ArchiveInfo {
    QString schema;  // the schema the archive was taken from
    int version = 0; // the program's schema version stored in it
};

// The schema the connection of these settings works in ("public" unless the
// role's or the connection's search path says otherwise).
QString currentSchema(const DatabaseSettings &s);

// Writes an archive of the schema the settings' connection works in to target
// (which must not exist), as one consistent snapshot while other
// workstations keep writing. Nothing is left at target on failure.
void dump(const DatabaseSettings &s, const QString &target);

// Checks that the file is a complete, readable archive of this program's
// database: every block can be read, it holds one schema with a version this
// program can open (the current one or older), and exactly the tables and
// indexes the program's migrations create for that version; anything else
// (a trigger, a view, a function, a foreign table) refuses it. Returns what
// it read.
ArchiveInfo check(const QString &path);

// check(), and the archive comes from the schema the settings' connection
// works in; returns that schema's name.
QString checkForRestore(const DatabaseSettings &s, const QString &archive);

// Replaces the rows and layout of the settings' schema with the archive's, in
// one transaction: every table and sequence of the schema is dropped and the
// archive's put in their place, or, on any failure, nothing changes. The
// archive must pass checkForRestore. Waits a limited time for other
// workstations' open transactions.
void restore(const DatabaseSettings &s, const QString &archive);

} // namespace tw::serverarchive
