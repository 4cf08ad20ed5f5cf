/*
 * Counts and lists what the reminder screens show: rooms in arrears or owing money, expiring
 * contracts, settlements due soon, vacant rooms and rent increases, plus the three lists of the
 * monthly settlement reminder. Selects are read whole by load into a ReminderList of field names
 * and rows, whose value method looks cells up by field name. The tenancies still to be charged
 * this month come from one shared condition, uncharged, which dueStatement narrows to rooms whose
 * rent runs out this month. Both the count of settlements due soon and the settlement reminder
 * start from it, turning pay days into days from today.
 */
#include "reports/Reminders.h"

#include "registry/RoomAccount.h"

#include "charging/Settlement.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace tw {

namespace {

QString monthOf(const QDate &day) { return day.toString(QStringLiteral("yyyyMM")); }

// Number of rows of a select, counted by the database.
int countOf(TDM &dm, const Statement &s)
{
    // Wraps any select as a subquery so the database counts its rows; the select's own parameters
    // are passed on unchanged.
    return dm.Scalar(Statement(QStringLiteral("select count(*) from (%1) t").arg(s.sql), s.params)).toInt();
}

ReminderList load(TDM &dm, const Statement &s)
{
    Query q(&dm, QStringLiteral("reminderList"));
    dm.OpenQuery(s, q);
    ReminderList list;
    list.fields = q.fieldNames();
    list.rows.reserve(q.recordCount());
    // Each row holds its values in the order of fields, so a cell's column is its field's index.
    for (int r = 0; r < q.recordCount(); ++r) {
        QVariantList row;
        row.reserve(list.fields.size());
        for (const QString &f : list.fields)
            row << q.value(r, f);
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Let rooms paid only up to a day before today.
const QString kArrearsCondition = QStringLiteral("b.flag=4 and b.expand10=1 and b.zjyxq is not null and %1 <> '' and %1 < ?");

// QString::arg fills both %1 markers with the text of b.zjyxq. The result selects let rooms
// (expand10=1) whose paid-to date is set, not empty and before the ISO day bound to the one
// placeholder.
QString arrearsCondition() { return kArrearsCondition.arg(sql::dateText(QStringLiteral("b.zjyxq"))); }

// The current tenancies (a) of let rooms (b) without a charge for the month.
QString uncharged()
{
    // The caller must fill the %1 marker with joins or an empty string before the text is used, or
    // the marker stays in the SQL. The one placeholder takes the month as the integer that
    // thismonth holds.
    return QStringLiteral("from client_into a join baseinfo b on a.fw_id=b.id %1 "
                          "where b.flag=4 and b.expand10=1 and a.istrue=1 "
                          "and not exists (select 1 from cb c where c.fw_id=a.fw_id and c.thismonth=?)");
}

// Tenancies due this month: their room's rent runs out in the current month.
Statement dueStatement(const QDate &today, const QString &columns, const QString &joins = {})
{
    // Parameters follow the placeholders: the integer month for the not-exists test inside
    // uncharged, then the yyyyMM text compared with the month key of b.zjyxq. Multi-argument arg
    // replaces in one pass, so markers inside the inserted texts are not filled again.
    return {QStringLiteral("select %1 %2 and %3=?")
                .arg(columns, uncharged().arg(joins), sql::monthKey(QStringLiteral("b.zjyxq"))),
            {monthOf(today).toInt(), monthOf(today)}};
}

// Days from today to the pay day in the current month; null without a pay day.
QVariant daysToPayDay(const QVariant &payDay, const QDate &today)
{
    // A null pay day gives a null result, which callers skip. Otherwise the day PayDayIn gives for
    // this month is counted from today, and the result is negative once that day has passed.
    if (payDay.isNull())
        return {};
    const QDate day(today.year(), today.month(), PayDayIn(payDay.toString(), today.year(), today.month()));
    return today.daysTo(day);
}

// -1 for an unknown field.
int fieldOf(const ReminderList &list, const QString &field) { return int(list.fields.indexOf(field)); }

} // namespace

QVariant ReminderList::value(int row, const QString &field) const
{
    const int c = fieldOf(*this, field);
    // An unknown field or a row out of range gives a null QVariant instead of indexing.
    return c < 0 || row < 0 || row >= size() ? QVariant() : rows[row][c];
}

QVariantList ReminderList::column(const QString &field) const
{
    QVariantList values;
    for (int r = 0; r < size(); ++r)
        values << value(r, field);
    return values;
}

int CountSettlementsDueSoon(TDM &dm, const QDate &today)
{
    const ReminderList due = load(dm, dueStatement(today, QStringLiteral("a.jfdate")));
    // Counts due tenancies whose pay day is 0 to 5 days ahead: with today the 10th, a pay day of
    // 14 gives 4 and counts.
    return int(std::count_if(due.rows.begin(), due.rows.end(), [&](const QVariantList &row) {
        const QVariant ts = daysToPayDay(row[0], today);
        return !ts.isNull() && ts.toInt() >= 0 && ts.toInt() <= 5;
    }));
}

ReminderCounts CountReminders(TDM &dm, const QDate &today)
{
    ReminderCounts c;
    c.arrears = dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo b where ") + arrearsCondition(),
                                    {today.toString(Qt::ISODate)}))
                    .toInt();
    // Counts rooms whose owed amount from roomOwedSql is above 0.004, so amounts that round to
    // zero at two decimals are left out.
    c.owing = dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo b where b.flag=4 and b.expand10=1 and %1 > 0.004")
                                      .arg(roomOwedSql(QStringLiteral("b")))))
                  .toInt();
    c.expiring = countOf(dm, contractExpiriesStatement(today));
    c.settleSoon = CountSettlementsDueSoon(dm, today);
    // Vacant rooms are those with expand10=0.
    c.vacant = dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag=4 and expand10=0"))).toInt();
    c.rentIncrease = countOf(dm, rentIncreasesStatement(today));
    return c;
}

