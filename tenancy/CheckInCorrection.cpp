/*
 * Stored check-ins (client_into rows) are listed, corrected and deleted here, with the client and
 * room rows in baseinfo kept in step. checkInCorrectionKind describes the record's panel and list.
 * OpenTenancies fills the list that SaveCheckInCorrection and DeleteCheckIn then act on, using the
 * list's current record. Both run their writes in one transaction and refuse a record locked by
 * another operator. A current tenancy binds its client to the room through the client row's
 * expand8. Deleting a current tenancy frees the room and zeroes its balance.
 */
#include "tenancy/CheckInCorrection.h"

#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"
#include "tenancy/CheckOut.h"
#include "tenancy/FirstCharge.h"

namespace tw {

namespace {

// The charge types offered for jzlx_old: every payment cycle except the daily one, since a tenancy
// is settled on a day of the month.
QStringList monthCycles()
{
    QStringList cycles = paymentCycles();
    cycles.removeAll(kDailyCycle);
    return cycles;
}

// Shared by CheckCheckInDeletable, which DeleteCheckIn also runs, so both report an open charge
// record the same way.
const QString kOpenChargeMessage =
    QStringLiteral("房号有结算信息,不能删除入住,请先删除结算或进行收费处理,再删除入住信息!");

} // namespace

// Built once on first call by the lambda and then shared. The fields and columns follow the order
// shown in the panel and list. The field0 to field6 entries have blank labels and take their
// captions from the given keys.
const BaseinfoKind &checkInCorrectionKind()
{
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.formCode = kCheckInCorrectionForm;
        k.caption = QStringLiteral("客户入住纠正");
        k.panelCaption = QStringLiteral("客户入住输入框");
        k.deleteName = QStringLiteral("入住信息");
        k.table = QStringLiteral("client_into");
        k.locks = true;
        PanelField payDay = panelField("jfdate", "结算时间", FieldKind::Number);
        payDay.suffix = QStringLiteral("（号）<0表月底结算>");
        PanelField cycle = panelField("jzlx_old", "入住时收费类型", FieldKind::Choice);
        cycle.choices = monthCycles();
        k.fields = {panelField("zkhname", "客户名称", FieldKind::ReadOnly),
                    panelField("fw_code", "房号", FieldKind::ReadOnly),
                    panelField("js_man", "加锁人", FieldKind::ReadOnly),
                    panelField("startdate", "合同开始日期", FieldKind::Date),
                    panelField("enddate", "合同结束日期", FieldKind::Date),
                    payDay,
                    cycle,
                    panelField("zjyxq_zx", "入住时租金有效期", FieldKind::Date),
                    amountField("yjfy", "入住租金"),
                    amountField("fwzj", "每月租金"),
                    panelField("sbyj", "押金合计", FieldKind::ReadOnly),
                    amountField("rzds", "", "field0"),
                    amountField("rzqt", "", "field01")};
        for (const char *key : {"field1", "field2", "field3", "field4", "field5", "field6"})
            k.fields << amountField(key, "", key);
        k.fields << amountField("ysje", "应收金额") << amountField("yj1", "房屋押金") << amountField("yj2", "水电押金")
                 << amountField("yj3", "设备押金") << amountField("yj4", "其他押金")
                 << panelField("zjdzrq", "租金递增日期", FieldKind::Date) << amountField("yskye", "本次结余")
                 << panelField("memo", "详细说明", FieldKind::Memo) << panelField("istrue", "有效", FieldKind::Check);

        k.columns = {listColumn("glc", "管理处"),        listColumn("fw_code", "房号"),
                     listColumn("fwcode", "内部编码"),   listColumn("zkhname", "客户名称"),
                     listColumn("fwzj", "每月租金"),     listColumn("ysje", "应收金额"),
                     listColumn("jzlx_old", "收费类型"), listColumn("jfdate", "结算时间"),
                     listColumn("zjdzrq", "租金递增日期"), listColumn("startdate", "合同开始日期"),
                     listColumn("enddate", "合同结束日期"), listColumn("sbyj", "入住押金"),
                     listColumn("yjfy", "入住租金"),     listColumn("rzds", "", ColumnShow::Value, "field0"),
                     listColumn("rzqt", "", ColumnShow::Value, "field01")};
        for (const char *key : {"field1", "field2", "field3", "field4", "field5", "field6"})
            k.columns << listColumn(key, "", ColumnShow::Value, key);
        k.columns << listColumn("yj1", "房屋押金") << listColumn("yj2", "水电押金") << listColumn("yj3", "设备押金")
                  << listColumn("yj4", "其他押金") << listColumn("memo", "详细说明") << listColumn("js_man", "加锁人")
                  << listColumn("js_date", "加锁/解锁时间");
        return k;
    }();
    return kind;
}

