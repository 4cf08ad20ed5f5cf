// The room account: every yuan billed once and counted once, whatever the
// order of settlements, collections (of charges and of first charges at
// check-in, by any method), supplementary charges, corrections, check-outs
// and check-ins.
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "charging/BatchSettlement.h"
#include "charging/ChargeCorrections.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "charging/Supplementary.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/ForcedChange.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"
#include "tenancy/CheckOut.h"
#include "registry/RoomAccount.h"
#include "reports/TenantStatement.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace tw;

namespace {

// These equal the rent, fee and unit prices that room() inserts, so the model's amounts match what
// the charging code reads.
constexpr double kRent = 1000;
constexpr double kFee = 50;
constexpr double kColdPrice = 3.5;
constexpr double kPowerPrice = 0.68;

// Counts months from year 0. September 2026 is 2026*12 + 8 = 24320.
int monthIndex(const QDate &d) { return d.year() * 12 + d.month() - 1; }
// Inverts monthIndex onto the tenth, the pay day every tenancy here uses. For example, 24320 gives
// 2026-09-10.
QDate payDateOf(int index) { return QDate(index / 12, index % 12 + 1, 10); }
// Renders a month index as yyyyMM, the month format settlements take, such as "202609".
QString monthOf(int index) { return payDateOf(index).toString(QStringLiteral("yyyyMM")); }

class RoomAccount : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The fixed clock is installed for each test and removed in TearDown, so no later test
        // reads a clock that no longer exists.
        setClock(&clock_);
    }
    void TearDown() override
    {
        setClock(nullptr);
        DbFixture::TearDown();
    }
    // Keeps the time at 09:00 and moves only the day.
    void setToday(const QDate &d) { clock_.set(QDateTime(d, QTime(9, 0))); }

    void room(qint64 id, const QString &code)
    {
        // The room starts vacant with a stored balance of 0. Its rent, fee, deposits and unit
        // prices are fixed in this row.
        dm->Exec(Statement("insert into baseinfo(id, flag, code, expand5, expand13, expand4, yj1, z2, z3, yskye, "
                           "expand10) values(?, 4, ?, '1000', 50, 2000, 2000, 3.5, 0.68, 0, 0)",
                           {id, code}));
    }
    qint64 client(const QString &name)
    {
        // The id from NextId also serves as the client's code.
        const qint64 id = dm->NextId("baseinfo");
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, istrue) values(?, 2, ?, ?, 1)",
                           {id, QString::number(id), name}));
        return id;
    }
    CheckInRecord checkIn(qint64 roomId, const QString &cycle, const QString &name)
    {
        CheckInRecord r = NewCheckIn(*dm, roomId, today());
        r.clientId = client(name);
        r.clientName = name;
        r.cycle = cycle;
        r.payDay = QStringLiteral("10");
        // Recalculate must run before ConfirmCheckIn so that the amounts due and the paid-up date
        // are filled in. Pay day 10 matches payDateOf.
        Recalculate(r, false);
        ConfirmCheckIn(*dm, r, QStringLiteral("张三"));
        return r;
    }
    Money storedBalance(qint64 roomId) { return RoomBalance(*dm, roomId); }
    QDate paidUpTo(qint64 roomId)
    {
        // Only the first ten characters of zjyxq are parsed as an ISO date, so any stored time
        // part is ignored.
        return QDate::fromString(
            dm->Scalar(Statement("select zjyxq from baseinfo where id = ?", {roomId})).toString().left(10), Qt::ISODate);
    }
    // What the database says was received: every collection and every
    // supplementary charge, once.
    Money receivedInDatabase()
    {
        // Adds the received amount of closed charges to the totals of the bfy and client_into
        // tables. coalesce turns an empty table into 0.
        return moneyOf(dm->Scalar("select coalesce(sum(ssje), 0) from cb where isover = 1"))
               + moneyOf(dm->Scalar("select coalesce(sum(hj), 0) from bfy"))
               + moneyOf(dm->Scalar("select coalesce(sum(hj), 0) from client_into"));
    }
    // What the collections (of charges and of first charges) received by
    // each method, as stored.
    std::map<QString, Money> receivedByMethod()
    {
        // Groups what was received by pay_method across charge collections and first-charge
        // collections.
        std::map<QString, Money> sums;
        for (const char *sql : {"select pay_method, sum(ssje) as amount from cb where isover = 1 and pay_method is not "
                                "null group by pay_method",
                                "select pay_method, sum(hj) as amount from client_into where pay_method is not null "
                                "group by pay_method"}) {
            Query q(dm.get(), "methods");
            dm->OpenQuery(Statement(QString::fromUtf8(sql)), q);
            for (int row = 0; row < q.recordCount(); ++row)
                sums[q.value(row, "pay_method").toString()] += moneyOf(q.value(row, "amount"));
        }
        // Zero sums are dropped, as they are on the model's side, so a method whose corrections
        // cancel out does not make the maps differ.
        std::erase_if(sums, [](const auto &s) { return s.second.isZero(); });
        return sums;
    }
    qint64 chargeOf(qint64 roomId, const QString &month)
    {
        // Only valid charges count. A month with none gives a null scalar, which toLongLong turns
        // into 0.
        return dm->Scalar(Statement("select id from cb where fw_id = ? and thismonth = ? and istrue = 1",
                                    {roomId, month.toInt()}))
            .toLongLong();
    }
    QVariant stored(qint64 chargeId, const char *name)
    {
        // The column name is inserted into the SQL text itself, because only values can be bound.
        return dm->Scalar(
            Statement(QStringLiteral("select %1 from cb where id = ?").arg(QLatin1String(name)), {chargeId}));
    }
    double column(qint64 chargeId, const char *name) { return stored(chargeId, name).toDouble(); }
    Money amountIn(qint64 chargeId, const char *name) { return moneyOf(stored(chargeId, name)); }

    FixedClock clock_{QDateTime(QDate(2026, 9, 1), QTime(9, 0))};
};

