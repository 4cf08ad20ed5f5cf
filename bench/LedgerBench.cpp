// Rebuilding the ledger over ten years of a property of 2,000 rooms.
//
// The sources: a check-in per room, a collected charge per room and month,
// some check-outs, other income and expenses every month. Each iteration
// rebuilds the ledger of the ten years, or of one month; the floor, in the
// same run, is the physical one (see physicalFloor).
#include "FreshDatabase.h"
#include "data/Dialect.h"
#include "reports/Ledger.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

constexpr int kRooms = 2000;
constexpr int kYears = 10;

// Fills one transaction with every source the ledger reads; the single id counter runs across all
// tables, so no two inserted rows share an id.
void seed(TDM &dm)
{
    dm.inTransaction([&] {
        qint64 id = 1000;
        for (int r = 0; r < kRooms; ++r) {
            // Room codes are zero-padded to four digits (r = 7 gives R0007), and the rooms cycle
            // through four offices by r % 4.
            const QString room = QStringLiteral("R%1").arg(r, 4, 10, QLatin1Char('0'));
            const QString office = QStringLiteral("区%1").arg(r % 4);
            dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, glc, zkhname, startdate, "
                                             "kdrq, hj, ysje, yjfy, sbyj, jzlx_old, enddate) values(?, 1, ?, ?, ?, ?, "
                                             "'2015-01-05', '2015-01-05', 1500, 1500, 1000, 500, '月交租', '2025-01-04')"),
                              {id++, r + 1, room, office, QStringLiteral("租户%1").arg(r)}));
            // 120 monthly charges per room, each dated the 10th from 2015-01-10 up to 2024-12-10,
            // with zjyxq one month after the charge day; 2,000 rooms give 240,000 charge rows.
            for (int m = 0; m < kYears * 12; ++m) {
                const QDate day = QDate(2015, 1, 10).addMonths(m);
                dm.Exec(Statement(QStringLiteral("insert into cb(id, fw_id, fw_code, glc, lxr, isover, istrue, cldate, "
                                                 "cbdatetime, ssje, ysje, up_yskye, yskye, fwzj, ydfy, jzlx, zjyxq) "
                                                 "values(?, ?, ?, ?, ?, 1, 1, ?, ?, 1040, 1040, 0, 0, 1000, 40, '月交租', ?)"),
                                  {id++, r + 1, room, office, QStringLiteral("租户%1").arg(r), day.toString(Qt::ISODate),
                                   day.toString(Qt::ISODate), day.addMonths(1).toString(Qt::ISODate)}));
            }
            // Rooms 0, 10, …, 1990 check out, giving 200 check-out rows, all dated 2020-06-15.
            if (r % 10 == 0)
                dm.Exec(Statement(QStringLiteral("insert into tf(id, fw_id, fw_code, glc, lxr, tfdate, tfje, yj) "
                                                 "values(?, ?, ?, ?, '租户', '2020-06-15', 400, 500)"),
                                  {id++, r + 1, room, office}));
        }
        // Each of the 120 months gets five flag-8 rows and five flag-23 rows dated the 20th, 1,200
        // rows in all.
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

struct Source {
    // The filter is pasted directly before the date test, so it is either empty or ends in "and ".
    const char *table, *filter, *date;
};
const Source kSources[] = {{"client_into", "", "startdate"}, {"baseinfo", "flag=23 and ", "expand9"},
                           {"baseinfo", "flag=8 and ", "expand9"}, {"baseinfo", "flag=29 and ", "expand9"},
                           {"tf", "", "tfdate"},           {"cb", "isover=1 and ", "cldate"},
                           {"bfy", "", "expand9"}};

