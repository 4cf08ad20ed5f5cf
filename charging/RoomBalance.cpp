/*
 * Reads and changes the balance stored on a room's baseinfo row. The read adds sql::forUpdate, so
 * inside AddToRoomBalance's transaction the row is locked between reading the balance and writing
 * the sum.
 */
#include "charging/RoomBalance.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"

namespace tw {

namespace {

QVariant storedBalance(TDM &dm, qint64 roomId)
{
    // coalesce turns a stored null balance into 0, so only a missing room yields a null result.
    return dm.Scalar(Statement(QStringLiteral("select coalesce(yskye, 0) from baseinfo where flag = 4 and id = ?")
                                   + sql::forUpdate(),
                               {roomId}));
}

} // namespace

double RoomBalance(TDM &dm, qint64 roomId)
{
    const QVariant v = storedBalance(dm, roomId);
    if (v.isNull())
        throw UserError(QStringLiteral("该房间不存在!"));
    return v.toDouble();
}

double AddToRoomBalance(TDM &dm, qint64 roomId, double delta)
{
    double balance = 0;
    dm.inTransaction([&] {
        // The sum is rounded to the cent before it is written, so repeated additions do not pile
        // up fractions of a cent.
        balance = RoundCents(RoomBalance(dm, roomId) + delta);
        dm.Exec(Statement(QStringLiteral("update baseinfo set yskye = ? where flag = 4 and id = ?"), {balance, roomId}));
    });
    return balance;
}

} // namespace tw
