/*
 * Gives windows the program's data module without exposing it: it resolves the handle a window
 * passes (or the program's own), describes the database in use for the operator, makes empty named
 * lists, and forwards storing, deleting and lock checks to the underlying Query. Setting or
 * lifting a row lock runs in one transaction together with its operation-log record, so the lock
 * change and the record of it are kept or dropped together.
 */
#include "domain/Database.h"

#include "data/DataModule.h"
#include "data/Query.h"
#include "domain/OperationLog.h"

#include <QDir>
#include <QHash>

namespace tw {

// A null handle falls back to TDM::instance(), which may itself be null; callers that need a
// module use database() instead.
TDM *databaseOrNull(TDM *given) { return given ? given : TDM::instance(); }

TDM &database(TDM *given)
{
    // When neither the given nor the program's data module exists, a DbError with no statement is
    // thrown rather than a null reference returned.
    if (TDM *dm = databaseOrNull(given))
        return *dm;
    throw DbError(QString(), QStringLiteral("The program has no database."));
}

const RuntimeSettings &settingsOf(const TDM &dm) { return dm.settings(); }

QString databaseInUse(const TDM *given)
{
    const TDM *dm = given ? given : TDM::instance();
    // Without a data module the process settings decide which database is named, so the text is
    // available before any connection exists.
    const DatabaseSettings s = dm ? dm->connectionSettings() : appState().database;
    if (!s.isPostgres()) {
        // SQLite: the data module's own file, else fw.db in the data folder.
        const QString path = dm ? dm->databasePath() : appState().dataFile(QStringLiteral("fw.db"));
        return QStringLiteral("SQLite 文件 %1").arg(QDir::toNativeSeparators(path));
    }
    // A socket's directory is always on this machine.
    QString server = s.host.isEmpty() || s.isSocket() ? QStringLiteral("本机") : s.host;
    // Example: empty host, port 5433 → server text 本机:5433.
    if (!s.port.isEmpty())
        server += QLatin1Char(':') + s.port;
    QString text = QStringLiteral("PostgreSQL 数据库 %1（服务器 %2").arg(s.name, server);
    if (!s.role.isEmpty())
        text += QStringLiteral("，用户 %1").arg(s.role);
    return text + QStringLiteral("）");
}

std::unique_ptr<Records> newList(TDM &dm, const QString &name) { return std::make_unique<Query>(&dm, name); }

// The Query gets a possibly null module here.
std::unique_ptr<Records> newList(TDM *dm, const QString &name) { return std::make_unique<Query>(dm, name); }

void storeRecords(Records &list) { asQuery(list).post(); }

void deleteCurrentRecord(Records &list) { asQuery(list).deleteCurrent(); }

void checkRecordLock(const Records &list, const QString &op) { TDM::CheckLock(asQuery(list), op); }

namespace {

// A record as the record of operations names it: its room number or code
// and its id.
QString lockTarget(const Query &q)
{
    // Rows with a room number carry fw_code; others fall back to code; with neither, only the id
    // names the record, e.g. id 7 → 编号 7.
    QString code = q.text(QStringLiteral("fw_code")).trimmed();
    if (code.isEmpty())
        code = q.text(QStringLiteral("code")).trimmed();
    const QString id = q.text(QStringLiteral("id"));
    return code.isEmpty() ? QStringLiteral("编号 %1").arg(id) : QStringLiteral("%1（编号 %2）").arg(code, id);
}

QString recordKind(const QString &table)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("client_into"), QStringLiteral("入住")}, {QStringLiteral("cb"), QStringLiteral("收费")},
        {QStringLiteral("tf"), QStringLiteral("退房")},          {QStringLiteral("bfy"), QStringLiteral("补交费用")},
        {QStringLiteral("baseinfo"), QStringLiteral("基本资料")}, {QStringLiteral("baseinfo1"), QStringLiteral("办公资料")},
    };
    // The table name is lowered before the lookup; an unknown table is named by itself, as given.
    return names.value(table.toLower(), table);
}

} // namespace

void setRecordLock(Records &list, bool lock, const QString &op, const QDateTime &at)
{
    Query &q = asQuery(list);
    TDM &dm = database(q.dm());
    bool written = false;
    try {
        dm.inTransaction([&] {
            const QString target = lockTarget(q);
            if (lock)
                dm.LockRow(q, op, at);
            else
                dm.UnlockRow(q, op, at);
            // Set only after LockRow or UnlockRow returned, so a failure inside them leaves
            // nothing for the handler to cancel, while a failure in the log append or the commit
            // does.
            written = true;
            logOperation(dm, lock ? QStringLiteral("加锁") : QStringLiteral("解锁"), target,
                         ChangeList().value(QStringLiteral("记录"), recordKind(q.baseTable())).text());
        });
    } catch (...) {
        // A lock written but not committed is not shown as held.
        if (written)
            q.cancel();
        // Every failure, the log's included, reaches the caller unchanged.
        throw;
    }
}

} // namespace tw
