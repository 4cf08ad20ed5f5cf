/*
 * A tenancy is ended and settled against its deposits here, and stored check-outs (tf rows) are
 * listed and corrected. NewCheckOut builds a CheckOutRecord from the current tenancy, the room,
 * its latest valid meter readings and prices. ApplyFinalReadings and computedRefund turn edited
 * final readings into usages, fees and a refund. ConfirmCheckOut re-runs those checks on a copy
 * and then, in one transaction, ends the tenancy, frees the room through ReleaseRoom, zeroes its
 * balance, invalidates its charges and inserts the tf row. The record is written back to the
 * caller only after that transaction returns. SaveCheckOutCorrection posts edits to a stored tf
 * row without recomputing anything.
 */
#include "tenancy/CheckOut.h"

#include "base/AmountInWords.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "domain/FeeFigures.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "data/Statements.h"
#include "registry/RoomAccount.h"

#include <cmath>

namespace tw {

namespace {

// An invalid (unset) date is passed as a null value instead of an empty string.
QVariant iso(const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

} // namespace

// Built once on first call. The fee fields and list columns come from feeFields and
// feeListColumns, placed between the settlement amounts and the balance.
const BaseinfoKind &checkOutKind()
{
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.formCode = kCheckOutCorrectionForm;
        k.caption = QStringLiteral("退房纠正");
        k.focusColumn = QStringLiteral("lxr");
        k.panelCaption = QStringLiteral("退房信息");
        k.deleteName = QStringLiteral("退房信息");
        k.locks = true;
        const auto amount = [](const char *column, const char *label) { return amountField(column, label); };
        PanelField rent = amount("fwzj", "每月房租");
        rent.suffix = QStringLiteral("（元）");
        PanelField balance = amount("yskye", "上次结余");
        balance.suffix = QStringLiteral("（元）");
        k.fields = {panelField("fw_code", "房号", FieldKind::ReadOnly), panelField("lxr", "联系人"),
                    panelField("jzlx", "收费类型"), rent, panelField("tfdate", "退房日期", FieldKind::Date),
                    amount("yj", "应退押金"), amount("thfz", "应收房租"), amount("wyj", "违约金")};
        k.fields << feeFields();
        k.fields << balance << amount("tfje", "财务退还金额") << panelField("memo", "详细说明", FieldKind::Memo)
                 << panelField("js_man", "加锁人", FieldKind::ReadOnly);
        k.columns = {listColumn("glc", "管理处"), listColumn("fw_code", "房号"), listColumn("lxr", "联系人"),
                     listColumn("jzlx", "收费类型"), listColumn("yj", "应退押金"), listColumn("tfje", "退还金额"),
                     listColumn("wyj", "违约金"), listColumn("fwzj", "每月租金"), listColumn("tfdate", "退房日期"),
                     listColumn("thfz", "应收租金")};
        k.columns << feeListColumns();
        k.columns << listColumn("js_man", "加锁人") << listColumn("js_date", "加锁/解锁时间");
        return k;
    }();
    return kind;
}

// Three writes on the room id. The room row (flag 4) is set vacant with its rent validity cleared.
// Every client row (flag 2) bound to the room is unbound. Flag-14 rows pointing at the room are
// deleted. This runs inside the caller's transaction.
void ReleaseRoom(TDM &dm, qint64 roomId)
{
    dm.Exec(Statement(QStringLiteral("update baseinfo set expand10 = 0, zjyxq = null where flag = 4 and id = ?"),
                      {roomId}));
    dm.Exec(Statement(QStringLiteral("update baseinfo set expand8 = 0 where flag = 2 and expand8 = ?"), {roomId}));
    dm.Exec(Statement(QStringLiteral("delete from baseinfo where flag = 14 and expand8 = ?"), {roomId}));
}

QString checkOutQuestion(const CheckOutRecord &r)
{
    QString q = QStringLiteral("确认为房号 %1%2 办理退房吗？\n押金 %3，")
                    .arg(r.roomCode, r.contact.isEmpty() ? QString() : QStringLiteral("（%1）").arg(r.contact),
                         RoundCents(r.deposit).shown(true));
    const Money refund = RoundCents(r.refund);
    // A negative refund means the tenant still owes, so the amount to pay in is shown as its
    // negation; for example, -120.5 shows 120.5.
    if (refund < Money())
        q += QStringLiteral("扣除各项费用后租户还需补交 %1。").arg((-refund).shown(true));
    else
        q += QStringLiteral("扣除各项费用后退还租户 %1。").arg(refund.shown(true));
    q += QStringLiteral("\n退房后房间变为空房，如有错误请在“退房信息纠正”中修改。");
    return q;
}

QString finalReadingColumn(int meter)
{
    // Indexed in the meter order cold water, hot water, electricity, gas, matching the record's
    // arrays.
    static const char *const columns[4] = {"lskd", "rskd", "dbkd", "mqkd"};
    return QString::fromLatin1(columns[meter]);
}

void ApplyFinalReadings(CheckOutRecord &r)
{
    for (int i = 0; i < 4; ++i) {
        const size_t u = size_t(i);
        // An unmetered utility bills nothing. Its final reading is set to the last one, so the
        // stored readings carry over unchanged.
        if (!r.metered[u]) {
            r.usages[u] = r.utilityFees[u] = 0;
            r.finalReadings[u] = r.lastReadings[u];
            continue;
        }
        CheckNumber(r.finalReadings[u], NumberKind::Reading, finalReadingColumn(i), r.captions[u] + QStringLiteral("本次刻度"));
        CheckNumber(r.prices[u], NumberKind::Price, {}, r.captions[u] + QStringLiteral("单价"));
        if (r.finalReadings[u] < r.lastReadings[u])
            throw FieldError(finalReadingColumn(i),
                             r.captions[u] + QStringLiteral("本次刻度不能小于上次刻度%1,请核对!")
                                                 .arg(QString::number(r.lastReadings[u], 'f', 2)));
        // The use to the hundredth, as readings are kept; its fee to the cent.
        r.usages[u] = RoundCents(r.finalReadings[u] - r.lastReadings[u]).yuan();
        // The fee uses the rounded usage. For example, last 120, final 135.5 and price 3.2 give a
        // usage of 15.5 and a fee of 49.6.
        r.utilityFees[u] = RoundCents(r.prices[u] * r.usages[u]).yuan();
    }
}

// Owed is the rent owed, penalty, balance, both fees, the four utility fees and the six custom
// fees. For example, a deposit of 2000 against 500 rent owed, 100 balance and 49.6 in fees gives
// 1350.4 before RoundMoney applies the wholeYuan choice.
double CheckOutRecord::computedRefund(bool wholeYuan) const
{
    double owed = rentOwed + penalty + balance + firstFee + secondFee;
    for (double f : utilityFees)
        owed += f;
    for (double f : custom)
        owed += f;
    return RoundMoney(deposit - owed, wholeYuan).yuan();
}

CheckOutRecord NewCheckOut(TDM &dm, qint64 roomId, bool wholeYuan)
{
    Query q(&dm, QStringLiteral("checkOutDefaults"));
    // The tenancy (a), its room (b, flag 4) and its client (c) are joined. Only a current tenancy
    // (istrue = 1) matches, so an empty result means the room is not let.
    dm.OpenQuery(Statement(QStringLiteral("select a.yj1, a.yj2, a.yj3, a.yj4, a.zkhname, a.jzlx, a.sbyj, a.isls, a.isrs, "
                                          "a.isdf, a.ismq, a.ls, a.rs, a.df, a.mq, b.z1, b.z2, b.z3, b.z4, "
                                          "b.code, b.expand30, "
                                          "b.expand5, c.expand4 as lxdh, b.yskye as jy, b.expand13, b.expand14, b.field1, "
                                          "b.field2, b.field3, b.field4, b.field5, b.field6 "
                                          "from client_into a, baseinfo b, baseinfo c "
                                          "where a.kh_id = c.id and a.istrue = 1 and a.fw_id = b.id and b.flag = 4 "
                                          "and a.fw_id = ?"),
                           {roomId}),
                 q);
    if (q.isEmpty())
        throw UserError(QStringLiteral("该房间还未出租,不能进行退房处理!"));
    CheckOutRecord r;
    r.roomId = roomId;
    r.roomCode = q.text(QStringLiteral("code"));
    r.office = q.text(QStringLiteral("expand30"));
    r.contact = q.text(QStringLiteral("zkhname"));
    r.phone = q.text(QStringLiteral("lxdh"));
    r.cycle = q.text(QStringLiteral("jzlx"));
    r.rent = q.number(QStringLiteral("expand5"));
    r.date = today();
    r.deposit = q.number(QStringLiteral("sbyj"));
    for (int i = 0; i < 4; ++i)
        r.deposits[size_t(i)] = q.number(QStringLiteral("yj%1").arg(i + 1));
    r.firstFee = q.number(QStringLiteral("expand13"));
    r.secondFee = q.number(QStringLiteral("expand14"));
    for (int i = 0; i < 6; ++i)
        r.custom[size_t(i)] = q.number(QStringLiteral("field%1").arg(i + 1));
    r.balance = q.number(QStringLiteral("jy"));
    // The meters: the last readings billed (the tenancy's start readings
    // before the first bill), at the room's prices.
    const char *const notMetered[4] = {"isls", "isrs", "isdf", "ismq"};
    const char *const startReadings[4] = {"ls", "rs", "df", "mq"};
    // The price columns do not follow the meter order: cold water takes z2 and hot water takes z1.
    const char *const prices[4] = {"z2", "z1", "z3", "z4"};
    for (size_t u = 0; u < 4; ++u) {
        r.lastReadings[u] = q.number(QString::fromLatin1(startReadings[u]));
        r.prices[u] = q.number(QString::fromLatin1(prices[u]));
    }
    Query last(&dm, QStringLiteral("lastReadings"));
    // The latest valid charge record, by month and then id, overrides the start readings when one
    // exists.
    dm.OpenQuery(Statement(QStringLiteral("select ls, rs, df, mq from cb where fw_id = ? and istrue = 1 ")
                               + sql::orderBy({sql::descending("thismonth"), sql::descending("id")}),
                           {roomId}),
                 last);
    if (!last.isEmpty())
        for (size_t u = 0; u < 4; ++u)
            r.lastReadings[u] = last.number(QString::fromLatin1(startReadings[u]));
    const FieldCaptions &f = appState().fields;
    const std::array<QString, 4> captions{f.ls, f.rs, f.db, f.mq};
    for (size_t u = 0; u < 4; ++u) {
        // A meter counts only when the tenancy does not exclude it and the room has a price or a
        // reading for it; a zero price and zero reading mean no meter.
        r.metered[u] = q.number(QString::fromLatin1(notMetered[u])) == 0
                       && (r.prices[u] != 0 || r.lastReadings[u] != 0);
        if (!captions[u].trimmed().isEmpty())
            r.captions[u] = captions[u];
    }
    // Final readings start equal to the last ones, so the default usages and utility fees are 0
    // until they are edited.
    r.finalReadings = r.lastReadings;
    ApplyFinalReadings(r);
    r.refund = r.computedRefund(wholeYuan);
    return r;
}

qint64 ConfirmCheckOut(TDM &dm, CheckOutRecord &input, const QString &op)
{
    // Works on a copy, so a throw anywhere leaves the caller's record as it was; input is replaced
    // only after the transaction returns.
    CheckOutRecord r = input;
    ApplyFinalReadings(r);
    CheckNumber(r.deposit, NumberKind::Payment, QStringLiteral("yj"), QStringLiteral("退押金"));
    for (size_t i = 0; i < r.deposits.size(); ++i)
        CheckNumber(r.deposits[i], NumberKind::Payment, QStringLiteral("yj%1").arg(i + 1), QStringLiteral("押金"));
    CheckNumber(r.rentOwed, NumberKind::Amount, QStringLiteral("thfz"), QStringLiteral("退房租"));
    CheckNumber(r.penalty, NumberKind::Amount, QStringLiteral("wyj"), QStringLiteral("违约金"));
    CheckFeeAmounts(r.firstFee, r.secondFee, r.custom);
    CheckNumber(r.refund, NumberKind::Amount, QStringLiteral("tfje"), QStringLiteral("退款金额"));
    dm.inTransaction([&] {
        // The unpaid check runs inside the transaction, so a charge added before commit cannot
        // slip past it.
        const int unpaid = dm.Scalar(Statement(QStringLiteral("select count(*) from cb where istrue = 1 and isover = 0 "
                                                              "and fw_id = ?"),
                                               {r.roomId}))
                               .toInt();
        if (unpaid > 0)
            throw UserError(QStringLiteral("该房有结算未收费的记录,请先进行收费处理或者删除结算,再进行退房!"));
        // Only the current tenancy ends here; earlier ones keep their dates.
        if (dm.Exec(Statement(QStringLiteral("update client_into set istrue = 0, tfdate = ? where istrue = 1 and fw_id = ?"),
                              {iso(r.date), r.roomId}))
            == 0)
            throw UserError(QStringLiteral("该房间还未出租,不能进行退房处理!"));
        // The deposit settles what the room owed: its account starts again at
        // nothing for the next tenant.
        const Money balance = RoomBalance(dm, r.roomId);
        // The record's balance was read when NewCheckOut ran. A different live balance means the
        // refund was computed on stale figures, so the operator must start again.
        if (balance != RoundCents(r.balance))
            throw UserError(QStringLiteral("该房的结余已经变化(现为%1元),请关闭后重新退房!").arg(balance.text()));
        ReleaseRoom(dm, r.roomId);
        AddToRoomBalance(dm, r.roomId, -balance);
        dm.Exec(Statement(QStringLiteral("update baseinfo set expand9 = ? where flag = 4 and id = ?"),
                          {iso(r.date), r.roomId}));
        // Every charge record of the room is invalidated, not only the unpaid ones, so the next
        // tenancy's readings start from this tf row.
        dm.Exec(Statement(QStringLiteral("update cb set istrue = 0 where fw_id = ?"), {r.roomId}));
        r.id = dm.NextId(QStringLiteral("tf"));
        // The order of v must match the column list of the insert below. This gives 46 values
        // bound as placeholders, with clientflag the one literal.
        QVariantList v{r.id,        r.roomId,  r.roomCode, r.office,   r.contact,  r.phone,        r.cycle,
                       RoundCents(r.rent), iso(r.date), iso(today()), op, RoundCents(r.deposit)};
        for (double d : r.deposits)
            v << RoundCents(d);
        v << RoundCents(r.rentOwed) << RoundCents(r.penalty) << RoundCents(r.refund) << RoundCents(r.firstFee)
          << RoundCents(r.secondFee);
        for (double f : r.custom)
            v << RoundCents(f);
        for (double f : r.utilityFees)
            v << RoundCents(f);
        for (double u : r.usages)
            v << u;
        for (double k : r.lastReadings)
            v << k;
        for (double k : r.finalReadings)
            v << k;
        v << RoundCents(r.balance) << AmountInWords(RoundCents(r.refund)) << r.memo;
        dm.Exec(Statement(
            QStringLiteral("insert into tf(id, fw_id, fw_code, glc, lxr, lxdh, jzlx, fwzj, tfdate, cldate, kdr, yj, yj1, "
                           "yj2, yj3, yj4, thfz, wyj, tfje, dsf, swf, field1, field2, field3, field4, field5, field6, "
                           "lsfy, rsfy, ydfy, mqfy, lsyl1, rsyl1, ydl1, mqyl1, upls, uprs, upydl, upmqyl, lskd, rskd, "
                           "dbkd, mqkd, yskye, dxze, memo, clientflag) values(%1, '6666666666')")
                .arg(placeholders(v.size())),
            v));
        logOperation(dm, QStringLiteral("退房"), r.roomCode,
                     ChangeList()
                         .value(QStringLiteral("退房编号"), r.id)
                         .value(QStringLiteral("联系人"), r.contact)
                         .value(QStringLiteral("退房日期"), r.date)
                         .value(QStringLiteral("结余"), balance)
                         .value(QStringLiteral("应退押金"), RoundCents(r.deposit))
                         .value(QStringLiteral("应收房租"), RoundCents(r.rentOwed))
                         .value(QStringLiteral("违约金"), RoundCents(r.penalty))
                         .value(QStringLiteral("退还金额"), RoundCents(r.refund))
                         .text());
    });
    input = r;
    return r.id;
}

void OpenCheckOutSlip(TDM &dm, Records &rows, qint64 checkOutId)
{
    dm.OpenQuery(checkOutStatement(checkOutId), asQuery(rows));
}

void OpenCheckOuts(TDM &dm, Records &listRecords, const QString &roomCode)
{
    Query &list = asQuery(listRecords);
    dm.OpenQuery(Statement(QStringLiteral("select * from tf where %1 %2")
                               .arg(sql::likeClause(QStringLiteral("fw_code")),
                                    sql::orderBy({sql::descending("tfdate"), sql::descending("id")})),
                           {sql::likePattern(roomCode)}),
                 list);
}

void SaveCheckOutCorrection(TDM &dm, Records &listRecords)
{
    Query &list = asQuery(listRecords);
    // dxze is set before the transaction so the refund in words follows an edited tfje when the
    // record is posted.
    list.setValue(QStringLiteral("dxze"), AmountInWords(moneyOf(list.value(QStringLiteral("tfje")))));
    dm.inTransaction([&] {
        // Taken before PostMarked writes the record, so the log lists the edits being saved.
        const QString changes = pendingChangesText(list, &checkOutKind());
        dm.PostMarked(list);
        logOperation(dm, QStringLiteral("退房纠正"), list.text(QStringLiteral("fw_code")),
                     QStringLiteral("退房编号：%1；").arg(list.integer(QStringLiteral("id"))) + changes);
    });
}

} // namespace tw
