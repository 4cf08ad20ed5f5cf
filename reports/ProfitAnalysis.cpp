/*
 * Computes profit analyses by reading the database and working in memory. The vacancy rule takes a
 * room's check-in and check-out days in a month, plus its last earlier check-in and check-out, and
 * marks the empty days. The calendar and the rental trend both feed that rule from one read of all
 * moves up to a month's end, which roomMonth splits per room and month. The trend adds each room's
 * area and its charged or list rent. The distributions build a grouped select per analysis kind
 * from a small table of sources and read its hj and rq columns as chart points; the list functions
 * build the matching selects.
 */
#include "reports/ProfitAnalysis.h"

#include "base/Errors.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace tw {

// --- vacancy rule ----------------------------------------------------------

namespace {

// Marks days from..to of a month of `length` days, clamped to 1..length. A span that starts before
// the month or runs past its end therefore stays inside the array. A from after to marks nothing,
// e.g. from 5 to 4 for a check-out on the day of the check-in.
void markDays(VacantDays &days, int from, int to, int length)
{
    from = std::max(from, 1);
    to = std::min(to, length);
    for (int d = from; d <= to; ++d)
        days[size_t(d - 1)] = true;
}

} // namespace

// Starts with every day let and marks the empty spans according to the number of check-ins in the
// month. Clamping the length to 0..31 keeps every index within the 31-day array.
VacantDays vacantDays(const MonthMoves &m, int length)
{
    VacantDays days{};
    length = std::clamp(length, 0, 31);
    const auto &in = m.checkIns;
    const auto &out = m.checkOuts;
    if (in.empty() && out.empty()) {
        const bool neverLet = m.lastCheckInBefore.isEmpty();
        // The keys are yyyymmdd text of equal length, so comparing them as strings orders them by
        // day. A room with an earlier check-out but no earlier check-in counts as never let.
        const bool leftSince = !m.lastCheckOutBefore.isEmpty() && m.lastCheckInBefore < m.lastCheckOutBefore;
        if (neverLet || leftSince)
            markDays(days, 1, length, length);
    } else if (in.empty()) {
        // Example: a check-out on day 12 of a 30-day month empties days 12 to 30.
        markDays(days, out.front(), length, length);
    } else if (in.size() == 1) {
        const int a = in.front();
        // If a check-out falls on or before the check-in day, the room is let until it and empty
        // from it to the day before a: out on 5 and in on 20 empties 5 to 19. Otherwise the room
        // was empty from the month's start: in on 10 empties 1 to 9.
        if (!out.empty() && out.front() <= a)
            markDays(days, out.front(), a - 1, length);
        else
            markDays(days, 1, a - 1, length);
        // A tenant who came and went again within the month.
        if (!out.empty() && out.back() > a)
            markDays(days, out.back(), length, length);
    } else {
        // Only the first check-out and the last check-in bound the middle span, so moves between
        // them are not looked at. Ins on 3 and 20 with an out on 10 empty days 1, 2 and 10 to 19,
        // twelve days in all.
        markDays(days, 1, in.front() - 1, length);
        if (!out.empty())
            markDays(days, out.front(), in.back() - 1, length);
    }
    return days;
}

// Counts all 31 entries; those past the month's length are never set, so they add nothing.
int countDays(const VacantDays &days) { return int(std::count(days.begin(), days.end(), true)); }

// --- reading the moves ------------------------------------------------------

