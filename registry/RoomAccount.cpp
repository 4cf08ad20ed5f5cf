/*
 * Keeps each room's stored balance (baseinfo.yskye) and the chain of its open charges in cb
 * consistent. AddToRoomBalance reads the balance for update, writes it plus the delta, and then
 * RefreshOpenCharges walks the open charges oldest first, carrying the running amount into each
 * up_yskye. roomOwedSql states the same owed figure in SQL. RoomBalanceDifferences rebuilds the
 * expected balance from history, and RepairRoomBalances applies each difference through
 * AddToRoomBalance, so the chain is refreshed as well.
 */
#include "registry/RoomAccount.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"

#include <QHash>

namespace tw {

namespace {

QVariant storedBalance(TDM &dm, qint64 roomId)
{
    // A missing room gives no row and so a null value, which RoomBalance turns into UserError. An
    // existing room with a null balance reads as 0.
    return dm.Scalar(Statement(QStringLiteral("select coalesce(yskye, 0) from baseinfo where flag = 4 and id = ?")
                                   + sql::forUpdate(),
                               {roomId}));
}

} // namespace

Money RoomBalance(TDM &dm, qint64 roomId)
{
    const QVariant v = storedBalance(dm, roomId);
    if (v.isNull())
        throw UserError(QStringLiteral("该房间不存在!"));
    return moneyOf(v);
}

Money AddToRoomBalance(TDM &dm, qint64 roomId, Money delta)
{
    Money balance;
    dm.inTransaction([&] {
        balance = RoomBalance(dm, roomId) + delta;
        // A zero delta skips the write but still refreshes the open charges, so a call with zero
        // brings the chain back in line.
        if (!delta.isZero())
            dm.Exec(Statement(QStringLiteral("update baseinfo set yskye = ? where flag = 4 and id = ?"),
                              {balance, roomId}));
        RefreshOpenCharges(dm, roomId);
    });
    return balance;
}

std::vector<OpenCharge> OpenChargesOf(TDM &dm, qint64 roomId)
{
    Query q(&dm, QStringLiteral("openCharges"));
    // Takes only valid (istrue = 1) and still open (isover = 0) charges of the room, sorted by
    // month and then id, so the refresh runs oldest first.
    dm.OpenQuery(Statement(QStringLiteral("select id, thismonth, coalesce(ysje, 0) as ysje, "
                                          "coalesce(up_yskye, 0) as up_yskye, coalesce(zj, 0) as zj from cb%1 "
                                          "where isover = 0 and fw_id = ? and istrue = 1 %2")
                               .arg(sql::indexedBy(QStringLiteral("ix_cb_open")), sql::orderBy({"thismonth", "id"})),
                           {roomId}),
                 q);
    std::vector<OpenCharge> charges;
    charges.reserve(size_t(q.recordCount()));
    for (int row = 0; row < q.recordCount(); ++row) {
        OpenCharge c;
        c.id = q.value(row, QStringLiteral("id")).toLongLong();
        c.month = q.value(row, QStringLiteral("thismonth")).toInt();
        c.due = moneyOf(q.value(row, QStringLiteral("ysje")));
        c.previous = moneyOf(q.value(row, QStringLiteral("up_yskye")));
        // Example: ysje 150 over an up_yskye of 50 gives an own amount of 100.
        c.own = c.due - c.previous;
        c.total = moneyOf(q.value(row, QStringLiteral("zj")));
        charges.push_back(c);
    }
    return charges;
}

void RefreshOpenCharges(TDM &dm, qint64 roomId)
{
    dm.inTransaction([&] {
        const std::vector<OpenCharge> charges = OpenChargesOf(dm, roomId);
        // With no open charges the balance is never read, so this call does not throw for a
        // missing room.
        if (charges.empty())
            return;
        Money running = RoomBalance(dm, roomId);
        for (const OpenCharge &c : charges) {
            // Example: balance 20 and an open charge with up_yskye 50, own 100 and zj 300. The
            // shift is -30, so the charge gets up_yskye 20, zj 270, and ysje and ssje of 120 with
            // the words for 120. The next charge must then carry 120. Charges that already match
            // are left untouched.
            if (running != c.previous) {
                const Money shift = running - c.previous;
                const Money due = c.own + running;
                dm.Exec(Statement(QStringLiteral("update cb set up_yskye = ?, zj = ?, ysje = ?, ssje = ?, dxze = ? "
                                                 "where id = ? and isover = 0"),
                                  {running, c.total + shift, due, due, AmountInWords(due), c.id}));
            }
            running += c.own;
        }
    });
}

void LogBalanceChange(TDM &dm, qint64 roomId, Money amount, const QString &op, const QString &memo)
{
    // The time is stored as yyyy-MM-dd HH:mm:ss. Its first ten characters are the date that
    // RoomBalanceDifferences compares with the tenancy start. A roomId of 0 is stored as NULL, and
    // such lines are left out of that check.
    dm.Exec(Statement(QStringLiteral("insert into log(oprman, oprdate, memo, fw_id, amount) values(?, ?, ?, ?, ?)"),
                      {op, now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), memo,
                       roomId == 0 ? QVariant() : QVariant(roomId), amount}));
}

