// The vacancy calendar of one month for 2,000 rooms with ten years of
// tenancies behind them.
//
// Each room is let and left again over and over from 2015 on: a tenancy of
// nine to twenty months, then a few weeks empty; some rooms have no area.
// Each iteration computes the calendar of June 2024; the floor, in the same
// run, reads the same rows (rooms, check-in and check-out days up to the
// month's end) without applying the vacancy rule.
#include "AgainstFloor.h"
#include "FreshDatabase.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "reports/ProfitAnalysis.h"

#include <benchmark/benchmark.h>

using namespace tw;

namespace {

constexpr int kRooms = 2000;

void seed(TDM &dm)
{
    dm.inTransaction([&] {
        qint64 id = 1000;
        for (int r = 0; r < kRooms; ++r) {
            const qint64 room = id++;
            const QString code = QStringLiteral("R%1").arg(r, 4, 10, QLatin1Char('0'));
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand30, expand1, expand5) "
                                             "values(?, 4, ?, ?, ?, '1000')"),
                              {room, code, QStringLiteral("区%1").arg(r % 4),
                               r % 50 == 0 ? QString() : QString::number(20 + r % 30)}));
            QDate in = QDate(2015, 1, 1).addDays(r % 60);
            for (int k = 0; in < QDate(2024, 12, 31); ++k) {
                dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, startdate) "
                                                 "values(?, 0, ?, ?, ?)"),
                                  {id++, room, code, in.toString(Qt::ISODate)}));
                const QDate out = in.addMonths(9 + (r + k) % 12).addDays(k % 7);
                dm.Exec(Statement(QStringLiteral("insert into tf(id, fw_id, fw_code, tfdate) values(?, ?, ?, ?)"),
                                  {id++, room, code, out.toString(Qt::ISODate)}));
                in = out.addDays(5 + (r * 7 + k) % 40);
            }
        }
    });
}

// The rows the calendar reads, read without the rule.
int floorRead(TDM &dm, const QDate &before)
{
    const QVariantList bound{before.toString(Qt::ISODate)};
    const QString moves = QStringLiteral("select fw_id, %1 as d from %2 where %1 < ? ") + sql::orderBy({"fw_id", "id"});
    const Statement reads[] = {
        Statement(QStringLiteral("select id, code, expand30, expand1, expand5 from baseinfo where flag=4 ")
                  + sql::orderBy({"code"})),
        Statement(moves.arg(sql::dateText(QStringLiteral("startdate")), QStringLiteral("client_into")), bound),
        Statement(moves.arg(sql::dateText(QStringLiteral("tfdate")), QStringLiteral("tf")), bound)};
    int rows = 0;
    for (const Statement &s : reads) {
        Query q(&dm, QStringLiteral("floor"));
        dm.OpenQuery(s, q);
        rows += q.recordCount();
    }
    return rows;
}

void BM_VacancyCalendar(benchmark::State &state)
{
    bench::FreshDatabase db;
    seed(db.dm);
    bench::timeAgainstFloor(
        state, "calendar", [&] { benchmark::DoNotOptimize(floorRead(db.dm, QDate(2024, 7, 1))); },
        [&] { benchmark::DoNotOptimize(VacancyCalendar(db.dm, 2024, 6).size()); });
}

BENCHMARK(BM_VacancyCalendar)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