// --- the worked examples ------------------------------------------------------

// Rent 1000 a month, fee 50, nothing owed: September and October settled.
class WorkedExamples : public RoomAccount {
protected:
    void SetUp() override
    {
        RoomAccount::SetUp();
        // The prices set to zero make each charge rent plus fee: 1000 + 50 = 1050. The room is
        // paid up to 2026-09-10, and tenancy 50 pays monthly on the tenth.
        room(30, QStringLiteral("A1#101"));
        dm->Exec("update baseinfo set z2 = 0, z3 = 0, zjyxq = '2026-09-10', expand10 = 1 where id = 30");
        dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, startdate, enddate, "
                           "cs_cb_date) values(50, 1, 30, ?, '月交租', 10, '2026-08-10', '2027-08-09', '2026-08-10')",
                           {client(QStringLiteral("李四"))}));
    }
    qint64 settle(const QString &month)
    {
        // Settles room 30 for the month with readings unchanged and the default policy, and
        // returns the new charge's id.
        return SaveSingleSettlement(*dm, BeginSettlement(*dm, 30, month), 0, SettlementPolicy(), "张三").id;
    }
    void collect(qint64 id, double received)
    {
        // The amount due is taken from the charge's stored ssje, which holds the due amount while
        // the charge is open.
        CollectCharge(*dm, {id, column(id, "ssje"), received, today(), QStringLiteral("王五")});
    }
};

TEST_F(WorkedExamples, ANewerChargeCarriesTheOlderOneAndEitherOrderOfCollectingAddsUp)
{
    const qint64 september = settle("202609");
    EXPECT_EQ(column(september, "ysje"), 1050);
    EXPECT_EQ(column(september, "up_yskye"), 0);
    const qint64 october = settle("202610");
    // October carries September's unpaid 1050 as its previous balance, so it asks 1050 + 1050 =
    // 2100.
    EXPECT_EQ(column(october, "up_yskye"), 1050);
    EXPECT_EQ(column(october, "ysje"), 2100);
    EXPECT_EQ(column(september, "ysje"), 1050) << "the older charge is not billed again";

    // Collecting October's 2100 settles both: September closes as carried.
    collect(october, 2100);
    EXPECT_EQ(storedBalance(30), Money());
    EXPECT_EQ(count(Statement("select * from cb where id = ? and isover = 1 and ssje = 0 and carried_to = ?",
                              {september, october})),
              1);
    // Only 2100 counts as received, not 3150, because the carried September charge is closed with
    // 0 received.
    EXPECT_EQ(receivedInDatabase(), RoundCents(2100));
}

TEST_F(WorkedExamples, CollectingTheOlderChargeFirstLeavesTheNewerOneOwingItsOwn)
{
    const qint64 september = settle("202609");
    const qint64 october = settle("202610");
    collect(september, 1050);
    EXPECT_EQ(storedBalance(30), Money());
    // With September paid, October no longer carries anything and asks only its own 1050.
    EXPECT_EQ(column(october, "up_yskye"), 0);
    EXPECT_EQ(column(october, "ysje"), 1050);
    EXPECT_EQ(column(october, "ssje"), 1050);
}

