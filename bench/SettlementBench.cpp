// Settling every let room of a database, against the floor of inserting the
// same charge rows straight into SQLite.
//
// Arguments: rooms, years of earlier monthly charges per room. Each run
// builds a fresh database, settles all rooms for the next month, then
// inserts the same rows again with one prepared statement in one
// transaction. BM_SettleAllRooms settles through SettleRooms (loaders,
// engine, writer) in one transaction; BM_BatchSettle builds the batch work
// list and settles it room by room. Counters: rooms per second of each and
// the ratio engine / floor.
//
// BM_BatchAndCollectOnPostgres compares the engines on the same data: the
// database built here is copied onto the PostgreSQL server (as
// --copy-database does), then the batch settles it on both engines and the
// cashier collects the first 1,000 of the new charges on both, each in a
// transaction of its own. Three runs. Counters: the median milliseconds of
// each engine, their ratios postgres / sqlite, and the rows per second of
// the copy. A collection counts from 确定 to its result; window_and_collect
// adds what the collection window reads when it opens (nothing on the
// file). Skipped without a server (see ServerDatabase.h).
#include "ServerDatabase.h"
#include "base/AppState.h"
#include "charging/BatchSettlement.h"
#include "charging/Payments.h"
#include "charging/Settlement.h"
#include "data/DataModule.h"
#include "data/Query.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace tw;

namespace {

void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + QLatin1Char(' ') + q.lastError().text()).toStdString());
}

// Billing month `index` months after January 2015, as yyyymm.
int monthAt(int index) { return (2015 + index / 12) * 100 + index % 12 + 1; }

// Rooms with clients, current monthly tenancies and `years` of paid charges,
// the id counter standing at the last of them as the program leaves it.
void populate(QSqlDatabase &db, int rooms, int years)
{
    run(db, "BEGIN IMMEDIATE");
    QSqlQuery room(db), client(db), tenancy(db), charge(db), counter(db);
    room.prepare("insert into baseinfo(id, flag, code, dxze, expand5, expand13, expand14, field1, z1, z2, z3, z4, "
                 "zjyxq, yskye, expand10) values(?, 4, ?, ?, '800', 30, 10, 5, 20, 3.5, 0.6, 2.8, ?, ?, 1)");
    client.prepare("insert into baseinfo(id, flag, code, name, expand4, expand2, istrue) values(?, 2, ?, ?, "
                   "'13800000000', '110101199001011234', 1)");
    tenancy.prepare("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                    "ls, rs, df, mq, cs_cb_date) values(?, 1, ?, ?, '月交租', 10, 2, '2015-01-10', '2040-01-09', "
                    "0, 0, 0, 0, '2015-01-10')");
    charge.prepare("insert into cb(id, fw_id, kh_id, thismonth, upthismonth, cbdatetime, ls, rs, df, mq, lsyl, rsyl, "
                   "ydl, mqyl, fwzj, zj, ysje, ssje, iscb, istrue, isover) "
                   "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 5, 1, 100, 2, 800, 1200, 1200, 1200, 1, 1, 1)");
    counter.prepare("insert into maxvalue(tablename, id) values(?, ?)");
    const int months = years * 12;
    qint64 chargeId = 0;
    for (int r = 0; r < rooms; ++r) {
        const qint64 roomId = 1000 + r, clientId = 1000000 + r;
        room.addBindValue(roomId);
        room.addBindValue(QStringLiteral("A%1").arg(r));
        room.addBindValue(QStringLiteral("A%1").arg(r));
        room.addBindValue(QStringLiteral("%1-02-10").arg(2015 + months / 12));
        room.addBindValue(0.0);
        exec(room);
        client.addBindValue(clientId);
        client.addBindValue(QString::number(clientId));
        client.addBindValue(QStringLiteral("客户%1").arg(r));
        exec(client);
        tenancy.addBindValue(r + 1);
        tenancy.addBindValue(roomId);
        tenancy.addBindValue(clientId);
        exec(tenancy);
        for (int m = 0; m < months; ++m) {
            ++chargeId;
            const QVariantList values{chargeId, roomId, clientId, monthAt(m), monthAt(m - 1),
                                      QStringLiteral("%1-%2-10").arg(monthAt(m) / 100).arg(monthAt(m) % 100, 2, 10, QLatin1Char('0')),
                                      5.0 * (m + 1), 1.0 * (m + 1), 100.0 * (m + 1), 2.0 * (m + 1)};
            for (const QVariant &v : values)
                charge.addBindValue(v);
            exec(charge);
        }
    }
    counter.addBindValue(QStringLiteral("cb"));
    counter.addBindValue(chargeId);
    exec(counter);
    run(db, "COMMIT");
    run(db, "ANALYZE");
}