ReminderList VacantRoomList(TDM &dm) { return load(dm, vacantRoomsStatement()); }

ReminderList ArrearsList(TDM &dm, const QDate &today)
{
    // The left join keeps rooms in arrears that have no current tenancy, with null client fields.
    ReminderList list = load(
        dm,
        Statement(QStringLiteral("select b.expand30 as glc,b.code as fw_code,b.expand5 as fwzj,b.id as fw_id,b.zjyxq,"
                                 "a.zkhname,a.lxdh,a.jzlx from baseinfo b "
                                 "left join client_into a on a.fw_id=b.id and a.istrue=1 where %1 %2")
                      .arg(arrearsCondition(), sql::orderBy({"b.zjyxq"})),
                  {today.toString(Qt::ISODate)}));
    list.fields << QStringLiteral("ts");
    for (QVariantList &row : list.rows)
        row << qint64(QDate::fromString(row[4].toString().left(10), Qt::ISODate).daysTo(today));
    return list;
}

ReminderList ContractExpiryList(TDM &dm, const QDate &today)
{
    const Statement expiring = contractExpiriesStatement(today);
    // Joins the room code (flag 4) and the client's name and phone (flag 2) to the expiring
    // tenancies. It reuses the inner statement's parameters and orders by e.cy.
    return load(dm,
                Statement(QStringLiteral("select e.*,r.code as fw_code,k.name as khname,k.expand4 as lxdh from (%1) e "
                                         "left join baseinfo r on r.id=e.fw_id and r.flag=4 "
                                         "left join baseinfo k on k.id=e.kh_id and k.flag=2 %2")
                              .arg(expiring.sql, sql::orderBy({"e.cy"})),
                          expiring.params));
}

ReminderList RentIncreaseList(TDM &dm, const QDate &today) { return load(dm, rentIncreasesStatement(today)); }