TEST_F(WorkedExamples, ACreditPaidAheadStaysUntilItIsUsed)
{
    const qint64 september = settle("202609");
    SupplementaryCharge ahead = NewSupplementaryCharge(*dm, 30);
    ahead.received = 500;
    ahead.receivedChanged();
    SaveNewSupplementaryCharge(*dm, ahead);
    // A supplementary payment with nothing billed leaves a credit, shown as a negative balance.
    EXPECT_EQ(storedBalance(30), RoundCents(-500));
    EXPECT_EQ(column(september, "up_yskye"), -500);
    // The credit reduces September's ask: 1050 - 500 = 550.
    EXPECT_EQ(column(september, "ysje"), 550);
    collect(september, 1050); // paid in full anyway: the credit stays
    EXPECT_EQ(storedBalance(30), RoundCents(-500));
    const qint64 october = settle("202610");
    // October again uses the credit that is still standing.
    EXPECT_EQ(column(october, "ysje"), 550);
}

TEST_F(WorkedExamples, TheStatementListsChargesPaymentsAndCorrectionsWithTheRunningBalance)
{
    const qint64 september = settle("202609");
    // Moving the clock dates the lines of the statement built below.
    setToday(QDate(2026, 10, 12));
    const qint64 october = settle("202610");
    setToday(QDate(2026, 10, 15));
    collect(october, 2000);
    // Forces the balance to 80 on the same day as the 2000 payment. With 2100 - 2000 = 100 owed,
    // the change is -20.
    ApplyForcedChange(*dm, {30, QStringLiteral("80"), QStringLiteral("2026-11-10"), {}, QStringLiteral("月交租"),
                            QStringLiteral("张三")});

    const TenantStatement s = BuildTenantStatement(*dm, 30, QDate(2026, 10, 1), QDate(2026, 10, 31));
    EXPECT_EQ(s.room, "A1#101");
    EXPECT_EQ(s.tenant, "李四");
    // Whatever was billed before the period start appears only as the opening balance.
    EXPECT_EQ(s.opening, RoundCents(1050)) << "September was billed before the period";
    ASSERT_EQ(s.lines.size(), 3u);
    EXPECT_EQ(s.lines[0].item, "2026年10月费用");
    EXPECT_EQ(s.lines[0].billed, RoundCents(1050));
    EXPECT_EQ(s.lines[0].balance, RoundCents(2100));
    EXPECT_EQ(s.lines[1].kind, StatementLine::Kind::Payment);
    EXPECT_EQ(s.lines[1].paid, RoundCents(2000));
    EXPECT_TRUE(s.lines[1].detail.contains("2026年10月费用"));
    // The correction is expected to come after that day's payment.
    EXPECT_EQ(s.lines[2].kind, StatementLine::Kind::Correction) << "the forced change, after the day's payments";
    EXPECT_EQ(s.lines[2].billed, RoundCents(-20));
    EXPECT_EQ(s.closing, RoundCents(80));
    EXPECT_EQ(s.closing, storedBalance(30));
    // A positive closing balance reads as owing, and the closing amount prints with two decimals.
    EXPECT_EQ(statementTexts(s).value("state"), "欠款");
    EXPECT_EQ(statementTexts(s).value("closing"), "80.00");

    // Before the period: September alone, its charge carried into October.
    const TenantStatement before = BuildTenantStatement(*dm, 30, QDate(2026, 9, 1), QDate(2026, 9, 30));
    ASSERT_EQ(before.lines.size(), 1u);
    EXPECT_EQ(before.lines[0].sourceId, september);
    EXPECT_TRUE(before.lines[0].detail.contains("并入后一期收取"));
    // The closing of one period equals the opening of the next, so the two statements join without
    // a gap.
    EXPECT_EQ(before.closing, s.opening);

    // An end date before the start date is refused.
    EXPECT_THROW(BuildTenantStatement(*dm, 30, QDate(2026, 10, 2), QDate(2026, 10, 1)), UserError);
    room(90, QStringLiteral("A1#190"));
    EXPECT_THROW(BuildTenantStatement(*dm, 90, {}, {}), UserError) << "a vacant room has no statement";
    // Rooms can be found by part of the tenant's name. A vacant room has no tenant, so searching
    // for its code finds nothing.
    ASSERT_EQ(StatementRooms(*dm, QStringLiteral("李")).size(), 1u);
    EXPECT_TRUE(StatementRooms(*dm, QStringLiteral("190")).empty());
}

