// The reminders of the administrator's home page on a large property.
//
// 5,000 let rooms, each with a current tenancy and five years of monthly
// charges (300,000 charge rows); a third of the rooms are due this month and
// one in ten is charged for it already. Each iteration computes the five
// reminder counts and, separately, the settlement reminder's three lists;
// as the floor it runs the bare count query of the rooms in arrears on the
// same data. Counters: milliseconds of each and the ratio of the counts to
// the floor.
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "reports/Reminders.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

void seed(TDM &dm, int rooms)
{
    dm.inTransaction([&] {
        for (int r = 1; r <= rooms; ++r) {
            const QString code = QStringLiteral("R%1").arg(r);
            const QString valid = r % 3 == 0 ? QStringLiteral("2024-05-01") : QStringLiteral("2024-06-10");
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, code, expand30, expand5, expand10, zjyxq) "
                                             "values(?, 4, ?, 'A', '800', 1, ?)"),
                              {1000 + r, code, r % 13 == 0 ? QStringLiteral("2024-04-01") : valid}));
            dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, name, expand4) values(?, 2, ?, '13800000000')"),
                              {100000 + r, QStringLiteral("租户%1").arg(r)}));
            dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, kh_id, zkhname, jzlx, jfdate, "
                                             "startdate, enddate, zjdzrq) values(?, 1, ?, ?, ?, ?, ?, ?, '2019-05-01', ?, ?)"),
                              {r, 1000 + r, code, 100000 + r, QStringLiteral("租户%1").arg(r),
                               r % 4 == 0 ? QStringLiteral("季度交租") : QStringLiteral("月交租"), r % 31,
                               r % 9 == 0 ? QStringLiteral("2024-06-30") : QStringLiteral("2026-04-30"),
                               r % 17 == 0 ? QStringLiteral("2024-06-01") : QStringLiteral("2000-01-01")}));
        }
        // Sixty months, May 2019 to April 2024, for every room.
        dm.Exec(Statement(QStringLiteral(
            "with recursive m(k) as (select 0 union all select k+1 from m where k<59) "
            "insert into cb(id, fw_id, kh_id, fw_code, thismonth, istrue, isover, rs, ls, df, mq, rsyl, lsyl, ydl, mqyl) "
            "select b.id*100+m.k, b.id, b.id+99000, b.code, ((24232+m.k)/12)*100+(24232+m.k)%12+1, 1, 1, "
            "m.k*3, m.k*5, m.k*40, m.k*2, 3, 5, 40, 2 from baseinfo b, m where b.flag=4")));
        dm.Exec(Statement(QStringLiteral("insert into cb(id, fw_id, kh_id, fw_code, thismonth, istrue, isover) "
                                         "select id*100+99, id, id+99000, code, 202405, 1, 0 from baseinfo "
                                         "where flag=4 and id % 10 = 0")));
    });
}

void BM_Reminders(benchmark::State &state)
{
    const int rooms = int(state.range(0));
    QTemporaryDir dir;
    appState().dataDir = dir.path();
    const QDate today(2024, 5, 20);
    ScopedClock clock(today);
    TDM dm;
    dm.openConnection();
    seed(dm, rooms);

    double countSeconds = 0, listSeconds = 0, floorSeconds = 0;
    int due = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(
            dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag=4 and expand10=1 and zjyxq < ?"),
                                {today.toString(Qt::ISODate)})));
        floorSeconds += timer.nsecsElapsed() / 1e9;

        timer.restart();
        benchmark::DoNotOptimize(CountReminders(dm, today));
        const double counts = timer.nsecsElapsed() / 1e9;
        countSeconds += counts;

        timer.restart();
        const SettlementReminder r = BuildSettlementReminder(dm, today, false);
        listSeconds += timer.nsecsElapsed() / 1e9;
        due = r.due.size();
        state.SetIterationTime(counts);
    }
    if (due == 0)
        state.SkipWithError("no room is due");
    const double n = double(state.iterations());
    state.counters["counts_ms"] = countSeconds * 1e3 / n;
    state.counters["settlement_list_ms"] = listSeconds * 1e3 / n;
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters["counts_per_floor"] = countSeconds / floorSeconds;
    state.counters["due_rows"] = due;
}

BENCHMARK(BM_Reminders)->ArgNames({"rooms"})->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
