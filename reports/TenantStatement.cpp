/*
 * Builds a room's statement from five reads: the room, its newest valid tenancy, the tenancy's
 * valid charges, supplementary rows from the tenancy's start on, and logged corrections from then
 * on. Each source becomes StatementLine entries through one local add helper. The lines are then
 * sorted by day and kind, and one running balance is carried across all of them. Lines before
 * `from` only move the opening balance, lines after `to` are dropped, and the period's sums and
 * closing come from the rest. StatementRooms lists the rooms to pick from, and the last three
 * functions turn a built statement into grid rows and head and foot texts.
 */
#include "reports/TenantStatement.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/PaymentMethods.h"

#include <algorithm>

namespace tw {

namespace {

// Accepts a date, a date-time (its date part), or text whose first ten characters are an ISO day
// such as yyyy-MM-dd followed by a time. Anything else, null included, gives an invalid QDate,
// which the callers replace with a fallback day.
QDate dayOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// One caption is used for a charge, its late fee and its payment line: billingMonthText of the
// thismonth value followed by 费用.
QString monthCaption(int month)
{
    return billingMonthText(month) + QStringLiteral("费用");
}

// The shown method, with a reference appended in full-width brackets after trimming. A blank
// reference leaves the method alone.
QString paidBy(const QString &method, const QString &reference)
{
    QString text = shownPaymentMethod(method);
    if (!reference.trimmed().isEmpty())
        text += QStringLiteral("（%1）").arg(reference.trimmed());
    return text;
}

// The items of a supplementary charge or a charge beside its rent and
// utilities, as the room account counts them.
QString itemSum(const QString &alias, const QStringList &columns)
{
    QStringList parts;
    // Each column becomes coalesce(alias.column,0), so a null item counts as zero instead of
    // nulling the whole sum. For example, alias c with lsfy and rsfy gives
    // coalesce(c.lsfy,0)+coalesce(c.rsfy,0).
    for (const QString &c : columns)
        parts << QStringLiteral("coalesce(%1.%2,0)").arg(alias, c);
    return parts.join(QLatin1Char('+'));
}

// Ties within a day sort by the enum's declaration order: a first charge, then charges, late fees,
// supplementary charges, payments and corrections.
int kindOrder(StatementLine::Kind k) { return int(k); }

// The tenancy row as read, kept apart from the statement because startDay and the check-in lines
// need fields the statement does not hold.
struct Tenancy {
    qint64 id = 0;
    QString tenant, phone;
    QDate start, end, charged;
    Money firstDue, firstPaid, deposit;
    QString method, reference;
};

} // namespace

TenantStatement BuildTenantStatement(TDM &dm, qint64 roomId, const QDate &from, const QDate &to)
{
    // Only a reversed pair of valid days is refused. An invalid from or to leaves that side of the
    // period open.
    if (from.isValid() && to.isValid() && from > to)
        throw UserError(QStringLiteral("开始日期不能大于结束日期"));
    TenantStatement s;
    s.roomId = roomId;
    s.from = from;
    s.to = to;

    Query room(&dm, QStringLiteral("statementRoom"));
    // In this code, baseinfo rows with flag 4 are read as rooms, and flag 2 rows are joined below
    // as clients.
    dm.OpenQuery(Statement(QStringLiteral("select code, expand30 from baseinfo where flag = 4 and id = ?"), {roomId}), room);
    if (room.isEmpty())
        throw UserError(QStringLiteral("找不到该房间"));
    s.room = room.text(QStringLiteral("code"));
    s.office = room.text(QStringLiteral("expand30"));

    Query t(&dm, QStringLiteral("statementTenancy"));
    // A room's valid tenancies come newest id first and only the first row is used. An empty
    // tenant name or phone falls back to the client row's name and expand4.
    dm.OpenQuery(Statement(QStringLiteral("select t.id, coalesce(nullif(t.zkhname, ''), k.name) as zkhname, "
                                          "coalesce(nullif(t.lxdh, ''), k.expand4) as lxdh, t.startdate, t.enddate, t.kdrq, "
                                          "coalesce(t.ysje, 0) as ysje, coalesce(t.hj, 0) as hj, coalesce(t.sbyj, 0) as sbyj, "
                                          "t.pay_method, t.pay_ref from client_into t "
                                          "left join baseinfo k on k.flag = 2 and k.id = t.kh_id "
                                          "where t.istrue = 1 and t.fw_id = ? order by t.id desc"),
                           {roomId}),
                 t);
    if (t.isEmpty())
        throw UserError(QStringLiteral("房号%1现在没有租户，没有对账单").arg(s.room));
    Tenancy ten;
    ten.id = t.integer(QStringLiteral("id"));
    ten.tenant = t.text(QStringLiteral("zkhname"));
    ten.phone = t.text(QStringLiteral("lxdh"));
    ten.start = dayOf(t.value(QStringLiteral("startdate")));
    ten.end = dayOf(t.value(QStringLiteral("enddate")));
    ten.charged = dayOf(t.value(QStringLiteral("kdrq")));
    ten.firstDue = moneyOf(t.value(QStringLiteral("ysje")));
    ten.firstPaid = moneyOf(t.value(QStringLiteral("hj")));
    ten.deposit = moneyOf(t.value(QStringLiteral("sbyj")));
    ten.method = t.text(QStringLiteral("pay_method"));
    ten.reference = t.text(QStringLiteral("pay_ref"));
    s.tenant = ten.tenant;
    s.phone = ten.phone;
    s.tenancyStart = ten.start;
    s.contractEnd = ten.end;
    s.depositHeld = ten.deposit;
    // The day used for any line whose own day is invalid: the tenancy's start, or kdrq when the
    // start is missing.
    const QDate startDay = ten.start.isValid() ? ten.start : ten.charged;

    std::vector<StatementLine> all;
    // Every line passes through here, so a line without a valid day of its own (no cbdatetime or
    // cb_update, no expand9, no oprdate) is placed on startDay.
    const auto add = [&](const QDate &day, StatementLine::Kind kind, const QString &item, const QString &detail,
                         Money billed, Money paid, qint64 id) {
        StatementLine l;
        l.day = day.isValid() ? day : startDay;
        l.kind = kind;
        l.item = item;
        l.detail = detail;
        l.billed = billed;
        l.paid = paid;
        l.sourceId = id;
        all.push_back(l);
    };

    // The first charge, and what was received on it at check-in.
    if (!ten.firstDue.isZero())
        add(startDay, StatementLine::Kind::FirstCharge, QStringLiteral("入住首期"),
            ten.deposit.isZero() ? QString() : QStringLiteral("含押金 %1").arg(ten.deposit.shown()), ten.firstDue, {},
            ten.id);
    // The check-in payment is dated on kdrq when valid, else on startDay. A zero hj adds no
    // payment line, just as a zero ysje adds no first-charge line above.
    if (!ten.firstPaid.isZero())
        add(ten.charged.isValid() ? ten.charged : startDay, StatementLine::Kind::Payment, QStringLiteral("收款"),
            QStringLiteral("入住首期，") + paidBy(ten.method, ten.reference), {}, ten.firstPaid, ten.id);

    // The charges of the tenancy (a check-out makes the room's charges invalid).
    const QString utilities = itemSum(QStringLiteral("c"), {"lsfy", "rsfy", "ydfy", "mqfy"});
    Query charges(&dm, QStringLiteral("statementCharges"));
    // own is ysje less up_yskye, so the previous balance folded into a charge is not billed twice.
    // Utilities sums the four usage fees. The thismonth, id order only matters within a day and
    // kind, because the final sort reorders by day.
    dm.OpenQuery(Statement(QStringLiteral("select c.id, c.thismonth, c.cbdatetime, c.cb_update, c.cldate, c.isover, "
                                          "coalesce(c.ysje,0) - coalesce(c.up_yskye,0) as own, coalesce(c.znj,0) as znj, "
                                          "coalesce(c.fwzj,0) as fwzj, %1 as utilities, coalesce(c.ssje,0) as ssje, "
                                          "c.carried_to, c.pay_method, c.pay_ref from cb c "
                                          "where c.fw_id = ? and c.istrue = 1 order by c.thismonth, c.id")
                               .arg(utilities),
                           {roomId}),
                 charges);
    for (int r = 0; r < charges.recordCount(); ++r) {
        const qint64 id = charges.value(r, QStringLiteral("id")).toLongLong();
        const int month = charges.value(r, QStringLiteral("thismonth")).toInt();
        QDate billedOn = dayOf(charges.value(r, QStringLiteral("cbdatetime")));
        // The billing day is cbdatetime, then cb_update. When both are invalid, add dates the
        // lines on startDay.
        if (!billedOn.isValid())
            billedOn = dayOf(charges.value(r, QStringLiteral("cb_update")));
        const Money own = moneyOf(charges.value(r, QStringLiteral("own")));
        const Money lateFee = moneyOf(charges.value(r, QStringLiteral("znj")));
        const Money rent = moneyOf(charges.value(r, QStringLiteral("fwzj")));
        const Money used = moneyOf(charges.value(r, QStringLiteral("utilities")));
        // others is whatever part of own is neither late fee, rent nor utilities. For example, own
        // 1250 with znj 50, fwzj 1000 and utilities 150 leaves 50, shown as 其他 50.
        const Money others = own - lateFee - rent - used;
        QStringList parts;
        if (!rent.isZero())
            parts << QStringLiteral("租金 %1").arg(rent.shown());
        if (!used.isZero())
            parts << QStringLiteral("水电 %1").arg(used.shown());
        if (!others.isZero())
            parts << QStringLiteral("其他 %1").arg(others.shown());
        const bool closed = charges.value(r, QStringLiteral("isover")).toInt() != 0;
        // A closed charge with a non-null carried_to is marked as taken with a later charge. An
        // open charge is marked 未收 instead.
        const bool carried = closed && !charges.value(r, QStringLiteral("carried_to")).isNull();
        if (carried)
            parts << QStringLiteral("并入后一期收取");
        else if (!closed)
            parts << QStringLiteral("未收");
        // The charge line bills own less the late fee, and the late fee gets a line of its own on
        // the same day with the same source id. Together the two lines bill exactly own.
        add(billedOn, StatementLine::Kind::Charge, monthCaption(month), parts.join(QStringLiteral("，")), own - lateFee,
            {}, id);
        if (!lateFee.isZero())
            add(billedOn, StatementLine::Kind::LateFee, QStringLiteral("滞纳金"), monthCaption(month), lateFee, {}, id);
        const Money received = moneyOf(charges.value(r, QStringLiteral("ssje")));
        // Money received appears only once the charge is closed, dated on cldate or else on the
        // billing day. Any ssje stored on an open charge adds no line.
        if (closed && !received.isZero()) {
            QDate paidOn = dayOf(charges.value(r, QStringLiteral("cldate")));
            add(paidOn.isValid() ? paidOn : billedOn, StatementLine::Kind::Payment, QStringLiteral("收款"),
                monthCaption(month) + QStringLiteral("，")
                    + paidBy(charges.value(r, QStringLiteral("pay_method")).toString(),
                             charges.value(r, QStringLiteral("pay_ref")).toString()),
                {}, received, id);
        }
    }

    // Supplementary charges and corrections since the tenancy started.
    const QString startText = startDay.toString(Qt::ISODate);
    // The items summed per supplementary row: nine named columns plus field1 to field6.
    QStringList items{"yj", "fwzj", "dsf", "swf", "znj", "lsfy", "rsfy", "ydfy", "mqfy"};
    for (int i = 1; i <= 6; ++i)
        items << QStringLiteral("field%1").arg(i);
    Query extra(&dm, QStringLiteral("statementExtra"));
    // Only rows whose expand9, compared as text through sql::dateText, is on or after startDay's
    // ISO text are read.
    dm.OpenQuery(Statement(QStringLiteral("select x.id, x.expand9, x.expand20, %1 as amount, coalesce(x.hj,0) as hj "
                                          "from bfy x where x.fw_id = ? and %2 >= ? order by x.id")
                               .arg(itemSum(QStringLiteral("x"), items), sql::dateText(QStringLiteral("x.expand9"))),
                           {roomId, startText}),
                 extra);
    for (int r = 0; r < extra.recordCount(); ++r) {
        const qint64 id = extra.value(r, QStringLiteral("id")).toLongLong();
        const QDate day = dayOf(extra.value(r, QStringLiteral("expand9")));
        const QString memo = extra.value(r, QStringLiteral("expand20")).toString().trimmed();
        const Money amount = moneyOf(extra.value(r, QStringLiteral("amount")));
        const Money received = moneyOf(extra.value(r, QStringLiteral("hj")));
        // A row with items gets a supplementary line. A row with neither items nor money received
        // still gets a zero line showing its memo. A row with only hj gets just its payment line.
        if (!amount.isZero() || received.isZero())
            add(day, StatementLine::Kind::Supplementary, QStringLiteral("中途补费"), memo, amount, {}, id);
        if (!received.isZero())
            add(day, StatementLine::Kind::Payment, QStringLiteral("收款"), QStringLiteral("中途补费"), {}, received, id);
    }
    Query logged(&dm, QStringLiteral("statementLog"));
    // Only log rows with a non-null, non-zero amount from startDay on become corrections, billed
    // by their signed amount on their oprdate.
    dm.OpenQuery(Statement(QStringLiteral("select id, oprdate, memo, amount from log where fw_id = ? and amount is not null "
                                          "and amount <> 0 and %1 >= ? order by id")
                               .arg(sql::dateText(QStringLiteral("oprdate"))),
                           {roomId, startText}),
                 logged);
    for (int r = 0; r < logged.recordCount(); ++r)
        add(dayOf(logged.value(r, QStringLiteral("oprdate"))), StatementLine::Kind::Correction, QStringLiteral("调整"),
            logged.value(r, QStringLiteral("memo")).toString(), moneyOf(logged.value(r, QStringLiteral("amount"))), {},
            logged.value(r, QStringLiteral("id")).toLongLong());

    // stable_sort keeps the read order among lines of the same day and kind, so charges stay in
    // thismonth order and supplementary rows in id order.
    std::stable_sort(all.begin(), all.end(), [](const StatementLine &a, const StatementLine &b) {
        if (a.day != b.day)
            return a.day < b.day;
        return kindOrder(a.kind) < kindOrder(b.kind);
    });
    Money running;
    // The balance runs over every line of the tenancy, not just the period's, so each shown
    // balance includes what came before from. For example, lines billing 1000, paying 800 and
    // billing 50 give balances 1000, 200 and 250.
    for (StatementLine &l : all) {
        running += l.billed - l.paid;
        l.balance = running;
        const bool before = from.isValid() && l.day < from;
        const bool after = to.isValid() && l.day > to;
        // Each earlier line overwrites opening, so it ends as the balance after the last line
        // before from. With no such line it stays zero.
        if (before)
            s.opening = running;
        else if (!after) {
            s.billed += l.billed;
            s.paid += l.paid;
            s.lines.push_back(l);
        }
    }
    // When the period has lines, this equals the last line's balance, since opening plus billed
    // less paid repeats the running sum. With none, closing equals opening.
    s.closing = s.opening + s.billed - s.paid;
    return s;
}

std::vector<StatementRoom> StatementRooms(TDM &dm, const QString &typed)
{
    Query q(&dm, QStringLiteral("statementRooms"));
    const QString tenant = QStringLiteral("coalesce(nullif(t.zkhname, ''), k.name)");
    // Both parameters carry the same pattern, matched against the room code or against the tenant
    // name, resolved as in BuildTenantStatement.
    dm.OpenQuery(Statement(QStringLiteral("select t.fw_id, %1 as zkhname, t.startdate, r.code, r.expand30 from client_into t "
                                          "join baseinfo r on r.flag = 4 and r.id = t.fw_id "
                                          "left join baseinfo k on k.flag = 2 and k.id = t.kh_id where t.istrue = 1 "
                                          "and (%2 or %3) order by r.code, t.id desc")
                               .arg(tenant, sql::likeClause(QStringLiteral("r.code")), sql::likeClause(tenant)),
                           {sql::likePattern(typed.trimmed()), sql::likePattern(typed.trimmed())}),
                 q);
    std::vector<StatementRoom> rooms;
    for (int r = 0; r < q.recordCount(); ++r) {
        const qint64 id = q.value(r, QStringLiteral("fw_id")).toLongLong();
        // Rows come by room code and then newest tenancy first, so each adjacent run for a room
        // keeps only its first row: the newest tenancy's tenant and start.
        if (!rooms.empty() && rooms.back().roomId == id)
            continue;
        rooms.push_back({id, q.value(r, QStringLiteral("code")).toString(), q.value(r, QStringLiteral("zkhname")).toString(),
                         q.value(r, QStringLiteral("expand30")).toString(), dayOf(q.value(r, QStringLiteral("startdate")))});
    }
    return rooms;
}

QStringList statementColumns()
{
    return {QStringLiteral("day"), QStringLiteral("item"), QStringLiteral("detail"),
            QStringLiteral("billed"), QStringLiteral("paid"), QStringLiteral("balance")};
}

QList<QVariantList> statementRows(const TenantStatement &s)
{
    QList<QVariantList> rows;
    // A zero amount becomes an empty cell, so a charge line shows no paid figure and a payment
    // line no billed one. The balance column always holds a number, zero included.
    const auto amount = [](Money m) { return m.isZero() ? QVariant() : QVariant(m.yuan()); };
    for (const StatementLine &l : s.lines)
        rows << QVariantList{l.day.toString(Qt::ISODate), l.item, l.detail, amount(l.billed), amount(l.paid),
                             l.balance.yuan()};
    return rows;
}

QMap<QString, QString> statementTexts(const TenantStatement &s)
{
    // Invalid days print as empty text, so an open period shows only its valid side around 至.
    const auto day = [](const QDate &d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); };
    // The state follows the sign of closing: above zero is 欠款, below zero is 预存, and exactly zero
    // stays 已结清.
    QString state = QStringLiteral("已结清");
    if (s.closing > Money())
        state = QStringLiteral("欠款");
    else if (s.closing < Money())
        state = QStringLiteral("预存");
    return {{QStringLiteral("room"), s.room},
            {QStringLiteral("office"), s.office},
            {QStringLiteral("tenant"), s.tenant},
            {QStringLiteral("phone"), s.phone},
            {QStringLiteral("tenancy"), day(s.tenancyStart) + QStringLiteral(" 至 ") + day(s.contractEnd)},
            {QStringLiteral("period"), day(s.from) + QStringLiteral(" 至 ") + day(s.to)},
            {QStringLiteral("opening"), s.opening.shown()},
            {QStringLiteral("sum_billed"), s.billed.shown()},
            {QStringLiteral("sum_paid"), s.paid.shown()},
            {QStringLiteral("closing"), s.closing.shown()},
            {QStringLiteral("deposit"), s.depositHeld.shown()},
            {QStringLiteral("state"), state}};
}

} // namespace tw