TEST_F(WorkedExamples, MonthsNobodySettledAreBilledWithTheNextSettlement)
{
    const qint64 december = settle("202612");
    // With nothing settled since 2026-09-10, December bills September to December: 4 × 1000 =
    // 4000. Paid-up moves to 2027-01-10.
    EXPECT_EQ(column(december, "fwzj"), 4000) << "September to December";
    EXPECT_EQ(column(december, "rent_months"), 4);
    EXPECT_EQ(paidUpTo(30), QDate(2027, 1, 10));
    // cb_update keeps the date the billed span started from.
    EXPECT_EQ(dm->Scalar(Statement("select cb_update from cb where id = ?", {december})).toString(), "2026-09-10");
    EXPECT_THROW(settle("202610"), UserError) << "a month before the newest charge";
}

TEST_F(WorkedExamples, ASettlementStartedBeforeAnotherWasStoredIsRefused)
{
    settle("202609");
    // Started at one workstation from September's readings; October is
    // settled meanwhile at another.
    const SettlementStart december = BeginSettlement(*dm, 30, "202612");
    settle("202610");
    EXPECT_THROW(SaveSingleSettlement(*dm, december, 0, SettlementPolicy(), "张三"), UserError)
        << "October's use would be billed again";
    // The refused settlement leaves no December charge.
    EXPECT_EQ(chargeOf(30, "202612"), 0);
}

// --- the randomized sequences ----------------------------------------------------

// What a tenant owes by the model: the rent of every month from check-in,
// each unit of water and power, the fees, less what was received.
struct RoomModel {
    qint64 id = 0;
    bool let = false;
    QString cycle;
    int months = 1;         // of the cycle
    QDate paidUpTo;
    // Kept equal to the stored balance plus the own amounts of the open charges. verify walks the
    // charges to compare the two.
    Money owed;             // balance plus open charges' own amounts
    std::array<double, 2> lastReadings{}; // cold water, electricity billed last
    // Settling is skipped once this reaches the current month.
    int newestMonth = 0;    // month index of the newest valid charge, -1 none
    Money deposit;
    // What a charge changed in the model, kept so that withdrawNewest can restore the model when
    // that charge is deleted.
    struct Settled {
        qint64 id;
        Money own;
        QDate paidUpBefore;
        std::array<double, 2> readingsBefore;
        int monthBefore;
    };
    std::vector<Settled> settled; // this tenancy's, oldest first
};

class RandomSequences : public RoomAccount {
protected:
    void SetUp() override
    {
        RoomAccount::SetUp();
        // Rooms 30, 31 and 32, all vacant at first.
        for (int i = 0; i < 3; ++i) {
            RoomModel m;
            m.id = 30 + i;
            room(m.id, QStringLiteral("A1#10%1").arg(i + 1));
            rooms.push_back(m);
        }
    }

    void moveIn(RoomModel &m, int day)
    {
        // Moves the clock to the move-in day within the current month.
        setToday(QDate(today().year(), today().month(), day));
        m.cycle = random(2) == 0 ? QStringLiteral("月交租") : QStringLiteral("季度交租");
        // The first cycle name means monthly (one month). Any other means three months.
        m.months = m.cycle == QStringLiteral("月交租") ? 1 : 3;
        const CheckInRecord r = checkIn(m.id, m.cycle, QStringLiteral("租客%1").arg(++tenants));
        // The first charge pays up to the pay day it ends on.
        const int ahead = day < 10 ? m.months - 1 : m.months;
        // Moving in on the 5th of March with a three-month cycle gives 2 months ahead, so May 10.
        // Moving in on the 15th gives 3 months ahead, so June 10.
        EXPECT_EQ(r.validUntil, payDateOf(monthIndex(today()) + ahead)) << "start day " << day;
        m.let = true;
        m.paidUpTo = r.validUntil;
        m.owed += RoundCents(r.amountDue);
        m.deposit = RoundCents(r.depositTotal);
        // Most tenants pay at check-in, all of it or part, by some method.
        if (random(4) != 0) {
            Collection c;
            c.tenancyId = r.id;
            c.due = r.amountDue;
            // The tenant pays either everything or a multiple of 10% from 0% to 110%, so paying
            // more than due can happen.
            c.received = random(2) == 0 ? r.amountDue : RoundCents(r.amountDue * 0.1 * random(12)).yuan();
            c.date = today();
            c.op = QStringLiteral("王五");
            c.method = randomMethod();
            const CollectionResult paid = CollectCharge(*dm, c);
            const Money received = RoundCents(c.received);
            m.owed -= received;
            totalReceived += received;
            byMethod[paymentMethodName(c.method)] += received;
            // The first charge is all the tenant owes, so the balance after paying must equal the
            // model.
            EXPECT_EQ(RoundCents(paid.balance), m.owed) << "nothing else is owed yet";
            describe(QStringLiteral("first charge %1 received %2 by %3")
                         .arg(m.id)
                         .arg(received.text(), paymentMethodName(c.method)));
        }
        // -1 means no charge has been settled in this tenancy yet.
        m.newestMonth = -1;
        m.settled.clear();
        for (size_t u = 0; u < 2; ++u)
            m.lastReadings[u] = r.readings[u == 0 ? 0 : 2];
        describe(QStringLiteral("check-in %1 %2 due %3").arg(m.id).arg(m.cycle).arg(r.amountDue));
    }