SettlementReminder BuildSettlementReminder(TDM &dm, const QDate &today, bool monthlyReading)
{
    const QString month = monthOf(today);
    const int lastDay = today.daysInMonth();
    SettlementReminder r;

    static const std::array<QString, 4> kReadings{QStringLiteral("rs"), QStringLiteral("ls"), QStringLiteral("df"),
                                                  QStringLiteral("mq")};
    static const std::array<QString, 4> kUsages{QStringLiteral("rsyl"), QStringLiteral("lsyl"), QStringLiteral("ydl"),
                                                QStringLiteral("mqyl")};
    // Column order matters below. Columns 0 to 12 (fw_id to zjyxq) are copied into each due row,
    // jfdate is at 7, and rs, ls, df, mq follow as fallback readings.
    const ReminderList due = load(
        dm, dueStatement(today,
                         QStringLiteral("a.fw_id,a.kh_id,a.glc,a.fw_code,a.zkhname,k.expand4 as lxdh,a.fwzj,a.jfdate,"
                                        "a.startdate,a.jzlx,a.kdrq,a.enddate,b.zjyxq,a.rs,a.ls,a.df,a.mq"),
                         QStringLiteral("left join baseinfo k on k.id=a.kh_id and k.flag=2")));

    // The previous billing periods of the due rows, and their newest valid
    // charges, read at once.
    QStringList previous;
    QSet<QString> months;
    for (int i = 0; i < due.size(); ++i) {
        // previous[i] is the billing month whose readings row i starts from, as
        // ReadingPreviousMonth gives it for the row's jzlx. The set keeps each month once for the
        // query.
        previous << ReadingPreviousMonth(month, due.value(i, QStringLiteral("jzlx")).toString(), monthlyReading);
        months.insert(previous.back());
    }
    QHash<QPair<qint64, QString>, QVariantList> charges;
    if (!months.isEmpty()) {
        QVariantList params;
        for (const QString &m : months)
            params << m.toInt();
        const QString monthMarks = placeholders(params.size());
        const Statement rooms = dueStatement(today, QStringLiteral("a.fw_id"));
        // The month placeholders come first, then the due select's own two parameters, matching
        // their order in the SQL.
        params << rooms.params;
        const ReminderList found =
            load(dm, Statement(QStringLiteral("select fw_id,thismonth,rs,ls,df,mq,rsyl,lsyl,ydl,mqyl from cb "
                                              "where istrue=1 and thismonth in (%1) and fw_id in (%2) %3")
                                   .arg(monthMarks, rooms.sql, sql::orderBy({sql::descending("id")})),
                               params));
        // Newest first: the newest charge of a room and month is written last.
        for (auto it = found.rows.rbegin(); it != found.rows.rend(); ++it)
            charges.insert({(*it)[0].toLongLong(), (*it)[1].toString()}, it->mid(2));
    }

    // The due list's fields are the first 13 columns, then ts at 13, the four readings at 14 to 17
    // and the four usages at 18 to 21.
    r.due.fields = due.fields.mid(0, 13);
    r.due.fields << QStringLiteral("ts");
    for (const QString &f : kReadings)
        r.due.fields << f;
    for (const QString &f : kUsages)
        r.due.fields << f;
    for (int i = 0; i < due.size(); ++i) {
        QVariantList row = due.rows[i].mid(0, 13);
        const int payDayAt = 7;
        // jfdate is shown as the actual day of this month, while ts below is computed from the
        // stored value.
        if (!row[payDayAt].isNull())
            row[payDayAt] = PayDayIn(row[payDayAt].toString(), today.year(), today.month());
        const QVariant ts = daysToPayDay(due.rows[i][payDayAt], today);
        // Rows without a pay day, or whose pay day has passed, are left out.
        if (ts.isNull() || ts.toInt() < 0)
            continue;
        row << ts;
        const auto charge = charges.constFind({row[0].toLongLong(), previous[i]});
        if (charge != charges.cend()) {
            row << charge->mid(0, 8);
        } else {
            // With no charge of the previous month, the readings come from the tenancy and the
            // usages are 0.
            for (const QString &f : kReadings)
                row << due.value(i, f).toDouble();
            row << 0.0 << 0.0 << 0.0 << 0.0;
        }
        r.due.rows.push_back(std::move(row));
    }
    const int tsAt = 13;
    // A stable sort by days to pay day, so rows with the same ts keep the order they were read in.
    std::stable_sort(r.due.rows.begin(), r.due.rows.end(),
                     [](const QVariantList &a, const QVariantList &b) { return a[tsAt].toInt() < b[tsAt].toInt(); });

    const QString key = sql::monthKey(QStringLiteral("b.zjyxq"));
    // Selects tenancies still uncharged this month whose rent does not run out this month;
    // coalesce includes those with no zjyxq. A jfdate of 0 is shown as the month's last day. The
    // parameters follow the placeholders: the last day in the case, the integer month in
    // uncharged, then the month text.
    r.notDue = load(dm, Statement(QStringLiteral("select a.glc,a.fw_code,a.zkhname,a.fwzj,"
                                                 "case when a.jfdate=0 then ? else a.jfdate end as jfdate,"
                                                 "a.startdate,a.jzlx,a.kdrq,a.enddate,b.zjyxq %1 and coalesce(%2,'')<>?")
                                      .arg(uncharged().arg(QString()), key),
                                  {lastDay, month.toInt(), month}));
    // Reads every charge record of this month, whatever its istrue.
    r.charged = load(dm, Statement(QStringLiteral("select id,fw_id,kh_id,glc,fw_code,lxr,lxdh,ysje,isover from cb where thismonth=?"), {month.toInt()}));
    return r;
}

} // namespace tw