// The floor: the same rows inserted with one prepared statement, one
// transaction. They are given the following month, as the database holds one
// valid charge per room and month.
void insertFloor(QSqlDatabase &db, std::vector<ChargeRecord> rows, qint64 firstId)
{
    QStringList marks;
    for (int i = 0; i < chargeColumns().size(); ++i)
        marks << QStringLiteral("?");
    run(db, "BEGIN IMMEDIATE");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into cb(%1) values(%2)").arg(chargeColumns().join(", "), marks.join(',')));
    for (ChargeRecord &c : rows) {
        c.id = firstId++;
        c.month = QString::number(c.month.toInt() % 100 == 12 ? c.month.toInt() + 89 : c.month.toInt() + 1);
        for (const QVariant &v : chargeValues(c))
            q.addBindValue(toStored(v));
        exec(q);
    }
    run(db, "COMMIT");
}

// A timed settlement of the rooms; returns the charges it stored (or none).
using SettleRun = std::function<std::vector<ChargeRecord>(TDM &dm, const QList<qint64> &rooms, const QString &month,
                                                          const QDate &readingDate)>;

// Builds the database, times `settle` and then the floor, and reports both.
// The floor inserts the charges `settle` returned, or else (not timed) those
// the engine computes afresh for the same rooms.
void measure(benchmark::State &state, const SettleRun &settle)
{
    const int rooms = int(state.range(0));
    const int years = int(state.range(1));
    double engineSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        appState().dataDir = dir.path();
        TDM dm;
        dm.setDatabasePath(dir.filePath(QStringLiteral("fw.db")));
        dm.openConnection();
        populate(dm.db(), rooms, years);
        const QString month = QString::number(monthAt(years * 12));
        const QDate readingDate = QDate::fromString(month + QStringLiteral("10"), QStringLiteral("yyyyMMdd"));
        QList<qint64> ids;
        for (int r = 0; r < rooms; ++r)
            ids << 1000 + r;

        QElapsedTimer timer;
        timer.start();
        std::vector<ChargeRecord> settled = settle(dm, ids, month, readingDate);
        const double engine = timer.nsecsElapsed() / 1e9;
        if (settled.empty())
            for (const SettlementStart &s : BeginSettlements(dm, ids, month))
                settled.push_back(Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, SettlementPolicy()));
        if (int(settled.size()) != rooms)
            throw std::runtime_error("not every room was settled");

        timer.restart();
        insertFloor(dm.db(), settled, dm.Scalar(Statement(QStringLiteral("select max(id) from cb"))).toLongLong() + 1);
        const double floor = timer.nsecsElapsed() / 1e9;

        state.SetIterationTime(engine);
        engineSeconds += engine;
        floorSeconds += floor;
        dm.Disconnect();
    }
    const double n = double(rooms) * double(state.iterations());
    state.counters["engine_rooms_per_s"] = n / engineSeconds;
    state.counters["floor_rooms_per_s"] = n / floorSeconds;
    state.counters["engine_us_per_room"] = engineSeconds * 1e6 / n;
    state.counters["engine_per_floor"] = engineSeconds / floorSeconds;
}

// Every room through SettleRooms, stored in one transaction.
void BM_SettleAllRooms(benchmark::State &state)
{
    measure(state, [](TDM &dm, const QList<qint64> &ids, const QString &month, const QDate &readingDate) {
        return SettleRooms(dm, ids, month, readingDate, SettlementPolicy(), QStringLiteral("system"));
    });
}

// The batch meter reading: the work list of the due rooms is built, then
// settled room by room, each charge in a transaction of its own.
void BM_BatchSettle(benchmark::State &state)
{
    measure(state, [](TDM &dm, const QList<qint64> &ids, const QString &month, const QDate &) {
        const std::vector<BatchRow> rows = BuildBatchList(dm, month, SettlementPolicy());
        const BatchOutcome outcome = SettleBatch(dm, rows, SettlementPolicy(), QStringLiteral("system"));
        if (outcome.settled != int(ids.size()))
            throw std::runtime_error("the batch failed rows");
        return std::vector<ChargeRecord>();
    });
}

// The month's batch on one engine; throws when a room was not settled.
void settleMonth(TDM &dm, const QString &month, int rooms)
{
    const std::vector<BatchRow> rows = BuildBatchList(dm, month, SettlementPolicy());
    const BatchOutcome outcome = SettleBatch(dm, rows, SettlementPolicy(), QStringLiteral("system"));
    if (outcome.settled != rooms) {
        QFile log(dm.logFilePath());
        log.open(QIODevice::ReadOnly);
        throw std::runtime_error(QStringLiteral("the batch settled %1 of %2 rooms: %3 (%4)")
                                     .arg(outcome.settled)
                                     .arg(rooms)
                                     .arg(outcome.failures.value(0), QString::fromUtf8(log.read(2000)))
                                     .toStdString());
    }
}

