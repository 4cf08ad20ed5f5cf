/*
 * Checks the numbered statements that dm hands out through GetStatement, along with FindOperator,
 * against rows inserted in each test. Unlisted numbers give empty statements. Numbers 8 and 41
 * list rent increases and contract expiries by calendar month from the clock's date. The other
 * numbers fetch a check-out, tenancy, contract, receipt, open bill, room, client or the vacant
 * rooms from the id passed as text.
 */
#include "base/Clock.h"
#include "data/Passwords.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;

class Catalog : public DbFixture {
protected:
    // Date the given number of months from today on the given day, clamped to the month's length,
    // so day 28 or 31 stays inside February.
    QString monthDay(int months, int day = 1)
    {
        const QDate d = today().addMonths(months);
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
    // Opens statement number with argument a and collects field from each row, in result order.
    QList<qint64> ids(int number, const QString &field = "id", const QString &a = {})
    {
        Query q(dm.get(), "q");
        dm->OpenQuery(dm->GetStatement(number, a), q);
        QList<qint64> out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, field).toLongLong();
        return out;
    }
};

TEST_F(Catalog, UnlistedNumbersAreEmpty)
{
    // None of these numbers is in the catalog.
    for (int n : {0, 1, 6, 9, 44, 70})
        EXPECT_TRUE(dm->GetStatement(n, "1", "2").isEmpty()) << n;
}

TEST_F(Catalog, OperatorLookupTreatsNullAndEmptyAsNoPassword)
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
    // System with an empty password finds the fixture's operator 1; "empty" finds 20 and not the
    // flag-2 row 22; the quote in li'si and the injection-shaped code show the code is bound as a
    // parameter; hashed and plain stored passwords both match only the exact text, and a space is
    // not empty.
    for (const Case &c : cases) {
        const auto op = dm->FindOperator(c.code, c.password);
        EXPECT_EQ(op ? op->id : 0, c.id) << c.code << " / " << c.password;
    }
    EXPECT_EQ(dm->FindOperator("li'si", "密码1")->name, "李四");
    EXPECT_TRUE(dm->GetStatement(5, "system", "x").params.size() == 1); // the password is never sent
}

TEST_F(Catalog, RentIncreaseListSkipsEmptyAndPlaceholderDates)
{
    tenancy(1, monthDay(0, 28), QVariant());
    tenancy(2, monthDay(1, 1), QVariant());
    tenancy(3, monthDay(2, 1), QVariant());
    tenancy(4, monthDay(-1, 28), QVariant());
    tenancy(5, "2000-01-01", QVariant());
    tenancy(6, "", QVariant());
    tenancy(7, QVariant(), QVariant());
    tenancy(8, monthDay(0), QVariant(), false);
    // Only the current and next calendar month count: this month's 28th and next month's 1st are
    // listed, while two months ahead, last month, 2000-01-01, empty, null and inactive rows are
    // not.
    EXPECT_EQ(ids(8), (QList<qint64>{1, 2}));
}

TEST_F(Catalog, ContractExpiryListsEndedContractsFirst)
{
    tenancy(1, QVariant(), monthDay(2, 28));
    tenancy(2, QVariant(), monthDay(-5, 3));
    tenancy(3, QVariant(), monthDay(3, 1));
    tenancy(4, QVariant(), monthDay(0, 15));
    tenancy(5, QVariant(), monthDay(-1, 15), false);
    tenancy(6, QVariant(), QVariant());
    // Contracts ended five months back come first, then this month and two months ahead; cy is the
    // month difference, and the +3, inactive and null rows are left out.
    EXPECT_EQ(ids(41, "fw_id"), (QList<qint64>{102, 104, 101}));
    EXPECT_EQ(ids(41, "cy"), (QList<qint64>{-5, 0, 2}));
}

