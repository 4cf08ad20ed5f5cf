#include "reports/Browse.h"

#include "base/Errors.h"
#include "base/Money.h"
#include "data/Dialect.h"
#include "data/Query.h"

#include <cmath>

namespace tw {

namespace {

// Adds "and <column> contains <typed>" for a typed filter; an empty one
// lists every record, so it adds nothing.
void addContains(QString &where, QVariantList &values, const QString &column, const QString &typed)
{
    if (typed.isEmpty())
        return;
    where += QStringLiteral(" and ") + sql::likeClause(column);
    values << sql::likePattern(typed);
}

// The days from..to (both included) of a date or date-time column holding
// ISO text, as a comparison of the column itself with the first day and the
// day after the last, so that an index on the column serves it.
QString dayRange(const QString &column, const QDate &from, const QDate &to, QVariantList &values)
{
    values << from.toString(Qt::ISODate) << to.addDays(1).toString(Qt::ISODate);
    return QStringLiteral("%1 >= ? and %1 < ?").arg(column);
}

// The months of a charge list and its room filters, the columns named
// with `prefix`; refuses a reversed range.
QString monthWhere(const MonthBrowseFilter &f, const QString &prefix, QVariantList &values)
{
    if (f.fromMonth > f.toMonth)
        throw UserError(kMonthsReversedMessage);
    QString where = QStringLiteral("%1thismonth >= ? and %1thismonth <= ?").arg(prefix);
    values << f.fromMonth << f.toMonth;
    addContains(where, values, prefix + QStringLiteral("fwcode"), f.internalCode);
    addContains(where, values, prefix + QStringLiteral("fw_code"), f.room);
    return where;
}

} // namespace

Statement MeterReadingBrowse(const MonthBrowseFilter &f)
{
    QVariantList values;
    const QString where = monthWhere(f, QStringLiteral("a."), values);
    return {QStringLiteral("select a.*, a.jzlx as lx, k.name as khname from cb a left join baseinfo k on k.id = a.kh_id where ")
                + where,
            values};
}

Statement CollectedChargeBrowse(const MonthBrowseFilter &f)
{
    QVariantList values;
    QString where = monthWhere(f, QString(), values);
    addContains(where, values, QStringLiteral("lxr"), f.client);
    return {QStringLiteral("select * from cb where isover = 1 and ") + where, values};
}

Statement CheckOutBrowse(const QDate &from, const QDate &to)
{
    QVariantList values;
    const QString where = dayRange(QStringLiteral("tfdate"), from, to, values);
    return {QStringLiteral("select * from tf where ") + where, values};
}

Statement CheckInBrowse(const DayBrowseFilter &f)
{
    if (f.from > f.to)
        throw UserError(kDaysReversedMessage);
    QVariantList values;
    QString where = dayRange(QStringLiteral("kdrq"), f.from, f.to, values);
    addContains(where, values, QStringLiteral("fwcode"), f.internalCode);
    addContains(where, values, QStringLiteral("fw_code"), f.room);
    return {QStringLiteral("select * from client_into where ") + where + QLatin1Char(' ')
                + sql::orderBy({sql::descending("kdrq")}),
            values};
}

Statement RoomEquipmentBrowse() { return {QStringLiteral("select * from baseinfo where flag = 4")}; }

void OpenMeterReadingBrowse(Records &list, const MonthBrowseFilter &filter)
{
    openRecords(list, MeterReadingBrowse(filter));
}

void OpenCollectedChargeBrowse(Records &list, const MonthBrowseFilter &filter)
{
    openRecords(list, CollectedChargeBrowse(filter));
}

void OpenCheckOutBrowse(Records &list, const QDate &from, const QDate &to)
{
    openRecords(list, CheckOutBrowse(from, to));
}

void OpenCheckInBrowse(Records &list, const DayBrowseFilter &filter) { openRecords(list, CheckInBrowse(filter)); }

void OpenRoomEquipmentBrowse(Records &list) { openRecords(list, RoomEquipmentBrowse()); }

double ListTotals::sum(const QString &column) const
{
    for (const auto &[c, s] : sums)
        if (c == column)
            return s;
    return 0;
}

ListTotals SumColumns(const Records &rows, const QStringList &columns)
{
    ListTotals t;
    t.count = rows.recordCount();
    for (const QString &column : columns) {
        Money total;
        for (int r = 0; r < t.count; ++r) {
            // A figure no window admits (NaN or beyond any amount, stored by
            // an old version or another program) is left out of the total
            // rather than stopping the list.
            const double v = rows.value(r, column).toDouble();
            if (std::isfinite(v) && std::fabs(v) < kMoneyLimit)
                total += RoundCents(v);
        }
        t.sums.emplace_back(column, total.yuan());
    }
    return t;
}

} // namespace tw