namespace {

// A check-in or check-out of a room: its ISO day, in record order.
using Moves = QHash<qint64, std::vector<QString>>;

QString iso(const QDate &d) { return d.toString(Qt::ISODate); }

// The room's records of `table` dated before `before`, by room and id.
Moves movesBefore(TDM &dm, const QString &table, const QString &dateColumn, const QDate &before)
{
    // Dates are compared as text against the ISO day, and every record before `before` is read in
    // this one query. Ordering by room and id keeps each room's list in record order, which split
    // relies on to find the last earlier record.
    const QString day = sql::dateText(dateColumn);
    Query q(&dm, QStringLiteral("moves"));
    dm.OpenQuery(Statement(QStringLiteral("select fw_id, %1 as d from %2 where fw_id is not null and %1 < ? %3")
                               .arg(day, table, sql::orderBy({"fw_id", "id"})),
                           {iso(before)}),
                 q);
    Moves moves;
    const QString room = QStringLiteral("fw_id"), date = QStringLiteral("d");
    // The select already drops rows without a room; each room's list grows in id order.
    for (int r = 0; r < q.recordCount(); ++r)
        moves[q.value(r, room).toLongLong()].push_back(q.value(r, date).toString());
    return moves;
}

// Every check-in and check-out before `before`.
struct History {
    Moves checkIns, checkOuts;
};

History historyBefore(TDM &dm, const QDate &before)
{
    // Check-ins come from client_into by startdate and check-outs from tf by tfdate, both read up
    // to the same day.
    return {movesBefore(dm, QStringLiteral("client_into"), QStringLiteral("startdate"), before),
            movesBefore(dm, QStringLiteral("tf"), QStringLiteral("tfdate"), before)};
}

// Drops the dashes, so yyyy-mm-dd becomes the yyyymmdd key that MonthMoves expects.
QString dayKeyOf(const QString &isoDay) { return QString(isoDay).remove(QLatin1Char('-')); }

// Splits a room's records into those of the month starting at `first` (their
// days) and the last one before it.
void split(const std::vector<QString> &records, const QString &first, const QString &next, std::vector<int> &days,
           QString &lastBefore)
{
    // Records are in id order, so the last earlier one by id wins lastBefore, which is not
    // necessarily the latest by date. Records of the month give their day from characters 8 and 9
    // of the date text. Those on or after `next` are skipped, which matters for the rental trend,
    // whose history runs to the end of its last month.
    for (const QString &d : records) {
        if (d < first)
            lastBefore = dayKeyOf(d);
        else if (d < next)
            days.push_back(d.mid(8, 2).toInt());
    }
}

VacantDays roomMonth(const History &h, qint64 room, const QDate &first)
{
    const QString from = iso(first), to = iso(first.addMonths(1));
    MonthMoves m;
    // An empty list shared by rooms without check-ins or check-outs, so split always gets a
    // reference to a list.
    static const std::vector<QString> none;
    const auto in = h.checkIns.constFind(room);
    const auto out = h.checkOuts.constFind(room);
    split(in == h.checkIns.cend() ? none : *in, from, to, m.checkIns, m.lastCheckInBefore);
    split(out == h.checkOuts.cend() ? none : *out, from, to, m.checkOuts, m.lastCheckOutBefore);
    return vacantDays(m, first.daysInMonth());
}

// An out-of-range month gives an invalid date, which monthsBetween tests.
QDate firstOf(int yyyymm) { return QDate(yyyymm / 100, yyyymm % 100, 1); }

struct Room {
    qint64 id = 0;
    QString code, office, area, rent;
};

// Rooms are baseinfo rows with flag 4 whose expand30 matches the like pattern built from `office`,
// ordered by code then id. Their expand30, expand1 and expand5 are kept as text: the office, the
// area and the list rent.
std::vector<Room> roomsOf(TDM &dm, const QString &office)
{
    Query q(&dm, QStringLiteral("rooms"));
    dm.OpenQuery(
        Statement(QStringLiteral("select id, code, expand30, expand1, expand5 from baseinfo where flag=4 and %1 %2")
                      .arg(sql::likeClause(QStringLiteral("expand30")), sql::orderBy({"code", "id"})),
                  {sql::likePattern(office)}),
        q);
    std::vector<Room> rooms;
    rooms.reserve(size_t(q.recordCount()));
    for (int r = 0; r < q.recordCount(); ++r)
        rooms.push_back({q.value(r, QStringLiteral("id")).toLongLong(), q.value(r, QStringLiteral("code")).toString(),
                         q.value(r, QStringLiteral("expand30")).toString(), q.value(r, QStringLiteral("expand1")).toString(),
                         q.value(r, QStringLiteral("expand5")).toString()});
    return rooms;
}

} // namespace

// --- vacancy calendar -------------------------------------------------------

