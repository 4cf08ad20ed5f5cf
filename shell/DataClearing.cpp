#include "shell/DataClearing.h"

#include "data/DataModule.h"
#include "data/Schema.h"
#include "domain/OperationLog.h"
#include "domain/OperatorRights.h"

namespace tw {

namespace {
constexpr int kOperatorFlag = 9;
}

void clearBusinessData(TDM &dm, const QString &backup)
{
    requireRight(rightOfCommand(Command::Clearing));
    dm.inTransaction([&] {
        // Master records beyond the delivered ones go; the delivered rows
        // and the operators (among them the one clearing) stay, so that the
        // same people log in afterwards.
        dm.Exec(Statement(QStringLiteral("delete from baseinfo where id > ? and flag <> ?"),
                          {schema::kDeliveredMaxId, kOperatorFlag}));
        const qint64 kept = qMax<qint64>(
            schema::kDeliveredMaxId, dm.Scalar(Statement(QStringLiteral("select max(id) from baseinfo"))).toLongLong());
        // baseinfo1 holds only office records (registers, notices, client
        // changes). Its id counter in maxvalue is reset below, so its rows go
        // as well: kept rows would collide with the ids allocated afresh.
        static const char *const tables[] = {
            "cb", "cb1", "client_into", "dz", "dzday", "fwcz_wt", "gz", "log", "maxvalue",
            "mon", "sfyk", "tf", "tf1", "wcb", "wcb1", "bfy", "baseinfo1",
        };
        for (const char *table : tables)
            dm.Exec(Statement(QStringLiteral("delete from ") + QLatin1String(table)));
        dm.Exec(Statement(QStringLiteral("insert into maxvalue(tablename, id) values(?, ?)"),
                          {QStringLiteral("baseinfo"), kept}));
        dm.RestartIds();
        // The record of operations stays, and says who cleared and where the
        // data before it went.
        logOperation(dm, QStringLiteral("数据清零"), QStringLiteral("全部业务数据"),
                     backup.isEmpty() ? QString() : QStringLiteral("清零前的备份：") + backup);
    });
    // The shared snapshots still show the cleared rows.
    dm.OpenSharedQueries();
}

} // namespace tw
