/*
 * Checks the named statement builders and FindOperator against a fixture database. These builders
 * take as arguments the day that month rules count from, and for receipts and bills the operator
 * and the print moment. The tests fix the clock far away from those values. Rows are inserted per
 * test, each builder's Statement is opened with OpenQuery, and ids reads one column back in result
 * order.
 */
#include "data/Statements.h"
#include "base/Clock.h"
#include "data/Passwords.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;

class Statements : public DbFixture {
protected:
    // Clamps the day to the month's length, so months 0 and day 31 from 2024-02-10 give
    // 2024-02-29.
    static QString monthDay(const QDate &today, int months, int day = 1)
    {
        const QDate d = today.addMonths(months);
        return QDate(d.year(), d.month(), std::min(day, d.daysInMonth())).toString("yyyy-MM-dd");
    }
    // Adds a tenancy for client 30 on room 100 + id, with zjdzrq as the rent-increase date and
    // enddate as the contract end.
    void tenancy(int id, const QVariant &zjdzrq, const QVariant &enddate, bool active = true)
    {
        ASSERT_TRUE(dm->ExecSql(Statement("insert into client_into(id, fw_id, kh_id, zjdzrq, enddate, istrue) "
                                          "values(?, ?, 30, ?, ?, ?)",
                                          {id, 100 + id, zjdzrq, enddate, active})));
    }
    // Opens s and collects field from each row in result order.
    QList<qint64> ids(const Statement &s, const QString &field = "id")
    {
        Query q(dm.get(), "q");
        dm->OpenQuery(s, q);
        QList<qint64> out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, field).toLongLong();
        return out;
    }
};

TEST_F(Statements, OperatorLookupTreatsNullAndEmptyAsNoPassword)
{
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, name, expand1) values(20, 9, 'empty', '', '')")));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, name, expand1) values(21, 9, ?, '李四', ?)",
                                      {"li'si", passwords::hash("密码1")})));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values(22, 2, 'empty', '')")));
    ASSERT_TRUE(dm->ExecSql(Statement("insert into baseinfo(id, flag, code, expand1) values(23, 9, 'old', 'plain')")));

    struct Case {
        const char *code, *password;
        qint64 id; // 0: not found
    } cases[] = {
        {"system", "", 1}, {"system", "x", 0},   {"empty", "", 20},      {"empty", " ", 0},
        {"li'si", "密码1", 21}, {"li'si", "密码2", 0}, {"li'si", "", 0}, {"' or '1'='1", "", 0},
        {"old", "plain", 23}, {"old", "plai", 0},
    };
    // Expected: the fixture's system operator with an empty password, 20 for "empty" while flag-2
    // row 22 is passed over, matches only on the exact password whether hashed or plain, and no
    // row for the quote-laden code, taken as literal text.
    for (const Case &c : cases) {
        const auto op = dm->FindOperator(c.code, c.password);
        EXPECT_EQ(op ? op->id : 0, c.id) << c.code << " / " << c.password;
    }
    EXPECT_EQ(dm->FindOperator("li'si", "密码1")->name, "李四");
}

TEST_F(Statements, RentIncreasesSkipEmptyAndPlaceholderDates)
{
    const QDate day = today();
    tenancy(1, monthDay(day, 0, 28), QVariant());
    tenancy(2, monthDay(day, 1, 1), QVariant());
    tenancy(3, monthDay(day, 2, 1), QVariant());
    tenancy(4, monthDay(day, -1, 28), QVariant());
    tenancy(5, "2000-01-01", QVariant());
    tenancy(6, "", QVariant());
    tenancy(7, QVariant(), QVariant());
    tenancy(8, monthDay(day, 0), QVariant(), false);
    // This and next calendar month only; rows 3 to 8 fall two months out, last month, on
    // 2000-01-01, on empty or null dates, or are inactive.
    EXPECT_EQ(ids(rentIncreasesStatement(day)), (QList<qint64>{1, 2}));
}

TEST_F(Statements, ContractExpiriesListEndedContractsFirst)
{
    const QDate day = today();
    tenancy(1, QVariant(), monthDay(day, 2, 28));
    tenancy(2, QVariant(), monthDay(day, -5, 3));
    tenancy(3, QVariant(), monthDay(day, 3, 1));
    tenancy(4, QVariant(), monthDay(day, 0, 15));
    tenancy(5, QVariant(), monthDay(day, -1, 15), false);
    tenancy(6, QVariant(), QVariant());
    // Ordered by months to the end: 102 ended five months ago, 104 ends this month and 101 in two;
    // 103 at three months, inactive 105 and null 106 are left out.
    EXPECT_EQ(ids(contractExpiriesStatement(day), "fw_id"), (QList<qint64>{102, 104, 101}));
    EXPECT_EQ(ids(contractExpiriesStatement(day), "cy"), (QList<qint64>{-5, 0, 2}));
}

// The month rules count from the day they are given, whatever the clock says.
TEST_F(Statements, DateRulesCountFromTheGivenDay)
{
    // A 2030 date lies years past every row, so any reading of the clock would empty the lists
    // below.
    ScopedClock clock(QDate(2030, 7, 15));
    tenancy(1, "2024-03-31", "2024-04-30");
    tenancy(2, "2024-04-01", "2024-05-01");
    tenancy(3, "2024-02-01", "2024-01-31");
    tenancy(4, "2024-01-31", "2023-12-31");
    // 29 February of a leap year: this month and the next one count.
    EXPECT_EQ(ids(rentIncreasesStatement(QDate(2024, 2, 29))), (QList<qint64>{1, 3}));
    // From 29 February row 4 ends at -2, row 3 at -1 and row 1 at +2, while row 2, ending in May,
    // is three months out.
    EXPECT_EQ(ids(contractExpiriesStatement(QDate(2024, 2, 29)), "cy"), (QList<qint64>{-2, -1, 2}));
    // 1 March: February has gone by.
    EXPECT_EQ(ids(rentIncreasesStatement(QDate(2024, 3, 1))), (QList<qint64>{1, 2}));
    // From 1 March every difference grows by one, bringing row 2 in at +2; rent increases now take
    // March and April, rows 1 and 2.
    EXPECT_EQ(ids(contractExpiriesStatement(QDate(2024, 3, 1)), "cy"), (QList<qint64>{-3, -2, 1, 2}));
}