// ended selects istrue = 0 instead of 1. Each search text becomes a LIKE pattern on its column.
// Rows come newest registration (kdrq) first, with id breaking ties.
void OpenTenancies(TDM &dm, Records &listRecords, const TenancySearch &search, bool ended)
{
    Query &list = asQuery(listRecords);
    list.setBaseTable(QStringLiteral("client_into"));
    dm.OpenQuery(
        Statement(QStringLiteral("select * from client_into where istrue = ? and %1 and %2 and %3 %4")
                      .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode")),
                           sql::likeClause(QStringLiteral("zkhname")),
                           sql::orderBy({sql::descending("kdrq"), sql::descending("id")})),
                  {ended ? 0 : 1, sql::likePattern(search.roomCode), sql::likePattern(search.internalCode),
                   sql::likePattern(search.client)}),
        list);
}

// The number checks run before the transaction, so bad input writes nothing. Inside the
// transaction, the stored row is locked and re-read, the client bindings are moved, the record is
// posted, the room balance is adjusted and the change is logged, in that order.
void SaveCheckInCorrection(TDM &dm, Records &listRecords, const QString &op)
{
    Query &list = asQuery(listRecords);
    if (list.atEnd())
        throw UserError(QStringLiteral("没有可编辑的数据!"));
    TDM::CheckLock(list, op);
    const qint64 id = list.integer(QStringLiteral("id"));
    const qint64 roomId = list.integer(QStringLiteral("fw_id"));
    const qint64 clientId = list.integer(QStringLiteral("kh_id"));
    const bool current = list.boolean(QStringLiteral("istrue"));
    // sbyj is rebuilt from the four deposits, each rounded to the cent; for example 1000, 200, 0
    // and 50 give 1250.
    Money deposits;
    for (int i = 1; i <= 4; ++i) {
        const QString column = QStringLiteral("yj%1").arg(i);
        deposits += RoundCents(CheckNumber(list.number(column), NumberKind::Payment, column, QStringLiteral("押金")));
    }
    CheckNumber(list.number(QStringLiteral("fwzj")), NumberKind::Payment, QStringLiteral("fwzj"), QStringLiteral("租金"));
    CheckNumber(list.number(QStringLiteral("ysje")), NumberKind::Amount, QStringLiteral("ysje"), QStringLiteral("应收金额"));
    CheckNumber(list.number(QStringLiteral("hj")), NumberKind::Amount, QStringLiteral("hj"), QStringLiteral("合计"));
    RequireNumber(list.text(QStringLiteral("jfdate")), NumberKind::PayDay, QStringLiteral("jfdate"), QStringLiteral("收费时间"));
    // The one-current-tenancy rule is checked here, excluding this row's own id, so re-saving an
    // already current tenancy passes.
    dm.inTransaction([&] {
        if (current
            && dm.Scalar(Statement(QStringLiteral("select count(*) from client_into where istrue = 1 and fw_id = ? "
                                                  "and id <> ?"),
                                   {roomId, id}))
                       .toInt()
                   > 0)
            throw UserError(list.text(QStringLiteral("fw_code"))
                            + QStringLiteral("房号已有有效的入住信息,一个房号只能有一个有效入住!"));
        // for update locks the row, so kh_id, ysje and istrue are the values this save replaces.
        // coalesce turns a null ysje into 0 for the difference below.
        const QVariantList stored = dm.FirstRow(Statement(
            QStringLiteral("select kh_id, coalesce(ysje, 0), istrue from client_into where id = ?") + sql::forUpdate(), {id}));
        // A tenancy ends at check-out, which settles the deposit and the last
        // readings and frees the room; unticking 有效 here would leave the
        // room let to nobody.
        if (!current && stored.value(2).toInt() != 0)
            throw FieldError(QStringLiteral("istrue"),
                             QStringLiteral("要结束该租户的入住，请用【退房处理】（退房会结清押金和费用并空出房间）!"));
        // When the client changed, the old client is unbound, but only if it still points at this
        // room; a binding to another room is left alone.
        const qint64 previousClient = stored.value(0).toLongLong();
        const Money previousDue = moneyOf(stored.value(1));
        if (previousClient != 0 && previousClient != clientId)
            dm.Exec(Statement(QStringLiteral("update baseinfo set expand8 = 0 where flag = 2 and id = ? and expand8 = ?"),
                              {previousClient, roomId}));
        // Only a current tenancy holds the room; an ended one binds nobody.
        if (current && clientId != 0) {
            // The address is the code of the flag-16 row whose expand4 matches this room's
            // expand7. It is copied to the client row together with the room id and room code.
            const QString address =
                dm.Scalar(Statement(QStringLiteral("select b.code from baseinfo a, baseinfo b where a.flag = 4 "
                                                   "and b.flag = 16 and a.expand7 = b.expand4 and a.id = ?"),
                                    {roomId}))
                    .toString();
            dm.Exec(Statement(QStringLiteral("update baseinfo set expand8 = ?, zdb = ?, expand6 = ? where flag = 2 and id = ?"),
                              {roomId, list.text(QStringLiteral("fw_code")), address, clientId}));
        }
        // These derived columns are set before posting so they are written with the edits: the
        // deposit total, the charges' check-in date taken from startdate, and hj in words.
        list.setValue(QStringLiteral("sbyj"), deposits);
        list.setValue(QStringLiteral("cs_cb_date"), list.value(QStringLiteral("startdate")));
        list.setValue(QStringLiteral("dxze"), AmountInWords(moneyOf(list.value(QStringLiteral("hj")))));
        // Taken before PostMarked writes the record, so the log lists the edits being saved.
        const QString changes = pendingChangesText(list, &checkInCorrectionKind());
        dm.PostMarked(list);
        // A corrected first charge of the current tenancy is owed instead of
        // the one charged at check-in.
        const Money due = moneyOf(list.value(QStringLiteral("ysje")));
        // The balance moves by the change only; for example, 1500 stored and 1800 now adds 300.
        // Without a stored row there is no previous figure, so nothing is added.
        if (current && !stored.isEmpty() && due != previousDue)
            AddToRoomBalance(dm, roomId, due - previousDue);
        logOperation(dm, QStringLiteral("入住纠正"), list.text(QStringLiteral("fw_code")),
                     QStringLiteral("入住编号：%1；").arg(id) + changes);
    });
}

