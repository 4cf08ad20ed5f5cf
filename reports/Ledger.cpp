/*
 * Fills two temporary report tables from the records that move money (check-ins, other expenses
 * and incomes, deposits, check-outs, collected charges and mid-term top-ups) and reads totals back
 * from them. RebuildLedger clears the ledger table and inserts one grouped line per source group
 * and day of a range. The detail, summary and method statements read only that table, so they show
 * whatever the last rebuild left there. YearlyTable does the same for a year, spreading each
 * source's received amount over twelve month columns, and YearMethodTotals sums the same sources
 * by month and method without a table. BatchLock stamps an operator and today's date on the same
 * kinds of record in a range.
 */
#include "reports/Ledger.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "data/Dialect.h"
#include "data/Schema.h"
#include "domain/OperationLog.h"

namespace tw {

namespace {

const QString kReversed = QStringLiteral("开始日期不能大于结束日期");

QString iso(const QDate &d) { return d.toString(Qt::ISODate); }

// The range test on a date column; binds the two ISO days.
QString inRange(const QString &column)
{
    // Both bounds are inclusive because the column is reduced to its day text first, so any time
    // on the last day still matches.
    const QString day = sql::dateText(column);
    return QStringLiteral("%1 >= ? and %1 <= ?").arg(day);
}

// The tag of a line followed by the source's memo.
QString tagged(const char *tag, const QString &memo)
{
    // The tag goes into the SQL as a quoted literal, so it must not contain a quote; a null memo
    // becomes empty so that the concatenation does not turn null.
    return sql::concat(QStringLiteral("'%1'").arg(QString::fromUtf8(tag)), QStringLiteral("coalesce(%1,'')").arg(memo));
}

QString sums(const QStringList &columns)
{
    // The comma-joined result is split back into one expression per column by ledgerSteps, which
    // works because no expression built here contains a comma.
    QStringList out;
    for (const QString &c : columns)
        out << QStringLiteral("sum(%1)").arg(c);
    return out.join(QLatin1Char(','));
}

const QStringList kCustom{QStringLiteral("field1"), QStringLiteral("field2"), QStringLiteral("field3"),
                          QStringLiteral("field4"), QStringLiteral("field5"), QStringLiteral("field6")};

// One grouped insert of ledger lines: the target columns with their
// expressions, the source, its extra filter, its date column and grouping.
struct Step {
    // columns and values pair by position, so the two lists must have the same length and order.
    QStringList columns;
    QStringList values;
    QString source;
    QString filter;
    QString dateColumn;
    QString groupBy;
};

Statement insertOf(const Step &s, const QDate &from, const QDate &to)
{
    // thismonth gets the source day as an integer yyyymmdd, and grouping by it as well as by
    // groupBy gives one line per group and day. js_man and js_date are copied without aggregation,
    // so each step's groupBy must list them.
    const QString key = sql::dayKey(s.dateColumn);
    QString where = inRange(s.dateColumn);
    if (!s.filter.isEmpty())
        where = s.filter + QStringLiteral(" and ") + where;
    // The only two placeholders are the range days from inRange; the filter placed before them
    // binds none.
    return {QStringLiteral("insert into %1(thismonth,js_man,js_date,%2) select cast(%3 as integer),js_man,js_date,%4 "
                           "from %5 where %6 group by %7,%3")
                .arg(kLedgerTable, s.columns.join(QLatin1Char(',')), key, s.values.join(QLatin1Char(',')), s.source,
                     where, s.groupBy),
            {iso(from), iso(to)}};
}

// One step per source, inserted in this order. Amounts leaving the business carry a minus sign, so
// ssje and ysje summed over all lines give the net received.
QList<Step> ledgerSteps()
{
    // The ledger's six fee columns; feeSums lists, in the same order, the names the check-out,
    // collected-charge and top-up sources use for them.
    const QStringList fees{QStringLiteral("lsf"), QStringLiteral("rsf"), QStringLiteral("df"), QStringLiteral("mqf"),
                           QStringLiteral("dsf"), QStringLiteral("qtf")};
    const QString feeSums = sums({QStringLiteral("lsfy"), QStringLiteral("rsfy"), QStringLiteral("ydfy"),
                                  QStringLiteral("mqfy"), QStringLiteral("dsf"), QStringLiteral("swf")});
    const QString customSums = sums(kCustom);
    const auto split = [](const QString &list) { return list.split(QLatin1Char(',')); };
    QList<Step> steps;
    // Check-ins, on the day the contract starts.
    steps << Step{QStringList{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "gz", "zj", "cqgf", "yj", "dsf", "qtf"}
                      + kCustom + QStringList{"czf", "zjyxq", "enddate", "jzlx", "fwzj_new", "pay_method"},
                  QStringList{"fw_code", "glc", "zkhname", tagged("入住★", QStringLiteral("memo"))}
                      + split(sums({"hj", "ysje", "yskye", "yjfy", "sbyj", "sbyj", "rzds", "rzqt"})) + split(customSums)
                      + QStringList{"sum(czje)", "zjyxq_zx", "enddate", "jzlx_old", "sum(fwzj)", "pay_method"},
                  QStringLiteral("client_into"), {}, QStringLiteral("startdate"),
                  QStringLiteral("jzlx_old,zjyxq_zx,enddate,js_man,js_date,memo,zkhname,glc,fw_code,pay_method")};
    // Other expenses: negative received amounts.
    steps << Step{{"fw_code", "czy", "ssje", "ysje", "wh"},
                  {sql::concat(sql::concat(QStringLiteral("coalesce(name,'')"), QStringLiteral("'/'")),
                               QStringLiteral("coalesce(expand2,'')")),
                   tagged("其他支出★", QStringLiteral("expand20")), "-sum(expand12)", "-sum(expand12)", "sum(expand12)"},
                  QStringLiteral("baseinfo"), QStringLiteral("flag=23"), QStringLiteral("expand9"),
                  QStringLiteral("js_man,js_date,expand20,name,expand2")};
    steps << Step{{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "pcf"},
                  {"code", "expand30", "expand3", tagged("其他收入★", QStringLiteral("expand20")), "sum(expand12)",
                   "sum(expand12)", "sum(expand12)"},
                  QStringLiteral("baseinfo"), QStringLiteral("flag=8"), QStringLiteral("expand9"),
                  QStringLiteral("js_man,js_date,expand20,expand3,code,expand30")};
    steps << Step{{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "dj"},
                  {"code", "expand30", "name", tagged("定金★", QStringLiteral("expand20")), "sum(expand12)",
                   "sum(expand12)", "sum(expand12)"},
                  QStringLiteral("baseinfo"), QStringLiteral("flag=29"), QStringLiteral("expand9"),
                  QStringLiteral("js_man,js_date,expand20,code,name,expand30")};
    // Check-outs: the refund and the deposit given back are negative.
    steps << Step{QStringList{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "wsfy", "zj", "cqgf", "yj", "wyj"}
                      + fees + kCustom,
                  QStringList{"fw_code", "glc", "lxr", tagged("退房★", QStringLiteral("memo")), "-sum(tfje)",
                              "-sum(tfje)", "sum(yskye)", "sum(thfz)", "-sum(yj)", "0", "sum(wyj)"}
                      + split(feeSums) + split(customSums),
                  QStringLiteral("tf"), {}, QStringLiteral("tfdate"),
                  QStringLiteral("memo,js_man,js_date,lxr,glc,fw_code")};
    // Collected charges, on the day they were collected.
    steps << Step{QStringList{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "wsfy", "gz", "zj"} + fees + kCustom
                      + QStringList{"znj", "zjyxq", "enddate", "jzlx", "fwzj_new", "pay_method"},
                  QStringList{"fw_code", "glc", "lxr",
                              sql::concat(QStringLiteral("'收租水电★正常结算时间'"),
                                          QStringLiteral("coalesce(%1,'')").arg(sql::dateText(QStringLiteral("cbdatetime")))),
                              "sum(ssje)", "sum(ysje)", "sum(up_yskye)", "sum(yskye)", "sum(fwzj)"}
                      + split(feeSums) + split(customSums)
                      + QStringList{"sum(znj)", "zjyxq", "enddate", "jzlx", "sum(fwzj_new)", "pay_method"},
                  QStringLiteral("cb"), QStringLiteral("isover=1"), QStringLiteral("cldate"),
                  QStringLiteral("cbdatetime,jzlx,zjyxq,enddate,js_man,js_date,lxr,glc,fw_code,pay_method")};
    // Like the other-income, deposit, expense and check-out steps, this one writes no pay_method;
    // only check-ins and collected charges carry one.
    steps << Step{QStringList{"fw_code", "glc", "khname", "czy", "ssje", "ysje", "wsfy", "gz", "zj", "cqgf"} + fees
                      + kCustom + QStringList{"znj"},
                  QStringList{"code", "glc", "khname", tagged("中途补费★", QStringLiteral("expand20")), "sum(hj)",
                              "sum(hj)", "sum(up_yskye)", "sum(yskye)", "sum(fwzj)", "sum(yj)"}
                      + split(feeSums) + split(customSums) + QStringList{"sum(znj)"},
                  QStringLiteral("bfy"), {}, QStringLiteral("expand9"),
                  QStringLiteral("js_man,js_date,expand20,khname,glc,code")};
    return steps;
}

void checkRange(const QDate &from, const QDate &to)
{
    if (from > to)
        throw UserError(kReversed);
}

// Where the yearly table and the methods per month read what was received:
// the office, the room, the source and its filter, the day, the amount
// received (negative for money paid out), the payment method and grouping.
struct YearSource {
    // Each field is an SQL expression pasted into the statements. The string null in method marks
    // a source without one; other expenses also have no office and a fixed room label.
    QString office, roomCode, table, filter, dateColumn, amount, method, groupBy;
};

const QList<YearSource> &yearSources()
{
    // The same seven sources and signs as the ledger steps; an empty groupBy makes YearlyTable
    // insert one ungrouped line.
    static const QList<YearSource> sources{
        {"glc", "fw_code", "client_into", {}, "startdate", "hj", "pay_method", "glc,fw_code"},
        {"null", "'其他支出'", "baseinfo", "flag=23", "expand9", "-expand12", "null", {}},
        {"expand30", "code", "baseinfo", "flag=8", "expand9", "expand12", "null", "expand30,code"},
        {"expand30", "code", "baseinfo", "flag=29", "expand9", "expand12", "null", "expand30,code"},
        {"glc", "fw_code", "tf", {}, "tfdate", "-tfje", "null", "glc,fw_code"},
        {"glc", "fw_code", "cb", "isover=1", "cldate", "ssje", "pay_method", "glc,fw_code"},
        {"glc", "code", "bfy", {}, "expand9", "hj", "null", "glc,code"},
    };
    return sources;
}

void ensureTable(TDM &dm, const QString &like, const QString &name)
{
    // Runs the statement schema builds for a temporary table named `name` after `like` on this
    // engine.
    dm.Exec(Statement(schema::temporaryTableStatement(like, name, dm.engine())));
}

} // namespace

void RebuildLedger(TDM &dm, const QDate &from, const QDate &to)
{
    // The range is checked and the table made before the transaction; inside it the old lines are
    // deleted and all inserts run, so a failure rolls back to the previous ledger.
    checkRange(from, to);
    ensureTable(dm, QStringLiteral("dzday"), kLedgerTable);
    dm.inTransaction([&] {
        dm.Exec(Statement(QStringLiteral("delete from %1").arg(kLedgerTable)));
        for (const Step &s : ledgerSteps())
            dm.Exec(insertOf(s, from, to));
    });
}

Statement LedgerDetailStatement(const QString &room, const QString &client)
{
    // hj1 is the amount due net of wsfy, the same difference the summary sums as ysje; lines come
    // in day order.
    return {QStringLiteral("select *,(ysje-wsfy) as hj1 from %1 where %2 and %3 %4")
                .arg(kLedgerTable, sql::likeClause(QStringLiteral("fw_code")),
                     sql::likeClause(QStringLiteral("khname")), sql::orderBy({"thismonth"})),
            {sql::likePattern(room), sql::likePattern(client)}};
}

Statement LedgerSummaryStatement(LedgerPeriod by)
{
    // thismonth holds the day as yyyymmdd; a month's key is yyyymm.
    const QString key = by == LedgerPeriod::Month ? QStringLiteral("(thismonth/100)") : QStringLiteral("thismonth");
    // The grouping key is returned under the name thismonth, so a month summary keeps the day
    // summary's column names.
    QStringList columns{QStringLiteral("glc"), key + QStringLiteral(" as thismonth")};
    for (const char *c : {"zj", "cqgf", "dj", "wyj", "rsf", "lsf", "df", "mqf", "dsf", "qtf", "field1", "field2",
                          "field3", "field4", "field5", "field6", "znj", "pcf", "wh", "wsfy", "gz"})
        columns << QStringLiteral("sum(%1) as %1").arg(QLatin1String(c));
    columns << QStringLiteral("sum(ysje-wsfy) as ysje") << QStringLiteral("sum(ssje) as ssje")
            << QStringLiteral("sum(gz-wsfy) as cy");
    // What was received by each method, and without one.
    QVariantList names;
    QStringList known;
    for (PaymentMethod m : paymentMethods()) {
        columns << QStringLiteral("sum(case when pay_method = ? then ssje else 0.0 end) as %1").arg(methodColumn(m));
        names << paymentMethodName(m);
        known << QStringLiteral("?");
    }
    // The null test stands apart because not in on a null gives unknown, and lines without a
    // method would otherwise fall out of every column.
    columns << QStringLiteral("sum(case when pay_method is null or pay_method not in (%1) then ssje else 0.0 end) as %2")
                   .arg(known.join(QLatin1Char(',')), kUnrecordedColumn);
    // Each method adds one placeholder in its case column and one in the not in list, so the names
    // are bound twice: first for all the case columns, then for the list.
    return {QStringLiteral("select %1 from %2 group by glc,%3 order by %3,glc")
                .arg(columns.join(QLatin1Char(',')), kLedgerTable, key),
            names + names};
}

MethodTotals LedgerMethodTotals(TDM &dm, const QString &room, const QString &client)
{
    Query q(&dm, QStringLiteral("ledgerMethods"));
    dm.OpenQuery(Statement(QStringLiteral("select pay_method, sum(ssje) as ssje from %1 where %2 and %3 group by pay_method")
                               .arg(kLedgerTable, sql::likeClause(QStringLiteral("fw_code")),
                                    sql::likeClause(QStringLiteral("khname"))),
                           {sql::likePattern(room), sql::likePattern(client)}),
                 q);
    MethodTotals totals;
    for (int row = 0; row < q.recordCount(); ++row)
        totals.add(q.value(row, QStringLiteral("pay_method")).toString(), moneyOf(q.value(row, QStringLiteral("ssje"))));
    return totals;
}

QString methodColumn(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::Cash: return QStringLiteral("pay_cash");
    case PaymentMethod::WeChat: return QStringLiteral("pay_wechat");
    case PaymentMethod::Alipay: return QStringLiteral("pay_alipay");
    case PaymentMethod::BankTransfer: return QStringLiteral("pay_bank");
    case PaymentMethod::Other: return QStringLiteral("pay_other");
    }
    // Reached only by a value outside the enum, which gets an empty column name.
    return {};
}

