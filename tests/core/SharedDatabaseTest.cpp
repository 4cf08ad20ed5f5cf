#include "charging/BatchSettlement.h"
#include "charging/Payments.h"
#include "charging/Settlement.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "support/DbFixture.h"
#include "support/TestDatabase.h"

#include <random>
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

// The collection window reads the charge when it opens and the collection
// sends its statements from what was read. Between the two another
// workstation may collect, delete or adjust the charge, settle the room's
// next month or move its balance: whatever it did, what each room owes
// moves by exactly what each operation billed or received, a charge paid
// elsewhere or whose amount changed is refused as changed, the tenancy
// follows the charge as it is stored, and the log stays one chain. Random
// rounds, seeded.
TEST_F(SharedDatabase, ACollectionFromWhatTheWindowShowedCountsEveryYuanOnceWhateverHappenedMeanwhile)
{
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::unique_ptr<TDM> other = secondWorkstation();
    const QString owes = "select coalesce(b.yskye, 0) + coalesce((select sum(c.ysje - coalesce(c.up_yskye, 0)) "
                         "from cb c where c.fw_id = b.id and c.isover = 0 and c.istrue = 1), 0) from baseinfo b "
                         "where b.flag = 4 and b.id = ?";
    const auto owedNow = [&](qint64 room) { return moneyOf(dm->Scalar(Statement(owes, {room}))); };
    const auto ownOf = [&](qint64 charge) {
        return moneyOf(dm->Scalar(Statement("select ysje - coalesce(up_yskye, 0) from cb where id = ?", {charge})));
    };
    std::vector<Money> owed;
    std::vector<int> nextMonth(kRooms, 202402);
    const auto settleNext = [&](TDM &station, int r) {
        const QString month = QString::number(nextMonth[r]);
        const ChargeRecord c = SettleRoom(station, 100 + r, month, QDate::fromString(month + "10", "yyyyMMdd"),
                                          SettlementPolicy(), "前台");
        nextMonth[r] = nextMonth[r] % 100 == 12 ? nextMonth[r] + 89 : nextMonth[r] + 1;
        owed[r] += ownOf(c.id);
    };
    for (int r = 0; r < kRooms; ++r) {
        owed.push_back(owedNow(100 + r));
        settleNext(*dm, r);
    }
    int refusals = 0, collected = 0;
    for (int round = 0; round < 40; ++round) {
        const int r = pick(kRooms);
        const qint64 room = 100 + r;
        Query open(dm.get(), QStringLiteral("open"));
        dm->OpenQuery(Statement("select id, ssje from cb where fw_id = ? and isover = 0 and istrue = 1 "
                                "order by thismonth",
                                {room}),
                      open);
        if (open.isEmpty()) {
            settleNext(*dm, r);
            continue;
        }
        // Mostly the newest, now and then an older one.
        const int row = pick(3) == 0 ? pick(open.recordCount()) : open.recordCount() - 1;
        const qint64 charge = open.value(row, QStringLiteral("id")).toLongLong();
        const double due = moneyOf(open.value(row, QStringLiteral("ssje"))).yuan();
        Collection c{charge, due, 0, QDate(2024, 6, 1), "收银"};
        c.shown = ShowChargeToCollect(*dm, charge);
        ASSERT_TRUE(c.shown) << "round " << round;
        // Meanwhile, at the other workstation:
        const int meanwhile = pick(6);
        SCOPED_TRACE(testing::Message() << "round " << round << ", meanwhile " << meanwhile);
        bool refused = false; // the charge paid, deleted or its amount changed
        switch (meanwhile) {
        case 0: // nothing
            break;
        case 1: { // the same charge collected in part
            const CollectionResult paid = CollectCharge(*other, {charge, due, 10, QDate(2024, 6, 1), "前台"});
            owed[r] -= paid.received;
            refused = true;
            break;
        }
        case 2: // the charge deleted
            owed[r] -= ownOf(charge);
            DeleteOpenCharge(*other, charge);
            refused = true;
            break;
        case 3: // the next month settled
            settleNext(*other, r);
            break;
        case 4: { // the balance moved, and with it the amount to collect
            const Money delta = Money::fromCents(pick(20001) - 10000);
            AddToRoomBalance(*other, room, delta);
            owed[r] += delta;
            refused = !delta.isZero();
            break;
        }
        case 5: { // the renewal's rent and contract end set on the charge
            ChargeAdjustment a = LoadChargeAdjustment(*other, charge);
            a.newRent = 1000 + pick(500);
            a.contractEnd = QDate(2025, 1, 1).addDays(pick(300));
            SaveChargeAdjustment(*other, a, false);
            break;
        }
        }
        // The cashier takes nothing, part, all or more than the charge.
        const Money due100 = RoundCents(due);
        const Money received = std::array<Money, 4>{Money(), Money::fromCents(due100.cents() / 2), due100,
                                                    due100 + Money::fromCents(5000)}[pick(4)];
        c.received = received.yuan();
        try {
            const CollectionResult result = CollectCharge(*dm, c);
            EXPECT_FALSE(refused) << "collected a charge changed meanwhile";
            owed[r] -= result.received;
            ++collected;
            EXPECT_EQ(RoundCents(result.balance), moneyOf(dm->Scalar(Statement(
                                                       "select yskye from baseinfo where id = ?", {room}))));
            // The tenancy follows the charge as stored, not as shown.
            const QVariantList terms = dm->FirstRow(
                Statement("select c.enddate, t.enddate from cb c join client_into t on t.fw_id = c.fw_id "
                          "and t.istrue = 1 where c.id = ?",
                          {charge}));
            if (!terms.value(0).isNull()) {
                EXPECT_EQ(terms.value(0).toString().left(10), terms.value(1).toString().left(10));
            }
        } catch (const StaleRecordError &) {
            EXPECT_TRUE(refused) << "refused a charge as shown";
            ++refusals;
        }
        // What each room owes, and the newest open charge asks for exactly that.
        for (int k = 0; k < kRooms; ++k) {
            ASSERT_EQ(owedNow(100 + k), owed[k]) << "room " << 100 + k;
            const QVariantList newest = dm->FirstRow(Statement(
                "select ysje from cb where fw_id = ? and isover = 0 and istrue = 1 order by thismonth desc",
                {100 + k}));
            if (!newest.isEmpty()) {
                ASSERT_EQ(moneyOf(newest[0]), owed[k]) << "room " << 100 + k;
            }
        }
    }
    EXPECT_GT(collected, 0);
    EXPECT_GT(refusals, 0);
    const OperationLogCheck log = verifyOperationLog(*dm);
    EXPECT_TRUE(log.intact) << log.summary().toStdString();
}

