/*
 * Builds the arrears report for a day from the current tenancies, each room's charges and the let
 * rooms. A room's debt is its uncollected charges plus its stored balance. Rooms owing nothing are
 * skipped, and rooms in credit go to the paid-ahead list. Owing rooms are aged by AgeDebts and
 * totalled per office and building, per office and overall. Both lists are sorted by the size of
 * the amount.
 */
#include "reports/Arrears.h"

#include "charging/Settlement.h"
#include "data/DataModule.h"
#include "data/Query.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace tw {

namespace {

// Accepts a stored date or date-time, or else text whose first ten characters are read as an ISO
// date. Null, or text that does not parse, gives an invalid date.
QDate dateOf(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    if (stored.metaType().id() == QMetaType::QDate || stored.metaType().id() == QMetaType::QDateTime)
        return stored.toDate();
    return QDate::fromString(stored.toString().trimmed().left(10), Qt::ISODate);
}

void addTo(AgeingBuckets &b, Money amount, int days)
{
    // Bucket edges are inclusive: 30 days goes in upTo30 and 31 days in upTo60. Negative days, not
    // yet due, also land in upTo30.
    if (days <= 30)
        b.upTo30 += amount;
    else if (days <= 60)
        b.upTo60 += amount;
    else if (days <= 90)
        b.upTo90 += amount;
    else
        b.over90 += amount;
}

struct Tenancy {
    QString tenant, phone;
    QDate start;
};

struct RoomParts {
    std::vector<DebtPart> charges;
    // The newest collected charge of the room: its reading date and month.
    QDate lastCollected;
    int lastCollectedMonth = 0;
};

void addTotal(ArrearsTotal &t, const ArrearsRow &row)
{
    ++t.rooms;
    t.owed += row.owed;
    t.ageing += row.ageing;
}

} // namespace

AgeingBuckets &AgeingBuckets::operator+=(const AgeingBuckets &o)
{
    upTo30 += o.upTo30;
    upTo60 += o.upTo60;
    upTo90 += o.upTo90;
    over90 += o.over90;
    return *this;
}

Ageing AgeDebts(std::vector<DebtPart> parts, const QDate &day)
{
    Ageing result;
    // The stable sort by due date lets the pooled credit settle the oldest charges first.
    std::stable_sort(parts.begin(), parts.end(), [](const DebtPart &a, const DebtPart &b) { return a.due < b.due; });
    Money credit;
    for (const DebtPart &p : parts)
        if (p.amount < Money())
            credit -= p.amount;
    bool found = false;
    for (const DebtPart &p : parts) {
        if (p.amount <= Money())
            continue;
        // All negative parts are pooled as credit first. Example: a credit of 50 against charges
        // of 30 and 40 clears the 30 and leaves 20 of the 40 to age.
        const Money used = std::min(credit, p.amount);
        credit -= used;
        const Money left = p.amount - used;
        if (left <= Money())
            continue;
        // A part with no due date counts as 0 days, which puts it in the first bucket.
        const int days = p.due.isValid() ? int(p.due.daysTo(day)) : 0;
        addTo(result.buckets, left, days);
        // The first part still owing after credit is the oldest. Its days overdue are clamped to 0
        // when it is not yet due.
        if (!found) {
            found = true;
            result.oldest = {left, p.due, p.month};
            result.daysOverdue = std::max(0, days);
        }
    }
    return result;
}