// The seconds of the cashier's collections: opening each charge's
// collection window (what it reads to show the charge) and from 确定 to the
// result.
struct CollectionTimes {
    double shown = 0;
    double collected = 0;
};

// The cashier collects the first `count` open charges in full, one by one,
// each as its collection window shows it.
CollectionTimes collect(TDM &dm, const QDate &day, int count)
{
    Query open(&dm, QStringLiteral("open"));
    dm.OpenQuery(
        Statement(QStringLiteral("select id, ysje from cb where isover = 0 and istrue = 1 order by id limit ?"),
                  {count}),
        open);
    if (open.recordCount() != count)
        throw std::runtime_error("too few open charges");
    CollectionTimes times;
    QElapsedTimer timer;
    for (int r = 0; r < open.recordCount(); ++r) {
        const qint64 id = open.value(r, QStringLiteral("id")).toLongLong();
        const double due = open.value(r, QStringLiteral("ysje")).toDouble();
        timer.start();
        Collection c{id, due, due, day, QStringLiteral("system")};
        c.shown = ShowChargeToCollect(dm, id);
        times.shown += timer.nsecsElapsed() / 1e9;
        timer.start();
        CollectCharge(dm, c);
        times.collected += timer.nsecsElapsed() / 1e9;
    }
    return times;
}

void BM_BatchAndCollectOnPostgres(benchmark::State &state)
{
    const int rooms = int(state.range(0));
    const int years = int(state.range(1));
    constexpr int kCollections = 1000;
    // The figures of each run; each engine's median is reported, so that a
    // pause of the disk in one run does not decide the ratio.
    std::vector<double> batch[2], collection[2], withWindow[2];
    double copyRate = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        appState().dataDir = dir.path();
        const QString file = dir.filePath(QStringLiteral("fw.db"));
        {
            TDM dm;
            dm.setDatabasePath(file);
            dm.openConnection();
            populate(dm.db(), rooms, years);
        }
        bench::ServerSchema server;
        copyRate += server.copyFrom(file);
        TDM lite, pg;
        lite.setDatabasePath(file);
        lite.openConnection();
        bench::connectTo(pg, server);
        const QString month = QString::number(monthAt(years * 12));
        const QDate day = QDate::fromString(month + QStringLiteral("10"), QStringLiteral("yyyyMMdd"));
        TDM *engines[2] = {&lite, &pg};
        double onServer = 0;
        for (int e = 0; e < 2; ++e) {
            // The statements are spelt for one engine at a time.
            sql::setEngine(engines[e]->engine());
            QElapsedTimer timer;
            timer.start();
            settleMonth(*engines[e], month, rooms);
            const double settled = timer.nsecsElapsed() / 1e9;
            const CollectionTimes collected = collect(*engines[e], day, std::min(kCollections, rooms));
            batch[e].push_back(settled);
            collection[e].push_back(collected.collected);
            withWindow[e].push_back(collected.shown + collected.collected);
            onServer = settled + collected.shown + collected.collected;
        }
        state.SetIterationTime(onServer);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double n = double(state.iterations());
    const double b[2] = {median(batch[0]), median(batch[1])}, c[2] = {median(collection[0]), median(collection[1])};
    state.counters["batch_sqlite_ms"] = b[0] * 1e3;
    state.counters["batch_postgres_ms"] = b[1] * 1e3;
    state.counters["batch_postgres_per_sqlite"] = b[1] / b[0];
    state.counters["collect_sqlite_ms"] = c[0] * 1e3;
    state.counters["collect_postgres_ms"] = c[1] * 1e3;
    state.counters["collect_postgres_per_sqlite"] = c[1] / c[0];
    const double w[2] = {median(withWindow[0]), median(withWindow[1])};
    state.counters["window_and_collect_sqlite_ms"] = w[0] * 1e3;
    state.counters["window_and_collect_postgres_ms"] = w[1] * 1e3;
    state.counters["window_and_collect_postgres_per_sqlite"] = w[1] / w[0];
    state.counters["copy_rows_per_s"] = copyRate / n;
}

BENCHMARK(BM_SettleAllRooms)
    ->ArgNames({"rooms", "years"})
    ->Args({1000, 1})
    ->Args({1000, 5})
    ->Args({10000, 1})
    ->Args({10000, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_BatchSettle)
    ->ArgNames({"rooms", "years"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 5})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kOnPostgres = [] {
    if (auto *b = bench::onServer("BM_BatchAndCollectOnPostgres", BM_BatchAndCollectOnPostgres))
        b->ArgNames({"rooms", "years"})->Args({5000, 1})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