// Deleting an ended tenancy is not blocked by charge records; only a current one whose room has an
// unfinished (isover = 0) valid cb row is refused.
void CheckCheckInDeletable(TDM &dm, const Records &listRecords, const QString &op)
{
    const Query &list = asQuery(listRecords);
    if (list.atEnd())
        throw UserError(QStringLiteral("没有可删除的数据!"));
    TDM::CheckLock(list, op);
    if (list.boolean(QStringLiteral("istrue"))
        && dm.Scalar(Statement(QStringLiteral("select count(*) from cb where isover = 0 and istrue = 1 and fw_id = ?"),
                               {list.integer(QStringLiteral("fw_id"))}))
                   .toInt()
               > 0)
        throw UserError(kOpenChargeMessage);
}

// The check runs inside the transaction, so the count of open charges and the delete see the same
// state.
void DeleteCheckIn(TDM &dm, Records &listRecords, const QString &op)
{
    Query &list = asQuery(listRecords);
    dm.inTransaction([&] {
        CheckCheckInDeletable(dm, list, op);
        const bool current = list.boolean(QStringLiteral("istrue"));
        const qint64 roomId = list.integer(QStringLiteral("fw_id"));
        const QString room = list.text(QStringLiteral("fw_code"));
        // The record's text is captured before deleteCurrent, while the row is still current in
        // the list.
        const QString removed = QStringLiteral("入住编号：%1；").arg(list.integer(QStringLiteral("id")))
                                + recordText(list, &checkInCorrectionKind());
        list.deleteCurrent();
        if (current) {
            // A check-in entered by mistake: the room is vacant again and
            // owes nothing.
            ReleaseRoom(dm, roomId);
            // Adds the negative of the balance, so a balance of 300 gets -300 and ends at 0.
            AddToRoomBalance(dm, roomId, -RoomBalance(dm, roomId));
        }
        logOperation(dm, QStringLiteral("删除入住"), room, removed);
    });
}

} // namespace tw
