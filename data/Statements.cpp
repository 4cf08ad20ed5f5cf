/*
 * Builds the statements that Statements.h declares as SQL text with bound values in placeholder
 * order. The bill and receipt statements share bills(), which joins charges to current tenancies
 * and rooms, splices in the period columns of periodColumns() and binds their two values first,
 * ahead of the caller's own. Dates reach the SQL only through the sql:: dialect helpers (dateText,
 * monthNumber, concat, orderBy), and the month statements compare them with monthsOf() values
 * bound from the caller's day.
 */
#include "data/Statements.h"

#include "data/Dialect.h"

namespace tw {

namespace {

// Counts months on one running scale, e.g. year 2024 month 3 gives 2024*12+3 = 24291, so a
// difference of two such values is a difference of calendar months whatever the day; the
// statements subtract it from sql::monthNumber of a column.
qint64 monthsOf(const QDate &d) { return qint64(d.year()) * 12 + d.month(); }

// Rent period and reading period texts of a charge; empty when no rent is
// charged. Binds the operator and the print time (kdr, kdrq).
QString periodColumns()
{
    // Each date is coalesced to empty text before the concatenation, so a missing date leaves its
    // side of '至' blank instead of making the whole text null.
    const QString rent =
        sql::concat(sql::concat(QStringLiteral("coalesce(%1,'')").arg(sql::dateText(QStringLiteral("a.cb_update"))),
                                QStringLiteral("'至'")),
                    QStringLiteral("coalesce(%1,'')").arg(sql::dateText(QStringLiteral("a.cb_thisdate"))));
    const QString read =
        sql::concat(sql::concat(QStringLiteral("coalesce(%1,'')").arg(sql::dateText(QStringLiteral("a.up_cbdatetime"))),
                                QStringLiteral("'至'")),
                    QStringLiteral("coalesce(%1,'')").arg(sql::dateText(QStringLiteral("a.cbdatetime"))));
    // A rent reduction (negative rent) prints as its own line; the months of
    // rent billed beyond the cycle's own are the months caught up.
    const QString cycleMonths = QStringLiteral("(case a.jzlx when '双月交租' then 2 when '季度交租' then 3 "
                                               "when '半年交租' then 6 when '年交租' then 12 else 1 end)");
    // rent_catchup example: a '季度交租' charge (three months per cycle) with rent_months 5 gives 2,
    // and 3 or fewer gives 0; a '按天交租' charge always gives 0. kdr and kdrq are the last
    // placeholders of the select list, so their values must be bound before any placeholder of the
    // where clause.
    return QStringLiteral("case when a.fwzj<0 then '' else %1 end as myrq,"
                          "case when a.fwzj<0 then '' else %2 end as cbrq,"
                          "case when a.fwzj<0 then 1 else 0 end as rent_cut,"
                          "case when a.jzlx <> '按天交租' and coalesce(a.rent_months,0) > %3 "
                          "then coalesce(a.rent_months,0) - %3 else 0 end as rent_catchup,"
                          "cast(? as text) as kdr,cast(? as text) as kdrq")
        .arg(rent, read, cycleMonths);
}

// The values periodColumns() binds.
QVariantList printedBy(const QString &op, const QDateTime &printedAt)
{
    return {op, printedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
}

// Open narrows to charges with isover=0 and iscb=1; Any adds no state condition.
enum class Charges { Open, Any };

// Charges (cb a) of current tenancies (client_into b) with their room
// (baseinfo c); `first` columns lead the row, `condition` (with `params`)
// narrows it.
Statement bills(const QString &first, Charges charges, const QString &condition, const QVariantList &params,
                const QList<sql::SortKey> &order, const QString &op, const QDateTime &printedAt)
{
    // printedBy() values start the parameter list because the select list, where periodColumns()
    // puts its two placeholders, comes before the where clause in the text.
    Statement bill{QStringLiteral("select %1c.expand20 as cmemo,c.expand1 as mj,b.startdate,b.enddate,a.*,%2 "
                                  "from cb a,client_into b,baseinfo c "
                                  "where b.istrue=1 and a.fw_id=b.fw_id%3 and c.flag=4 and a.fw_id=c.id")
                       .arg(first, periodColumns(),
                            charges == Charges::Open ? QStringLiteral(" and a.isover=0 and a.iscb=1") : QString()),
                   printedBy(op, printedAt)};
    // The condition is joined to the fixed where clause with " and ", so it must be a complete
    // boolean expression; the order, if any, follows it.
    if (!condition.isEmpty())
        bill.sql += QStringLiteral(" and ") + condition;
    if (!order.isEmpty())
        bill.sql += QLatin1Char(' ') + sql::orderBy(order);
    // The caller's values are appended after the two printing values, matching the order in which
    // their placeholders appear.
    bill.params += params;
    return bill;
}

} // namespace

Statement operatorsWithCodeStatement(const QString &code)
{
    return {QStringLiteral("select * from baseinfo where flag = 9 and code = ?"), {code}};
}

Statement vacantRoomsStatement() { return {QStringLiteral("select * from baseinfo where flag=4 and expand10=0")}; }

Statement tenancyContractStatement(qint64 roomId)
{
    return {QStringLiteral("select a.*,b.expand2,b.expand4,b.name,c.expand1 as mj,c.expand20 as fwmemo,d.code as addr,"
                           "c.sbsl1,c.sbsl2,c.sbsl3,c.sbsl4,c.sbsl5,c.sbsl6,c.sbsl7,c.sbsl8,c.sbsl9,c.sbsl10,"
                           "c.sbsl11,c.sbsl12,c.sbsl13,c.sbsl14,c.sbsl15,c.sbsl16,c.sbsl17,c.sbsl18,c.sbsl19,c.sbsl20 "
                           "from client_into a,baseinfo b,baseinfo c,baseinfo d "
                           "where c.expand7=d.expand4 and d.flag=16 and c.flag=4 and a.fw_id=c.id and b.flag=2 "
                           "and a.kh_id=b.id and a.istrue=1 and a.fw_id = ?"),
            {roomId}};
}

Statement rentIncreasesStatement(const QDate &today)
{
    const QString diff = QStringLiteral("(%1-?)").arg(sql::monthNumber(QStringLiteral("zjdzrq")));
    // The difference expression appears twice in the text, so today's month number is bound twice;
    // 0 to 1 means this month or the next.
    return {QStringLiteral("select * from client_into where istrue = 1 and %1>=0 and %1<=1 "
                           "and coalesce(%2,'') not in ('','2000-01-01')")
                .arg(diff, sql::dateText(QStringLiteral("zjdzrq"))),
            {monthsOf(today), monthsOf(today)}};
}

Statement contractExpiriesStatement(const QDate &today)
{
    const QString diff = QStringLiteral("(%1-?)").arg(sql::monthNumber(QStringLiteral("enddate")));
    // diff is used both as the cy column and in the where clause, hence two bound values; with no
    // lower bound, contracts already ended (negative cy) are kept too.
    return {QStringLiteral("select glc,fw_id,kh_id,zpq,sbyj,jznum,fwzj,jfdate,startdate,enddate,%1 as cy "
                           "from client_into where istrue=1 and %1 <= 2 %2")
                .arg(diff, sql::orderBy({"cy"})),
            {monthsOf(today), monthsOf(today)}};
}

Statement checkOutStatement(qint64 checkOutId) { return {QStringLiteral("select * from tf where id=?"), {checkOutId}}; }

Statement openBillStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt)
{
    return bills(QStringLiteral("a.ysje as hj1,"), Charges::Open, QStringLiteral("a.id = ?"), {chargeId}, {}, op,
                 printedAt);
}

Statement openBillsStatement(const QList<qint64> &chargeIds, const QString &op, const QDateTime &printedAt)
{
    QVariantList ids;
    for (qint64 id : chargeIds)
        ids << id;
    // An empty list yields "1 = 0", a valid statement with no rows, since "in ()" is not valid
    // SQL.
    if (ids.isEmpty())
        return bills({}, Charges::Open, QStringLiteral("1 = 0"), {}, {}, op, printedAt);
    // placeholders(3) gives "a.id in (?,?,?)", whose values follow the printing values.
    return bills({}, Charges::Open, QStringLiteral("a.id in (%1)").arg(placeholders(ids.size())), ids,
                 {"c.bm_id", "a.id"}, op, printedAt);
}

Statement allOpenBillsStatement(const QString &op, const QDateTime &printedAt)
{
    return bills({}, Charges::Open, {}, {}, {"c.bm_id", "a.id"}, op, printedAt);
}

Statement receiptStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt)
{
    return bills({}, Charges::Any, QStringLiteral("a.id = ?"), {chargeId}, {}, op, printedAt);
}

Statement receiptCopyStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt)
{
    // Reads cb and baseinfo only, without client_into, which is why charges of ended tenancies are
    // found here; the printing values come first, then the charge id.
    return {QStringLiteral("select c.expand20 as cmemo,a.*,%1 from cb a,baseinfo c "
                           "where c.flag=4 and a.fw_id=c.id and a.id = ?")
                .arg(periodColumns()),
            printedBy(op, printedAt) << chargeId};
}

} // namespace tw
