#include "charging/BatchSettlement.h"
#include "charging/Payments.h"
#include "charging/Settlement.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "support/DbFixture.h"
#include "support/TestDatabase.h"

#include <thread>

namespace tw {
namespace {

using test::DbFixture;

// Two workstations on one PostgreSQL database settle and collect the same
// rooms at the same moment.
class SharedDatabase : public DbFixture {
protected:
    static constexpr int kRooms = 6;
    void SetUp() override
    {
        TW_POSTGRES_ONLY();
        DbFixture::SetUp();
        for (int r = 0; r < kRooms; ++r) {
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand5, z2, yskye, expand10) "
                               "values(?, 4, ?, '1000', 2, 0, 1)",
                               {100 + r, QStringLiteral("A1#10%1").arg(r)}));
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, "
                               "enddate, ls, rs, df, mq, cs_cb_date) values(?, 1, ?, 0, '月交租', 10, 1, "
                               "'2023-10-10', '2024-10-09', 5, 6, 7, 8, '2023-10-10')",
                               {200 + r, 100 + r}));
        }
    }
};

TEST_F(SharedDatabase, TwoWorkstationsSettlingAndCollectingTheSameRoomsKeepOneChargeEachAndEveryPayment)
{
    QList<qint64> rooms;
    for (int r = 0; r < kRooms; ++r)
        rooms << 100 + r;
    std::atomic<int> settled{0}, refused{0}, collected{0};
    auto workstation = [&](const QString &op) {
        TDM station;
        database->attach(station);
        station.ConnectDatabase();
        SettlementPolicy policy;
        for (qint64 room : rooms) {
            try {
                SettleRoom(station, room, QStringLiteral("202402"), QDate(2024, 2, 10), policy, op);
                ++settled;
            } catch (const Error &) {
                ++refused; // the other workstation settled it first
            }
        }
        Query open(&station, QStringLiteral("open"));
        station.OpenQuery(Statement(QStringLiteral("select id, ysje from cb where isover = 0 and istrue = 1 "
                                                   "order by id")),
                          open);
        for (int row = 0; row < open.recordCount(); ++row) {
            const double due = open.value(row, QStringLiteral("ysje")).toDouble();
            try {
                CollectCharge(station, {open.value(row, QStringLiteral("id")).toLongLong(), due, due,
                                        QDate(2024, 2, 10), op});
                ++collected;
            } catch (const Error &) {
                // paid at the other workstation meanwhile
            }
        }
    };
    std::thread a(workstation, QStringLiteral("前台"));
    std::thread b(workstation, QStringLiteral("收银"));
    a.join();
    b.join();

    EXPECT_EQ(settled + refused, 2 * kRooms);
    EXPECT_EQ(settled, kRooms);
    EXPECT_EQ(collected, kRooms);
    // Both workstations appended to one chain: a record for each settlement
    // and collection, none lost, none out of line.
    const OperationLogCheck log = verifyOperationLog(*dm);
    EXPECT_TRUE(log.intact) << log.summary().toStdString();
    EXPECT_EQ(log.checked, 2 * kRooms);
    EXPECT_EQ(count("select fw_id from cb where thismonth = 202402 and istrue = 1 group by fw_id having count(*) > 1"), 0);
    EXPECT_EQ(count("select * from cb where thismonth = 202402 and istrue = 1 and isover = 1"), kRooms);
    // Each room's balance is what its charges leave: paid in full, nothing.
    EXPECT_EQ(count("select b.id from baseinfo b where b.flag = 4 and abs(coalesce(b.yskye, 0) - "
                    "(select coalesce(sum(c.ysje - c.ssje), 0) from cb c where c.fw_id = b.id and c.istrue = 1)) > 0.004"),
              0);
}