TEST_F(Catalog, DateRulesFollowTheClock)
{
    // 29 February of a leap year: this month and the next one count.
    ScopedClock clock(QDate(2024, 2, 29));
    // From 29 February, 2024-03-31 is next month and 2024-02-01 this month, so rows 1 and 3 are
    // listed; the ends fall at +2, +3, -1 and -2 months, and +3 is dropped.
    tenancy(1, "2024-03-31", "2024-04-30");
    tenancy(2, "2024-04-01", "2024-05-01");
    tenancy(3, "2024-02-01", "2024-01-31");
    tenancy(4, "2024-01-31", "2023-12-31");
    EXPECT_EQ(ids(8), (QList<qint64>{1, 3}));
    EXPECT_EQ(ids(41, "cy"), (QList<qint64>{-2, -1, 2}));
    // Statement 20's second parameter carries the fixed clock's moment, not a value from any row.
    EXPECT_EQ(dm->GetStatement(20, "1").params.at(1).toString(), "2024-02-29 09:00:00");

    // A day later March is this month and April next, giving rows 1 and 2; the ends shift to +1,
    // +2, -2 and -3.
    clock.fixed().advanceDays(1); // 1 March: February has gone by
    EXPECT_EQ(ids(8), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids(41, "cy"), (QList<qint64>{-3, -2, 1, 2}));
}

TEST_F(Catalog, TenancyChargeAndRoomStatements)
{
    // Building, room, client, tenancy, an open read charge and a rent-free one.
    ASSERT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code, expand4) values(40, 16, '人民路8号', '1')"));
    ASSERT_TRUE(dm->ExecSql("insert into baseinfo(id, flag, code, expand7, expand1, expand20, expand5, expand10, sbsl3) "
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
    // Statement 4 finds the check-out by its tf id.
    dm->OpenQuery(dm->GetStatement(4, "9"), q);
    EXPECT_EQ(q.recordCount(), 1);

    dm->OpenQuery(dm->GetStatement(7, "41"), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("expand5"), "1500");
    EXPECT_EQ(q.integer("kh_id"), 43);

    dm->OpenQuery(dm->GetStatement(19, "41"), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("addr"), "人民路8号");
    // The doubled quote in the insert stored O'Neil, which comes back intact through the joins.
    EXPECT_EQ(q.text("name"), "O'Neil");
    EXPECT_EQ(q.text("mj"), "35");
    EXPECT_EQ(q.integer("sbsl3"), 2);

    dm->OpenQuery(dm->GetStatement(20, "5"), q);
    ASSERT_EQ(q.recordCount(), 1);
    // Charge 5's date pairs are joined with 至, and kdr 张三 comes from the fixture, not from any row
    // inserted here.
    EXPECT_EQ(q.text("myrq"), "2026-03-01至2026-03-31");
    EXPECT_EQ(q.text("cbrq"), "2026-02-01至2026-03-01");
    EXPECT_EQ(q.text("kdr"), "张三");
    EXPECT_EQ(q.text("cmemo"), "朝南");
    // Charge 6, with fwzj -1 and no reading times, gives empty ranges.
    dm->OpenQuery(dm->GetStatement(20, "6"), q);
    EXPECT_EQ(q.text("myrq"), "");
    EXPECT_EQ(q.text("cbrq"), "");

    dm->OpenQuery(dm->GetStatement(24, "5"), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_DOUBLE_EQ(q.number("hj1"), 1620.5);
    EXPECT_EQ(q.text("startdate"), "2026-01-01");
    // Closing the charge removes it from statement 24.
    ASSERT_TRUE(dm->ExecSql("update cb set isover = 1 where id = 5"));
    dm->OpenQuery(dm->GetStatement(24, "5"), q);
    EXPECT_EQ(q.recordCount(), 0);

    dm->OpenQuery(dm->GetStatement(42, "41"), q);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("code"), "1#101");

    dm->OpenQuery(dm->GetStatement(43, "43"), q);
    EXPECT_EQ(q.recordCount(), 1);
    // Statement 43 returns the client only while istrue is set.
    ASSERT_TRUE(dm->ExecSql("update baseinfo set istrue = 0 where id = 43"));
    dm->OpenQuery(dm->GetStatement(43, "43"), q);
    EXPECT_EQ(q.recordCount(), 0);

    // Only room 42, with expand10 0 and no tenancy, is listed.
    EXPECT_EQ(ids(69), (QList<qint64>{42}));
}
