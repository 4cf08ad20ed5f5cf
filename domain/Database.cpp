#include "domain/Database.h"

#include "data/DataModule.h"
#include "data/Query.h"

namespace tw {

TDM *databaseOrNull(TDM *given) { return given ? given : TDM::instance(); }

TDM &database(TDM *given)
{
    if (TDM *dm = databaseOrNull(given))
        return *dm;
    throw DbError(QString(), QStringLiteral("The program has no database."));
}

const RuntimeSettings &settingsOf(const TDM &dm) { return dm.settings(); }

std::unique_ptr<Records> newList(TDM &dm, const QString &name) { return std::make_unique<Query>(&dm, name); }

std::unique_ptr<Records> newList(TDM *dm, const QString &name) { return std::make_unique<Query>(dm, name); }

void storeRecords(Records &list) { asQuery(list).post(); }

void deleteCurrentRecord(Records &list) { asQuery(list).deleteCurrent(); }

void checkRecordLock(const Records &list, const QString &op) { TDM::CheckLock(asQuery(list), op); }

void setRecordLock(Records &list, bool lock, const QString &op, const QDateTime &at)
{
    Query &q = asQuery(list);
    TDM &dm = database(q.dm());
    if (lock)
        dm.LockRow(q, op, at);
    else
        dm.UnlockRow(q, op, at);
}

} // namespace tw