// The server breaks a deadlock by failing one of the two transactions; the
// cashier's collection is then tried again whole, and only a deadlock that
// keeps coming back reaches the cashier, in a sentence of their own.
TEST_F(SharedDatabase, ACollectionChosenAsADeadlockVictimIsTriedAgainWhole)
{
    ChargeRecord c = SettleRoom(*dm, 100, "202402", QDate(2024, 2, 10), SettlementPolicy(), "前台");
    // The first `n` updates of the room fail as the server fails a deadlock
    // victim; the sequence counts them outside every transaction.
    const auto victimise = [&](int n) {
        dm->Exec("DROP TRIGGER IF EXISTS deadlock_victim ON baseinfo");
        dm->Exec("DROP SEQUENCE IF EXISTS deadlocks");
        dm->Exec("CREATE SEQUENCE deadlocks");
        dm->Exec(QStringLiteral("CREATE OR REPLACE FUNCTION deadlock_victim() RETURNS trigger LANGUAGE plpgsql AS "
                                "$$ BEGIN IF nextval('deadlocks') <= %1 THEN RAISE EXCEPTION 'deadlock detected' "
                                "USING ERRCODE = '40P01'; END IF; RETURN NEW; END $$")
                     .arg(n));
        dm->Exec("CREATE TRIGGER deadlock_victim BEFORE UPDATE ON baseinfo FOR EACH ROW WHEN (new.id = 100) "
                 "EXECUTE FUNCTION deadlock_victim()");
    };
    // The first attempt goes in one round of statements sent together; when
    // it fails, the usual attempts follow.
    victimise(TDM::kTransactionAttempts + 1);
    try {
        CollectCharge(*dm, {c.id, c.amountDue, c.amountDue, QDate(2024, 2, 10), "收银"});
        ADD_FAILURE() << "collected through a deadlock that never passed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isRetryable());
        EXPECT_FALSE(e.message().contains("deadlock")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("数据库正忙")) << e.message().toStdString();
    }
    EXPECT_EQ(count("select * from cb where isover = 0 and id = " + QString::number(c.id)), 1);

    victimise(2);
    const CollectionResult paid = CollectCharge(*dm, {c.id, c.amountDue, c.amountDue, QDate(2024, 2, 10), "收银"});
    EXPECT_EQ(paid.balance, 0);
    EXPECT_GE(dm->Scalar("select nextval('deadlocks')").toInt(), 4) << "two failed attempts, one that passed";
    EXPECT_EQ(count("select * from cb where isover = 1 and ssje = ysje and id = " + QString::number(c.id)), 1);
    EXPECT_EQ(dm->Scalar("select yskye from baseinfo where id = 100").toDouble(), 0);
    dm->Exec("DROP TRIGGER deadlock_victim ON baseinfo");
}

// One workstation runs the month's batch while another collects the month
// before of the same rooms: every room is billed once, every payment lands
// once, and what each room owes in the end is the new month's charge alone,
// whatever order the two came in.
TEST_F(SharedDatabase, ABatchWhileTheCashierCollectsBillsEachRoomOnceAndKeepsEveryPayment)
{
    QList<qint64> rooms;
    for (int r = 0; r < kRooms; ++r)
        rooms << 100 + r;
    const std::vector<ChargeRecord> february =
        SettleRooms(*dm, rooms, QStringLiteral("202402"), QDate(2024, 2, 10), SettlementPolicy(), "前台");
    ASSERT_EQ(int(february.size()), kRooms);
    double billed = 0;
    for (const ChargeRecord &c : february)
        billed += c.amountDue;

    std::atomic<int> collected{0};
    std::atomic<double> received{0};
    BatchOutcome outcome;
    std::thread cashier([&] {
        TDM station;
        database->attach(station);
        station.ConnectDatabase();
        for (const ChargeRecord &c : february) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                try {
                    const CollectionResult r =
                        CollectCharge(station, {c.id, c.amountDue, c.amountDue, QDate(2024, 3, 5), "收银"});
                    ++collected;
                    received = received + r.received.yuan();
                    break;
                } catch (const Error &) {
                    // the batch changed the room meanwhile: the cashier looks again
                }
            }
        }
    });
    std::thread office([&] {
        TDM station;
        database->attach(station);
        station.ConnectDatabase();
        outcome = SettleBatch(station, BuildBatchList(station, QStringLiteral("202403"), SettlementPolicy()),
                              SettlementPolicy(), QStringLiteral("系统"));
    });
    cashier.join();
    office.join();

    EXPECT_EQ(outcome.settled, kRooms) << outcome.failures.join('\n').toStdString();
    EXPECT_EQ(collected, kRooms);
    EXPECT_NEAR(received, billed, 0.001);
    EXPECT_NEAR(dm->Scalar("select coalesce(sum(ssje), 0) from cb where thismonth = 202402").toDouble(), billed, 0.001);
    EXPECT_EQ(count("select * from cb where thismonth = 202403 and istrue = 1"), kRooms);
    EXPECT_EQ(count("select * from cb where thismonth = 202402 and isover = 1"), kRooms);
    // What each room owes: its balance and the own amounts of its open
    // charges; the same for every room, March's own amount.
    const QString owes = "select coalesce(b.yskye, 0) + coalesce((select sum(c.ysje - coalesce(c.up_yskye, 0)) "
                         "from cb c where c.fw_id = b.id and c.isover = 0 and c.istrue = 1), 0) from baseinfo b "
                         "where b.flag = 4 and b.id = ?";
    const double march = dm->Scalar("select ysje - coalesce(up_yskye, 0) from cb where thismonth = 202403 and fw_id = 100")
                             .toDouble();
    EXPECT_GT(march, 0);
    for (qint64 room : rooms)
        EXPECT_NEAR(dm->Scalar(Statement(owes, {room})).toDouble(), march, 0.001) << room;
    const OperationLogCheck log = verifyOperationLog(*dm);
    EXPECT_TRUE(log.intact) << log.summary().toStdString();
    EXPECT_EQ(log.checked, 3 * kRooms);
}

} // namespace
} // namespace tw