void OpenLedgerDetail(Records &list, const QString &room, const QString &client)
{
    openRecords(list, LedgerDetailStatement(room, client));
}

void OpenLedgerSummary(Records &list, LedgerPeriod by) { openRecords(list, LedgerSummaryStatement(by)); }

std::array<MethodTotals, 12> YearMethodTotals(TDM &dm, int year)
{
    const QDate from(year, 1, 1), to(year, 12, 31);
    QStringList parts;
    QVariantList values;
    // One select per source, each binding its own pair of range days, so values grows in the same
    // order as parts.
    for (const YearSource &s : yearSources()) {
        QString where = inRange(s.dateColumn);
        if (!s.filter.isEmpty())
            where = s.filter + QStringLiteral(" and ") + where;
        parts << QStringLiteral("select %1 as month_key,%2 as method,%3 as amount from %4 where %5")
                     .arg(sql::monthKey(s.dateColumn), s.method == QLatin1String("null") ? QStringLiteral("cast(null as text)")
                                                                                           : s.method,
                          s.amount, s.table, where);
        values << iso(from) << iso(to);
    }
    Query q(&dm, QStringLiteral("yearMethods"));
    dm.OpenQuery(Statement(QStringLiteral("select month_key,method,sum(amount) as amount from (%1) received "
                                          "group by month_key,method")
                               .arg(parts.join(QStringLiteral(" union all "))),
                           values),
                 q);
    std::array<MethodTotals, 12> months;
    for (int row = 0; row < q.recordCount(); ++row) {
        // month_key is yyyymm text, the form YearlyTable binds against it, so characters 5 and 6
        // are the month. A row whose key gives no month from 1 to 12, such as one with a null day,
        // is dropped.
        const int month = q.value(row, QStringLiteral("month_key")).toString().mid(4, 2).toInt();
        if (month >= 1 && month <= 12)
            months[size_t(month - 1)].add(q.value(row, QStringLiteral("method")).toString(),
                                          moneyOf(q.value(row, QStringLiteral("amount"))));
    }
    return months;
}

