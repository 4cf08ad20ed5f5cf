/*
 * Rewrites, in one transaction, the copies that rooms, current tenancies and open charges keep of
 * other records: each room's occupied flag, the client's name and phone, and the room's number,
 * internal code and office. Each step counts its records for the progress callback and then runs
 * its updates over the whole table. Step 5 reads the names and phones that step 2 has just written
 * into the tenancies, so it must come after it. For charges whose client has a current tenancy,
 * step 5 overwrites what step 3 wrote.
 */
#include "reports/DataRepair.h"

#include "data/DataModule.h"
#include "domain/OperationLog.h"

namespace tw {

namespace {

// A client's column for the row whose client id is `owner`.kh_id; empty
// when the client no longer exists.
QString clientColumn(const QString &column, const QString &owner)
{
    // coalesce makes the copy an empty string, not null, when no client row matches the id.
    return QStringLiteral("coalesce((select k.%1 from baseinfo k where k.flag=2 and k.id=%2.kh_id),'')").arg(column, owner);
}

// A room's column for the row whose room id is `owner`.fw_id.
QString roomColumn(const QString &column, const QString &owner)
{
    // Unlike clientColumn this yields null when no room matches, so step 4 only updates rows whose
    // fw_id names a room.
    return QStringLiteral("(select r.%1 from baseinfo r where r.flag=4 and r.id=%2.fw_id)").arg(column, owner);
}

// The null test matters to step 1's not in: a single null in the list makes not in unknown for
// every room, and no room would be cleared.
const QString kCurrentRooms = QStringLiteral("(select fw_id from client_into where istrue=1 and fw_id is not null)");
const QString kOpenCharges = QStringLiteral("cb.isover=0 and cb.istrue=1");

} // namespace

void RepairData(TDM &dm, const RepairProgress &progress)
{
    // Runs one step's statements over the records `counted` selects.
    const auto step = [&](int number, const QString &counted, const QStringList &statements) {
        // The count is taken before the statements run and only feeds the progress callback; the
        // statements run whatever it is, zero included.
        const int count = dm.Scalar(Statement(QStringLiteral("select count(*) from ") + counted)).toInt();
        if (progress)
            progress(number, 0, count);
        for (const QString &sql : statements)
            dm.Exec(Statement(sql));
        if (progress)
            progress(number, count, count);
    };
    // Every step and the log entry commit together or not at all.
    dm.inTransaction([&] {
        step(1, QStringLiteral("baseinfo where flag=4"),
             {QStringLiteral("update baseinfo set expand10=1 where flag=4 and id in ") + kCurrentRooms,
              QStringLiteral("update baseinfo set expand10=0 where flag=4 and id not in ") + kCurrentRooms});
        step(2, QStringLiteral("client_into where istrue=1"),
             {QStringLiteral("update client_into set zkhname=%1,lxdh=%2 where istrue=1")
                  .arg(clientColumn(QStringLiteral("name"), QStringLiteral("client_into")),
                       clientColumn(QStringLiteral("expand4"), QStringLiteral("client_into")))});
        step(3, QStringLiteral("cb where ") + kOpenCharges,
             {QStringLiteral("update cb set lxr=%1,lxdh=%2 where %3")
                  .arg(clientColumn(QStringLiteral("name"), QStringLiteral("cb")),
                       clientColumn(QStringLiteral("expand4"), QStringLiteral("cb")), kOpenCharges)});
        QStringList roomCopies;
        for (const auto &[table, condition] : {std::pair{QStringLiteral("client_into"), QStringLiteral("client_into.istrue=1")},
                                               std::pair{QStringLiteral("cb"), kOpenCharges}})
            roomCopies << QStringLiteral("update %1 set fw_code=%2,fwcode=%3,glc=%4 where %5 and fw_id in "
                                         "(select id from baseinfo where flag=4)")
                              .arg(table, roomColumn(QStringLiteral("code"), table), roomColumn(QStringLiteral("dxze"), table),
                                   roomColumn(QStringLiteral("expand30"), table), condition);
        step(4, QStringLiteral("baseinfo where flag=4"), roomCopies);
        // A client with several current tenancies: the newest one's copies.
        const auto tenancyColumn = [](const QString &column) {
            return QStringLiteral("(select t.%1 from client_into t where t.istrue=1 and t.kh_id=cb.kh_id %2 limit 1)")
                .arg(column, sql::orderBy({sql::descending("t.id")}));
        };
        step(5, QStringLiteral("client_into where istrue=1"),
             {QStringLiteral("update cb set lxr=%1,lxdh=%2 where %3 and kh_id in "
                             "(select kh_id from client_into where istrue=1)")
                  .arg(tenancyColumn(QStringLiteral("zkhname")), tenancyColumn(QStringLiteral("lxdh")), kOpenCharges)});
        logOperation(dm, QStringLiteral("数据整理"), QStringLiteral("全部房屋"),
                     QStringLiteral("房屋出租标志、租户和房屋资料的副本按当前资料重写"));
    });
}

} // namespace tw
