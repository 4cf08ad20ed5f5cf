/*
 * Tests the ledger report built from several source tables. SetUp puts one entry of each source
 * kind on its own day, and lines() runs RebuildLedger over a range before opening the detail
 * statement, so each call sees a fresh rebuild. The cases check each line's day and columns, that
 * ranges include both ends, the room filter, the daily summary, the yearly table's month columns,
 * and the batch lock. The detail and summary statements read what the last RebuildLedger left, so
 * a rebuild must come first.
 */
#include "reports/Ledger.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// One entry of each kind, each on its own day of March 2024.
class Ledger : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The check-in starts on day 1 but was charged (kdrq) on the last day of February. The
        // ledger shows it on day 1, while the batch lock over days 1 to 5 leaves it unlocked.
        dm->Exec("insert into client_into(id, istrue, fw_code, glc, zkhname, startdate, kdrq, hj, ysje, yskye, yjfy, sbyj, "
                 "rzds, rzqt, field2, czje, jzlx_old, zjyxq_zx, enddate, fwzj, memo) values(1, 1, 'A101', '一区', '李四', "
                 "'2024-03-01', '2024-02-28', 1500, 1500, 0, 1000, 500, 20, 10, 5, 0, '月交租', '2024-04-01', '2025-02-28', "
                 "1000, null)");
        // Two expense rows equal in all but id (80 and 20). The ledger merges them into one line
        // of -100 with 100 in wh, until their lock stamps differ.
        dm->Exec("insert into baseinfo(id, flag, name, expand2, expand12, expand9, expand20) values"
                 "(101, 23, '水电维修', '水管', 80, '2024-03-02', '换水管'), (102, 23, '水电维修', '水管', 20, '2024-03-02', "
                 "'换水管')");
        dm->Exec("insert into baseinfo(id, flag, code, expand3, expand30, expand12, expand9) values"
                 "(103, 8, '停车费', '王五', '一区', 50, '2024-03-03')");
        dm->Exec("insert into baseinfo(id, flag, code, name, expand30, expand12, expand9) values"
                 "(104, 29, 'A102', '赵六', '一区', 300, '2024-03-04')");
        // The check-out shows as a received amount of -1600, with the returned deposit as -2000 in
        // cqgf.
        dm->Exec("insert into tf(id, fw_code, glc, lxr, tfdate, tfje, yskye, thfz, yj, wyj, dsf, memo) values"
                 "(1, 'A103', '一区', '钱七', '2024-03-05', 1600, 0, 300, 2000, 0, 100, '正常退房')");
        // Row 1 is closed (isover 1) and lands on day 6. Row 2 is open (isover 0), so it is kept
        // out of the ledger and is never locked.
        dm->Exec("insert into cb(id, fw_code, glc, lxr, isover, istrue, cldate, cbdatetime, ssje, ysje, up_yskye, yskye, "
                 "fwzj, ydfy, dsf, field6, znj, jzlx, zjyxq, fwzj_new) values(1, 'A101', '一区', '李四', 1, 1, "
                 "'2024-03-06', '2024-03-01', 800, 1100, 50, 300, 1000, 40, 10, 0, 0, '月交租', '2024-05-01', 1000), "
                 "(2, 'A101', '一区', '李四', 0, 1, '2024-03-06', '2024-03-01', 999, 999, 0, 0, 999, 0, 0, 0, 0, '月交租', "
                 "'2024-05-01', 1000)");
        dm->Exec("insert into bfy(fw_id, code, khname, glc, expand9, hj, up_yskye, yskye, fwzj, yj, expand20) values"
                 "(5, 'A104', '孙八', '一区', '2024-03-07', 200, 0, 0, 0, 200, null)");
    }
    // The ledger lines of the days, by day.
    std::unique_ptr<Query> lines(const QDate &from, const QDate &to, const QString &room = {})
    {
        // Rebuilding on every call lets later changes to the source rows, such as a new lock
        // stamp, show up in the next read.
        RebuildLedger(*dm, from, to);
        auto q = std::make_unique<Query>(dm.get(), "ledger");
        // An empty room means no client filter, so expenses, which carry no room, still appear.
        dm->OpenQuery(LedgerDetailStatement(room), *q);
        return q;
    }
    static double sumOf(const Query &q, const char *column)
    {
        double s = 0;
        for (int r = 0; r < q.recordCount(); ++r)
            s += q.value(r, column).toDouble();
        return s;
    }
};

