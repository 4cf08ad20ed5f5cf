/*
 * Sets a let room's balance, rent-valid date, check-out date and tenancy payment cycle by hand.
 * The list side builds the window's kind once and reads let rooms filtered by number and internal
 * code. ApplyForcedChange checks every typed value first. Then, in one transaction, it confirms
 * the room is still let, writes the dates and the cycle, moves the balance by the difference and
 * logs both the balance change and the old and new values.
 */
#include "registry/ForcedChange.h"

#include "base/Numbers.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "domain/OperationLog.h"
#include "registry/Lists.h"
#include "registry/RoomAccount.h"
#include "registry/Rooms.h"
#include "domain/PaymentCycles.h"

#include <QDate>
#include <QLocale>

namespace tw {

namespace {

BaseinfoKind buildForcedChangeKind()
{
    BaseinfoKind k = roomListKind(QStringLiteral("房屋信息强行变更"), forcedChangeStatement(),
                                  {listColumn("expand30", "管理处"),
                                   listColumn("code", "房号"),
                                   listColumn("dxze", "内部编码"),
                                   listColumn("zkhname", "客户名称", ColumnShow::Tenancy),
                                   listColumn("startdate", "合同开始日期", ColumnShow::Tenancy),
                                   listColumn("jzlx", "收费类型", ColumnShow::Tenancy),
                                   listColumn("yskye", "结余"),
                                   listColumn("zjyxq", "租金有效期"),
                                   listColumn("expand9", "退房日期"),
                                   listColumn("enddate", "合同结束日期", ColumnShow::Tenancy),
                                   listColumn("expand5", "房屋租金")});
    // The panel edits only the balance and the two dates; the room number is read-only and the
    // cycle is not among these fields.
    k.fields = {panelField("code", "房号", FieldKind::ReadOnly), panelField("yskye", "结余", FieldKind::Amount),
                panelField("zjyxq", "租金有效期"), panelField("expand9", "退房日期")};
    return k;
}

// A typed date: null when empty; FieldError when it is no date.
QVariant dateOf(const QString &typed, const QString &column, const QString &label)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return {};
    // Only the exact four-two-two digit form with dashes parses, so a single-digit month or a day
    // the month lacks is rejected.
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw FieldError(column, label + QStringLiteral("不是正确的日期，请按yyyy-mm-dd输入!"));
    return day;
}

} // namespace

const BaseinfoKind &forcedChangeKind()
{
    static const BaseinfoKind kind = buildForcedChangeKind();
    return kind;
}

Statement forcedChangeStatement(const QString &room, const QString &internalCode)
{
    // With both filters empty, the occupied-room list statement is reused instead of the like
    // query.
    if (room.isEmpty() && internalCode.isEmpty())
        return roomListStatement(RoomFilter::Occupied);
    // Each filter becomes a like clause on code and dxze, with its pattern bound as a parameter in
    // that order, and rows are ordered by bm_id.
    return {QStringLiteral("select * from baseinfo where flag=4 and expand10=1 and %1 and %2 %3")
                .arg(sql::likeClause(QStringLiteral("code")), sql::likeClause(QStringLiteral("dxze")),
                     sql::orderBy({"bm_id"})),
            {sql::likePattern(room), sql::likePattern(internalCode)}};
}

void OpenForcedChanges(Records &rooms, const QString &room, const QString &internalCode)
{
    readList(rooms, forcedChangeStatement(room, internalCode));
}

