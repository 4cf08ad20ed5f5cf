/*
 * Tests the reminder lists, the reminder counts and the data repair against the fixture database.
 * Each test lets rooms with letRoom, adds charges with charge, and sets the clock where the date
 * matters. It then checks which rooms each list holds, in what order and with which columns.
 * letRoom ties room 500 + n, client 1500 + n and tenancy n together, so later updates can reach
 * each record by id. The last two tests run RepairData: one checks the copies it rederives, the
 * other that a failing step undoes the steps before it.
 */
#include "base/Clock.h"
#include "charging/Settlement.h"
#include "data/Query.h"
#include "reports/DataRepair.h"
#include "reports/Reminders.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

class Reminders : public test::DbFixture {
protected:
    // Let room n (record id 500 + n) paid up to `validUntil` with a current
    // tenancy (id n) of client n (record id 1500 + n).
    void letRoom(int n, const QString &validUntil, const QVariant &payDay, const QString &cycle = QStringLiteral("月交租"))
    {
        // expand10 1 marks the room as let. The repair test sets it to 0 to check that step 1
        // rolls back.
        dm->Exec(Statement("insert into baseinfo(id, flag, code, expand10, zjyxq, expand30) values(?, 4, ?, 1, ?, 'A')",
                           {500 + n, QStringLiteral("R%1").arg(n), validUntil}));
        dm->Exec(Statement("insert into baseinfo(id, flag, name, expand4) values(?, 2, ?, ?)",
                           {1500 + n, QStringLiteral("C%1").arg(n), QStringLiteral("139%1").arg(n)}));
        // The check-in readings are rs 5, ls 6, df 7 and mq 8, which a due room without an earlier
        // charge reports.
        dm->Exec(Statement("insert into client_into(id, istrue, fw_id, fw_code, kh_id, zkhname, jfdate, jzlx, rs, ls, df, mq) "
                           "values(?, 1, ?, ?, ?, ?, ?, ?, 5, 6, 7, 8)",
                           {n, 500 + n, QStringLiteral("R%1").arg(n), 1500 + n, QStringLiteral("C%1").arg(n), payDay, cycle}));
    }
    // A charge stores reading, +1, +2 and +3 as rs, ls, df and mq, with usages 1 to 4. So
    // charge(41, 4, 202403, 300) has rs 300, ls 301 and ydl 3.
    void charge(int id, int room, int month, double reading, bool valid = true)
    {
        dm->Exec(Statement("insert into cb(id, fw_id, kh_id, thismonth, istrue, isover, fw_code, lxr, rs, ls, df, mq, "
                           "rsyl, lsyl, ydl, mqyl) values(?, ?, ?, ?, ?, 0, ?, 'x', ?, ?, ?, ?, 1, 2, 3, 4)",
                           {id, 500 + room, 1500 + room, month, valid ? 1 : 0, QStringLiteral("R%1").arg(room), reading,
                            reading + 1, reading + 2, reading + 3}));
    }
    // Reads one column, fw_code by default, from every row in list order.
    static QStringList codes(const ReminderList &list, const QString &field = QStringLiteral("fw_code"))
    {
        QStringList out;
        for (const QVariant &v : list.column(field))
            out << v.toString();
        return out;
    }
};

} // namespace

TEST_F(Reminders, PayDayWithinFiveDaysCountsFromTodayToTheDayInTheMonth)
{
    // ts counts days from today to the pay day in this month. A pay day of 0, or one past the
    // month's end, becomes the month's last day, and a day already passed is not listed. For
    // example, 27 April with day 31 is listed as 30, 3 days away.
    const struct {
        QDate today;
        QVariant payDay;
        int listedDay; // -1: not listed (the day has passed)
        int ts;
        bool counted;
    } cases[] = {
        {{2024, 4, 28}, 0, 30, 2, true},   // 0 is April's last day
        {{2024, 2, 25}, 0, 29, 4, true},   // leap February
        {{2023, 2, 25}, 0, 28, 3, true},
        {{2024, 4, 27}, 31, 30, 3, true},  // 31 in a 30-day month
        {{2024, 4, 10}, 10, 10, 0, true},  // due today
        {{2024, 4, 10}, 15, 15, 5, true},
        {{2024, 4, 10}, 16, 16, 6, false}, // listed, but not within five days
        {{2024, 4, 10}, 9, -1, 0, false},  // passed this month
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " pay day " + c.payDay.toString().toStdString());
        // Each case starts from empty tenancies, rooms and clients.
        dm->Exec("delete from client_into");
        dm->Exec("delete from baseinfo where flag in (2, 4)");
        ScopedClock clock(c.today);
        // Paid up to the first of the current month, the room is due in every case.
        letRoom(1, c.today.addDays(1 - c.today.day()).toString(Qt::ISODate), c.payDay);
        // Only pay days 0 to 5 days away are counted, so day 16, six days on, is listed but not
        // counted.
        EXPECT_EQ(CountSettlementsDueSoon(*dm, c.today), c.counted ? 1 : 0);
        const SettlementReminder r = BuildSettlementReminder(*dm, c.today, false);
        EXPECT_EQ(r.notDue.size(), 0);
        if (c.listedDay < 0) {
            EXPECT_EQ(r.due.size(), 0);
            continue;
        }
        ASSERT_EQ(r.due.size(), 1);
        EXPECT_EQ(r.due.value(0, "jfdate").toInt(), c.listedDay);
        EXPECT_EQ(r.due.value(0, "ts").toInt(), c.ts);
    }
}