QString roomOwedSql(const QString &room)
{
    // Example for room b with yskye 20 and one open charge of ysje 150 over up_yskye 50: it owes
    // 20 + 100 = 120. With no open charge the sum is NULL, and the outer coalesce turns it into 0.
    return QStringLiteral("(coalesce(%1.yskye, 0) + coalesce((select sum(coalesce(o.ysje, 0) - coalesce(o.up_yskye, 0)) "
                          "from cb o where o.isover = 0 and o.istrue = 1 and o.fw_id = %1.id), 0))")
        .arg(room);
}

QHash<qint64, Money> RoomsOwed(TDM &dm)
{
    Query q(&dm, QStringLiteral("roomsOwed"));
    dm.OpenQuery(Statement(QStringLiteral("select b.id, %1 as owed from baseinfo b where b.flag = 4 and b.expand10 = 1")
                               .arg(roomOwedSql(QStringLiteral("b")))),
                 q);
    QHash<qint64, Money> owed;
    for (int row = 0; row < q.recordCount(); ++row)
        owed.insert(q.value(row, QStringLiteral("id")).toLongLong(), moneyOf(q.value(row, QStringLiteral("owed"))));
    return owed;
}

std::vector<BalanceDifference> RoomBalanceDifferences(TDM &dm)
{
    // Sums per room of one statement, keyed by the room id.
    const auto sums = [&](const QString &text) {
        QHash<qint64, Money> byRoom;
        Query q(&dm, QStringLiteral("history"));
        dm.OpenQuery(Statement(text), q);
        for (int row = 0; row < q.recordCount(); ++row)
            byRoom.insert(q.value(row, QStringLiteral("fw_id")).toLongLong(),
                          moneyOf(q.value(row, QStringLiteral("amount"))));
        return byRoom;
    };
    // The current tenancy of a let room (the newest where there are several).
    const QString tenancy = QStringLiteral("join client_into t on t.fw_id = x.fw_id and t.istrue = 1 and t.id = "
                                           "(select max(t2.id) from client_into t2 where t2.fw_id = x.fw_id "
                                           "and t2.istrue = 1)");
    const QString day = QStringLiteral("substr(%1, 1, 10) >= substr(t.startdate, 1, 10)");
    const QHash<qint64, Money> firstCharges = sums(
        QStringLiteral("select t.fw_id, coalesce(t.ysje, 0) - coalesce(t.hj, 0) as amount from client_into t "
                       "where t.istrue = 1 and t.id = "
                       "(select max(t2.id) from client_into t2 where t2.fw_id = t.fw_id and t2.istrue = 1)"));
    // Closed valid charges are summed over all time, without the tenancy-date test that the
    // supplementary charges and the log get.
    const QHash<qint64, Money> charges = sums(QStringLiteral(
        "select fw_id, sum(coalesce(ysje, 0) - coalesce(up_yskye, 0) - coalesce(ssje, 0)) as amount from cb "
        "where istrue = 1 and isover = 1 group by fw_id"));
    QString items = QStringLiteral("coalesce(x.yj,0)+coalesce(x.fwzj,0)+coalesce(x.dsf,0)+coalesce(x.swf,0)"
                                   "+coalesce(x.znj,0)+coalesce(x.lsfy,0)+coalesce(x.rsfy,0)+coalesce(x.ydfy,0)"
                                   "+coalesce(x.mqfy,0)");
    // Appends field1 to field6 to the nine named amounts, so fifteen amounts of each supplementary
    // row are added up before hj is taken off.
    for (int i = 1; i <= 6; ++i)
        items += QStringLiteral("+coalesce(x.field%1,0)").arg(i);
    const QHash<qint64, Money> supplementary = sums(
        QStringLiteral("select x.fw_id, sum(%1 - coalesce(x.hj, 0)) as amount from bfy x %2 where %3 group by x.fw_id")
            .arg(items, tenancy, day.arg(QStringLiteral("x.expand9"))));
    const QHash<qint64, Money> logged = sums(
        QStringLiteral("select x.fw_id, sum(coalesce(x.amount, 0)) as amount from log x %1 where x.fw_id is not null "
                       "and %2 group by x.fw_id")
            .arg(tenancy, day.arg(QStringLiteral("x.oprdate"))));

    Query rooms(&dm, QStringLiteral("rooms"));
    dm.OpenQuery(Statement(QStringLiteral("select id, code, coalesce(yskye, 0) as yskye, expand10 from baseinfo "
                                          "where flag = 4 ")
                           + sql::orderBy({"bm_id", "code"})),
                 rooms);
    std::vector<BalanceDifference> found;
    for (int row = 0; row < rooms.recordCount(); ++row) {
        BalanceDifference d;
        d.roomId = rooms.value(row, QStringLiteral("id")).toLongLong();
        d.roomCode = rooms.value(row, QStringLiteral("code")).toString();
        const Money stored = moneyOf(rooms.value(row, QStringLiteral("yskye")));
        // A room counts as let only when expand10 is set and it has a valid tenancy. Any other
        // room is expected to hold 0.
        const bool let = rooms.value(row, QStringLiteral("expand10")).toInt() != 0 && firstCharges.contains(d.roomId);
        const Money fromHistory = let ? firstCharges.value(d.roomId) + charges.value(d.roomId)
                                            + supplementary.value(d.roomId) + logged.value(d.roomId)
                                      : Money();
        // Example: a first charge of 500, closed charges of 0, supplementary charges of 20 and
        // logged changes of -100 expect 420. A stored 400 puts the room in the list with 400 and
        // 420 in yuan.
        if (stored != fromHistory) {
            d.stored = stored.yuan();
            d.fromHistory = fromHistory.yuan();
            found.push_back(d);
        }
    }
    return found;
}

