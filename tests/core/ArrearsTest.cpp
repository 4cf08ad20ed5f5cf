// 欠费明细: what each let room owes, aged by the due date of each part, and
// the totals, against the room account the cashier and the settlements keep.
#include "base/Clock.h"
#include "base/Money.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "registry/RoomAccount.h"
#include "reports/Arrears.h"
#include "registry/Rooms.h"
#include "reports/Reminders.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>
#include <random>

using namespace tw;

namespace {

// Rounds to cents so expected amounts compare equal to the report's Money values, such as
// yuan(580) against 80 + 300 + 200.
Money yuan(double amount) { return RoundCents(amount); }

// Each test writes rooms and charges straight into the tables with these helpers, then reads what
// BuildArrears reports for the clock's date.
class Arrears : public test::DbFixture {
protected:
    // Inserts a room with flag 4 whose yskye holds the balance left on its account: positive is
    // still owed, negative is a credit paid ahead. Only a let room gets a tenant row, with its id
    // offset by 1000; the vacant A104 below is not listed even with 90 on its account.
    void room(qint64 id, const QString &code, const QString &office, const QString &building, double balance,
              const QString &paidUpTo = QStringLiteral("2026-07-10"), bool let = true)
    {
        dm->Exec(Statement("insert into baseinfo(id, flag, code, expand30, expand7, expand5, yskye, zjyxq, expand10) "
                           "values(?, 4, ?, ?, ?, '1000', ?, ?, ?)",
                           {id, code, office, building, balance, paidUpTo, let ? 1 : 0}));
        if (let)
            dm->Exec(Statement("insert into client_into(id, istrue, fw_id, zkhname, lxdh, startdate, jfdate, jzlx) "
                               "values(?, 1, ?, ?, '13800000000', '2025-01-10', 10, '月交租')",
                               {id + 1000, id, QStringLiteral("租客") + code}));
    }
    // Stores a reading whose ysje is the room's own charge plus the balance carried in, kept apart
    // in up_yskye. For example, own 300 after a previous 80 gives ysje 380 and up_yskye 80. A
    // collected charge is stored with isover 1.
    void charge(qint64 roomId, int month, const QString &readOn, double own, double previous = 0, bool open = true)
    {
        dm->Exec(Statement("insert into cb(id, fw_id, thismonth, cbdatetime, jfdate, ysje, up_yskye, isover, istrue) "
                           "values(?, ?, ?, ?, 10, ?, ?, ?, 1)",
                           {dm->NextId("cb"), roomId, month, readOn, own + previous, previous, open ? 0 : 1}));
    }
    // Returns a pointer into rows, valid only while that vector lives, or null when no row has the
    // code.
    const ArrearsRow *find(const std::vector<ArrearsRow> &rows, const QString &code)
    {
        for (const ArrearsRow &r : rows)
            if (r.room == code)
                return &r;
        return nullptr;
    }
};

TEST_F(Arrears, EachOpenChargeIsAgedByItsReadingDate)
{
    // From 15 June, 16 May is 30 days back and stays in the first bucket. 15 May is 31 days back,
    // 15 April is 61, 17 March is 90 and 16 March is 91, so these cases sit on each bucket edge.
    const ScopedClock clock(QDate(2026, 6, 15));
    const struct {
        const char *readOn;
        int bucket; // 0: 0-30, 1: 31-60, 2: 61-90, 3: over 90
    } cases[] = {{"2026-06-20", 0}, {"2026-06-15", 0}, {"2026-05-16", 0}, {"2026-05-15", 1},
                 {"2026-04-16", 1}, {"2026-04-15", 2}, {"2026-03-17", 2}, {"2026-03-16", 3}};
    // Each case gets its own room, from A110 up, with one open charge of 100, so the whole 100
    // must land in exactly one bucket.
    qint64 id = 110;
    for (const auto &c : cases) {
        room(id, QStringLiteral("A%1").arg(id), "一处", "1", 0);
        charge(id, 202606, QString::fromLatin1(c.readOn), 100);
        ++id;
    }
    const ArrearsReport report = BuildArrears(*dm, today());
    ASSERT_EQ(report.owing.size(), std::size(cases));
    id = 110;
    for (const auto &c : cases) {
        const ArrearsRow *row = find(report.owing, QStringLiteral("A%1").arg(id++));
        ASSERT_TRUE(row) << c.readOn;
        const Money buckets[] = {row->ageing.upTo30, row->ageing.upTo60, row->ageing.upTo90, row->ageing.over90};
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(buckets[b], b == c.bucket ? yuan(100) : Money()) << c.readOn << " bucket " << b;
        // A reading after today, such as 20 June, counts as zero days overdue, not minus five.
        EXPECT_EQ(row->daysOverdue, std::max<qint64>(0, QDate::fromString(c.readOn, Qt::ISODate).daysTo(today())))
            << c.readOn;
    }
}

TEST_F(Arrears, TheBalanceIsDueFromTheNewestCollectionAndACreditPaysTheOldestFirst)
{
    const ScopedClock clock(QDate(2026, 6, 15));
    // Left owing 80 when February was collected, March to May open.
    room(101, "A101", "一处", "1", 80);
    charge(101, 202602, "2026-02-10", 500, 0, false);
    // February's charge is stored as collected. The 80 left then is carried into April and, with
    // April's 300, into June, so the room owes 80 + 300 + 200 = 580.
    charge(101, 202604, "2026-04-10", 300, 80);
    charge(101, 202606, "2026-06-10", 200, 380);
    // Paid 150 ahead, with an old and a new charge open.
    room(102, "A102", "一处", "1", -150);
    charge(102, 202602, "2026-02-10", 100, -150);
    charge(102, 202606, "2026-06-10", 200, -50);

    const ArrearsReport report = BuildArrears(*dm, today());
    const ArrearsRow *a = find(report.owing, "A101");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->owed, yuan(580));
    EXPECT_EQ(a->ageing.over90, yuan(80)) << "from February's reading";
    // February 10 is 125 days back, so the carried 80 is over 90 days and dates the row. April 10
    // is 66 days back and June 10 is 5, which puts 300 in 61-90 and 200 in 0-30.
    EXPECT_EQ(a->ageing.upTo90, yuan(300));
    EXPECT_EQ(a->ageing.upTo30, yuan(200));
    EXPECT_EQ(a->oldestMonth, 202602);
    EXPECT_EQ(a->daysOverdue, QDate(2026, 2, 10).daysTo(today()));