std::vector<VacancyRow> VacancyCalendar(TDM &dm, int year, int month, const QString &office)
{
    // An invalid year or month throws before anything is read.
    const QDate first(year, month, 1);
    if (!first.isValid())
        throw UserError(QStringLiteral("月份不正确！"));
    // All moves up to the month's end are read once, then split per room below.
    const History h = historyBefore(dm, first.addMonths(1));
    std::vector<VacancyRow> rows;
    for (const Room &room : roomsOf(dm, office)) {
        VacancyRow row{room.id, room.office, room.code, roomMonth(h, room.id, first), 0};
        row.emptyDays = countDays(row.days);
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- rental trend -------------------------------------------------------------

std::vector<int> monthsBetween(int firstMonth, int lastMonth)
{
    std::vector<int> months;
    QDate d = firstOf(firstMonth);
    const QDate last = firstOf(lastMonth);
    // An invalid yyyymm at either end gives no months, and a first month after the last gives none
    // because the loop never runs.
    if (!d.isValid() || !last.isValid())
        return months;
    for (; d <= last; d = d.addMonths(1))
        months.push_back(d.year() * 100 + d.month());
    return months;
}

RentalTrend RentalTrendOf(TDM &dm, int firstMonth, int lastMonth, const QString &office)
{
    RentalTrend trend;
    const std::vector<int> months = monthsBetween(firstMonth, lastMonth);
    if (months.empty())
        return trend;
    const std::vector<Room> rooms = roomsOf(dm, office);
    std::vector<double> areas;
    areas.reserve(rooms.size());
    for (const Room &room : rooms) {
        bool ok = false;
        // An empty or non-numeric area names the room in roomsWithoutArea and counts as 0. A valid
        // area of 0 also counts as 0 but is not named.
        const double area = room.area.trimmed().toDouble(&ok);
        if (!ok)
            trend.roomsWithoutArea << room.code;
        areas.push_back(ok ? area : 0);
    }
    // The charged rent of each room and month: the first charge record's.
    std::map<std::pair<qint64, int>, double> charged;
    Query charges(&dm, QStringLiteral("trendCharges"));
    dm.OpenQuery(
        Statement(QStringLiteral("select fw_id, thismonth, fwzj from cb where thismonth >= ? and thismonth <= ? ")
                      + sql::orderBy({"id"}),
                  {months.front(), months.back()}),
        charges);
    // Charge records of the whole range are read at once in id order. try_emplace keeps the first
    // one per room and month, so later charges of that month are ignored.
    for (int r = 0; r < charges.recordCount(); ++r)
        charged.try_emplace({charges.value(r, QStringLiteral("fw_id")).toLongLong(),
                             charges.value(r, QStringLiteral("thismonth")).toInt()},
                            charges.value(r, QStringLiteral("fwzj")).toDouble());

    // One history up to the end of the last month serves every month; roomMonth keeps only each
    // month's days.
    const History h = historyBefore(dm, firstOf(months.back()).addMonths(1));
    for (const int month : months) {
        const QDate first = firstOf(month);
        const double length = first.daysInMonth();
        TrendMonth t{month};
        double rentPerArea = 0;
        for (size_t i = 0; i < rooms.size(); ++i) {
            const Room &room = rooms[i];
            const double area = areas[i];
            const int empty = countDays(roomMonth(h, room.id, first));
            // Weights the area by the let share of the days: 50 units with 6 of 30 days empty add
            // 50 × 24 / 30 = 40.
            t.letArea += area * (length - empty) / length;
            if (area > 0) {
                const auto c = charged.find({room.id, month});
                // Without a charge record the list rent text is parsed; text that is not a number
                // gives 0.
                const double rent = c != charged.end() ? c->second : room.rent.toDouble();
                rentPerArea += rent / area;
                ++t.roomsWithArea;
            }
        }
        // A plain mean of rent per area unit over rooms with a positive area: 3000 over 50 and
        // 2000 over 40 give (60 + 50) / 2 = 55. With no such room the average is 0.
        t.averageRent = t.roomsWithArea > 0 ? rentPerArea / t.roomsWithArea : 0;
        trend.months.push_back(t);
    }
    return trend;
}

// --- distributions --------------------------------------------------------------

namespace {

// Where an analysis reads: the table, its filter, the date column, the
// value of the chart and what it groups by (the day when empty).
struct RangeSource {
    const char *table, *filter, *dateColumn, *value, *groupBy;
};

// Each non-empty filter ends in " and " so that rangeWhere can append the date test directly after
// it. An empty groupBy makes RangeChart group by the day.
RangeSource sourceOf(RangeAnalysis kind)
{
    switch (kind) {
    case RangeAnalysis::Penalty:
        return {"tf", "coalesce(wyj,0)>0 and ", "tfdate", "sum(wyj)", ""};
    case RangeAnalysis::CheckIns:
        return {"client_into", "", "startdate", "count(*)", ""};
    case RangeAnalysis::CheckOuts:
        return {"tf", "", "tfdate", "count(*)", ""};
    case RangeAnalysis::OtherIncome:
        return {"baseinfo", "flag=8 and ", "expand9", "sum(expand12)", "coalesce(expand2,'')"};
    case RangeAnalysis::OtherExpense:
        return {"baseinfo", "flag=23 and ", "expand9", "sum(expand12)", "coalesce(expand2,'')"};
    }
    return {};
}

// Yields two placeholders, which callers bind in order to the from and to ISO days; both ends are
// included.
QString rangeWhere(const RangeSource &s)
{
    const QString day = sql::dateText(QLatin1String(s.dateColumn));
    return QStringLiteral("%1%2 >= ? and %2 <= ?").arg(QLatin1String(s.filter), day);
}

// Every statement passed here names its value hj and its label rq.
ChartSeries pointsOf(TDM &dm, const Statement &s)
{
    Query q(&dm, QStringLiteral("chart"));
    dm.OpenQuery(s, q);
    ChartSeries points;
    for (int r = 0; r < q.recordCount(); ++r)
        points.push_back({q.value(r, QStringLiteral("rq")).toString(), q.value(r, QStringLiteral("hj")).toDouble()});
    return points;
}

QString tenantFilter(TenantSelection which)
{
    // The subquery drops null client ids because a NOT IN list that holds a null matches no row,
    // which would empty the former tenants' selection.
    const QString current = QStringLiteral("select kh_id from client_into where istrue=1 and kh_id is not null");
    switch (which) {
    case TenantSelection::All:
        return {};
    case TenantSelection::Current:
        return QStringLiteral(" and id in (%1)").arg(current);
    case TenantSelection::Former:
        return QStringLiteral(" and id not in (%1)").arg(current);
    }
    return {};
}

} // namespace

ChartSeries RangeChart(TDM &dm, RangeAnalysis kind, const QDate &from, const QDate &to)
{
    if (from > to)
        throw UserError(QStringLiteral("开始日期不能大于结束日期"));
    const RangeSource s = sourceOf(kind);
    // Groups by the source's column, or else by the day key of the date column, and orders by the
    // same expression.
    const QString group = *s.groupBy ? QString::fromLatin1(s.groupBy) : sql::dayKey(QLatin1String(s.dateColumn));
    return pointsOf(dm, Statement(QStringLiteral("select %1 as hj, %2 as rq from %3 where %4 group by %2 %5")
                                      .arg(QLatin1String(s.value), group, QLatin1String(s.table), rangeWhere(s),
                                           sql::orderBy({group})),
                                  {iso(from), iso(to)}));
}

Statement RangeList(RangeAnalysis kind, const QDate &from, const QDate &to)
{
    const RangeSource s = sourceOf(kind);
    // Orders by the date text, then id, so records of one day keep their record order.
    return {QStringLiteral("select * from %1 where %2 %3")
                .arg(QLatin1String(s.table), rangeWhere(s),
                     sql::orderBy({sql::dateText(QLatin1String(s.dateColumn)), "id"})),
            {iso(from), iso(to)}};
}

Statement DepositList()
{
    // The current tenancies (istrue=1), by room number then id.
    return {QStringLiteral("select * from client_into where istrue=1 ") + sql::orderBy({"fw_code", "id"})};
}

ChartSeries TenantTypes(TDM &dm, TenantSelection which)
{
    // Clients are baseinfo rows with flag 2; a null dxze is grouped and labelled as an empty
    // string.
    return pointsOf(
        dm, Statement(QStringLiteral("select count(*) as hj, coalesce(dxze,'') as rq from baseinfo where flag=2%1 "
                                     "group by coalesce(dxze,'') %2")
                          .arg(tenantFilter(which), sql::orderBy({"coalesce(dxze,'')"}))));
}

Statement TenantList(TenantSelection which)
{
    // The same clients that TenantTypes counts, by id.
    return {QStringLiteral("select * from baseinfo where flag=2%1 %2").arg(tenantFilter(which), sql::orderBy({"id"}))};
}

// Each Open function hands the statement built above to openRecords.
void OpenRangeList(Records &list, RangeAnalysis kind, const QDate &from, const QDate &to)
{
    openRecords(list, RangeList(kind, from, to));
}

void OpenDepositList(Records &list) { openRecords(list, DepositList()); }

void OpenTenantList(Records &list, TenantSelection which) { openRecords(list, TenantList(which)); }

} // namespace tw