QHash<QString, LedgerRoomFacts> ledgerRoomFacts(TDM &dm)
{
    QHash<QString, LedgerRoomFacts> facts;
    Query rooms(&dm, QStringLiteral("ledgerRooms"));
    dm.OpenQuery(Statement(QStringLiteral("select code, fwlx, expand5 from baseinfo where flag=4")), rooms);
    for (int r = 0; r < rooms.recordCount(); ++r) {
        // operator[] adds an entry for each room code; a room with no current tenancy keeps empty
        // tenancy facts.
        LedgerRoomFacts &f = facts[rooms.value(r, QStringLiteral("code")).toString()];
        f.roomType = rooms.value(r, QStringLiteral("fwlx")).toString();
        f.rent = rooms.value(r, QStringLiteral("expand5")).toDouble();
    }
    Query tenancies(&dm, QStringLiteral("ledgerTenancies"));
    dm.OpenQuery(Statement(QStringLiteral("select fw_code, zkhname, sbyj, startdate, enddate, jzlx from client_into "
                                          "where istrue=1")),
                 tenancies);
    for (int r = 0; r < tenancies.recordCount(); ++r) {
        // Tenancies merge in by room code. One whose code matches no room gets an entry of its
        // own, and when one code has two current tenancies the last one read wins.
        LedgerRoomFacts &f = facts[tenancies.value(r, QStringLiteral("fw_code")).toString()];
        f.client = tenancies.value(r, QStringLiteral("zkhname")).toString();
        f.deposit = tenancies.value(r, QStringLiteral("sbyj")).toDouble();
        f.contractStart = tenancies.value(r, QStringLiteral("startdate")).toString().left(10);
        f.contractEnd = tenancies.value(r, QStringLiteral("enddate")).toString().left(10);
        f.cycle = tenancies.value(r, QStringLiteral("jzlx")).toString();
    }
    return facts;
}