TEST_F(Ledger, EachSourceLandsOnItsDayWithItsColumns)
{
    const auto lines31 = lines(QDate(2024, 3, 1), QDate(2024, 3, 31));
    const Query &all = *lines31;
    // Nine source rows give seven lines: the two equal expenses merge into one, and the open
    // charge is dropped.
    ASSERT_EQ(all.recordCount(), 7) << "two equal expenses make one line; the open charge is left out";
    const struct {
        int day;
        const char *item, *room;
        double received, due, before, after, rent, deposit;
        const char *extraColumn;
        double extra;
    } expected[] = {
        {20240301, "入住★", "A101", 1500, 1500, 0, 0, 1000, 500, "field2", 5},
        {20240302, "其他支出★换水管", "水电维修/水管", -100, -100, 0, 0, 0, 0, "wh", 100},
        {20240303, "其他收入★", "停车费", 50, 50, 0, 0, 0, 0, "pcf", 50},
        {20240304, "定金★", "A102", 300, 300, 0, 0, 0, 0, "dj", 300},
        {20240305, "退房★正常退房", "A103", -1600, -1600, 0, 0, 300, -2000, "dsf", 100},
        {20240306, "收租水电★正常结算时间2024-03-01", "A101", 800, 1100, 50, 300, 1000, 0, "df", 40},
        {20240307, "中途补费★", "A104", 200, 200, 0, 0, 0, 200, "yj", 0},
    };
    // Comparing by row index relies on the detail statement ordering lines by day.
    for (int r = 0; r < 7; ++r) {
        const auto &e = expected[r];
        SCOPED_TRACE(e.item);
        EXPECT_EQ(all.value(r, "thismonth").toInt(), e.day);
        EXPECT_EQ(all.value(r, "czy").toString().toStdString(), e.item);
        EXPECT_EQ(all.value(r, "fw_code").toString().toStdString(), e.room);
        EXPECT_DOUBLE_EQ(all.value(r, "ssje").toDouble(), e.received);
        EXPECT_DOUBLE_EQ(all.value(r, "ysje").toDouble(), e.due);
        EXPECT_DOUBLE_EQ(all.value(r, "wsfy").toDouble(), e.before);
        EXPECT_DOUBLE_EQ(all.value(r, "gz").toDouble(), e.after);
        EXPECT_DOUBLE_EQ(all.value(r, "zj").toDouble(), e.rent);
        EXPECT_DOUBLE_EQ(all.value(r, "cqgf").toDouble(), e.deposit);
        EXPECT_DOUBLE_EQ(all.value(r, e.extraColumn).toDouble(), e.extra);
    }
    EXPECT_DOUBLE_EQ(all.value(4, "yj").toDouble(), 0) << "a check-out keeps 0 in the second deposit column";
    EXPECT_DOUBLE_EQ(all.value(0, "yj").toDouble(), 500);
    EXPECT_DOUBLE_EQ(all.value(5, "hj1").toDouble(), 1050);

    // The daily summary adds up to the lines.
    Query summary(dm.get(), "summary");
    dm->OpenQuery(LedgerSummaryStatement(), summary);
    EXPECT_DOUBLE_EQ(sumOf(summary, "ssje"), sumOf(all, "ssje"));
    // 1500 - 100 + 50 + 300 - 1600 + 800 + 200 = 1150.
    EXPECT_DOUBLE_EQ(sumOf(summary, "ssje"), 1500 - 100 + 50 + 300 - 1600 + 800 + 200);
}

