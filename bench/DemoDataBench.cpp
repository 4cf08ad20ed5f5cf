// Making a large demonstration property: rooms, tenants, check-ins and
// months of settled and collected charges.
//
// Arguments: rooms, settled months. Each run starts from a fresh database
// and times GenerateBulkDemoData alone. Counters: rooms per second and
// microseconds per room.
#include "FreshDatabase.h"
#include "demo/DemoData.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <stdexcept>

using namespace tw;

namespace {

void BM_BulkDemoProperty(benchmark::State &state)
{
    BulkDemoOptions options;
    options.rooms = int(state.range(0));
    options.months = int(state.range(1));
    options.today = QDate(2024, 6, 20);
    double seconds = 0;
    for (auto _ : state) {
        bench::FreshDatabase fresh;
        QElapsedTimer timer;
        timer.start();
        const PropertyFigures figures = GenerateBulkDemoData(fresh.dm, options);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        if (figures.rooms != options.rooms)
            throw std::runtime_error("not every room was made");
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    const double n = double(options.rooms) * double(state.iterations());
    state.counters["rooms_per_s"] = n / seconds;
    state.counters["us_per_room"] = seconds * 1e6 / n;
}

BENCHMARK(BM_BulkDemoProperty)
    ->ArgNames({"rooms", "months"})
    ->Args({5000, 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
