// Opening the room board on a large property.
//
// 5,000 rooms in five buildings, four in five of them let with a current
// tenancy and an earlier one. Each iteration opens the board's model as the
// board does (the room list, the current tenancies, the colours and texts of
// the first screen of rows) and, as the floor, runs the bare room query on
// the same data. Counters: milliseconds of both and their ratio.
//
// BM_OpenRoomBoardOnPostgres opens the same board on a copy of the property
// on the PostgreSQL server, with the board on the SQLite file as its floor:
// sqlite_ms, postgres_ms and postgres_per_sqlite. Skipped without a server
// (see ServerDatabase.h).
#include "AgainstFloor.h"
#include "ServerDatabase.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "registry/Baseinfo.h"
#include "registry/RoomBatch.h"
#include "registry/Rooms.h"
#include "registry/forms/RoomForm.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tw;

namespace {

// The property: rooms made by the batch, tenancies written in one go.
void seed(TDM &dm, int rooms)
{
    dm.Exec(Statement("insert into baseinfo(id, flag, code) values(30, 13, '单间')"));
    const int perBuilding = rooms / 5;
    for (int b = 0; b < 5; ++b) {
        const QString building = QStringLiteral("B%1").arg(b + 1);
        dm.Exec(Statement(QStringLiteral("insert into baseinfo(id, flag, expand4, code, expand18) values(?, 16, ?, ?, '房屋出租')"),
                          {20 + b, building, QStringLiteral("%1号楼").arg(b + 1)}));
        BatchRoomsInput in;
        in.building = building;
        in.roomType = 30;
        in.area = QStringLiteral("20");
        in.rent = QStringLiteral("800");
        QStringList numbers;
        for (int n = 0; n < perBuilding; ++n)
            numbers << QString::number(101 + n);
        in.numbers = numbers.join(QLatin1Char(','));
        CreateBatchRooms(dm, in);
    }
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("rooms"));
        dm.OpenQuery(Statement("select id, code from baseinfo where flag = 4"), q);
        qint64 tenancy = dm.NextId(QStringLiteral("client_into"));
        for (int r = 0; r < q.recordCount(); ++r) {
            if (r % 5 == 4)
                continue;
            const qint64 room = q.value(r, QStringLiteral("id")).toLongLong();
            const QString valid = r % 7 == 0 ? QStringLiteral("2024-05-01") : QStringLiteral("2024-06-10");
            dm.Exec(Statement(QStringLiteral("update baseinfo set expand10 = 1, zjyxq = ?, yskye = ? where id = ?"),
                              {valid, r % 11 == 0 ? 120.5 : 0.0, room}));
            for (int istrue : {0, 1})
                dm.Exec(Statement(QStringLiteral("insert into client_into(id, istrue, fw_id, fw_code, zkhname, lxdh, jzlx, "
                                                 "jfdate, startdate, enddate) values(?, ?, ?, ?, ?, '13800000000', '月交租', "
                                                 "10, '2023-06-10', '2025-06-09')"),
                                  {tenancy++, istrue, room, q.value(r, QStringLiteral("code")),
                                   QStringLiteral("租户%1").arg(r)}));
        }
    });
    dm.NextId(QStringLiteral("client_into"));
}

// Opens the board as the staff's window does; returns the rows it lists.
int openBoard(TDM &dm)
{
    // The statements are spelt for one engine at a time.
    sql::setEngine(dm.engine());
    const BaseinfoKind &kind = roomBoardKind();
    Tclass_ctr_Baseinfo controller(dm, kind, QStringLiteral("system"));
    controller.Refresh();
    RoomListModel model(controller.list(), kind, true);
    model.setTenancies(currentTenancies(dm));
    // The first screen of rows, every column with its colours.
    for (int r = 0; r < std::min(40, model.rowCount()); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            benchmark::DoNotOptimize(model.index(r, c).data(Qt::DisplayRole));
            benchmark::DoNotOptimize(model.index(r, c).data(Qt::BackgroundRole));
        }
    return model.rowCount();
}

// A new database of the data folder with the rooms of the board.
void openSeeded(TDM &dm, int rooms)
{
    dm.openConnection();
    dm.OpenSharedQueries();
    seed(dm, rooms);
}

void BM_OpenRoomBoardOnPostgres(benchmark::State &state)
{
    const int rooms = int(state.range(0));
    QTemporaryDir dir;
    appState().dataDir = dir.path();
    ScopedClock clock(QDate(2024, 5, 20));
    TDM lite;
    openSeeded(lite, rooms);
    lite.Disconnect();
    bench::ServerSchema server;
    state.counters["copy_rows_per_s"] = server.copyFrom(lite.databasePath());
    lite.ConnectDatabase();
    TDM pg;
    bench::connectTo(pg, server);
    pg.OpenSharedQueries();
    int shown[2] = {0, 0};
    bench::timeAgainst(
        state, "postgres", "sqlite", [&] { shown[0] = openBoard(lite); }, [&] { shown[1] = openBoard(pg); });
    if (shown[0] != rooms || shown[1] != rooms)
        state.SkipWithError("the board does not list every room");
}

void BM_OpenRoomBoard(benchmark::State &state)
{
    const int rooms = int(state.range(0));
    QTemporaryDir dir;
    appState().dataDir = dir.path();
    ScopedClock clock(QDate(2024, 5, 20));
    TDM dm;
    openSeeded(dm, rooms);

    const BaseinfoKind &kind = roomBoardKind();
    double boardSeconds = 0, floorSeconds = 0;
    int shown = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Query bare(&dm, QStringLiteral("bare"));
        dm.OpenQuery(Statement(kind.statement), bare);
        floorSeconds += timer.nsecsElapsed() / 1e9;
        benchmark::DoNotOptimize(bare.recordCount());

        timer.restart();
        shown = openBoard(dm);
        boardSeconds += timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    if (shown != rooms)
        state.SkipWithError("the board does not list every room");
    const double n = double(state.iterations());
    state.counters["board_ms"] = boardSeconds * 1e3 / n;
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters["board_per_floor"] = boardSeconds / floorSeconds;
}

BENCHMARK(BM_OpenRoomBoard)->ArgNames({"rooms"})->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kOnPostgres = [] {
    if (auto *b = bench::onServer("BM_OpenRoomBoardOnPostgres", BM_OpenRoomBoardOnPostgres))
        b->ArgNames({"rooms"})->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