TEST_F(Ledger, RangesIncludeBothEndsAndTheFilterTakesEveryLine)
{
    // A range of a single day still includes that day.
    EXPECT_EQ(lines(QDate(2024, 3, 3), QDate(2024, 3, 3))->recordCount(), 1);
    // Days 2 to 5 give one line each, because the two expenses are merged.
    EXPECT_EQ(lines(QDate(2024, 3, 2), QDate(2024, 3, 5))->recordCount(), 4);
    // The range starts after the last entry, so nothing is listed.
    EXPECT_EQ(lines(QDate(2024, 3, 8), QDate(2024, 4, 30))->recordCount(), 0);
    // Room A101 has the check-in and the closed charge. The open charge stays out.
    EXPECT_EQ(lines(QDate(2024, 3, 1), QDate(2024, 3, 31), "A101")->recordCount(), 2);
    // Expenses carry no client: an empty client filter still lists them.
    EXPECT_EQ(lines(QDate(2024, 3, 2), QDate(2024, 3, 2))->recordCount(), 1);

    // Different lock stamps keep two equal expenses apart.
    dm->Exec("update baseinfo set js_man = '张三' where id = 102");
    // Once one expense carries a lock stamp, the two rows no longer merge.
    EXPECT_EQ(lines(QDate(2024, 3, 2), QDate(2024, 3, 2))->recordCount(), 2);

    // A reversed range changes nothing.
    EXPECT_THROW(RebuildLedger(*dm, QDate(2024, 3, 5), QDate(2024, 3, 4)), UserError);
    Query q(dm.get(), "ledger");
    dm->OpenQuery(LedgerDetailStatement(), q);
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_F(Ledger, TheYearlyTableSpreadsTheMonths)
{
    // Row 3 falls in November of the year and adds to month11. Row 4 lies in the year before and
    // is left out.
    dm->Exec("insert into cb(id, fw_code, glc, isover, istrue, cldate, ssje) values(3, 'A101', '一区', 1, 1, '2024-11-20', "
             "700), (4, 'A101', '一区', 1, 1, '2023-12-20', 5000)");
    Query q(dm.get(), "year");
    dm->OpenQuery(YearlyTable(*dm, 2024), q);
    QHash<QString, int> rowOf;
    for (int r = 0; r < q.recordCount(); ++r)
        rowOf.insert(q.value(r, "fw_code").toString(), r);
    ASSERT_TRUE(rowOf.contains("A101"));
    const int a101 = rowOf.value("A101");
    EXPECT_DOUBLE_EQ(q.value(a101, "month3").toDouble(), 1500 + 800);
    EXPECT_DOUBLE_EQ(q.value(a101, "month11").toDouble(), 700);
    // 1500 (check-in) + 800 (charge) + 700 (November) = 3000; the 5000 of the earlier year is not
    // counted.
    EXPECT_DOUBLE_EQ(q.value(a101, "hj").toDouble(), 3000);
    ASSERT_TRUE(rowOf.contains("其他支出"));
    // Expenses are gathered under a row keyed by their item label, not by a room.
    EXPECT_DOUBLE_EQ(q.value(rowOf.value("其他支出"), "month3").toDouble(), -100);
    EXPECT_DOUBLE_EQ(q.value(rowOf.value("A103"), "hj").toDouble(), -1600);

    // The same query object is reopened for a year with no entries.
    dm->OpenQuery(YearlyTable(*dm, 2022), q);
    EXPECT_EQ(q.recordCount(), 0) << "no entry in the year, no row";
}

TEST_F(Ledger, TheBatchLockStampsTheRangeAndTheLocksHold)
{
    // The fixed clock makes the stamped js_date predictable.
    ScopedClock clock(QDate(2024, 4, 1));
    // Stamps charge 1 with another operator beforehand, to show that the first batch keeps that
    // stamp and the second replaces it.
    dm->Exec("update cb set js_man = '王五' where id = 1");
    int steps = 0;
    // The progress callback reports done and total, and its last call has done equal to total.
    BatchLock(*dm, QDate(2024, 3, 1), QDate(2024, 3, 5), "张三", [&](int done, int total) {
        steps = done;
        EXPECT_EQ(total, 7);
    });
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(count("select * from client_into where js_man is null"), 1) << "check-ins lock by the day they were charged";
    // The two expenses, the income and the deposit all fall between days 1 and 5.
    EXPECT_EQ(count("select * from baseinfo where flag in (8, 23, 29) and js_man = '张三' and js_date = '2024-04-01'"), 4);
    EXPECT_EQ(count("select * from tf where js_man = '张三'"), 1);
    EXPECT_EQ(count("select * from cb where id = 1 and js_man = '王五'"), 1) << "the 6th lies outside the range";
    // This call passes no progress callback.
    BatchLock(*dm, QDate(2024, 3, 6), QDate(2024, 3, 6), "张三");
    EXPECT_EQ(count("select * from cb where id = 1 and js_man = '张三'"), 1) << "a batch lock re-stamps";
    EXPECT_EQ(count("select * from cb where id = 2 and js_man is null"), 1) << "open charges are not locked";

    // The per-record lock: only the holder edits.
    Query q(dm.get(), "tf", Statement("select * from tf"));
    q.open();
    EXPECT_THROW(TDM::CheckLock(q, "王五"), UserError);
    EXPECT_NO_THROW(TDM::CheckLock(q, "张三"));

    // A reversed range is refused just as RebuildLedger refuses it.
    EXPECT_THROW(BatchLock(*dm, QDate(2024, 3, 6), QDate(2024, 3, 5), "张三"), UserError);
}

} // namespace