// Nothing changed since the window opened: the collection goes in its one
// round of statements, with no read before it and no second attempt. Also
// when another workstation wrote to the operation log before the window
// opened: the window read the log's head with the charge.
TEST_F(SharedDatabase, ACollectionOfAChargeAsShownGoesInOneRound)
{
    std::unique_ptr<TDM> other = secondWorkstation();
    for (const bool otherWrote : {false, true}) {
        SCOPED_TRACE(otherWrote ? "after another workstation wrote" : "alone");
        const ChargeRecord c =
            SettleRoom(*dm, otherWrote ? 101 : 100, "202402", QDate(2024, 2, 10), SettlementPolicy(), "前台");
        if (otherWrote)
            SettleRoom(*other, 102, "202402", QDate(2024, 2, 10), SettlementPolicy(), "收银");
        Collection collection{c.id, c.amountDue, c.amountDue, QDate(2024, 2, 10), "收银"};
        collection.shown = ShowChargeToCollect(*dm, c.id);
        ASSERT_TRUE(collection.shown);
        EXPECT_EQ(collection.shown->open.size(), 1U);
        EXPECT_EQ(RoundCents(collection.shown->balance.toDouble()), Money());
        // What the collection reports of the room comes from what was
        // shown, not from a read after 确定: a number only the window could
        // have given.
        collection.shown->roomCode = QStringLiteral("窗口所示");
        const CollectionResult paid = CollectCharge(*dm, collection);
        EXPECT_EQ(paid.roomCode, QStringLiteral("窗口所示"));
        EXPECT_EQ(paid.balance, 0);
        EXPECT_EQ(count("select * from cb where isover = 1 and id = " + QString::number(c.id)), 1);
    }
    EXPECT_FALSE(QString::fromUtf8(test::readFile(dm->logFilePath())).contains("sent together"));
    const OperationLogCheck log = verifyOperationLog(*dm);
    EXPECT_TRUE(log.intact) << log.summary().toStdString();
    EXPECT_EQ(log.checked, 5);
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
    // The first two attempts go in one round of statements sent together
    // each; when both fail, the usual attempts follow.
    victimise(TDM::kTransactionAttempts + 2);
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
    EXPECT_GE(dm->Scalar("select nextval('deadlocks')").toInt(), 4) << "two failed rounds, one attempt that passed";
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
