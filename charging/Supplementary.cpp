/*
 * Builds, stores, corrects and deletes a room's supplementary charges in table bfy, keeping the
 * room's balance in step with each charge. NewSupplementaryCharge fills a charge from the room's
 * row, and the panel's amountChanged and receivedChanged recompute received and balance as the
 * user edits. The save, correction and delete functions each run in one transaction: they write
 * the row, shift the room's balance by the charge's effect (or by the change in it) and log the
 * figures. storedColumns and rowValues must list the same columns in the same order, because
 * inserts and updates pair them by position.
 */
#include "charging/Supplementary.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "domain/FeeFigures.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/BaseinfoKinds.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"
#include "domain/ActionRegistry.h"
#include "tenancy/CheckIn.h"

namespace tw {

namespace {

const char *const kUtilityColumns[4] = {"lsfy", "rsfy", "ydfy", "mqfy"};

// An invalid date binds as a null value rather than as an empty string.
QVariant iso(const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

// The stored columns of a charge, in the order of rowValues().
QStringList storedColumns()
{
    // Twenty-five columns in all: ten fixed, six custom fees, four utilities and five totals.
    // rowValues must yield its values in exactly this order.
    QStringList c{QStringLiteral("fw_id"), QStringLiteral("code"), QStringLiteral("glc"), QStringLiteral("khname"),
                  QStringLiteral("expand9"), QStringLiteral("expand20"), QStringLiteral("yj"), QStringLiteral("fwzj"),
                  QStringLiteral("dsf"), QStringLiteral("swf")};
    for (int i = 1; i <= 6; ++i)
        c << QStringLiteral("field%1").arg(i);
    for (const char *u : kUtilityColumns)
        c << QString::fromLatin1(u);
    c << QStringLiteral("znj") << QStringLiteral("up_yskye") << QStringLiteral("hj") << QStringLiteral("yskye")
      << QStringLiteral("dxze");
    return c;
}

QVariantList rowValues(const SupplementaryCharge &c)
{
    // Every amount is rounded to cents before it is stored. The date is stored as an ISO string,
    // which lets the list filter compare its first ten characters.
    QVariantList v{c.roomId, c.roomCode, c.office, c.client, iso(c.date), c.memo, RoundCents(c.deposit),
                   RoundCents(c.rent), RoundCents(c.firstFee), RoundCents(c.secondFee)};
    for (double f : c.custom)
        v << RoundCents(f);
    for (double u : c.utilities)
        v << RoundCents(u);
    // The last value is the received amount written out in words, so the stored words always match
    // the rounded received figure.
    v << RoundCents(c.lateFee) << RoundCents(c.previousBalance) << RoundCents(c.received) << RoundCents(c.balance)
      << AmountInWords(RoundCents(c.received));
    return v;
}

} // namespace

double SupplementaryCharge::amountDue() const
{
    // The previous balance is included, so a fresh charge with no amounts entered still asks for
    // what the room already owes.
    double sum = deposit + rent + firstFee + secondFee + lateFee + previousBalance;
    for (double f : custom)
        sum += f;
    for (double u : utilities)
        sum += u;
    return sum;
}

// The previous balance cancels out, so the effect does not depend on it. Example: deposit 500,
// rent 1000, previous 200 and received 1200 give 1700 − 200 − 1200 = 300 added to the room's
// balance.
Money SupplementaryCharge::effect() const { return RoundCents(amountDue() - previousBalance - received); }

void SupplementaryCharge::amountChanged()
{
    // Example: with an amount due of 1700, received becomes 1700 and balance becomes 0.
    received = RoundCents(amountDue()).yuan();
    balance = 0;
}

// Example: amount due 1700 and received 1200 give a balance of 500. A received amount above the
// amount due gives a negative balance.
void SupplementaryCharge::receivedChanged() { balance = RoundCents(amountDue() - received).yuan(); }

const BaseinfoKind &supplementaryKind()
{
    // Built once, on first call, by a static initialiser; every later call returns the same
    // object.
    static const BaseinfoKind kind = [] {
        BaseinfoKind k;
        k.formCode = formcode::SupplementaryCharges;
        k.caption = QStringLiteral("中途补交费用");
        k.panelCaption = QStringLiteral("补交费用信息");
        k.deleteName = QStringLiteral("信息");
        k.locks = true;
        k.table = QStringLiteral("bfy");
        const auto amount = [](const char *column, const char *label) {
            PanelField f = amountField(column, label);
            f.suffix = QStringLiteral("（元）");
            return f;
        };
        // Same as amount(), but read-only: the two balances are computed, not typed.
        const auto shown = [&](const char *column, const char *label) {
            PanelField f = amount(column, label);
            f.readOnly = true;
            return f;
        };
        // Fee fields from feeFields() go between rent and the late fee. The list columns follow
        // the same pattern with feeListColumns().
        k.fields = {panelField("code", "房号", FieldKind::ReadOnly), panelField("khname", "客户名称", FieldKind::ReadOnly),
                    panelField("expand9", "收费日期", FieldKind::Date), amount("yj", "押金"), amount("fwzj", "租金")};
        k.fields << feeFields();
        // Money paid back to the tenant is a negative amount received.
        PanelField received = amount("hj", "实收金额");
        received.suffix = QStringLiteral("（元，退款给租户填负数）");
        k.fields << amount("znj", "滞纳金") << shown("up_yskye", "上次结余") << received
                 << shown("yskye", "本次结余") << panelField("expand20", "详细说明", FieldKind::Memo)
                 << panelField("js_man", "加锁人", FieldKind::ReadOnly);
        k.focusColumn = QStringLiteral("yj");
        k.columns = {listColumn("expand9", "收费日期"), listColumn("glc", "管理处"), listColumn("code", "房号"),
                     listColumn("khname", "客户名称"), listColumn("up_yskye", "上次结余"), listColumn("hj", "实收金额"),
                     listColumn("yskye", "本次结余"), listColumn("yj", "押金"), listColumn("fwzj", "租金")};
        k.columns << feeListColumns();
        k.columns << listColumn("znj", "滞纳金") << listColumn("expand20", "详细说明") << listColumn("js_man", "加锁人")
                  << listColumn("js_date", "加锁/解锁时间");
        return k;
    }();
    return kind;
}

SupplementaryCharge NewSupplementaryCharge(TDM &dm, qint64 roomId)
{
    // The previous balance defaults to 0 when the room's balance is null. The client is the
    // largest current check-in name on the room.
    Query q(&dm, QStringLiteral("supplementaryRoom"));
    dm.OpenQuery(Statement(QStringLiteral("select r.code, r.expand30, coalesce(r.yskye, 0) as yskye, "
                                          "(select max(t.zkhname) from client_into t where t.istrue = 1 "
                                          "and t.fw_id = r.id) as khname from baseinfo r where r.flag = 4 and r.id = ?"),
                           {roomId}),
                 q);
    // Only rows with flag 4 count as rooms.
    if (q.isEmpty())
        throw UserError(QStringLiteral("该房间不存在!"));
    SupplementaryCharge c;
    c.roomId = roomId;
    c.roomCode = q.text(QStringLiteral("code"));
    c.office = q.text(QStringLiteral("expand30"));
    c.client = q.text(QStringLiteral("khname"));
    c.date = today();
    c.previousBalance = moneyOf(q.value(QStringLiteral("yskye"))).yuan();
    // Received starts equal to the previous balance. With no other amounts the effect is then 0,
    // and the charge just settles what is owed.
    c.received = c.previousBalance;
    return c;
}

namespace {

// Every amount of the charge within the money range. A negative amount is a
// credit; a negative amount received is money paid back to the tenant.
void checkAmounts(const SupplementaryCharge &c)
{
    // Each check is passed a column name and a caption, used to name the offending field.
    CheckNumber(c.deposit, NumberKind::Amount, QStringLiteral("yj"), QStringLiteral("押金"));
    CheckNumber(c.rent, NumberKind::Amount, QStringLiteral("fwzj"), QStringLiteral("租金"));
    CheckFeeAmounts(c.firstFee, c.secondFee, c.custom);
    const char *utilities[] = {"lsfy", "rsfy", "ydfy", "mqfy"};
    for (size_t i = 0; i < c.utilities.size(); ++i)
        CheckNumber(c.utilities[i], NumberKind::Amount, QString::fromLatin1(utilities[i]), QStringLiteral("水电气费"));
    CheckNumber(c.lateFee, NumberKind::Amount, QStringLiteral("znj"), QStringLiteral("滞纳金"));
    CheckNumber(c.received, NumberKind::Amount, QStringLiteral("hj"), QStringLiteral("实收金额"));
    // The total is checked too, since amounts that are each in range can still add up to one that
    // is not.
    CheckNumber(c.amountDue(), NumberKind::Amount, {}, QStringLiteral("合计"));
}

// The figures of a charge with their captions, for the record of operations.
QList<QPair<QString, QVariant>> figuresOf(const SupplementaryCharge &c)
{
    // The entries' order is relied on: SaveSupplementaryCorrection pairs the old and new lists by
    // index. The lengths are fixed by the arrays, so both lists always line up.
    QList<QPair<QString, QVariant>> out{{QStringLiteral("日期"), c.date},
                                        {QStringLiteral("押金"), RoundCents(c.deposit)},
                                        {QStringLiteral("租金"), RoundCents(c.rent)},
                                        {configuredCaption(QStringLiteral("field0")), RoundCents(c.firstFee)},
                                        {configuredCaption(QStringLiteral("field01")), RoundCents(c.secondFee)}};
    for (size_t i = 0; i < c.custom.size(); ++i)
        out.append({configuredCaption(QStringLiteral("field%1").arg(i + 1)), RoundCents(c.custom[i])});
    const char *meters[] = {"ls", "rs", "db", "mq"};
    for (size_t i = 0; i < c.utilities.size(); ++i)
        out.append({configuredCaption(QString::fromLatin1(meters[i])).remove(QStringLiteral("单价")) + QStringLiteral("费"),
                    RoundCents(c.utilities[i])});
    out.append({QStringLiteral("滞纳金"), RoundCents(c.lateFee)});
    out.append({QStringLiteral("实收金额"), RoundCents(c.received)});
    out.append({QStringLiteral("说明"), c.memo});
    return out;
}

QString figuresText(const SupplementaryCharge &c)
{
    ChangeList changes;
    changes.value(QStringLiteral("补交编号"), c.id);
    for (const auto &[caption, value] : figuresOf(c))
        if (!(value.metaType() == QMetaType::fromType<Money>() && value.value<Money>().isZero()))
            changes.value(caption, value);
    return changes.text();
}

} // namespace

qint64 SaveNewSupplementaryCharge(TDM &dm, SupplementaryCharge &input)
{
    // A charge with no room is refused before any database work.
    if (input.roomId == 0)
        throw UserError(QStringLiteral("请选择房号！"));
    checkAmounts(input);
    // Works on a copy; the caller's charge receives the stored previous balance, balance and id
    // only after the transaction block returns.
    SupplementaryCharge c = input;
    dm.inTransaction([&] {
        // Only a tenant pays into a room's account: a vacant room has none
        // (what a departed tenant still owes stands on the check-out).
        const QVariant let = dm.Scalar(Statement(QStringLiteral("select expand10 from baseinfo where flag = 4 and id = ?"),
                                                 {c.roomId}));
        // A null result means no room row matched the id.
        if (let.isNull())
            throw UserError(QStringLiteral("该房间不存在!"));
        if (let.toInt() == 0)
            throw UserError(QStringLiteral("该房间还未出租,不能补交费用!"));
        // The charge's effect is what it adds; the balances it shows are the
        // room's as they stand now.
        const Money effect = c.effect();
        const Money previous = RoomBalance(dm, c.roomId);
        c.previousBalance = previous.yuan();
        c.balance = (previous + effect).yuan();
        const QStringList columns = storedColumns();
        const QVariantList values = rowValues(c);
        // clientflag is not among storedColumns, so it is written only on insert, with a fixed
        // value.
        dm.Exec(Statement(QStringLiteral("insert into bfy(%1, clientflag) values(%2, '6666666666')")
                              .arg(columns.join(QStringLiteral(", ")), placeholders(values.size())),
                          values));
        // The new id is read as the largest id for this room, inside the same transaction as the
        // insert.
        c.id = dm.Scalar(Statement(QStringLiteral("select max(id) from bfy where fw_id = ?"), {c.roomId})).toLongLong();
        // Only the effect is added, not the charge's balance, so earlier charges already counted
        // in the room balance are not counted twice.
        AddToRoomBalance(dm, c.roomId, effect);
        logOperation(dm, QStringLiteral("补交费用"), c.roomCode, figuresText(c));
    });
    input = c;
    return c.id;
}

SupplementaryCharge LoadSupplementaryCharge(TDM &dm, qint64 id)
{
    Query q(&dm, QStringLiteral("supplementary"));
    dm.OpenQuery(Statement(QStringLiteral("select * from bfy where id = ?"), {id}), q);
    if (q.isEmpty())
        throw StaleRecordError();
    SupplementaryCharge c;
    c.id = id;
    c.roomId = q.integer(QStringLiteral("fw_id"));
    c.roomCode = q.text(QStringLiteral("code"));
    c.office = q.text(QStringLiteral("glc"));
    c.client = q.text(QStringLiteral("khname"));
    // Only the first ten characters are parsed, so a stored value carrying a time still yields its
    // date.
    c.date = QDate::fromString(q.text(QStringLiteral("expand9")).left(10), Qt::ISODate);
    c.memo = q.text(QStringLiteral("expand20"));
    c.deposit = q.number(QStringLiteral("yj"));
    c.rent = q.number(QStringLiteral("fwzj"));
    c.firstFee = q.number(QStringLiteral("dsf"));
    c.secondFee = q.number(QStringLiteral("swf"));
    for (int i = 0; i < 6; ++i)
        c.custom[size_t(i)] = q.number(QStringLiteral("field%1").arg(i + 1));
    for (size_t i = 0; i < 4; ++i)
        c.utilities[i] = q.number(QString::fromLatin1(kUtilityColumns[i]));
    c.lateFee = q.number(QStringLiteral("znj"));
    c.previousBalance = q.number(QStringLiteral("up_yskye"));
    c.received = q.number(QStringLiteral("hj"));
    c.balance = q.number(QStringLiteral("yskye"));
    return c;
}

void SaveSupplementaryCorrection(TDM &dm, const SupplementaryCharge &c)
{
    if (c.roomId == 0)
        throw UserError(QStringLiteral("请选择房号！"));
    checkAmounts(c);
    dm.inTransaction([&] {
        // Read inside the transaction, so the effect that is reversed is the one currently stored.
        const SupplementaryCharge stored = LoadSupplementaryCharge(dm, c.id);
        QStringList assignments;
        for (const QString &column : storedColumns())
            assignments << column + QStringLiteral(" = ?");
        QVariantList values = rowValues(c);
        // The id is appended last, for the trailing where clause. Every stored column is
        // overwritten, including the amount in words.
        values << c.id;
        // Exactly one row must change; none means the charge was deleted meanwhile.
        if (dm.Exec(Statement(QStringLiteral("update bfy set %1 where id = ?").arg(assignments.join(QStringLiteral(", "))),
                              values))
            != 1)
            throw StaleRecordError();
        // The room's account follows the change of the charge's effect (on
        // the room it now names, when the room was changed).
        if (stored.roomId != 0 && stored.roomId != c.roomId) {
            AddToRoomBalance(dm, stored.roomId, -stored.effect());
            AddToRoomBalance(dm, c.roomId, c.effect());
        } else {
            AddToRoomBalance(dm, c.roomId, c.effect() - stored.effect());
        }
        ChangeList changes;
        changes.value(QStringLiteral("补交编号"), c.id).add(QStringLiteral("房号"), stored.roomCode, c.roomCode);
        const auto before = figuresOf(stored), after = figuresOf(c);
        // Captions come from the new figures. The room change is logged separately, just above.
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i)
            changes.add(after[i].first, before[i].second, after[i].second);
        logOperation(dm, QStringLiteral("补交费用纠正"), c.roomCode, changes.text());
    });
}

void DeleteSupplementaryCharge(TDM &dm, qint64 id)
{
    dm.inTransaction([&] {
        const SupplementaryCharge stored = LoadSupplementaryCharge(dm, id);
        // The row is loaded before it is deleted, so its effect and figures are still available
        // for the balance and the log.
        if (dm.Exec(Statement(QStringLiteral("delete from bfy where id = ?"), {id})) != 1)
            throw StaleRecordError();
        if (stored.roomId != 0)
            AddToRoomBalance(dm, stored.roomId, -stored.effect());
        logOperation(dm, QStringLiteral("删除补交费用"), stored.roomCode, figuresText(stored));
    });
}

void OpenSupplementaryCharges(TDM &dm, Records &listRecords, const SupplementaryFilter &f)
{
    Query &list = asQuery(listRecords);
    // The order is checked only when both dates are valid.
    if (f.from.isValid() && f.to.isValid() && f.from > f.to)
        throw UserError(QStringLiteral("开始日期不能大于结束日期"));
    // The first ten characters of the stored date are compared as ISO strings, which sort in date
    // order, so both ends of the range are included.
    dm.OpenQuery(Statement(QStringLiteral("select * from bfy where %1 and %2 and substr(expand9, 1, 10) >= ? "
                                          "and substr(expand9, 1, 10) <= ? %3")
                               .arg(sql::likeClause(QStringLiteral("code")), sql::likeClause(QStringLiteral("khname")),
                                    sql::orderBy({"expand9", "id"})),
                           {sql::likePattern(f.roomCode), sql::likePattern(f.client), iso(f.from), iso(f.to)}),
                 list);
}

void OpenSupplementaryBill(TDM &dm, Records &rows, qint64 id)
{
    dm.OpenQuery(Statement(QStringLiteral("select * from bfy where id = ?"), {id}), asQuery(rows));
}

QMap<QString, QString> supplementaryReceiptTexts(const Records &receipt, double received, const FieldCaptions &captions,
                                                 const QString &company, const QString &op)
{
    QMap<QString, QString> texts = checkInReceiptTexts(receipt, captions, company, op);
    // Example: received 1500 and sbyj 500 on the receipt row give ￥1000 in figures and the same
    // 1000 in words.
    const Money amount = RoundCents(received - receipt.number(QStringLiteral("sbyj")));
    texts.insert(QStringLiteral("memo_hj"), QStringLiteral("￥%1(元)").arg(amount.text()));
    texts.insert(QStringLiteral("memo_dx"), AmountInWords(amount));
    texts.remove(QStringLiteral("memo_fkfs")); // how the first charge was paid is not this receipt's
    return texts;
}

} // namespace tw
