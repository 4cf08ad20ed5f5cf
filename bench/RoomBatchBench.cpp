// Creating the rooms of a building in one batch.
//
// Arguments: rooms in the batch, rooms the database holds already. Each run
// builds a fresh database and times CreateBatchRooms alone (the checks, the
// id allocation and the inserts in one transaction). Counters: rooms per
// second and microseconds per room.
#include "base/AppState.h"
#include "data/DataModule.h"
#include "registry/RoomBatch.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <stdexcept>

using namespace tw;

namespace {

QString numbers(int first, int count)
{
    QStringList out;
    for (int n = 0; n < count; ++n)
        out << QString::number(first + n);
    return out.join(QLatin1Char(','));
}

void BM_CreateBatchRooms(benchmark::State &state)
{
    const int rooms = int(state.range(0));
    const int existing = int(state.range(1));
    double seconds = 0;
    for (auto _ : state) {
        // A fresh database with one building and one room type.
        QTemporaryDir dir;
        appState().dataDir = dir.path();
        TDM dm;
        dm.openConnection();
        dm.Exec(Statement("insert into baseinfo(id, flag, expand4, code, expand18) values(20, 16, 'A1', '人民路8号', '房屋出租')"));
        dm.Exec(Statement("insert into baseinfo(id, flag, code) values(30, 13, '单间')"));
        BatchRoomsInput in;
        in.building = QStringLiteral("B0");
        in.roomType = 30;
        in.area = QStringLiteral("20");
        in.rent = QStringLiteral("800");
        in.deposits = {QStringLiteral("1000"), QStringLiteral("200"), QStringLiteral("0"), QStringLiteral("0")};
        if (existing > 0) {
            in.numbers = numbers(1, existing);
            CreateBatchRooms(dm, in);
        }

        in.building = QStringLiteral("A1");
        in.numbers = numbers(1, rooms) + QLatin1Char(',');
        QElapsedTimer timer;
        timer.start();
        const BatchRoomsResult result = CreateBatchRooms(dm, in);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        if (result.created.size() != rooms)
            throw std::runtime_error("not every room was created");
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        dm.Disconnect();
    }
    const double n = double(rooms) * double(state.iterations());
    state.counters["rooms_per_s"] = n / seconds;
    state.counters["us_per_room"] = seconds * 1e6 / n;
}

BENCHMARK(BM_CreateBatchRooms)
    ->ArgNames({"rooms", "existing"})
    ->Args({1000, 0})
    ->Args({1000, 10000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
