/*
 * Backs the charge-correction window and the deletion of collected charges. paidChargeKind
 * describes the window, and OpenPaidCharges fills its list. SaveChargeCorrection and
 * DeletePaidCharge keep the room's balance in step by reading a charge's effect (ysje less
 * up_yskye less ssje, zero for an invalid or missing record) around the change and applying the
 * difference through applyToRoom. Each writes the charge, the balance and the operation log inside
 * one transaction of the data module, so a failure leaves none of them changed.
 */
#include "charging/ChargeCorrections.h"

#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"
#include "tenancy/FirstCharge.h"

namespace tw {

const BaseinfoKind &paidChargeKind()
{
    // Built once by the lambda on the first call; every later call returns the same object.
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.formCode = kChargeCorrectionForm;
        k.caption = QStringLiteral("收费数据纠正");
        k.panelCaption = QStringLiteral("收费信息框");
        k.deleteName = QStringLiteral("收费信息");
        k.locks = true;
        k.table = QStringLiteral("cb");
        // Shorthand so the field list below stays readable.
        const auto amount = [](const char *column, const char *label) { return amountField(column, label); };
        PanelField cycle = panelField("jzlx", "收费类型", FieldKind::Choice);
        cycle.choices = paymentCycles();
        k.fields = {panelField("fw_code", "房号", FieldKind::ReadOnly), panelField("lxr", "联系人", FieldKind::ReadOnly),
                    panelField("lxdh", "联系电话", FieldKind::ReadOnly), panelField("jfdate1", "结算时间", FieldKind::ReadOnly),
                    panelField("thismonth", "结算月份", FieldKind::ReadOnly), panelField("js_man", "加锁人", FieldKind::ReadOnly),
                    amount("ysje", "应收金额"), amount("ssje", "财务实收金额"),
                    panelField("cldate", "财务收费日期", FieldKind::Date), panelField("zjyxq", "租金有效期", FieldKind::Date),
                    cycle, amount("yskye", "本次结余"), amount("up_yskye", "上次结余"), amount("znj", "滞纳金"),
                    amount("fwzj", "房屋租金")};
        // The order of k.fields is the panel's order: the fee fields come after the rent and
        // before the contract end.
        k.fields << feeFields();
        k.fields << panelField("enddate", "合同结束日期", FieldKind::Date) << amount("fwzj_new", "新的每月租金");
        k.focusColumn = QStringLiteral("ysje");
        k.columns = {listColumn("thismonth", "结算月份"), listColumn("fw_code", "房号"), listColumn("fwcode", "内部编码"),
                     listColumn("lxr", "联系人"), listColumn("ysje", "应收金额"), listColumn("ssje", "财务实收金额"),
                     listColumn("cldate", "财务收费日期"), listColumn("yskye", "本次结余"),
                     listColumn("zjyxq", "租金有效期"), listColumn("upthismonth", "上次结算月份"),
                     listColumn("fwzj", "房租"), listColumn("jzlx", "收费类型"), listColumn("jfdate1", "结算时间"),
                     listColumn("lxdh", "联系电话"), listColumn("istrue", "有效记录", ColumnShow::Check),
                     listColumn("js_man", "加锁人"), listColumn("js_date", "加锁/解锁时间")};
        return k;
    }();
    return kind;
}

void OpenPaidCharges(TDM &dm, Records &listRecords, const PaidChargeFilter &f)
{
    Query &list = asQuery(listRecords);
    // isover = 1 keeps the list to collected charges. Both like conditions are always present,
    // with their patterns passed in the same order.
    QString sql = QStringLiteral("select * from cb where isover = 1 and %1 and %2")
                      .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode")));
    QVariantList params{sql::likePattern(f.roomCode), sql::likePattern(f.internalCode)};
    // A month of 0 adds no condition.
    if (f.month != 0) {
        sql += QStringLiteral(" and thismonth = ?");
        params << f.month;
    }
    // id last keeps a room's several charges of one month in a fixed order.
    dm.OpenQuery(Statement(sql + QLatin1Char(' ') + sql::orderBy({"thismonth", "fw_code", "id"}), params), list);
}

