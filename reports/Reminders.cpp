#include "reports/Reminders.h"

#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"

namespace tw {

namespace {

int countOf(TDM &dm, const Statement &s)
{
    Query q(&dm, QStringLiteral("reminderCount"));
    dm.OpenQuery(s, q);
    return q.recordCount();
}

} // namespace

ReminderCounts CountReminders(TDM &dm, const QDate &today)
{
    ReminderCounts c;
    c.arrears = dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag=4 and expand10=1 "
                                                   "and zjyxq is not null and %1 <> '' and %1 < ?")
                                        .arg(sql::dateText(QStringLiteral("zjyxq"))),
                                    {today.toString(Qt::ISODate)}))
                    .toInt();
    c.expiring = countOf(dm, dm.GetStatement(41));
    c.vacant = dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag=4 and expand10=0"))).toInt();
    c.rentIncrease = countOf(dm, dm.GetStatement(8));
    return c;
}

} // namespace tw