TEST_F(Reminders, SettlementReminderSplitsRoomsIntoItsThreeGrids)
{
    const QDate today(2024, 4, 10);
    ScopedClock clock(today);
    letRoom(1, "2024-04-20", 12);        // due, no earlier charge
    letRoom(2, "2024-04-20", 11);        // due, but charged this month already
    charge(20, 2, 202404, 1);
    letRoom(3, "2024-05-15", 12);        // paid into May: needs no settlement
    letRoom(4, "2024-04-01", 20);        // due, earlier charges
    charge(40, 4, 202402, 100);
    charge(41, 4, 202403, 300);          // the charge of the month, not an older one
    charge(42, 4, 202403, 900, false);   // an invalid charge is never read
    dm->Exec("insert into baseinfo(id, flag, code, expand10) values(509, 4, 'vacant', 0)");

    const SettlementReminder r = BuildSettlementReminder(*dm, today, false);
    // R1 pays on the 12th and R4 on the 20th, so R1 is listed first.
    EXPECT_EQ(codes(r.due), (QStringList{"R1", "R4"})); // soonest first
    EXPECT_EQ(codes(r.notDue), QStringList{"R3"});
    EXPECT_EQ(codes(r.charged), QStringList{"R2"});
    // lxdh is the client's expand4 value, "139" followed by the room number.
    EXPECT_EQ(r.due.value(0, "lxdh").toString(), "1391");
    // Without an earlier charge: the readings of the check-in, no usage.
    EXPECT_EQ(r.due.value(0, "rs").toDouble(), 5);
    EXPECT_EQ(r.due.value(0, "mq").toDouble(), 8);
    EXPECT_EQ(r.due.value(0, "ydl").toDouble(), 0);
    // R4 reads from charge 41, the valid March charge (300), not from February's 100 or the
    // invalid 900.
    EXPECT_EQ(r.due.value(1, "rs").toDouble(), 300);
    EXPECT_EQ(r.due.value(1, "ls").toDouble(), 301);
    EXPECT_EQ(r.due.value(1, "ydl").toDouble(), 3);
}

TEST_F(Reminders, PreviousBillingPeriodFollowsTheEveryMonthSetting)
{
    const QDate today(2024, 1, 15);
    ScopedClock clock(today);
    letRoom(1, "2024-01-31", 20, "季度交租");
    charge(10, 1, 202312, 11);
    charge(11, 1, 202310, 22);
    // With every month on, the previous period is 202312 (reading 11). Otherwise the quarterly
    // tenancy looks back three months to 202310 (reading 22).
    EXPECT_EQ(BuildSettlementReminder(*dm, today, true).due.value(0, "rs").toDouble(), 11);
    EXPECT_EQ(BuildSettlementReminder(*dm, today, false).due.value(0, "rs").toDouble(), 22);
    EXPECT_EQ(ReadingPreviousMonth("202401", "季度交租", false), "202310");
    EXPECT_EQ(ReadingPreviousMonth("202401", "年交租", true), "202312");
}