Statement YearlyTable(TDM &dm, int year, const QString &room)
{
    // The year table is rewritten on every call; the returned statement reads it, so it must be
    // opened after this call and before the next.
    ensureTable(dm, QStringLiteral("start_month"), kYearTable);
    const QDate from(year, 1, 1), to(year, 12, 31);
    // Each source's received amounts, spread over the twelve month columns;
    // the month keys are bound after the range.
    const auto spread = [](const QString &dateColumn, const QString &amount) {
        QStringList months;
        for (int m = 1; m <= 12; ++m)
            months << QStringLiteral("sum(case when %1 = ? then %2 else 0 end)").arg(sql::monthKey(dateColumn), amount);
        return months.join(QLatin1Char(','));
    };
    QVariantList monthKeys;
    for (int m = 1; m <= 12; ++m)
        monthKeys << QStringLiteral("%1%2").arg(year).arg(m, 2, 10, QLatin1Char('0'));
    QStringList monthColumns;
    for (int m = 1; m <= 12; ++m)
        monthColumns << QStringLiteral("month%1").arg(m);
    dm.inTransaction([&] {
        dm.Exec(Statement(QStringLiteral("delete from %1").arg(kYearTable)));
        for (const YearSource &s : yearSources()) {
            QString where = inRange(s.dateColumn);
            if (!s.filter.isEmpty())
                where = s.filter + QStringLiteral(" and ") + where;
            QString sql = QStringLiteral("insert into %1(glc,fw_code,%2) select %3,%4,%5 from %6 where %7")
                              .arg(kYearTable, monthColumns.join(QLatin1Char(',')), s.office, s.roomCode,
                                   spread(s.dateColumn, s.amount), s.table, where);
            if (!s.groupBy.isEmpty())
                sql += QStringLiteral(" group by ") + s.groupBy;
            else
                sql += QStringLiteral(" having count(*) > 0");
            // The twelve month keys bind first because the case placeholders come before the range
            // in the statement.
            dm.Exec(Statement(sql, monthKeys + QVariantList{iso(from), iso(to)}));
        }
    });
    QStringList sumsOf;
    for (const QString &m : monthColumns)
        sumsOf << QStringLiteral("sum(%1) as %1").arg(m);
    // Sums again by office and room, since several sources insert lines for the same room; hj adds
    // the twelve months together.
    return {QStringLiteral("select glc,fw_code,%1,sum(%2) as hj from %3 where %4 group by glc,fw_code %5")
                .arg(sumsOf.join(QLatin1Char(',')), monthColumns.join(QLatin1Char('+')), kYearTable,
                     sql::likeClause(QStringLiteral("fw_code")), sql::orderBy({"fw_code"})),
            {sql::likePattern(room)}};
}

