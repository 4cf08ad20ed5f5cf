// Opening the browse windows on ten years of a property of 2,000 rooms.
//
// The large demonstration property (2,000 rooms, ten years of monthly
// charges settled and collected) with, for each room and year, an ended
// tenancy and a check-out. Each benchmark lists one month in one browse
// window as the operator does (its statement into the list, the model,
// the totals line and the texts of the first screen of rows) and, as the
// floor in the same run, the bare select of the same rows into a list.
// Counters: browse_ms, floor_ms and browse_per_floor.
#include "AgainstFloor.h"
#include "FreshDatabase.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "reports/forms/BrowseForms.h"
#include "demo/DemoData.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tw;

namespace {

constexpr int kRooms = 2000;
constexpr int kYears = 10;
const QDate kToday(2024, 6, 20);
const QDate kMonthStart(2024, 5, 1);
const QDate kMonthEnd(2024, 5, 31);

// Ended tenancies and check-outs of the earlier years, written directly.
void addHistory(TDM &dm)
{
    dm.inTransaction([&] {
        Query rooms(&dm, QStringLiteral("rooms"));
        dm.OpenQuery(Statement("select id, code, dxze, expand30 from baseinfo where flag = 4"), rooms);
        qint64 id = 10'000'000;
        for (int r = 0; r < rooms.recordCount(); ++r) {
            const QVariant room = rooms.value(r, QStringLiteral("id"));
            const QVariant code = rooms.value(r, QStringLiteral("code"));
            const QVariant internal = rooms.value(r, QStringLiteral("dxze"));
            const QVariant office = rooms.value(r, QStringLiteral("expand30"));
            for (int y = 0; y < kYears; ++y) {
                const QDate in = QDate(kToday.year() - kYears + y, 6, 1).addDays(r % 365);
                const QDate out = in.addDays(330);
                dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, fwcode, glc, zkhname, "
                                                 "kdrq, startdate, enddate, hj, ysje, sbyj, yjfy, fwzj, jzlx) "
                                                 "values(?, 0, ?, ?, ?, ?, '前租户', ?, ?, ?, 1500, 1500, 500, 1000, 1000, "
                                                 "'月交租')"),
                                  {id++, room, code, internal, office, in.toString(Qt::ISODate), in.toString(Qt::ISODate),
                                   out.toString(Qt::ISODate)}));
                dm.Exec(Statement(QStringLiteral("insert into tf(id, fw_id, fw_code, glc, lxr, jzlx, fwzj, tfdate, tfje, yj) "
                                                 "values(?, ?, ?, ?, '前租户', '月交租', 1000, ?, 400, 500)"),
                                  {id++, room, code, office, out.toString(Qt::ISODate) + QStringLiteral(" 10:00:00")}));
            }
        }
    });
}

// One database for every benchmark of the run, made on first use.
std::unique_ptr<bench::FreshDatabase> g_property;

bench::FreshDatabase &property()
{
    if (!g_property) g_property = [] {
        auto d = std::make_unique<bench::FreshDatabase>();
        QElapsedTimer timer;
        timer.start();
        BulkDemoOptions options;
        options.rooms = kRooms;
        options.months = kYears * 12;
        options.today = kToday;
        if (GenerateBulkDemoData(d->dm, options).rooms != kRooms)
            throw std::runtime_error("not every room was made");
        addHistory(d->dm);
        std::fprintf(stderr, "property made in %.1f s\n", timer.elapsed() / 1000.0);
        return d;
    }();
    return *g_property;
}

// What the operator sees first: the texts of the first screen of rows.
void readFirstRows(const TfrmBase_Qry &form)
{
    const QAbstractItemModel *m = form.view()->model();
    const int rows = std::min(m->rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            benchmark::DoNotOptimize(m->index(r, c).data(Qt::DisplayRole));
            benchmark::DoNotOptimize(m->index(r, c).data(Qt::BackgroundRole));
        }
}

void run(benchmark::State &state, TfrmBase_Qry &form, const Statement &floorStatement)
{
    TDM &dm = property().dm;
    Query floor(&dm, QStringLiteral("floor"));
    int rows = 0;
    bench::timeAgainstFloor(
        state, "browse", [&] { dm.OpenQuery(floorStatement, floor); },
        [&] {
            if (!form.refresh())
                throw std::runtime_error("the list did not open");
            readFirstRows(form);
            rows = form.list().recordCount();
        });
    if (rows != floor.recordCount())
        throw std::runtime_error("the window and its floor list different rows");
    state.counters["rows"] = rows;
}

const QVariantList kMonths{202405, 202405};
const QVariantList kDays{kMonthStart.toString(Qt::ISODate), kMonthEnd.addDays(1).toString(Qt::ISODate)};

void BM_MeterReadings(benchmark::State &state)
{
    ScopedClock clock(kToday);
    TfrmQry_cb form(nullptr, &property().dm);
    form.setMonths(2024, 5, 2024, 5);
    run(state, form, Statement("select * from cb where thismonth >= ? and thismonth <= ?", kMonths));
}

void BM_CollectedCharges(benchmark::State &state)
{
    ScopedClock clock(kToday);
    TfrmQry_money form(nullptr, &property().dm);
    form.setMonths(2024, 5, 2024, 5);
    run(state, form, Statement("select * from cb where isover = 1 and thismonth >= ? and thismonth <= ?", kMonths));
}

void BM_CheckOuts(benchmark::State &state)
{
    ScopedClock clock(kToday);
    TfrmQry_tf form(nullptr, &property().dm);
    form.fromDate()->setDate(kMonthStart);
    form.toDate()->setDate(kMonthEnd);
    run(state, form, Statement("select * from tf where tfdate >= ? and tfdate < ?", kDays));
}

void BM_CheckIns(benchmark::State &state)
{
    ScopedClock clock(kToday);
    TfrmQry_rz form(nullptr, &property().dm);
    form.fromDate()->setDate(kMonthStart);
    form.toDate()->setDate(kMonthEnd);
    run(state, form, Statement("select * from client_into where kdrq >= ? and kdrq < ?", kDays));
}

void BM_RoomEquipment(benchmark::State &state)
{
    ScopedClock clock(kToday);
    TfrmQry_fwsb form(nullptr, &property().dm);
    run(state, form, Statement("select * from baseinfo where flag = 4"));
}

BENCHMARK(BM_MeterReadings)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectedCharges)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckOuts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckIns)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomEquipment)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The windows need a widget application; it draws nowhere.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_property.reset();
    return 0;
}
