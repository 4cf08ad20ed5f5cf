/*
 * Edits and stores the rooms' bm_id display order through a Records list opened with
 * roomOrderStatement. SetRoomOrder changes list rows, SaveRoomOrder posts them with one log entry
 * in one transaction, and ClearRoomOrder sets every room to kClearedRoomOrder in the database
 * directly.
 */
#include "registry/RoomOrder.h"

#include "base/Errors.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/Lists.h"
#include "registry/Rooms.h"

namespace tw {

const BaseinfoKind &roomOrderKind()
{
    static const BaseinfoKind kind =
        roomListKind(QStringLiteral("房屋信息显示的顺序调整窗体"), roomOrderStatement(),
                     {listColumn("expand30", "管理处"), listColumn("code", "房号"), listColumn("dxze", "内部编码"),
                      listColumn("bm_id", "顺序序号")});
    return kind;
}

Statement roomOrderStatement() { return roomListStatement(RoomFilter::All); }

void SetRoomOrder(Records &rooms, int row, const QVariant &typed)
{
    bool ok = false;
    const int order = typed.toString().trimmed().toInt(&ok);
    if (!ok || order < 0)
        throw UserError(QStringLiteral("顺序序号请输入0或正整数!"));
    // The value is written only when it differs, so retyping the same number leaves no pending
    // change for SaveRoomOrder to post or log.
    if (rooms.value(row, QStringLiteral("bm_id")) != QVariant(qlonglong(order)))
        rooms.setValue(row, QStringLiteral("bm_id"), qlonglong(order));
}

void SaveRoomOrder(Records &rooms)
{
    if (!rooms.hasPendingChanges())
        return;
    Query &q = asQuery(rooms);
    TDM &dm = *q.dm();
    dm.inTransaction([&] {
        // One line for the whole new order: the rooms whose place changed.
        ChangeList moved;
        // Changes are collected before post(), while each row's before and after values are still
        // pending. Only bm_id changes reach the log line.
        for (int row = 0; row < q.recordCount(); ++row)
            for (const Query::FieldChange &c : q.pendingChanges(row))
                if (c.field == QLatin1String("bm_id"))
                    moved.add(q.value(row, QStringLiteral("code")).toString(), c.before, c.after);
        q.post();
        logOperation(dm, QStringLiteral("房屋顺序调整"), QStringLiteral("房屋显示顺序"), moved.text());
    });
}

void ClearRoomOrder(TDM &dm)
{
    dm.inTransaction([&] {
        dm.Exec(Statement(QStringLiteral("update baseinfo set bm_id=? where flag=4"), {kClearedRoomOrder}));
        logOperation(dm, QStringLiteral("房屋顺序清除"), QStringLiteral("房屋显示顺序"),
                     QStringLiteral("全部房屋的顺序序号改为%1").arg(kClearedRoomOrder));
    });
}

void OpenRoomOrder(Records &rooms) { readList(rooms, roomOrderStatement()); }

} // namespace tw