QStringList RepairRoomBalances(TDM &dm, const std::vector<BalanceDifference> &rooms, const QString &op)
{
    QStringList left;
    for (const BalanceDifference &d : rooms) {
        try {
            dm.inTransaction([&] {
                const Money stored = RoomBalance(dm, d.roomId);
                // The listed yuan figure is rounded back to the cent and compared with the balance
                // read for update. A mismatch means the room changed after the check, so this
                // throws and the room is not repaired.
                if (stored != RoundCents(d.stored))
                    throw StaleRecordError();
                const Money fromHistory = RoundCents(d.fromHistory);
                // Applies the difference, for example 420 - 400 = +20, through AddToRoomBalance,
                // which joins this transaction and refreshes the open charges.
                AddToRoomBalance(dm, d.roomId, fromHistory - stored);
                // Logged without an amount: the history already holds it.
                LogBalanceChange(dm, d.roomId, Money(), op,
                                 QStringLiteral("数据整理：房号%1的结余由%2改为%3")
                                     .arg(d.roomCode, stored.text(), fromHistory.text()));
                logOperation(dm, QStringLiteral("结余修复"), d.roomCode,
                             ChangeList().add(QStringLiteral("结余"), stored, fromHistory).text());
            });
        } catch (const Error &) {
            // Reached when that room's transaction failed with an Error and was rolled back. Its
            // code is named in the result and the loop goes on with the next room.
            left << d.roomCode;
        }
    }
    return left;
}

} // namespace tw