void ApplyForcedChange(TDM &dm, const ForcedChange &change)
{
    // All three typed values are checked before the transaction opens, so a bad number or date
    // throws before anything is read or written.
    const Money balance =
        RequireMoney(change.balance, NumberKind::Amount, QStringLiteral("yskye"), QStringLiteral("结余"));
    const QVariant validUntil = dateOf(change.validUntil, QStringLiteral("zjyxq"), QStringLiteral("租金有效期"));
    const QVariant checkOut = dateOf(change.checkOutDate, QStringLiteral("expand9"), QStringLiteral("退房日期"));
    const QString cycle = change.cycle.trimmed();

    dm.inTransaction([&] {
        // Counts the room's current tenancies. The cycle must be one of paymentCycles when a
        // tenancy exists, or when one was typed anyway: no tenancy with an empty cycle passes,
        // while no tenancy with an unknown typed cycle still throws.
        const int tenancies = dm.Scalar(Statement(QStringLiteral("select count(*) from client_into where istrue=1 "
                                                                 "and fw_id=?"),
                                                  {change.roomId}))
                                  .toInt();
        // The cycle is the tenancy's; a room without one has none to change.
        if ((tenancies > 0 || !cycle.isEmpty()) && !paymentCycles().contains(cycle))
            throw FieldError(QStringLiteral("jzlx"),
                             QStringLiteral("收费类型只能是：") + paymentCycles().join(QStringLiteral("、")) + QLatin1Char('!'));
        // The flag and expand10 conditions confirm the room is still let, and the same read yields
        // the stored balance, code and dates that the log compares against.
        const QVariantList room = dm.FirstRow(Statement(QStringLiteral("select coalesce(yskye, 0), code, zjyxq, expand9 "
                                                                       "from baseinfo where id=? and flag=4 and expand10=1")
                                                            + sql::forUpdate(),
                                                        {change.roomId}));
        if (room.isEmpty())
            throw UserError(QStringLiteral("该房屋已经不是入住状态，不能强行变更!"));
        // The stored balance, coalesced to 0 in the query, is kept before any write so the delta
        // and the log use the value from before this change.
        const QVariant stored = room[0];
        const QString previousCycle =
            dm.Scalar(Statement(QStringLiteral("select jzlx from client_into where istrue=1 and fw_id=?"), {change.roomId}))
                .toString();
        // Only an existing tenancy gets the cycle; with none, the typed cycle is checked but
        // dropped.
        if (tenancies > 0)
            dm.Exec(Statement(QStringLiteral("update client_into set jzlx=? where istrue=1 and fw_id=?"),
                              {cycle, change.roomId}));
        // An empty typed date arrives as a null QVariant, so this clears the stored date rather
        // than keeping it.
        dm.Exec(Statement(QStringLiteral("update baseinfo set zjyxq=?, expand9=? where id=? and flag=4"),
                          {validUntil, checkOut, change.roomId}));
        // The balance moves by the difference to the typed one, logged, so
        // that the room's history still adds up to it.
        const Money before = moneyOf(stored);
        // For example, a stored balance of 100.00 and a typed 80.00 give a delta of -20.00, which
        // is added to the room and logged; a typed 100.00 gives zero and neither happens.
        const Money delta = balance - before;
        if (!delta.isZero()) {
            AddToRoomBalance(dm, change.roomId, delta);
            const QString code = dm.Scalar(Statement(QStringLiteral("select code from baseinfo where id=?"),
                                                     {change.roomId}))
                                     .toString();
            LogBalanceChange(
                dm, change.roomId, delta, change.op,
                QStringLiteral("房屋信息强行变更：房号%1的结余由%2改为%3").arg(code, before.text(), balance.text()));
        }
        // Stored dates are cut to the first ten characters of their text for the log; a null stays
        // null.
        const auto day = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toString().left(10)); };
        // With no tenancy the cycle is logged with the same old and new value.
        logOperation(dm, QStringLiteral("强行变更"), room[1].toString(),
                     ChangeList()
                         .add(QStringLiteral("结余"), before, balance)
                         .add(QStringLiteral("租金有效期"), day(room[2]), validUntil)
                         .add(QStringLiteral("退房日期"), day(room[3]), checkOut)
                         .add(QStringLiteral("收费类型"), previousCycle, tenancies > 0 ? QVariant(cycle) : QVariant(previousCycle))
                         .text());
    });
}

} // namespace tw
