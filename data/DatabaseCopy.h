#pragma once
// Moving an installation between the engines: every table of one database
// copied into an empty other one (a SQLite file into a PostgreSQL database,
// or back), in one transaction, checked before it is committed.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tw::dbcopy {

struct Outcome {
    bool copied = false;
    int tables = 0;
    qint64 rows = 0;
    bool checkFailed = false; // the rows were written but did not match the source
    QString error;            // why nothing was copied
};

// from and to: a postgresql://role@host:port/name address (with
// ?options=-c%20search_path%3D... for a schema of its own) or the path of a
// SQLite file. The source must be a database of the program; it is brought
// to the program's schema version first
// (as the program does when it opens it); a source that breaks a rule of
// uniqueness is refused with the rows named, before anything is written. The
// target must be empty (a PostgreSQL database without tables, or a SQLite
// file that does not exist yet). After the rows are written the row counts
// and the sums of every amount column are compared with the source; any
// difference rolls everything back.
Outcome copyDatabase(const QString &from, const QString &to);

inline constexpr int kCopyDone = 0;
inline constexpr int kCopyNotRun = 1; // a database could not be used; nothing written
inline constexpr int kCopyFailed = 2; // the copy failed its checks; nothing kept

// The command "--copy-database FROM TO": a summary line on out, the reason on
// err, and the exit code.
int RunCopyCommand(const QString &from, const QString &to, QTextStream &out, QTextStream &err);

} // namespace tw::dbcopy
