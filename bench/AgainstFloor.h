#pragma once
// Times a piece of work against its floor in each iteration of a benchmark
// that uses manual time: the work's time is the iteration's; the counters
// <name>_ms, floor_ms and <name>_per_floor give both means and their ratio.
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <string>

namespace tw::bench {

template <class Floor, class Work>
void timeAgainstFloor(benchmark::State &state, const std::string &name, Floor &&floor, Work &&work)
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
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters[name + "_per_floor"] = workSeconds / floorSeconds;
}

} // namespace tw::bench