    // The charge of month index `at` with the use typed; the model's own
    // amount for it, each item to the cent.
    Money expectedOwn(RoomModel &m, int at, const std::array<double, 2> &use)
    {
        // Rent is billed only once the month reaches the paid-up month. The count is the missed
        // months plus one cycle, and paidUpTo moves forward as a side effect. Monthly, paid up to
        // September and settled in December: 3 + 1 = 4 months. The fee is always charged for one
        // cycle, and each item is rounded to the cent on its own.
        double rent = 0;
        if (monthIndex(m.paidUpTo) <= at) {
            const int months = at - monthIndex(m.paidUpTo) + m.months;
            rent = kRent * months;
            m.paidUpTo = payDateOf(monthIndex(m.paidUpTo) + months);
        }
        return RoundCents(rent) + RoundCents(use[0] * kColdPrice) + RoundCents(use[1] * kPowerPrice)
               + RoundCents(kFee * m.months);
    }

    void settle(RoomModel &m, int at, bool batch)
    {
        // Use is random: 0 to 19 units of cold water and 0 to 299 of power.
        const std::array<double, 2> use{double(random(20)), double(random(300))};
        // Taken before expectedOwn, because expectedOwn moves paidUpTo.
        const QDate before = m.paidUpTo;
        const std::array<double, 2> readingsBefore = m.lastReadings;
        const int monthBefore = m.newestMonth;
        const Money own = expectedOwn(m, at, use);
        qint64 id = 0;
        if (batch) {
            // The batch list must include this room and show the readings billed last. The typed
            // use is added on top of them.
            std::vector<BatchRow> rows = BuildBatchList(*dm, monthOf(at), policy);
            auto row = std::find_if(rows.begin(), rows.end(), [&](const BatchRow &r) { return r.roomId == m.id; });
            ASSERT_NE(row, rows.end());
            EXPECT_EQ(row->previousReadings[ColdWater], m.lastReadings[0]);
            EXPECT_EQ(row->previousReadings[Power], m.lastReadings[1]);
            row->readings[ColdWater] += use[0];
            row->readings[Power] += use[1];
            const BatchOutcome outcome = SettleBatch(*dm, {*row}, policy, QStringLiteral("张三"));
            ASSERT_EQ(outcome.settled, 1) << outcome.failures.join('\n').toStdString();
            // SettleBatch reports counts only, so the new charge is looked up by room and month.
            id = chargeOf(m.id, monthOf(at));
        } else {
            SettlementStart s = BeginSettlement(*dm, m.id, monthOf(at));
            EXPECT_EQ(s.charge.previousReadings[ColdWater], m.lastReadings[0]) << "the last readings billed";
            EXPECT_EQ(s.charge.previousReadings[Power], m.lastReadings[1]);
            s.charge.readings[ColdWater] += use[0];
            s.charge.readings[Power] += use[1];
            id = SaveSingleSettlement(*dm, s, 0, policy, QStringLiteral("张三")).id;
        }
        // A charge's own amount is what it asks minus what it carries.
        EXPECT_EQ(amountIn(id, "ysje") - amountIn(id, "up_yskye"), own) << "charge " << id;
        m.lastReadings[0] += use[0];
        m.lastReadings[1] += use[1];
        m.owed += own;
        m.newestMonth = at;
        m.settled.push_back({id, own, before, readingsBefore, monthBefore});
        describe(QStringLiteral("settle %1 %2 own %3").arg(m.id).arg(monthOf(at)).arg(own.text()));
    }