TEST_F(Reminders, ContractExpiryAndRentIncreaseCountsAndLists)
{
    const QDate today(2024, 4, 10);
    ScopedClock clock(today);
    const struct {
        int room;
        const char *end, *increase;
    } tenancies[] = {
        {1, "2024-04-30", "2000-01-01"}, // ends this month: cy 0; no increase
        {2, "2024-02-01", "2024-05-01"}, // ended earlier, still current: cy -2
        {3, "2024-06-30", "2024-04-01"}, // two months on
        {4, "2024-07-01", "2024-06-01"}, // three months on; increase too far off
    };
    for (const auto &t : tenancies) {
        letRoom(t.room, "2024-05-01", 1);
        dm->Exec(Statement("update client_into set enddate=?, zjdzrq=? where id=?", {t.end, t.increase, t.room}));
    }
    // Expiring takes R1 to R3 but not R4, which ends in July. Rent increase takes R2 and R3, with
    // May and April dates, but not R4's June date.
    const ReminderCounts c = CountReminders(*dm, today);
    EXPECT_EQ(c.expiring, 3);
    EXPECT_EQ(c.rentIncrease, 2);
    const ReminderList expiring = ContractExpiryList(*dm, today);
    EXPECT_EQ(codes(expiring), (QStringList{"R2", "R1", "R3"}));
    // cy counts months from April to the end date: February gives -2, April 0 and June 2, and the
    // list sorts by it.
    EXPECT_EQ(expiring.column("cy"), (QVariantList{-2, 0, 2}));
    EXPECT_EQ(expiring.value(0, "khname").toString(), "C2");
    EXPECT_EQ(codes(RentIncreaseList(*dm, today)), (QStringList{"R2", "R3"}));
}

TEST_F(Reminders, ArrearsListShowsTheTenantAndTheDaysOwed)
{
    const QDate today(2024, 4, 10);
    letRoom(1, "2024-04-09", 1, "季度交租");
    letRoom(2, "2024-03-01", 1);
    letRoom(3, "2024-04-10", 1); // paid up to today
    // Days owed count from the paid-up date to today: 1 March to 10 April is 40 days, and 9 April
    // is 1 day. A room paid up to today is not listed.
    const ReminderList list = ArrearsList(*dm, today);
    EXPECT_EQ(codes(list), (QStringList{"R2", "R1"}));
    EXPECT_EQ(list.column("ts"), (QVariantList{40, 1}));
    EXPECT_EQ(list.value(1, "jzlx").toString(), "季度交租");
    EXPECT_EQ(CountReminders(*dm, today).arrears, 2);
}

TEST_F(Reminders, DataRepairRederivesCopiesAndLeavesSettledChargesAlone)
{
    letRoom(1, "2024-04-01", 1);
    letRoom(2, "2024-04-01", 1);
    charge(10, 1, 202404, 1);
    charge(11, 1, 202403, 1);
    // Charge 11 is marked settled and given its own copies, which the repair must leave as they
    // are.
    dm->Exec("update cb set isover=1, lxr='old', fw_code='old' where id=11");
    // With room 1's client deleted, the copied name and phone come back empty.
    dm->Exec("delete from baseinfo where id=1501"); // the client of room 1
    dm->Exec("update baseinfo set code='R1-new', dxze='N1' where id=501");
    dm->Exec("update baseinfo set name='C2-new' where id=1502");
    dm->Exec("update client_into set istrue=0 where id=2"); // room 2 let without a current tenancy
    dm->Exec("update client_into set lxdh='stale' where id=1");

    std::vector<std::array<int, 3>> seen;
    // The callback reports the step, the work done and the count; the last call is made for the
    // final step.
    RepairData(*dm, [&](int step, int done, int count) { seen.push_back({step, done, count}); });
    EXPECT_EQ(seen.back()[0], kDataRepairSteps);

    // The room's new code and dxze are copied into fw_code and fwcode, and the stale phone is
    // cleared.
    EXPECT_EQ(listed("select zkhname || '|' || lxdh || '|' || fw_code || '|' || fwcode as v from client_into where id=1", "v"),
              "||R1-new|N1");
    EXPECT_EQ(listed("select lxr || '|' || lxdh || '|' || fw_code as v from cb where id=10", "v"), "||R1-new");
    EXPECT_EQ(listed("select lxr || '|' || fw_code as v from cb where id=11", "v"), "old|old");
    EXPECT_EQ(listed("select zkhname from client_into where id=2", "zkhname"), "C2"); // ended: kept
    EXPECT_EQ(listed("select code from baseinfo where flag=4 and expand10=1"), "R1-new");
}

TEST_F(Reminders, DataRepairIsAllOrNothing)
{
    letRoom(1, "2024-04-01", 1);
    // The room still has a current tenancy but is marked not let. If the rooms stay at 0 let, the
    // change step 1 made was undone when a later step threw.
    dm->Exec("update baseinfo set expand10=0 where id=501");
    dm->Exec("alter table cb rename to cb_gone"); // step 3 fails
    EXPECT_THROW(RepairData(*dm), DbError);
    EXPECT_EQ(count("select * from baseinfo where flag=4 and expand10=1"), 0); // step 1 rolled back
}
