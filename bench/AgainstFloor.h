#pragma once
// Times a piece of work against its floor in each iteration of a benchmark
// that uses manual time: the work's time is the iteration's; the counters
// <name>_ms, floor_ms and <name>_per_floor give both means and their ratio.
// timeAgainst names the floor as well: the same work on the embedded engine
// as the floor of a run on the server gives sqlite_ms, postgres_ms and
// postgres_per_sqlite.
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <string>
#include <utility>

namespace tw::bench {

template <class Floor, class Work>
void timeAgainst(benchmark::State &state, const std::string &name, const std::string &floorName, Floor &&floor,
                 Work &&work)
{
    double workSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        floor();
        floorSeconds += timer.nsecsElapsed() / 1e9;
        timer.restart();
        work();
        const double elapsed = timer.nsecsElapsed() / 1e9;
        workSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double n = double(state.iterations());
    state.counters[name + "_ms"] = workSeconds * 1e3 / n;
    state.counters[floorName + "_ms"] = floorSeconds * 1e3 / n;
    state.counters[name + "_per_" + floorName] = workSeconds / floorSeconds;
}

template <class Floor, class Work>
void timeAgainstFloor(benchmark::State &state, const std::string &name, Floor &&floor, Work &&work)
{
    timeAgainst(state, name, "floor", std::forward<Floor>(floor), std::forward<Work>(work));
}

} // namespace tw::bench