namespace {

// A closed charge's room and what it added to the room's balance; room 0
// when it is gone or adds nothing (a record of an ended tenancy).
std::pair<qint64, Money> effectOf(TDM &dm, qint64 chargeId)
{
    // Example: ysje 1200, up_yskye 200 and ssje 900 give an effect of 100 added to the room's
    // balance. An uncollected record (isover 0) yields no row and counts as room 0.
    Query q(&dm, QStringLiteral("paidCharge"));
    dm.OpenQuery(Statement(QStringLiteral("select fw_id, istrue, coalesce(ysje, 0) - coalesce(up_yskye, 0) - "
                                          "coalesce(ssje, 0) as effect from cb where id = ? and isover = 1"),
                           {chargeId}),
                 q);
    if (q.isEmpty() || !q.boolean(QStringLiteral("istrue")))
        return {0, Money()};
    return {q.integer(QStringLiteral("fw_id")), moneyOf(q.value(QStringLiteral("effect")))};
}

void applyToRoom(TDM &dm, qint64 roomId, Money delta)
{
    // Room 0 from effectOf means there is nothing to apply.
    if (roomId == 0)
        return;
    // A room deleted since keeps no account.
    if (dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 4 and id = ?"), {roomId})).toInt() == 0)
        return;
    AddToRoomBalance(dm, roomId, delta);
}

} // namespace

void SaveChargeCorrection(TDM &dm, Records &listRecords)
{
    Query &list = asQuery(listRecords);
    // The amount in words is refreshed from the edited ssje before posting, so it is stored along
    // with the rest.
    list.setValue(QStringLiteral("dxze"), AmountInWords(moneyOf(list.value(QStringLiteral("ssje")))));
    const qint64 id = list.integer(QStringLiteral("id"));
    dm.inTransaction([&] {
        // Read before PostMarked so it reflects the stored record. The change text is also taken
        // here, while the edits are still pending.
        const auto before = effectOf(dm, id);
        const QString changes = pendingChangesText(list, &paidChargeKind());
        dm.PostMarked(list);
        const auto after = effectOf(dm, id);
        // The old effect is taken off and the new one added. For example, 100 before and 150 after
        // gives −100 then +150, a net +50. If istrue is cleared, the after-room is 0 and only the
        // −100 applies.
        applyToRoom(dm, before.first, -before.second);
        applyToRoom(dm, after.first, after.second);
        logOperation(dm, QStringLiteral("收费纠正"), list.text(QStringLiteral("fw_code")),
                     QStringLiteral("收费编号：%1；%2月；").arg(id).arg(list.text(QStringLiteral("thismonth"))) + changes);
    });
}

void DeletePaidCharge(TDM &dm, qint64 chargeId, const QString &op)
{
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("deleted"));
        // Read before the delete, since the log lines below need its room, month and amount.
        dm.OpenQuery(Statement(QStringLiteral("select fw_id, fw_code, thismonth, ssje from cb where id = ? and isover = 1"),
                               {chargeId}),
                     q);
        // A charge already deleted or not collected cannot be deleted here.
        if (q.isEmpty())
            throw StaleRecordError();
        const auto effect = effectOf(dm, chargeId);
        // The charges it carried owe again what they owed; their own amounts
        // leave the room's balance with it.
        Query carried(&dm, QStringLiteral("carried"));
        // Must be read before the update below, which clears carried_to. Their own amounts are
        // ysje less up_yskye.
        dm.OpenQuery(Statement(QStringLiteral("select id, coalesce(ysje, 0) - coalesce(up_yskye, 0) as own from cb "
                                              "where carried_to = ? and isover = 1 and istrue = 1"),
                               {chargeId}),
                     carried);
        Money reopened;
        for (int row = 0; row < carried.recordCount(); ++row)
            reopened += moneyOf(carried.value(row, QStringLiteral("own")));
        // Each carried charge goes back to open, owing its full ysje with nothing received.
        dm.Exec(Statement(QStringLiteral("update cb set isover = 0, ssje = ysje, yskye = 0, cldate = null, "
                                         "oprman_sf = null, carried_to = null where carried_to = ? and isover = 1"),
                          {chargeId}));
        dm.Exec(Statement(QStringLiteral("delete from cb where id = ?"), {chargeId}));
        // Example: a deleted charge with ysje 1500, up_yskye 300 and ssje 1500 has effect −300. If
        // it carried one charge of own amount 300, the delta is 300 − 300 = 0.
        applyToRoom(dm, effect.first, -effect.second - reopened);
        // Room 0 and a zero amount: the entry records the deletion as text only.
        LogBalanceChange(dm, 0, Money(), op,
                         QStringLiteral("删除收费记录：房号%1 %2月 实收%3元")
                             .arg(q.text(QStringLiteral("fw_code")), q.text(QStringLiteral("thismonth")),
                                  QString::number(q.number(QStringLiteral("ssje")), 'f', 2)));
        logOperation(dm, QStringLiteral("删除收费"), q.text(QStringLiteral("fw_code")),
                     ChangeList()
                         .value(QStringLiteral("收费编号"), chargeId)
                         .value(QStringLiteral("结算月份"), q.text(QStringLiteral("thismonth")))
                         .value(QStringLiteral("实收金额"), moneyOf(q.value(QStringLiteral("ssje"))))
                         .value(QStringLiteral("重新待收的结算"), carried.recordCount())
                         .text());
    });
}

} // namespace tw