void OpenYearlyTable(TDM &dm, Records &list, int year, const QString &room)
{
    openRecords(list, YearlyTable(dm, year, room));
}

void BatchLock(TDM &dm, const QDate &from, const QDate &to, const QString &op, const LockProgress &progress)
{
    checkRange(from, to);
    struct Target {
        const char *table, *filter, *dateColumn;
    };
    // The seven kinds of record the ledger reads; each filter ends in "and" so that it can be put
    // straight before the range test.
    static const Target targets[] = {
        {"client_into", "", "kdrq"},    {"baseinfo", "flag=23 and ", "expand9"}, {"baseinfo", "flag=8 and ", "expand9"},
        {"baseinfo", "flag=29 and ", "expand9"}, {"tf", "", "tfdate"}, {"cb", "isover=1 and ", "cldate"},
        {"bfy", "", "expand9"},
    };
    const QString stamp = iso(today());
    const int total = int(std::size(targets));
    dm.inTransaction([&] {
        int done = 0;
        int locked = 0;
        for (const Target &t : targets) {
            // Each record in range gets the operator and today's date as js_man and js_date, which
            // the ledger lines copy and group by; locked adds up the rows each update changed, for
            // the log.
            locked += dm.Exec(Statement(QStringLiteral("update %1 set js_man=?,js_date=? where %2%3")
                                            .arg(QLatin1String(t.table), QLatin1String(t.filter),
                                                 inRange(QLatin1String(t.dateColumn))),
                                        {op, stamp, iso(from), iso(to)}));
            if (progress)
                progress(++done, total);
        }
        // The log entry shares the transaction, so it is written only when every table was
        // stamped.
        logOperation(dm, QStringLiteral("加锁"), QStringLiteral("对账 %1 至 %2").arg(iso(from), iso(to)),
                     ChangeList().value(QStringLiteral("加锁人"), op).value(QStringLiteral("加锁记录数"), locked).text());
    });
}

} // namespace tw
