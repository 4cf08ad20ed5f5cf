// The demonstration property: made through the program's operations, it must
// hold to the rules the program keeps between rooms, tenancies and charges.
#include "base/Clock.h"
#include "data/Query.h"
#include "registry/IdNumber.h"
#include "registry/RoomAccount.h"
#include "demo/DemoData.h"
#include "support/DbFixture.h"

#include <array>

using namespace tw;

class DemoData : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        LoadRegionTable(test::sourceDir() + QStringLiteral("/resources/regioncode.dat"));
    }

    QStringList rows(const Statement &s, const QStringList &columns)
    {
        Query q(dm.get(), QStringLiteral("rows"));
        dm->OpenQuery(s, q);
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList values;
            for (const QString &c : columns)
                values << q.value(r, c).toString();
            out << values.join(QLatin1Char(' '));
        }
        return out;
    }

    // The rules every property keeps, whatever made it.
    void expectConsistent(const QDate &today)
    {
        // Let exactly when there is a current tenancy, and one at most.
        EXPECT_EQ(rows("select code from baseinfo r where flag = 4 and expand10 = 1 and not exists "
                       "(select 1 from client_into t where t.istrue = 1 and t.fw_id = r.id)",
                       {"code"}),
                  QStringList());
        EXPECT_EQ(rows("select r.code from baseinfo r, client_into t where r.flag = 4 and t.fw_id = r.id "
                       "and t.istrue = 1 and coalesce(r.expand10, 0) <> 1",
                       {"code"}),
                  QStringList());
        EXPECT_EQ(rows("select fw_id from client_into where istrue = 1 group by fw_id having count(*) > 1", {"fw_id"}),
                  QStringList());
        // Every room's balance adds up from its records.
        EXPECT_TRUE(RoomBalanceDifferences(*dm).empty());
        // One valid charge per room and month.
        EXPECT_EQ(rows("select fw_id, thismonth from cb where istrue = 1 group by fw_id, thismonth "
                       "having count(*) > 1",
                       {"fw_id", "thismonth"}),
                  QStringList());

        // A payment leaves the room owing what is left of the charge it
        // collected; before the first one the room owes its check-in amount.
        Query let(dm.get(), QStringLiteral("let"));
        dm->OpenQuery(Statement("select r.id, r.code, r.yskye, t.ysje from baseinfo r, client_into t "
                                "where r.flag = 4 and r.expand10 = 1 and t.istrue = 1 and t.fw_id = r.id"),
                      let);
        ASSERT_GT(let.recordCount(), 0);
        for (int r = 0; r < let.recordCount(); ++r) {
            const QVariant lastPaid = dm->Scalar(Statement("select yskye from cb where fw_id = ? and istrue = 1 "
                                                           "and isover = 1 order by cldate desc, id desc",
                                                           {let.value(r, "id")}));
            const double expected = lastPaid.isNull() ? let.value(r, "ysje").toDouble() : lastPaid.toDouble();
            EXPECT_DOUBLE_EQ(let.value(r, "yskye").toDouble(), expected) << let.value(r, "code").toString().toStdString();
        }

        // Every tenant's identity number passes the program's own check.
        Query clients(dm.get(), QStringLiteral("clients"));
        dm->OpenQuery(Statement("select name, expand2 from baseinfo where flag = 2"), clients);
        ASSERT_GT(clients.recordCount(), 0);
        for (int r = 0; r < clients.recordCount(); ++r) {
            const QString number = clients.value(r, "expand2").toString();
            TIDNumInfo info;
            EXPECT_TRUE(DecodeIdNumber(number, info, today)) << number.toStdString();
            EXPECT_EQ(info.checkState, 2) << number.toStdString();
            EXPECT_TRUE(FillRegionName(info)) << number.toStdString();
            EXPECT_GE(clients.value(r, "name").toString().size(), 2);
        }
    }
};

TEST_F(DemoData, AYearOfTheDemonstrationKeepsTheProgramsRules)
{
    const QDate today(2024, 6, 20);
    ScopedClock clock(today);
    DemoOptions options;
    options.today = today;
    const PropertyFigures f = GenerateDemoData(*dm, options);
    SCOPED_TRACE(describe(f).toStdString());
    EXPECT_EQ(tw::today(), today) << "the clock is put back";
    expectConsistent(today);

    EXPECT_EQ((std::array{f.buildings, f.rooms, f.tenancies, f.checkOuts, f.letRooms}), (std::array{2, 40, 34, 1, 33}));
    EXPECT_TRUE(f.charges > 150 && f.openCharges >= 3 && f.roomsOwing >= 3 && f.roomsInAdvance >= 2
                && f.otherIncome > 0 && f.otherExpenses > 0);
    // The tenant who stopped paying owes the rent of the months nobody
    // settled, billed today with this month's.
    EXPECT_EQ(count("select * from cb where istrue = 1 and isover = 0 and jzlx = '月交租' and rent_months >= 4 "
                    "and thismonth = 202406"),
              1);
    // Partial payments carried into the next charge, unpaid charges left open.
    EXPECT_GT(count("select * from cb where istrue = 1 and isover = 1 and yskye > 0"), 0);
    EXPECT_GT(count("select * from cb where istrue = 1 and up_yskye < 0"), 0);
    // Check-ins spread over the year.
    EXPECT_EQ(count("select * from client_into where startdate < '2023-08-01'") > 0
                  && count("select * from client_into where startdate > '2024-05-01'") > 0,
              true);

    // A property with rooms is left alone: a second start finds it.
    EXPECT_FALSE(test::refusal([&] { GenerateDemoData(*dm, options); }).isEmpty());
    dm->Disconnect();
    const DemoStart again = PrepareDemoProperty(*dm, today);
    EXPECT_FALSE(again.generated);
    EXPECT_EQ(again.figures.charges, f.charges);
    EXPECT_EQ(again.figures.owed, f.owed);
}

TEST_F(DemoData, TheBulkPropertyHasTheSameShapes)
{
    const QDate today(2024, 6, 20);
    BulkDemoOptions options;
    options.rooms = 250;
    options.months = 2;
    options.today = today;
    const PropertyFigures f = GenerateBulkDemoData(*dm, options);
    SCOPED_TRACE(describe(f).toStdString());
    expectConsistent(today);
    EXPECT_EQ(f.buildings, 1);
    EXPECT_EQ(f.rooms, 250);
    EXPECT_EQ(f.letRooms, 250 - 250 / 9);
    EXPECT_EQ(f.charges, 2 * f.letRooms);
    EXPECT_GT(f.openCharges, 0);
    EXPECT_GT(f.roomsOwing, f.openCharges);
    EXPECT_GT(f.roomsInAdvance, 0);
}
