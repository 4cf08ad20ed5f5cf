#include "registry/RoomOrder.h"

#include "base/Errors.h"
#include "data/DataModule.h"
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
    if (rooms.value(row, QStringLiteral("bm_id")) != QVariant(qlonglong(order)))
        rooms.setValue(row, QStringLiteral("bm_id"), qlonglong(order));
}

void SaveRoomOrder(Records &rooms)
{
    if (rooms.hasPendingChanges())
        asQuery(rooms).post();
}

void ClearRoomOrder(TDM &dm)
{
    dm.inTransaction([&] {
        dm.Exec(Statement(QStringLiteral("update baseinfo set bm_id=? where flag=4"), {kClearedRoomOrder}));
    });
}

} // namespace tw
