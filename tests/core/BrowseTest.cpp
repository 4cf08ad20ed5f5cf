/*
 * Checks the browse lists of monthly meter readings and collected charges, of check-ins and
 * check-outs and of room equipment, plus the column totals summed over an opened list, against
 * rows seeded in SetUp. The seeded data holds quotes, % and _ in filter columns, null columns, and
 * a check-out with a time on the last evening of the month, so any filter that treated these as
 * SQL wildcards or compared only midnight would list other ids. Each test builds a Statement with
 * a browse function and reads it back through the fixture's listed helper, ordered by ids or
 * sorted by idSet, or opens it into a Query for field and total checks.
 */
#include "reports/Browse.h"
#include "data/Query.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace tw;

namespace {

// Turns a QString into std::string so that EXPECT_EQ can compare it with plain string literals and
// print both sides readably on failure.
std::string str(const QString &s) { return s.toStdString(); }

class Browse : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Client 500 (flag 2) is the client that charges 1, 3, 4 and 5 point to through kh_id, and
        // its name is the khname the readings test expects to see.
        dm->Exec("insert into baseinfo(id, flag, name) values(500, 2, '李四')");
        // Charges: a room number holding a quote and %, one whose text only a
        // wildcard would match, one with every filtered column null.
        dm->Exec("insert into cb(id, kh_id, thismonth, fw_code, fwcode, lxr, isover, ssje) values"
                 "(1, 500, 202403, 'A''1%', 'N1', 'O''Neil 50%', 1, 100.10), "
                 "(2, null, 202403, null, null, null, 1, 200.20), "
                 "(3, 500, 202403, 'A''1x', 'N2', 'O''Neil 500', 0, 50), "
                 "(4, 500, 202404, 'B201', 'N3', '王五', 1, 70), "
                 "(5, 500, 202402, 'B202', 'N4', '王五', 1, 80)");
        // Check-outs keyed by tfdate: row 2 carries an evening time on the last day of March, row
        // 3 falls on the first day of April and row 4 on the last day of February, so only rows 1
        // and 2 belong to a March range.
        dm->Exec("insert into tf(id, fw_code, tfdate, tfje) values(1, 'A101', '2024-03-01', 10), "
                 "(2, 'A102', '2024-03-31 18:30:00', 20), (3, 'A103', '2024-04-01', 40), (4, 'A104', '2024-02-29', 80)");
        // Check-ins charged in March, a current and an ended one, and one in February.
        dm->Exec("insert into client_into(id, istrue, fw_code, fwcode, kdrq, hj) values"
                 "(1, 1, 'A101', 'N1', '2024-03-02', 1000), (2, 0, 'A102', null, '2024-03-20', 500), "
                 "(3, 1, 'A103', 'N3', '2024-02-28', 700)");
        // Rows 30 and 31 are rooms (flag 4), one with expand10 set and one without; the equipment
        // test expects both, and not client 500.
        dm->Exec("insert into baseinfo(id, flag, code, expand10) values(30, 4, 'A101', 1), (31, 4, 'A102', 0)");
    }

    // The ids listed, in the list's order.
    QString ids(const Statement &s) { return listed(s, QStringLiteral("id")); }
    // The ids listed, ascending (for lists in no particular order).
    QString idSet(const Statement &s)
    {
        // With SkipEmptyParts an empty listing gives an empty list, so the joined result is "" and
        // cases that expect no ids can compare against an empty string.
        QStringList ids = listed(s, QStringLiteral("id")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Compares the ids as numbers rather than text, so "10" would sort after "9", which lets
        // each case spell its expected ids in ascending order.
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        return ids.join(QLatin1Char(' '));
    }
};