ArrearsReport BuildArrears(TDM &dm, const QDate &day)
{
    ArrearsReport report;
    report.day = day;

    QHash<qint64, Tenancy> tenancies;
    {
        Query q(&dm, QStringLiteral("arrearsTenancies"));
        // Only tenancies with istrue=1 are read. If a room has several, the last row read replaces
        // the others in the hash.
        dm.OpenQuery(Statement(QStringLiteral("select fw_id,zkhname,lxdh,startdate from client_into where istrue=1")), q);
        for (int r = 0; r < q.recordCount(); ++r)
            tenancies.insert(q.value(r, QStringLiteral("fw_id")).toLongLong(),
                             {q.value(r, QStringLiteral("zkhname")).toString(),
                              q.value(r, QStringLiteral("lxdh")).toString(),
                              dateOf(q.value(r, QStringLiteral("startdate")))});
    }

    QHash<qint64, RoomParts> parts;
    {
        Query q(&dm, QStringLiteral("arrearsCharges"));
        dm.OpenQuery(Statement(QStringLiteral("select fw_id,thismonth,cbdatetime,jfdate,ysje,up_yskye,isover from cb "
                                              "where istrue=1 order by fw_id,thismonth,id")),
                     q);
        for (int r = 0; r < q.recordCount(); ++r) {
            const qint64 room = q.value(r, QStringLiteral("fw_id")).toLongLong();
            const int month = q.value(r, QStringLiteral("thismonth")).toInt();
            QDate due = dateOf(q.value(r, QStringLiteral("cbdatetime")));
            // A charge with no reading date gets one from its pay day and its month number. For
            // example, 202403 gives year 2024 and month 3.
            if (!due.isValid() && month > 0)
                due = PayDate(q.value(r, QStringLiteral("jfdate")).toString(), month / 100, month % 100);
            RoomParts &p = parts[room];
            // Collected charges are not debt. Rows come ordered by month and id, so the last
            // collected one read is kept as lastCollected.
            if (q.value(r, QStringLiteral("isover")).toBool()) {
                p.lastCollected = due;
                p.lastCollectedMonth = month;
            } else {
                // An uncollected charge owes ysje less up_yskye.
                p.charges.push_back({moneyOf(q.value(r, QStringLiteral("ysje"))) -
                                         moneyOf(q.value(r, QStringLiteral("up_yskye"))),
                                     due, month});
            }
        }
    }

    Query rooms(&dm, QStringLiteral("arrearsRooms"));
    dm.OpenQuery(Statement(QStringLiteral("select id,code,expand30,expand7,yskye,zjyxq from baseinfo "
                                          "where flag=4 and expand10=1")),
                 rooms);
    std::map<std::pair<QString, QString>, ArrearsTotal> buildings;
    std::map<QString, ArrearsTotal> offices;
    for (int r = 0; r < rooms.recordCount(); ++r) {
        ArrearsRow row;
        row.roomId = rooms.value(r, QStringLiteral("id")).toLongLong();
        row.room = rooms.value(r, QStringLiteral("code")).toString();
        row.office = rooms.value(r, QStringLiteral("expand30")).toString();
        row.building = rooms.value(r, QStringLiteral("expand7")).toString();
        row.rentPaidUpTo = dateOf(rooms.value(r, QStringLiteral("zjyxq")));
        // The home page's rule: paid only up to a day before today.
        if (row.rentPaidUpTo.isValid() && row.rentPaidUpTo < day)
            ++report.rentRunOut;
        const Tenancy tenancy = tenancies.value(row.roomId);
        row.tenant = tenancy.tenant;
        row.phone = tenancy.phone;

        const RoomParts p = parts.value(row.roomId);
        std::vector<DebtPart> debts = p.charges;
        const Money balance = moneyOf(rooms.value(r, QStringLiteral("yskye")));
        // A nonzero balance becomes one more debt part. It is dated at the last collected charge
        // when that is on or after the tenancy start (or there is no start), and otherwise at the
        // tenancy start with month 0.
        if (!balance.isZero()) {
            const bool ofTenancy = p.lastCollected.isValid() &&
                                   (!tenancy.start.isValid() || p.lastCollected >= tenancy.start);
            debts.push_back({balance, ofTenancy ? p.lastCollected : tenancy.start,
                             ofTenancy ? p.lastCollectedMonth : 0});
        }
        for (const DebtPart &d : debts)
            row.owed += d.amount;
        if (row.owed.isZero())
            continue;
        // A negative total goes to paid-ahead without ageing, and it is left out of the building,
        // office and overall totals.
        if (row.owed < Money()) {
            report.paidAheadTotal += row.owed;
            report.paidAhead.push_back(std::move(row));
            continue;
        }
        const Ageing ageing = AgeDebts(std::move(debts), day);
        row.ageing = ageing.buckets;
        row.oldestDue = ageing.oldest.due;
        // When the oldest part has no month, one is built from its due date as year*100+month, or
        // 0 when there is no date.
        row.oldestMonth = ageing.oldest.month ? ageing.oldest.month
                                              : (ageing.oldest.due.isValid() ? ageing.oldest.due.year() * 100 +
                                                                                   ageing.oldest.due.month()
                                                                             : 0);
        row.daysOverdue = ageing.daysOverdue;
        ArrearsTotal &b = buildings[{row.office, row.building}];
        b.office = row.office;
        b.building = row.building;
        addTotal(b, row);
        ArrearsTotal &o = offices[row.office];
        o.office = row.office;
        addTotal(o, row);
        addTotal(report.overall, row);
        report.owing.push_back(std::move(row));
    }
    const auto byAmount = [](const ArrearsRow &a, const ArrearsRow &b) {
        // Larger absolute amounts come first; equal amounts are ordered by room code.
        return a.owed.cents() != b.owed.cents() ? std::abs(a.owed.cents()) > std::abs(b.owed.cents())
                                                : a.room < b.room;
    };
    std::sort(report.owing.begin(), report.owing.end(), byAmount);
    std::sort(report.paidAhead.begin(), report.paidAhead.end(), byAmount);
    // The std::map keys keep building totals ordered by office and then building, and office
    // totals ordered by office.
    for (auto &[key, total] : buildings)
        report.byBuilding.push_back(total);
    for (auto &[key, total] : offices)
        report.byOffice.push_back(total);
    return report;
}

} // namespace tw
