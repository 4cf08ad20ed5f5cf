#pragma once
// Temporary files that backup and restore write: the copy growing beside a
// backup target ("<target>.part-XXXXXXXX.tmp") and the copy of a backup
// beside the database ("fw.db.restore-XXXXXXXX.tmp"). A backup target may be
// in any folder, so each temporary is listed in a small record in the data
// folder from before it is created until it is gone; a run that is killed
// leaves its entries behind, and the next start removes what they name.
//
// Entries belong to the running process that wrote them (held by a lock file
// of that process in the data folder), so a start never removes the
// temporaries of another program still at work on the same data folder.
#include <QString>
#include <QStringList>

namespace tw::temporaries {

// A new name beside path for a temporary of one kind: "<path>.<tag>-XXXXXXXX.tmp".
QString siblingName(const QString &path, const QString &tag);

// One temporary file while it is in use. Construction lists it in the record
// of the data folder dataDir (call it before creating the file); destruction
// removes the file, with the companions the database engine may have written
// beside it (-journal, -wal, -shm), and then its entry. A temporary renamed
// into place is simply no longer there to remove.
class InFlight {
public:
    InFlight(const QString &dataDir, const QString &path);
    ~InFlight();
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

    // False when the record could not be written: then the file must not be
    // created, since nothing would remove it after a crash.
    bool recorded() const { return recorded_; }
    QString path() const { return path_; }

private:
    QString dataDir_;
    QString path_;
    QString owner_;
    bool recorded_ = false;
};

// Paths listed in the record of a data folder, by this process and others.
QStringList recorded(const QString &dataDir);

// Run at every start, before the database is opened: removes the temporaries
// listed by processes that ended without removing them, and copies of a
// restore left beside the database databaseName in dataDir (also from before
// the record existed) that no running process has listed.
void removeLeftovers(const QString &dataDir, const QString &databaseName);

} // namespace tw::temporaries
