#pragma once
// Backup and restore of the database file. Widget-free: the windows choose
// the files, show the busy indicator and report the outcome; the work below
// may run on a worker thread except where a function says otherwise.
#include "base/AppState.h"

#include <QString>
#include <functional>
#include <memory>

namespace tw {

class TDM;
namespace temporaries {
class InFlight;
}

// The database a backup is taken of or restored into: the SQLite file, or
// the schema a PostgreSQL connection works in. The data folder keeps the
// record of temporaries in flight and, for a server, the safety copy of a
// restore.
struct DatabaseSource {
    DatabaseSource(QString sqliteFile); // NOLINT: a file path names a SQLite database
    DatabaseSource(DatabaseSettings serverSettings, QString dataFolder);
    // The database of a data module.
    static DatabaseSource of(const TDM &dm);

    bool onServer() const { return server.isPostgres(); }
    QString dataFolder() const;

    DatabaseSettings server;
    QString file;
    QString dataDir;
};

// Runs a piece of work and returns when it is done. The windows pass one that
// runs it on a worker thread while a busy indicator is shown; by default the
// work runs on the calling thread.
using WorkRunner = std::function<void(const std::function<void()> &work)>;
void runDirectly(const std::function<void()> &work);

// Runs work through run; what the work throws, on whichever thread run gives
// it, is thrown again on the calling thread once run returns.
void runCarryingErrors(const WorkRunner &run, const std::function<void()> &work);

// The name a backup is written to: the chosen name with its last three
// characters replaced by "jbk" ("a.txt" -> "a.jbk", "backup" -> "bacjbk").
// The rule applies to the file-name part only; a name of three characters or
// less keeps its characters and gets ".jbk" appended.
QString backupFileName(const QString &chosen);

// Writes a consistent copy of the database to target (which must not
// exist), checks the copy and only then gives it the target name. A server's
// copy is an archive of its schema written by the server's own tools. A
// failure throws an Error saying why and leaves no file behind; the copy in
// progress is listed as a temporary in the data folder (the database's
// folder), so that a start after a crash removes it. Safe on a worker thread
// while the program keeps using the database.
void backupDatabase(const DatabaseSource &database, const QString &target);

// The checks a backup of this kind of database must pass before it counts
// as one (see dbfile::check and serverarchive::check); a file that fails them
// throws an Error saying why.
void checkBackup(const DatabaseSource &database, const QString &file);

// Puts a backup in place of the database file.
//   prepare(): checks the chosen file (refusing the database itself, under
//              any name, and files with anything but the program's own
//              layout, see dbfile::check), copies it beside the database
//              file and checks the copy (any thread; the database is not
//              touched);
//   swap():    with the program's connection closed, keeps the current
//              database as a safety copy, puts the prepared copy in its
//              place with one atomic rename and opens it as the program
//              does; when that fails the safety copy goes back in place
//              (any thread).
// A failure at any step throws an Error saying why and leaves the current
// database file as it was; swap() without a prepared copy throws the last
// failure again. On a server, swap() keeps an archive of the current schema
// in the backup folder as the safety copy and replaces the schema's contents
// in one transaction; when the program cannot open the result, the safety
// copy goes back. The prepared copy is listed as a temporary in the data
// folder while it exists, so that a start after a crash removes it.
class DatabaseRestore {
public:
    DatabaseRestore(QString chosenFile, DatabaseSource database);
    ~DatabaseRestore();
    DatabaseRestore(const DatabaseRestore &) = delete;
    DatabaseRestore &operator=(const DatabaseRestore &) = delete;

    void prepare();
    void swap();

    // The previous database after a successful swap ("" before).
    QString safetyCopy() const { return safetyCopy_; }
    QString preparedFile() const { return prepared_; }

    // Asked right before the prepared copy replaces the database; returning
    // false abandons the restore there.
    std::function<bool()> beforeReplace;

private:
    // Throws UserError with the text, kept for a swap() that follows.
    [[noreturn]] void fail(const QString &text);
    void prepareOnServer();
    void swapOnServer();

    QString chosen_;
    DatabaseSource source_;
    QString database_; // the SQLite file
    QString prepared_;
    std::unique_ptr<temporaries::InFlight> inFlight_;
    QString safetyCopy_;
    QString failure_;
    bool ready_ = false;
};

// A whole restore for the program's data module: prepare, close the
// connection (on the calling thread, which must own it), swap; when the swap
// fails the connection and the shared queries are opened again on the old
// database. run carries prepare and swap (e.g. onto a worker thread).
// Returns once the backup is in place; the program must then end without
// using the data module again. A failure throws an Error saying why.
void restoreDatabase(TDM &dm, const QString &chosenFile, const WorkRunner &run = runDirectly,
                     const std::function<bool()> &beforeReplace = {});

} // namespace tw