    std::vector<OpenCharge> open(const RoomModel &m) { return OpenChargesOf(*dm, m.id); }

    void collect(RoomModel &m)
    {
        const std::vector<OpenCharge> charges = open(m);
        if (charges.empty())
            return;
        // Picks the oldest open charge one time in three plus its share of the random picks, so
        // collecting an older charge while newer ones are open is tested often.
        const OpenCharge &c = charges[size_t(random(3) == 0 ? 0 : random(int(charges.size())))];
        Money received;
        switch (random(4)) {
        case 0: received = c.due; break;
        // Pays a part between 20% and 80% of the amount due.
        case 1: received = RoundCents(c.due.yuan() * (0.2 + 0.1 * random(7))); break;
        // Pays up to 499 yuan too much.
        case 2: received = c.due + RoundCents(random(500)); break;
        default: received = Money::fromCents(random(100000)); break;
        }
        received = std::max(Money(), received);
        const PaymentMethod method = randomMethod();
        // The model subtracts the full amount received. Whether it closes older charges or leaves
        // credit, the balance has to agree.
        CollectCharge(*dm, {c.id, c.due.yuan(), received.yuan(), today(), QStringLiteral("王五"), method});
        m.owed -= received;
        totalReceived += received;
        byMethod[paymentMethodName(method)] += received;
        // The older open charges were carried into it; the newer ones stay.
        for (const OpenCharge &o : open(m))
            EXPECT_GT(o.month * 1e12 + o.id, c.month * 1e12 + c.id) << "older charge left open";
        // The rule checked just above orders charges by month, then id. The 1e12 factor makes the
        // month dominate.
        describe(QStringLiteral("collect %1 charge %2 due %3 received %4")
                     .arg(m.id)
                     .arg(c.id)
                     .arg(c.due.text(), received.text()));
    }

    void supplementary(RoomModel &m)
    {
        SupplementaryCharge c = NewSupplementaryCharge(*dm, m.id);
        if (random(2) == 0) {
            // Half the time a rent amount is billed as well. The rest is a payment only.
            c.rent = random(800);
            c.amountChanged();
        }
        c.received = Money::fromCents(random(150000)).yuan();
        c.receivedChanged();
        // Read before saving. The net effect on the balance is what the model adds.
        const Money effect = c.effect();
        SaveNewSupplementaryCharge(*dm, c);
        m.owed += effect;
        totalReceived += RoundCents(c.received);
        describe(QStringLiteral("supplementary %1 effect %2").arg(m.id).arg(effect.text()));
    }

    void adjust(RoomModel &m)
    {
        const std::vector<OpenCharge> charges = open(m);
        if (charges.empty())
            return;
        ChargeAdjustment a = LoadChargeAdjustment(*dm, charges[size_t(random(int(charges.size())))].id);
        // The fee change runs from -20 to 49. One time in three, the previous balance is also
        // corrected by -100 to 99.
        const double fee = random(70) - 20;
        const double correction = random(3) == 0 ? random(200) - 100 : 0;
        a.secondFee += fee;
        a.previousBalance += correction;
        SaveChargeAdjustment(*dm, a, false);
        m.owed += RoundCents(fee) + RoundCents(correction);
        describe(QStringLiteral("adjust %1 fee %2 correction %3").arg(m.id).arg(fee).arg(correction));
    }

    void withdrawNewest(RoomModel &m)
    {
        if (m.settled.empty())
            return;
        const RoomModel::Settled last = m.settled.back();
        // Only a charge that is still open can be withdrawn.
        if (dm->Scalar(Statement("select isover from cb where id = ?", {last.id})).toInt() != 0)
            return;
        // Its own amount as it stands (an adjustment may have changed it).
        const Money own = amountIn(last.id, "ysje") - amountIn(last.id, "up_yskye");
        DeleteCharge(*dm, last.id);
        m.owed -= own;
        // Restores the paid-up date, readings and newest month to how they stood before that
        // settlement.
        m.paidUpTo = last.paidUpBefore;
        m.lastReadings = last.readingsBefore;
        m.newestMonth = last.monthBefore;
        m.settled.pop_back();
        describe(QStringLiteral("delete %1 charge %2").arg(m.id).arg(last.id));
    }