    const ArrearsRow *b = find(report.owing, "A102");
    ASSERT_TRUE(b);
    // The credit of 150 clears February's 100 first. The remaining 50 reduces June's 200 to 150,
    // so the row dates from June.
    EXPECT_EQ(b->owed, yuan(150));
    EXPECT_EQ(b->ageing.over90, Money()) << "the credit paid the February charge";
    EXPECT_EQ(b->ageing.upTo30, yuan(150));
    EXPECT_EQ(b->oldestMonth, 202606);
    EXPECT_EQ(b->daysOverdue, 5);
    EXPECT_EQ(report.owing.front().room, "A101") << "largest first";
}

TEST_F(Arrears, PaidAheadIsKeptApartAndSettledOrVacantRoomsAreNotListed)
{
    const ScopedClock clock(QDate(2026, 6, 15));
    room(101, "A101", "一处", "1", 0);              // paid in full
    charge(101, 202605, "2026-05-10", 1050, 0, false);
    room(102, "A102", "一处", "2", -300);           // paid ahead, nothing open
    room(103, "A103", "二处", "1", -500);           // credit larger than the open charge
    charge(103, 202606, "2026-06-10", 200, -500);
    room(104, "A104", "二处", "1", 90, "2026-07-10", false); // vacant
    room(105, "A105", "二处", "1", 0);
    charge(105, 202606, "2026-06-10", 40);

    // A103's credit of 500 against an open 200 nets to -300, so it joins A102 in paidAhead. The
    // -600 paid-ahead total stays out of overall, which counts only A105's 40.
    const ArrearsReport report = BuildArrears(*dm, today());
    ASSERT_EQ(report.owing.size(), 1u);
    EXPECT_EQ(report.owing[0].room, "A105");
    ASSERT_EQ(report.paidAhead.size(), 2u);
    EXPECT_EQ(report.paidAhead[0].room, "A102");
    EXPECT_EQ(report.paidAhead[0].owed, yuan(-300));
    EXPECT_EQ(report.paidAhead[1].owed, yuan(-300));
    EXPECT_EQ(report.paidAheadTotal, yuan(-600));
    EXPECT_EQ(report.overall.owed, yuan(40));
    EXPECT_EQ(report.overall.rooms, 1);
}