TEST_F(Browse, MonthListsBindTheirFiltersLiterally)
{
    // One row per filter case; the filter is built from the two months first, then optional room
    // text, internal code and client text, with {} for a field the case leaves out.
    const struct {
        const char *name;
        // Selects CollectedChargeBrowse when true and MeterReadingBrowse otherwise.
        bool paidOnly;
        MonthBrowseFilter filter;
        const char *ids;
    } cases[] = {
        {"empty filters list the month, nulls included", false, {202403, 202403}, "1 2 3"},
        {"paid only", true, {202403, 202403}, "1 2"},
        {"a range of months", true, {202402, 202404}, "1 2 4 5"},
        {"quote and % match as typed", false, {202403, 202403, QStringLiteral("'1%")}, "1"},
        {"_ is no wildcard", false, {202402, 202404, QStringLiteral("B20_")}, ""},
        {"internal code", false, {202401, 202412, {}, QStringLiteral("N3")}, "4"},
        {"client with quote and %", true, {202403, 202403, {}, {}, QStringLiteral("'Neil 50%")}, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases show the difference between the two: in March the meter readings list 1, 2 and
        // 3, while collected charges drop 3, whose isover is 0.
        const Statement s = c.paidOnly ? CollectedChargeBrowse(c.filter) : MeterReadingBrowse(c.filter);
        // For example "'1%" lists only charge 1 ('A''1%') and not charge 3 ('A''1x'), so % counts
        // as an ordinary character; in the same way "B20_" lists neither B201 nor B202.
        EXPECT_EQ(str(idSet(s)), c.ids);
    }
}

TEST_F(Browse, TheReadingsCarryTheClientsNameAndCycle)
{
    Query q(dm.get(), QStringLiteral("readings"));
    dm->OpenQuery(MeterReadingBrowse({202404, 202404}), q);
    // Of the seeded charges only charge 4 falls in April, and its kh_id 500 is joined to the
    // seeded client to supply khname.
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(0, "khname").toString(), QStringLiteral("李四"));
    EXPECT_TRUE(q.hasField("lx"));
}

TEST_F(Browse, ReversedPeriodsAreRefusedExceptByTheCheckOuts)
{
    // A refusal is read as its message text; both month browses reject a first month later than
    // the last one, even across a year boundary.
    EXPECT_EQ(test::refusal([] { MeterReadingBrowse({202404, 202403}); }), kMonthsReversedMessage);
    EXPECT_EQ(test::refusal([] { CollectedChargeBrowse({202501, 202412}); }), kMonthsReversedMessage);
    EXPECT_EQ(test::refusal([] { CheckInBrowse({QDate(2024, 3, 2), QDate(2024, 3, 1)}); }), kDaysReversedMessage);
    // CheckOutBrowse takes its two days as separate arguments, and with the end day before the
    // start it returns an empty list instead of refusing.
    EXPECT_EQ(str(ids(CheckOutBrowse(QDate(2024, 3, 31), QDate(2024, 3, 1)))), "");
    EXPECT_EQ(str(ids(CheckOutBrowse(QDate(2024, 3, 2), QDate(2024, 3, 1)))), "");
}

TEST_F(Browse, DayListsIncludeBothEndsAndEndedTenancies)
{
    // March 1 to 31 includes check-out 2 despite its 18:30 time, so the end day counts as a whole
    // day; check-outs 3 and 4 fall just outside.
    EXPECT_EQ(str(idSet(CheckOutBrowse(QDate(2024, 3, 1), QDate(2024, 3, 31)))), "1 2")
        << "a check-out stamped with a time on the last day counts";
    EXPECT_EQ(str(ids(CheckOutBrowse(QDate(2024, 4, 1), QDate(2024, 4, 1)))), "3");
    // Check-ins sorted by kdrq descending: 2 (day 20, istrue 0) comes before 1 (day 2), and
    // check-in 3 from February is left out.
    EXPECT_EQ(str(ids(CheckInBrowse({QDate(2024, 3, 1), QDate(2024, 3, 31)}))), "2 1")
        << "newest first, the ended tenancy too";
    // With February included, N matches N1 and N3; check-in 2's null fwcode matches nothing, and
    // newest first still puts 1 ahead of 3.
    EXPECT_EQ(str(ids(CheckInBrowse({QDate(2024, 2, 1), QDate(2024, 3, 31), {}, QStringLiteral("N")}))), "1 3")
        << "a null internal code does not contain N";
    EXPECT_EQ(str(ids(CheckInBrowse({QDate(2024, 2, 1), QDate(2024, 3, 31), QStringLiteral("A102")}))), "2");
}

TEST_F(Browse, TheEquipmentListShowsRoomsOnlyAndTotalsAddUpInCents)
{
    // Both flag-4 rows are listed whatever their expand10 value, and flag-2 client 500 is
    // excluded.
    EXPECT_EQ(str(idSet(RoomEquipmentBrowse())), "30 31");

    Query q(dm.get(), QStringLiteral("charges"));
    dm->OpenQuery(CollectedChargeBrowse({202403, 202403}), q);
    // SumColumns counts the rows of the opened list and sums each named column: charges 1 and 2
    // are the paid March rows, so count is 2 and ssje is 100.10 + 200.20 = 300.30; znj is set in
    // no seeded row and sums to exactly 0.
    const ListTotals t = SumColumns(q, {QStringLiteral("ssje"), QStringLiteral("znj")});
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(QString::number(t.sum(QStringLiteral("ssje")), 'f', 2), QStringLiteral("300.30"));
    EXPECT_EQ(t.sum(QStringLiteral("znj")), 0.0);
}

} // namespace