TEST_F(Statements, TenancyChargeAndRoomStatements)
{
    // Building, room, client, tenancy, an open read charge and a rent-free one.
    ASSERT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code, expand4) values(40, 16, '人民路8号', '1')"));
    ASSERT_TRUE(
        dm->ExecSql("insert into baseinfo(id, flag, code, expand7, expand1, expand20, expand5, expand10, sbsl3) "
                    "values(41, 4, '1#101', '1', '35', '朝南', '1500', 1, 2)"));
    ASSERT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code, expand10) values(42, 4, '1#102', 0)"));
    ASSERT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code, name, expand2, expand4, istrue) "
                            "values(43, 2, '43', 'O''Neil', '110101199001011234', '13800000000', 1)"));
    ASSERT_TRUE(dm->ExecSql("insert into client_into(id, fw_id, kh_id, zkhname, startdate, enddate) "
                            "values(1, 41, 43, 'O''Neil', '2026-01-01', '2026-12-31')"));
    ASSERT_TRUE(dm->ExecSql("insert into cb(id, fw_id, fwzj, ysje, isover, iscb, istrue, cb_update, cb_thisdate, "
                            "up_cbdatetime, cbdatetime) values(5, 41, 1500, 1620.5, 0, 1, 1, '2026-03-01', "
                            "'2026-03-31', '2026-02-01 00:00:00', '2026-03-01 09:30:00')"));
    ASSERT_TRUE(dm->ExecSql("insert into cb(id, fw_id, fwzj, ysje, isover, iscb, istrue, cb_update, cb_thisdate) "
                            "values(6, 41, -1, 20, 0, 1, 1, '2026-03-01', '2026-03-31')"));
    ASSERT_TRUE(dm->ExecSql("insert into tf(id, fw_id, tfje) values(9, 42, 300)"));

    Query q(dm.get(), "q");
    // The check-out is found by its tf id, 9.
    dm->OpenQuery(checkOutStatement(9), q);
    EXPECT_EQ(q.recordCount(), 1);

    dm->OpenQuery(tenancyContractStatement(41), q);
    ASSERT_EQ(q.recordCount(), 1);
    // The address comes from building 40 and the area from the room's expand1; the doubled quote
    // in the insert stored O'Neil.
    EXPECT_EQ(q.text("addr"), "人民路8号");
    EXPECT_EQ(q.text("name"), "O'Neil");
    EXPECT_EQ(q.text("mj"), "35");
    EXPECT_EQ(q.integer("sbsl3"), 2);

    // The operator and the moment of the print are the ones given, not the
    // login's (张三) or the clock's.
    ScopedClock clock(QDate(2030, 7, 15));
    const QDateTime printedAt(QDate(2024, 2, 29), QTime(18, 5, 7));
    dm->OpenQuery(receiptCopyStatement(5, "李四", printedAt), q);
    ASSERT_EQ(q.recordCount(), 1);
    // Reading and billing periods are each a pair of charge 5's dates joined with 至.
    EXPECT_EQ(q.text("myrq"), "2026-03-01至2026-03-31");
    EXPECT_EQ(q.text("cbrq"), "2026-02-01至2026-03-01");
    EXPECT_EQ(q.text("kdr"), "李四");
    // The print moment is formatted down to the second.
    EXPECT_EQ(q.text("kdrq"), "2024-02-29 18:05:07");
    EXPECT_EQ(q.text("cmemo"), "朝南");
    // Charge 6, with fwzj -1 and no reading times, gives empty ranges.
    dm->OpenQuery(receiptCopyStatement(6, "李四", printedAt), q);
    EXPECT_EQ(q.text("myrq"), "");
    EXPECT_EQ(q.text("cbrq"), "");

    dm->OpenQuery(openBillStatement(5, "李四", printedAt), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_DOUBLE_EQ(q.number("hj1"), 1620.5);
    EXPECT_EQ(q.text("startdate"), "2026-01-01");
    EXPECT_EQ(q.text("kdr"), "李四");
    EXPECT_EQ(q.text("kdrq"), "2024-02-29 18:05:07");
    // Ids come back in ascending order whatever the list order, an id with no charge is dropped,
    // and an empty list yields no rows.
    EXPECT_EQ(ids(openBillsStatement({6, 5, 7}, "李四", printedAt)), (QList<qint64>{5, 6}));
    EXPECT_EQ(ids(openBillsStatement({}, "李四", printedAt)), QList<qint64>{});
    // Once closed, charge 5 leaves the open-bill statements but still comes back as a receipt.
    ASSERT_TRUE(dm->ExecSql("update cb set isover = 1 where id = 5"));
    dm->OpenQuery(openBillStatement(5, "李四", printedAt), q);
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(ids(allOpenBillsStatement("李四", printedAt)), (QList<qint64>{6}));
    EXPECT_EQ(ids(receiptStatement(5, "李四", printedAt)), (QList<qint64>{5}));

    // Only room 42, with expand10 0 and no tenancy, is listed.
    EXPECT_EQ(ids(vacantRoomsStatement()), (QList<qint64>{42}));
}
