// Rebuilding the ledger over ten years of a property of 2,000 rooms.
//
// The sources: a check-in per room, a collected charge per room and month,
// some check-outs, other income and expenses every month. Each iteration
// rebuilds the ledger of the ten years; the floor, in the same run, is the
// plain sum of the received amounts of each source over the same range.
#include "FreshDatabase.h"
#include "data/Dialect.h"
#include "reports/Ledger.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

constexpr int kRooms = 2000;
constexpr int kYears = 10;

void seed(TDM &dm)
{
    dm.inTransaction([&] {
        qint64 id = 1000;
        for (int r = 0; r < kRooms; ++r) {
            const QString room = QStringLiteral("R%1").arg(r, 4, 10, QLatin1Char('0'));
            const QString office = QStringLiteral("区%1").arg(r % 4);
            dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, glc, zkhname, startdate, "
                                             "kdrq, hj, ysje, yjfy, sbyj, jzlx_old, enddate) values(?, 1, ?, ?, ?, ?, "
                                             "'2015-01-05', '2015-01-05', 1500, 1500, 1000, 500, '月交租', '2025-01-04')"),
                              {id++, r + 1, room, office, QStringLiteral("租户%1").arg(r)}));
            for (int m = 0; m < kYears * 12; ++m) {
                const QDate day = QDate(2015, 1, 10).addMonths(m);
                dm.Exec(Statement(QStringLiteral("insert into cb(id, fw_id, fw_code, glc, lxr, isover, istrue, cldate, "
                                                 "cbdatetime, ssje, ysje, up_yskye, yskye, fwzj, ydfy, jzlx, zjyxq) "
                                                 "values(?, ?, ?, ?, ?, 1, 1, ?, ?, 1040, 1040, 0, 0, 1000, 40, '月交租', ?)"),
                                  {id++, r + 1, room, office, QStringLiteral("租户%1").arg(r), day.toString(Qt::ISODate),
                                   day.toString(Qt::ISODate), day.addMonths(1).toString(Qt::ISODate)}));
            }
            if (r % 10 == 0)
                dm.Exec(Statement(QStringLiteral("insert into tf(id, fw_id, fw_code, glc, lxr, tfdate, tfje, yj) "
                                                 "values(?, ?, ?, ?, '租户', '2020-06-15', 400, 500)"),
                                  {id++, r + 1, room, office}));
        }
        for (int m = 0; m < kYears * 12; ++m) {
            const QString day = QDate(2015, 1, 20).addMonths(m).toString(Qt::ISODate);
            for (int k = 0; k < 5; ++k) {
                dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand30, expand12, expand9) "
                                                 "values(?, 8, '停车费', '区1', 50, ?)"),
                                  {id++, day}));
                dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, name, expand2, expand12, expand9) "
                                                 "values(?, 23, '维修', ?, 80, ?)"),
                                  {id++, QStringLiteral("项目%1").arg(k), day}));
            }
        }
    });
}

// The plain sums of the received amounts of every source over the range.
double floorSums(TDM &dm, const QDate &from, const QDate &to)
{
    const QVariantList range{from.toString(Qt::ISODate), to.toString(Qt::ISODate)};
    const struct {
        const char *amount, *table, *filter, *date;
    } sources[] = {{"hj", "client_into", "", "startdate"}, {"expand12", "baseinfo", "flag=23 and ", "expand9"},
                   {"expand12", "baseinfo", "flag=8 and ", "expand9"}, {"expand12", "baseinfo", "flag=29 and ", "expand9"},
                   {"tfje", "tf", "", "tfdate"},           {"ssje", "cb", "isover=1 and ", "cldate"},
                   {"hj", "bfy", "", "expand9"}};
    double total = 0;
    for (const auto &s : sources) {
        const QString day = sql::dateText(QLatin1String(s.date));
        total += dm.Scalar(Statement(QStringLiteral("select sum(%1) from %2 where %3%4 >= ? and %4 <= ?")
                                         .arg(QLatin1String(s.amount), QLatin1String(s.table), QLatin1String(s.filter), day),
                                     range))
                     .toDouble();
    }
    return total;
}

void BM_RebuildLedger(benchmark::State &state)
{
    bench::FreshDatabase db;
    seed(db.dm);
    const QDate from(2015, 1, 1), to(2024, 12, 31);
    double ledgerSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(floorSums(db.dm, from, to));
        floorSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        RebuildLedger(db.dm, from, to);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        ledgerSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double n = double(state.iterations());
    state.counters["ledger_ms"] = ledgerSeconds * 1e3 / n;
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters["ledger_per_floor"] = ledgerSeconds / floorSeconds;
}

BENCHMARK(BM_RebuildLedger)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
