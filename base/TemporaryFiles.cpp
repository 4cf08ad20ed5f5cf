#include "base/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <map>
#include <memory>

namespace tw::temporaries {
namespace {

const QString kRecordName = QStringLiteral("temporaries.txt");
const QString kOwnerPrefix = QStringLiteral("temporaries-");
const QString kOwnerSuffix = QStringLiteral(".lock");

// How long a start or a backup waits for another process that is just
// changing the record.
constexpr int kRecordWaitMs = 10000;

struct Entry {
    QString owner;
    QString path;
};

QString recordPath(const QString &dataDir) { return QDir(dataDir).filePath(kRecordName); }
QString ownerLockPath(const QString &dataDir, const QString &owner)
{
    return QDir(dataDir).filePath(kOwnerPrefix + owner + kOwnerSuffix);
}
QString folderKey(const QString &dataDir) { return QDir(dataDir).absolutePath(); }

void removeWithCompanions(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The record: one line per temporary, "<owner>\t<absolute path>".
QList<Entry> readRecord(const QString &dataDir)
{
    QList<Entry> entries;
    QFile f(recordPath(dataDir));
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0 && tab + 1 < line.size())
            entries.append({line.left(tab), line.mid(tab + 1)});
    }
    return entries;
}

bool writeRecord(const QString &dataDir, const QList<Entry> &entries)
{
    if (entries.isEmpty())
        return !QFileInfo::exists(recordPath(dataDir)) || QFile::remove(recordPath(dataDir));
    QString text;
    for (const Entry &e : entries)
        text += e.owner + QLatin1Char('\t') + e.path + QLatin1Char('\n');
    QSaveFile f(recordPath(dataDir));
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit();
}

// Held while the record is read and written back.
class RecordGuard {
public:
    explicit RecordGuard(const QString &dataDir) : lock_(recordPath(dataDir) + QStringLiteral(".lock"))
    {
        held_ = lock_.tryLock(kRecordWaitMs);
    }
    bool held() const { return held_; }

private:
    QLockFile lock_;
    bool held_ = false;
};

// Whether the process that wrote entries under owner is gone. The owner's
// lock file is held by that process while it has entries; once it has ended
// (or the machine was restarted) the lock is stale and can be taken. Taking
// it also removes the lock file.
bool ownerIsGone(const QString &dataDir, const QString &owner)
{
    QLockFile probe(ownerLockPath(dataDir, owner));
    probe.setStaleLockTime(0); // only a dead process makes it stale, never its age
    if (!probe.tryLock(0))
        return false;
    probe.unlock();
    return true;
}

// The owner locks of this process, one per data folder in which it has
// temporaries in flight.
struct Owner {
    QString id;
    std::unique_ptr<QLockFile> lock;
    int count = 0;
};
QMutex g_ownersMutex;
std::map<QString, Owner> g_owners;

} // namespace

QString siblingName(const QString &path, const QString &tag)
{
    return path + QLatin1Char('.') + tag + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8)
           + QStringLiteral(".tmp");
}

InFlight::InFlight(const QString &dataDir, const QString &path)
    : dataDir_(folderKey(dataDir)), path_(QFileInfo(path).absoluteFilePath())
{
    QMutexLocker locked(&g_ownersMutex);
    Owner &owner = g_owners[dataDir_];
    if (owner.count == 0) {
        owner.id = QUuid::createUuid().toString(QUuid::Id128).left(12);
        owner.lock = std::make_unique<QLockFile>(ownerLockPath(dataDir_, owner.id));
        owner.lock->setStaleLockTime(0);
        if (!owner.lock->tryLock(0)) {
            g_owners.erase(dataDir_);
            return;
        }
    }
    {
        RecordGuard guard(dataDir_);
        if (guard.held()) {
            QList<Entry> entries = readRecord(dataDir_);
            entries.append({owner.id, path_});
            recorded_ = writeRecord(dataDir_, entries);
        }
    }
    if (!recorded_) {
        if (owner.count == 0)
            g_owners.erase(dataDir_);
        return;
    }
    owner_ = owner.id;
    ++owner.count;
}

InFlight::~InFlight()
{
    if (!recorded_)
        return;
    removeWithCompanions(path_);
    QMutexLocker locked(&g_ownersMutex);
    {
        // Should the record stay locked by another process, the entry stays
        // behind; once this process has released its owner lock the next
        // start removes it, finding nothing left to delete.
        RecordGuard guard(dataDir_);
        if (guard.held()) {
            QList<Entry> entries = readRecord(dataDir_);
            entries.removeIf([&](const Entry &e) { return e.owner == owner_ && e.path == path_; });
            writeRecord(dataDir_, entries);
        }
    }
    auto it = g_owners.find(dataDir_);
    if (it != g_owners.end() && --it->second.count == 0)
        g_owners.erase(it); // unlocks, and so removes, the owner's lock file
}

QStringList recorded(const QString &dataDir)
{
    QStringList paths;
    for (const Entry &e : readRecord(dataDir))
        paths << e.path;
    return paths;
}

void removeLeftovers(const QString &dataDir, const QString &databaseName)
{
    const QString folder = folderKey(dataDir);
    if (!QFileInfo(folder).isDir())
        return;
    RecordGuard guard(folder);
    if (!guard.held())
        return; // another process is changing the record; its entries may be live

    QSet<QString> liveOwners, goneOwners;
    QSet<QString> livePaths;
    QList<Entry> kept;
    const QList<Entry> entries = readRecord(folder);
    for (const Entry &e : entries) {
        if (!liveOwners.contains(e.owner) && !goneOwners.contains(e.owner))
            (ownerIsGone(folder, e.owner) ? goneOwners : liveOwners).insert(e.owner);
        if (liveOwners.contains(e.owner)) {
            kept.append(e);
            const QString canonical = QFileInfo(e.path).canonicalFilePath();
            if (!canonical.isEmpty())
                livePaths.insert(canonical);
        } else {
            removeWithCompanions(e.path);
        }
    }
    if (kept.size() != entries.size())
        writeRecord(folder, kept);

    // Lock files of owners that ended after removing their entries but
    // before their lock file.
    const QDir dir(folder);
    for (const QString &name : dir.entryList({kOwnerPrefix + QLatin1Char('*') + kOwnerSuffix}, QDir::Files)) {
        const QString owner = name.mid(kOwnerPrefix.size(), name.size() - kOwnerPrefix.size() - kOwnerSuffix.size());
        if (!liveOwners.contains(owner))
            ownerIsGone(folder, owner);
    }

    // Copies of a restore beside the database, with their companions.
    const QString restorePattern = databaseName + QStringLiteral(".restore-*.tmp");
    for (const QString &name : dir.entryList({restorePattern, restorePattern + QStringLiteral("-*")}, QDir::Files)) {
        const QString path = dir.filePath(name);
        const QString base = path.left(path.lastIndexOf(QStringLiteral(".tmp")) + 4);
        if (!livePaths.contains(QFileInfo(base).canonicalFilePath()))
            QFile::remove(path);
    }
}

} // namespace tw::temporaries