    void correctPaid(RoomModel &m)
    {
        Query list(dm.get(), "paid");
        // Only closed, valid charges that were not carried into a later one hold a received amount
        // that can be corrected.
        dm->OpenQuery(Statement("select * from cb where fw_id = ? and isover = 1 and istrue = 1 and carried_to is null "
                                "order by id",
                                {m.id}),
                      list);
        if (list.isEmpty())
            return;
        list.setCurrentRow(random(list.recordCount()));
        // Raises the received amount by 1 to 100.
        const double more = random(100) + 1;
        // A corrected amount stays with the method it was paid by.
        byMethod[list.text("pay_method")] += RoundCents(more);
        // The raised amount is written into the loaded row itself, and SaveChargeCorrection stores
        // that row.
        list.setValue("ssje", RoundCents(list.number("ssje") + more));
        SaveChargeCorrection(*dm, list);
        m.owed -= RoundCents(more);
        totalReceived += RoundCents(more);
        describe(QStringLiteral("correct %1 +%2").arg(m.id).arg(more));
    }

    void force(RoomModel &m)
    {
        // Moves the balance by -200 to 199 and keeps the paid-up date and cycle unchanged.
        const double delta = random(400) - 200;
        const Money target = storedBalance(m.id) + RoundCents(delta);
        ApplyForcedChange(*dm,
                          {m.id, target.text(), m.paidUpTo.toString(Qt::ISODate), {}, m.cycle, QStringLiteral("张三")});
        m.owed += RoundCents(delta);
        describe(QStringLiteral("force %1 %2").arg(m.id).arg(delta));
    }

    void checkOut(RoomModel &m)
    {
        // Check-out happens only when no charge is open.
        if (!open(m).empty())
            return;
        CheckOutRecord r = NewCheckOut(*dm, m.id, false);
        // Indices 0 and 2 of the check-out readings match the model's two readings.
        EXPECT_DOUBLE_EQ(r.lastReadings[0], m.lastReadings[0]);
        EXPECT_DOUBLE_EQ(r.lastReadings[2], m.lastReadings[1]);
        const std::array<double, 2> use{double(random(10)), double(random(100))};
        r.finalReadings[0] += use[0];
        r.finalReadings[2] += use[1];
        ApplyFinalReadings(r);
        r.refund = r.computedRefund(false);
        const Money utilities = RoundCents(use[0] * kColdPrice) + RoundCents(use[1] * kPowerPrice);
        // The refund is the deposit minus what is owed, minus one fee, minus the utilities of the
        // final use.
        EXPECT_EQ(RoundCents(r.refund), m.deposit - m.owed - RoundCents(kFee) - utilities);
        const qint64 id = ConfirmCheckOut(*dm, r, QStringLiteral("王五"));
        // The stored refund must equal the computed one to the cent.
        EXPECT_EQ(moneyOf(dm->Scalar(Statement("select tfje from tf where id = ?", {id}))), RoundCents(r.refund));
        // The next tenant starts from the final readings, owing nothing of this one's.
        m.lastReadings[0] += use[0];
        // The readings stay with the room, because the next check-in starts from them.
        m.lastReadings[1] += use[1];
        m.owed = Money();
        m.let = false;
        describe(QStringLiteral("check-out %1 refund %2").arg(m.id).arg(r.refund));
    }

    // Everything the model says adds up in the database.
    void verify(const RoomModel &m)
    {
        // Starts from the stored balance and adds each open charge in turn. Each charge's previous
        // balance must equal the running sum, and the total must equal the model.
        Money running = storedBalance(m.id);
        for (const OpenCharge &c : open(m)) {
            ASSERT_EQ(c.previous, running) << "charge " << c.id << history();
            // An open charge's ssje holds what is still due.
            ASSERT_EQ(amountIn(c.id, "ssje"), c.due) << history();
            running += c.own;
        }
        ASSERT_EQ(running, m.owed) << "room " << m.id << history();
        if (m.let) {
            ASSERT_EQ(paidUpTo(m.id), m.paidUpTo) << "room " << m.id << history();
            // The statement ends where the room account stands, and cut at
            // any day its first part closes where the second opens.
            const TenantStatement whole = BuildTenantStatement(*dm, m.id, {}, {});
            ASSERT_EQ(whole.closing, m.owed) << "statement of room " << m.id << history();
            ASSERT_EQ(whole.opening, Money());
            ASSERT_FALSE(whole.lines.empty());
            ASSERT_EQ(whole.lines.back().balance, m.owed);
            Money running;
            for (const StatementLine &l : whole.lines) {
                running += l.billed - l.paid;
                ASSERT_EQ(l.balance, running) << l.item.toStdString();
            }
            // Cuts the statement at the middle line's day. The two halves must chain and share all
            // the lines, so none is lost or counted twice.
            const QDate cut = whole.lines[whole.lines.size() / 2].day;
            const TenantStatement first = BuildTenantStatement(*dm, m.id, {}, cut);
            const TenantStatement second = BuildTenantStatement(*dm, m.id, cut.addDays(1), today().addYears(1));
            ASSERT_EQ(first.closing, second.opening) << history();
            ASSERT_EQ(second.closing, m.owed) << history();
            ASSERT_EQ(first.lines.size() + second.lines.size(), whole.lines.size());
        }
    }