// The physical floor of a rebuild: every source row of the range read, every
// column of it fetched, and as many ledger lines as the rebuild writes
// written one by one with one prepared statement in one transaction.
double physicalFloor(TDM &dm, const QDate &from, const QDate &to, int lines)
{
    // Both bounds are ISO text and are compared with the date column as sql::dateText renders it.
    const QString f = from.toString(Qt::ISODate), t = to.toString(Qt::ISODate);
    QElapsedTimer timer;
    timer.start();
    qint64 fields = 0;
    for (const Source &s : kSources) {
        QSqlQuery q(dm.db());
        q.setForwardOnly(true);
        const QString day = sql::dateText(QLatin1String(s.date));
        q.prepare(QStringLiteral("select * from %1 where %2%3 >= ? and %3 <= ?")
                      .arg(QLatin1String(s.table), QLatin1String(s.filter), day));
        q.addBindValue(f);
        q.addBindValue(t);
        q.exec();
        // Every column of every row is fetched and its non-null values counted, so the read cost
        // includes fetching the values and not just stepping over the rows.
        while (q.next()) {
            const int n = q.record().count();
            for (int c = 0; c < n; ++c)
                fields += q.value(c).isNull() ? 0 : 1;
        }
    }
    // Keeps the count observable so the fetch loop is not optimised away.
    benchmark::DoNotOptimize(fields);
    // "where 0" copies the ledger table's columns without its rows, and "if not exists" lets later
    // iterations reuse the table.
    dm.Exec(Statement(QStringLiteral("create temporary table if not exists floor_lines as select * from %1 where 0")
                          .arg(kLedgerTable)));
    dm.inTransaction([&] {
        // Emptied inside the timed transaction, so each iteration writes exactly `lines` rows into
        // an empty table.
        dm.Exec(Statement(QStringLiteral("delete from floor_lines")));
        QSqlQuery insert(dm.db());
        insert.prepare(QStringLiteral("insert into floor_lines(thismonth,fw_code,glc,khname,czy,ssje,ysje,zj,js_man) "
                                      "values(?,?,?,?,?,?,?,?,?)"));
        for (int i = 0; i < lines; ++i) {
            // thismonth cycles through 28 values starting at 20150110; for example, i = 30 gives
            // 20150112.
            insert.bindValue(0, 20150110 + i % 28);
            insert.bindValue(1, QStringLiteral("R%1").arg(i % kRooms));
            insert.bindValue(2, QStringLiteral("区1"));
            insert.bindValue(3, QStringLiteral("租户"));
            insert.bindValue(4, QStringLiteral("收租水电★正常结算时间"));
            insert.bindValue(5, 1040.0);
            insert.bindValue(6, 1040.0);
            insert.bindValue(7, 1000.0);
            insert.bindValue(8, QVariant());
            insert.exec();
        }
    });
    // The floor time covers the reads, the table creation and the writes.
    return timer.nsecsElapsed() / 1e9;
}

// Counts every row of the ledger table, not only the rows of one range.
int ledgerLines(TDM &dm) { return dm.Scalar(Statement(QStringLiteral("select count(*) from %1").arg(kLedgerTable))).toInt(); }

void rebuildAgainstFloor(benchmark::State &state, const QDate &from, const QDate &to)
{
    // One seeded database serves all iterations of the benchmark.
    bench::FreshDatabase db;
    seed(db.dm);
    // An untimed first rebuild gives the line count that each floor run then writes.
    RebuildLedger(db.dm, from, to);
    const int lines = ledgerLines(db.dm);
    double ledgerSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        // The floor runs before each rebuild, but only the rebuild's time is reported as the
        // iteration time.
        floorSeconds += physicalFloor(db.dm, from, to, lines);
        QElapsedTimer timer;
        timer.start();
        RebuildLedger(db.dm, from, to);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        ledgerSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    // Both timings are averaged per iteration; ledger_per_floor is their ratio, so 300 ms against
    // 100 ms gives 3.
    const double n = double(state.iterations());
    state.counters["lines"] = lines;
    state.counters["ledger_ms"] = ledgerSeconds * 1e3 / n;
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters["ledger_per_floor"] = ledgerSeconds / floorSeconds;
}

// Covers all ten seeded years, including the check-outs of June 2020.
void BM_RebuildLedgerTenYears(benchmark::State &state) { rebuildAgainstFloor(state, {2015, 1, 1}, {2024, 12, 31}); }
// The single month that holds the check-outs.
void BM_RebuildLedgerMonth(benchmark::State &state) { rebuildAgainstFloor(state, {2020, 6, 1}, {2020, 6, 30}); }

BENCHMARK(BM_RebuildLedgerTenYears)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildLedgerMonth)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