TEST_F(Arrears, TheHomePageCountIsKeptAsItsOwnFigure)
{
    const ScopedClock clock(QDate(2026, 6, 15));
    room(101, "A101", "一处", "1", 0, "2026-06-14"); // rent run out, owes nothing yet
    room(102, "A102", "一处", "1", 0, "2026-07-10"); // rent ahead, charge open
    charge(102, 202606, "2026-06-10", 1000);
    room(103, "A103", "一处", "1", 0, "2026-06-15"); // paid up to today
    const ArrearsReport report = BuildArrears(*dm, today());
    // Only A101, paid up to 14 June, is counted as run out. A103, paid up to today, is not, and
    // A102 owes while paid up to July.
    EXPECT_EQ(report.rentRunOut, CountReminders(*dm, today()).arrears);
    EXPECT_EQ(report.rentRunOut, 1);
    ASSERT_EQ(report.owing.size(), 1u);
    EXPECT_EQ(report.owing[0].room, "A102");
}

// Random settlements and collections (short, in full, ahead) of several
// rooms in two offices: every room owes what the cashier would ask, its
// buckets add up to it, and the totals add up to the rows.
TEST_F(Arrears, TotalsAddUpToTheRowsOverRandomChargesAndPayments)
{
    // The fixed clock is moved forward by hand and the generator has a fixed seed, so each run
    // replays the same 60 steps.
    FixedClock clock(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    setClock(&clock);
    std::mt19937 random(20260615);
    const int rooms = 6;
    for (int i = 0; i < rooms; ++i) {
        const qint64 id = 130 + i;
        // The six rooms alternate between two offices over buildings 1 to 3, so byOffice and
        // byBuilding each have several parts.
        room(id, QStringLiteral("A%1").arg(id), i % 2 ? "二处" : "一处", QString::number(i % 3 + 1), 0, "2026-01-10");
        dm->Exec(Statement("update baseinfo set expand13 = 50 where id = ?", {id}));
    }
    std::vector<int> nextMonth(rooms, 202601);
    for (int step = 0; step < 60; ++step) {
        clock.set(clock.now().addDays(int(random() % 6)));
        const int i = int(random() % rooms);
        const qint64 id = 130 + i;
        const std::vector<OpenCharge> open = OpenChargesOf(*dm, id);
        // A room with nothing open is always settled; otherwise a coin toss picks settling its
        // next month or collecting one open charge.
        if (open.empty() || random() % 2) {
            if (nextMonth[i] > 202612)
                continue;
            SaveSingleSettlement(*dm, BeginSettlement(*dm, id, QString::number(nextMonth[i])), 0, SettlementPolicy(),
                                 "张三");
            // Rolls December into the next January: 202612 + 89 = 202701, which then stops further
            // settlements for that room.
            nextMonth[i] += nextMonth[i] % 100 == 12 ? 89 : 1;
        } else {
            const OpenCharge &c = open[random() % open.size()];
            const double due = dm->Scalar(Statement("select ssje from cb where id = ?", {c.id})).toDouble();
            // A random multiple of 0 to 14 tenths of the due amount, rounded to whole yuan, gives
            // nothing, a short payment, the full amount or an overpayment.
            const double received = std::round(due * (random() % 15) / 10.0);
            CollectCharge(*dm, {c.id, due, received, today(), QStringLiteral("王五")});
        }
    }
    const ArrearsReport report = BuildArrears(*dm, today());
    // The home page's count, the leader's list and the board's red rooms
    // follow the same rule.
    EXPECT_EQ(CountReminders(*dm, today()).owing, report.overall.rooms);
    EXPECT_EQ(count(arrearsRoomsStatement()), report.overall.rooms);
    int red = 0;
    // Each room's amount is coloured as a let room paid up to 10 January, the date every room was
    // created with.
    const QHash<qint64, Money> owed = RoomsOwed(*dm);
    for (auto it = owed.cbegin(); it != owed.cend(); ++it)
        red += roomColour(true, QStringLiteral("2026-01-10"), it.value().yuan(), today()) == RoomColour::Red;
    EXPECT_EQ(red, report.overall.rooms);
    // Restores the real clock; the report is already built, and the checks below only read
    // balances and open charges.
    setClock(nullptr);

    ArrearsTotal sum;
    int listed = 0;
    for (const auto *rows : {&report.owing, &report.paidAhead})
        for (const ArrearsRow &r : *rows) {
            ++listed;
            // The amount the cashier would ask is the account balance plus the own part of each
            // open charge.
            Money account = RoomBalance(*dm, r.roomId);
            for (const OpenCharge &c : OpenChargesOf(*dm, r.roomId))
                account += c.own;
            EXPECT_EQ(r.owed, account) << r.room.toStdString();
            if (rows == &report.owing) {
                EXPECT_GT(r.owed, Money());
                EXPECT_EQ(r.ageing.total(), r.owed) << r.room.toStdString();
                sum.owed += r.owed;
                sum.ageing += r.ageing;
                ++sum.rooms;
            } else {
                EXPECT_LT(r.owed, Money());
            }
        }
    for (int i = 0; i < rooms; ++i) {
        Money account = RoomBalance(*dm, 130 + i);
        for (const OpenCharge &c : OpenChargesOf(*dm, 130 + i))
            account += c.own;
        // A room netting to zero must not be listed. Every other room takes one off listed, so
        // listed ends at zero only when rows and nonzero rooms match one for one.
        if (account.isZero())
            EXPECT_FALSE(find(report.owing, QStringLiteral("A%1").arg(130 + i)));
        else
            --listed;
    }
    EXPECT_EQ(listed, 0) << "every room owing or paid ahead is listed once";
    for (int i = 1; i < int(report.owing.size()); ++i)
        EXPECT_GE(report.owing[i - 1].owed, report.owing[i].owed);
    EXPECT_EQ(report.overall.owed, sum.owed);
    EXPECT_EQ(report.overall.rooms, sum.rooms);
    EXPECT_EQ(report.overall.ageing.total(), sum.owed);
    // The per-building and per-office parts must add back to the overall figures; of the buckets,
    // only 0-30 and over 90 are compared.
    for (const auto *totals : {&report.byBuilding, &report.byOffice}) {
        ArrearsTotal t;
        for (const ArrearsTotal &part : *totals) {
            t.owed += part.owed;
            t.rooms += part.rooms;
            t.ageing += part.ageing;
        }
        EXPECT_EQ(t.owed, sum.owed);
        EXPECT_EQ(t.rooms, sum.rooms);
        EXPECT_EQ(t.ageing.upTo30, sum.ageing.upTo30);
        EXPECT_EQ(t.ageing.over90, sum.ageing.over90);
    }
}

} // namespace