    // Returns a value from 0 to n-1, both ends included.
    int random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    PaymentMethod randomMethod() { return paymentMethods()[size_t(random(kPaymentMethodCount))]; }
    void describe(const QString &step) { steps << step; }
    // Only the last 12 steps are shown, to keep failure messages readable.
    std::string history() const { return "\n" + steps.mid(std::max<qsizetype>(0, steps.size() - 12)).join('\n').toStdString(); }

    // `months` months from month index `first` on.
    void run(unsigned seed, int first, int months)
    {
        // Only the engine is reseeded. Rooms, totals and steps carry over from the previous run.
        engine.seed(seed);
        for (int at = first; at < first + months; ++at) {
            for (RoomModel &m : rooms) {
                setToday(payDateOf(at));
                if (!m.let) {
                    // A vacant room is let in two months out of three, on a random day from 1 to
                    // 28, and does nothing else that month.
                    if (random(3) != 0)
                        moveIn(m, 1 + random(28));
                    continue;
                }
                // Work happens between the pay day and 14 days after it.
                setToday(payDateOf(at).addDays(random(15)));
                // Each room settles at most once per month, three times in four. One settlement in
                // three goes through the batch path.
                if (m.newestMonth < at && random(4) != 0)
                    settle(m, at, random(3) == 0);
                if (HasFatalFailure())
                    return;
                // Up to three operations run. Collecting is four times as likely as any other.
                // Check-out comes up one time in thirty and ends the loop once the room is vacant.
                for (int k = random(4); k > 0 && m.let; --k) {
                    switch (random(10)) {
                    case 0: case 1: case 2: case 3: collect(m); break;
                    case 4: supplementary(m); break;
                    case 5: adjust(m); break;
                    case 6: withdrawNewest(m); break;
                    case 7: correctPaid(m); break;
                    case 8: force(m); break;
                    default:
                        if (random(3) == 0)
                            checkOut(m);
                        break;
                    }
                    verify(m);
                    if (HasFatalFailure())
                        return;
                }
                verify(m);
                if (HasFatalFailure())
                    return;
            }
            // Checked after every month, across all rooms.
            ASSERT_EQ(receivedInDatabase(), totalReceived) << "every cent received counted once" << history();
            std::erase_if(byMethod, [](const auto &s) { return s.second.isZero(); });
            ASSERT_EQ(receivedByMethod(), byMethod) << "each by the method it was paid with" << history();
            // Any room whose stored balance differs from the one rebuilt from its records fails.
            for (const BalanceDifference &d : RoomBalanceDifferences(*dm))
                ADD_FAILURE() << "room " << d.roomId << " stored " << d.stored << " from its records " << d.fromHistory
                              << history();
            if (HasFailure())
                return;
        }
    }

    std::vector<RoomModel> rooms;
    std::mt19937 engine;
    SettlementPolicy policy;
    Money totalReceived;
    std::map<QString, Money> byMethod; // received per method name
    int tenants = 0;
    QStringList steps;
};

TEST_F(RandomSequences, EveryYuanIsBilledOnceAndCountedOnce)
{
    // Each seed goes on with the rooms where the last one left them.
    const unsigned seeds = test::onPostgres() ? 2 : 6;
    const int start = monthIndex(QDate(2026, 1, 1));
    // Fewer seeds run on Postgres. Each seed covers the next 24 months, so dates never repeat.
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        run(seed, start + int(seed - 1) * 24, 24);
        if (HasFatalFailure())
            return;
    }
    // Each operation committed left exactly one record of operations, and
    // their chain holds.
    const OperationLogCheck log = verifyOperationLog(*dm);
    EXPECT_TRUE(log.intact) << log.summary().toStdString();
    // The test expects one operation record for each step it described.
    EXPECT_EQ(log.checked, steps.size());
}

} // namespace
