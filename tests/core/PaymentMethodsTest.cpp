// How money was paid: the method and reference stored with each collection
// (of a charge, or of the first charge at check-in), what the cashier tells
// afterwards, and the ledger's totals per method.
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "data/Query.h"
#include "domain/PaymentMethods.h"
#include "registry/RoomAccount.h"
#include "registry/Rooms.h"
#include "reports/Ledger.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace tw;

namespace {

// Each case pairs a signed amount in cents with the text shown(true) must give: commas between
// thousands, two decimals, and for a negative amount the minus sign before ¥, as -500 cents gives
// -¥5.00.
TEST(YuanText, GroupsThousandsWithTheSignBeforeTheYuanSign)
{
    const struct {
        qint64 cents;
        const char *shown;
    } cases[] = {{0, "¥0.00"},           {5, "¥0.05"},          {-500, "-¥5.00"},
                 {123450, "¥1,234.50"},  {99999, "¥999.99"},    {100000, "¥1,000.00"},
                 {123456789, "¥1,234,567.89"}, {-100000000, "-¥1,000,000.00"}};
    // The streamed cents value names the failing case in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromCents(c.cents).shown(true), QString::fromUtf8(c.shown)) << c.cents;
}

// Adding to the same method twice accumulates, so 微信 holds 120000 + 100 = 120100 cents, shown as
// ¥1,201.00. text() lists all the known methods in a fixed order, zeros included, then the total
// of 125150 cents.
TEST(MethodTotals, NameEveryMethodAndTheUnrecordedOnlyWhenItHoldsMoney)
{
    MethodTotals t;
    t.add(QStringLiteral("微信"), Money::fromCents(120000));
    t.add(QStringLiteral("现金"), Money::fromCents(5050));
    t.add(QStringLiteral("微信"), Money::fromCents(100));
    EXPECT_EQ(t.text(), QStringLiteral("现金 ¥50.50，微信 ¥1,201.00，支付宝 ¥0.00，银行转账 ¥0.00，其他 ¥0.00，合计 ¥1,251.50"));
    t.add(QString(), Money::fromCents(-2000)); // a refund has no method
    t.add(QStringLiteral("信用卡"), Money::fromCents(300)); // nor is this one of ours
    // An empty method and a name outside the known list both land in unrecorded: -2000 + 300 =
    // -1700 cents.
    EXPECT_EQ(t.unrecorded, Money::fromCents(-1700));
    // The unrecorded entry appears once it holds money. The total now counts it: 125150 - 1700 =
    // 123450 cents, shown as ¥1,234.50.
    EXPECT_TRUE(t.text().endsWith(QStringLiteral("其他 ¥0.00，未记录 -¥17.00，合计 ¥1,234.50")));
    // shownPaymentMethod trims surrounding spaces and shows an empty method with the unrecorded
    // label.
    EXPECT_EQ(shownPaymentMethod(QString()), QStringLiteral("未记录"));
    EXPECT_EQ(shownPaymentMethod(QStringLiteral(" 支付宝 ")), QStringLiteral("支付宝"));
}

TEST(CollectionMessage, TellsTheAmountTheMethodAndWhatTheRoomStillOwes)
{
    const struct {
        double balance;
        const char *state;
    } cases[] = {{0, "房间结余：¥0.00（已结清）"}, {250, "房间结余：¥250.00（仍欠 ¥250.00）"},
                 {-1200.5, "房间结余：-¥1,200.50（预交 ¥1,200.50）"}};
    // Only the closing balance phrase varies between cases. Zero reads as settled, a positive
    // balance as still owed, and a negative one as paid ahead by its absolute value, so -1200.5 is
    // paid ahead by ¥1,200.50.
    for (const auto &c : cases) {
        CollectionResult r;
        r.balance = c.balance;
        r.roomCode = QStringLiteral("A1#101");
        r.received = Money::fromCents(105000);
        r.method = PaymentMethod::WeChat;
        const QString text = CollectionMessage(r);
        EXPECT_TRUE(text.startsWith(QStringLiteral("收款成功！\n房号：A1#101\n实收金额：¥1,050.00（微信）\n")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.state))) << text.toStdString();
    }
}

// Three rooms, ids 30 to 32 coded A1#101 to A1#103, each with the same prices and a zero balance,
// and a fixed clock installed for every test so today() is predictable.
class PaymentMethods : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The clock is installed before any row reads the date. TearDown removes it before the
        // base teardown, so no later test holds a pointer to the destroyed clock_.
        setClock(&clock_);
        // Rent 1000, fee 50, a deposit of 2000, water 3.5 and power 0.68 a unit.
        for (int i = 0; i < 3; ++i)
            dm->Exec(Statement("insert into baseinfo(id, flag, code, expand30, expand5, expand13, expand4, yj1, "
                               "z2, z3, yskye, expand10) values(?, 4, ?, '一区', '1000', 50, 2000, 2000, "
                               "3.5, 0.68, 0, 0)",
                               {30 + i, QStringLiteral("A1#10%1").arg(i + 1)}));
    }
    void TearDown() override
    {
        setClock(nullptr);
        DbFixture::TearDown();
    }
    void setToday(const QDate &d) { clock_.set(QDateTime(d, QTime(9, 0))); }

    // Registers a new client under the next baseinfo id, builds a check-in for the room dated
    // today, sets that client and pay day 10, recalculates, and confirms it. The returned record
    // carries the tenancy id and the amountDue that later collections quote.
    CheckInRecord checkIn(qint64 roomId)
    {
        const qint64 client = dm->NextId("baseinfo");
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, istrue) values(?, 2, ?, '李四', 1)",
                           {client, QString::number(client)}));
        CheckInRecord r = NewCheckIn(*dm, roomId, today());
        r.clientId = client;
        r.clientName = QStringLiteral("李四");
        r.payDay = QStringLiteral("10");
        Recalculate(r, false);
        ConfirmCheckIn(*dm, r, QStringLiteral("张三"));
        return r;
    }
    // Starts a settlement for the month and adds power units to the electricity reading
    // BeginSettlement filled in. It saves with no extra amount under the current policy and
    // returns the new charge's id.
    qint64 settle(qint64 roomId, const QString &month, double power)
    {
        SettlementStart s = BeginSettlement(*dm, roomId, month);
        s.charge.readings[Power] += power;
        return SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), "张三").id;
    }
    // Reads the charge's current ssje, the amount a Collection passes as its due.
    double due(qint64 chargeId) { return dm->Scalar(Statement("select ssje from cb where id = ?", {chargeId})).toDouble(); }

    // Starts at 2026-03-01 09:00. setToday moves only the date and keeps the time at 09:00.
    FixedClock clock_{QDateTime(QDate(2026, 3, 1), QTime(9, 0))};
};

TEST_F(PaymentMethods, ACollectionKeepsItsMethodAndReferenceTheCarriedChargesNone)
{
    checkIn(30);
    setToday(QDate(2026, 3, 12));
    // March is settled and left open, so April's settlement carries it. Collecting April then pays
    // both, yet only April is expected to record a method.
    const qint64 march = settle(30, "202603", 100);
    const qint64 april = settle(30, "202604", 50);
    // The reference is given with surrounding spaces, and the stored pay_ref is expected trimmed.
    Collection c{april, due(april), 500, today(), QStringLiteral("王五"), PaymentMethod::BankTransfer,
                 QStringLiteral("  ZZ-2026-0001 ")};
    const CollectionResult r = CollectCharge(*dm, c);
    EXPECT_EQ(r.roomCode, QStringLiteral("A1#101"));
    EXPECT_EQ(r.received, RoundCents(500));
    EXPECT_EQ(r.method, PaymentMethod::BankTransfer);
    EXPECT_EQ(count(Statement("select * from cb where id = ? and pay_method = '银行转账' and pay_ref = 'ZZ-2026-0001'",
                              {april})),
              1);
    EXPECT_EQ(count(Statement("select * from cb where id = ? and pay_method is null and carried_to = ?", {march, april})),
              1)
        << "one method per collection: the charge carried into it received nothing";
    // The operation log entry for the collection names both the method and the trimmed reference.
    EXPECT_EQ(count("select * from oplog where operation = '收款' and changes like '%付款方式：银行转账%' "
                    "and changes like '%付款单号：ZZ-2026-0001%'"),
              1);
}

TEST_F(PaymentMethods, AReferenceTooLongOrOverLinesWritesNothing)
{
    checkIn(30);
    const qint64 march = settle(30, "202603", 100);
    const int logged = count("select * from oplog");
    // A 61-character reference and one holding a newline are each expected to be refused against
    // the same open charge.
    for (const QString &reference : {QString(61, QLatin1Char('9')), QStringLiteral("12\n34")}) {
        Collection c{march, due(march), 100, today(), QStringLiteral("王五"), PaymentMethod::Other, reference};
        EXPECT_THROW(CollectCharge(*dm, c), FieldError);
    }
    // isover = 0 shows the charge stayed open after both refusals, and the unchanged oplog count
    // shows nothing was logged.
    EXPECT_EQ(count(Statement("select * from cb where id = ? and isover = 0", {march})), 1);
    EXPECT_EQ(count("select * from oplog"), logged);
}

TEST_F(PaymentMethods, TheFirstChargeCollectedAtCheckInLeavesTheRoomOwingOnlyTheRest)
{
    const CheckInRecord r = checkIn(30);
    // The check-in's amount due stays owed by the room until it is collected.
    const Money due = RoundCents(r.amountDue);
    ASSERT_GT(due, Money());
    EXPECT_EQ(RoomBalance(*dm, 30), due) << "owed until collected";

    FirstChargeDue first = CurrentFirstCharge(*dm, 30);
    EXPECT_EQ(first.tenancyId, r.id);
    EXPECT_EQ(RoundCents(first.due), due);
    EXPECT_FALSE(first.collected);

    Collection c;
    c.tenancyId = first.tenancyId;
    c.due = first.due;
    // Pays all but 100 yuan of the first charge, so 100 should remain as the room balance.
    c.received = (due - RoundCents(100)).yuan();
    c.date = today();
    c.op = QStringLiteral("王五");
    c.method = PaymentMethod::WeChat;
    c.reference = QStringLiteral("wx-88");
    const CollectionResult paid = CollectCharge(*dm, c);
    EXPECT_EQ(RoundCents(paid.balance), RoundCents(100));
    EXPECT_EQ(RoomBalance(*dm, 30), RoundCents(100));
    EXPECT_TRUE(RoomBalanceDifferences(*dm).empty()) << "the room account adds up";
    // The tenancy row keeps the method, the reference, the amount received in hj and the 100 left
    // in yskye.
    EXPECT_EQ(count(Statement("select * from client_into where id = ? and pay_method = '微信' and pay_ref = 'wx-88' "
                              "and hj = ? and yskye = 100",
                              {r.id, (due - RoundCents(100)).yuan()})),
              1);
    EXPECT_TRUE(CurrentFirstCharge(*dm, 30).collected);

    // Collected once: a second cashier, or one shown an older amount, is refused.
    EXPECT_THROW(CollectCharge(*dm, c), StaleRecordError);
    // The refused second collection leaves the balance at 100.
    EXPECT_EQ(RoomBalance(*dm, 30), RoundCents(100));

    // The rest is carried into the first monthly charge.
    setToday(QDate(2026, 4, 12));
    // April is settled with no added power, so up_yskye is exactly the 100 carried in from
    // check-in.
    const qint64 april = settle(30, "202604", 0);
    EXPECT_EQ(moneyOf(dm->Scalar(Statement("select up_yskye from cb where id = ?", {april}))), RoundCents(100));

    // The check-in receipt names what was received and how.
    Query receipt(dm.get(), "receipt");
    OpenCheckInReceipt(*dm, receipt, r.id);
    // memo_fkfs joins the method and the reference with a full-width space. memo_hj shows the
    // received amount, not the amount due.
    const QMap<QString, QString> texts = checkInReceiptTexts(receipt, appState().fields, "公司", "张三");
    EXPECT_EQ(texts.value("memo_fkfs"), QStringLiteral("微信　单号：wx-88"));
    EXPECT_EQ(texts.value("memo_hj"), QStringLiteral("￥%1(元)").arg((due - RoundCents(100)).text()));

    // Room 31 has no check-in in this test, so asking for its first charge is refused.
    EXPECT_THROW(CurrentFirstCharge(*dm, 31), UserError) << "a vacant room has no first charge";
}

// Whatever was collected by whichever method on whichever day, the ledger's
// totals per method are the sums of the collections per method, and the
// daily summary's method columns add up to the same.
TEST_F(PaymentMethods, TheLedgerTotalsPerMethodAreTheCollectionsPerMethod)
{
    // The fixed seed makes the amounts, days and methods the same on every run. random(n) returns
    // 0 to n-1.
    std::mt19937 engine(7);
    const auto random = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); };
    // Expected sums are keyed by method name. The empty name gathers what has no method, mirroring
    // MethodTotals::unrecorded.
    std::map<QString, Money> expected; // by method name; "" for none
    Money total;
    const auto methodAt = [&](int i) { return paymentMethods()[size_t(i)]; };

    // Check-ins on the 1st: two paid at once, one owing its first charge.
    for (qint64 room : {30, 31, 32}) {
        const CheckInRecord r = checkIn(room);
        // Room 32 is left owing its first charge, so nothing from its check-in enters the expected
        // totals.
        if (room == 32)
            continue;
        Collection c;
        c.tenancyId = r.id;
        c.due = r.amountDue;
        // Receives 50% to 100% of the due in 10% steps: random(6) gives 0 to 5, so the factor runs
        // from 0.5 to 0.5 + 0.1 × 5 = 1.0.
        c.received = RoundCents(r.amountDue * (0.5 + 0.1 * random(6))).yuan();
        c.date = today();
        c.method = methodAt(random(kPaymentMethodCount));
        CollectCharge(*dm, c);
        expected[paymentMethodName(c.method)] += RoundCents(c.received);
        total += RoundCents(c.received);
    }
    // A charge collected before methods were recorded.
    dm->Exec("insert into cb(id, fw_id, fw_code, glc, lxr, isover, istrue, cldate, ssje, ysje) "
             "values(900, 0, 'A1#102', '一区', '李四', 1, 1, '2026-03-02', 321.09, 321.09)");
    // Charge 900 is inserted directly as collected with no pay_method, so its 321.09 counts as
    // unrecorded.
    expected[QString()] += RoundCents(321.09);
    total += RoundCents(321.09);
    // Months of charges, each collected by some method on some day.
    for (int m = 3; m <= 6; ++m) {
        const QString month = QStringLiteral("2026%1").arg(m, 2, 10, QLatin1Char('0'));
        for (qint64 room : {30, 31, 32}) {
            // Each month's settlement falls on day 10 to 14, and a collection follows up to 9 days
            // later.
            setToday(QDate(2026, m, 10 + random(5)));
            const qint64 id = settle(room, month, random(300));
            if (random(5) == 0)
                continue; // left open: not in the ledger
            setToday(today().addDays(random(10)));
            // Collects 30% to 110% of the due in 20% steps (0.3, 0.5, 0.7, 0.9, 1.1), so some
            // collections leave a balance and one in five pays ahead.
            const Money received = RoundCents(due(id) * (0.3 + 0.2 * random(5)));
            Collection c{id, due(id), received.yuan(), today(), QStringLiteral("王五"), methodAt(random(kPaymentMethodCount))};
            CollectCharge(*dm, c);
            expected[paymentMethodName(c.method)] += received;
            total += received;
        }
    }
    // The ledger is rebuilt from March to July before any total is read. Every comparison below
    // reads the rebuilt table.
    RebuildLedger(*dm, QDate(2026, 3, 1), QDate(2026, 7, 31));
    const MethodTotals totals = LedgerMethodTotals(*dm);
    for (PaymentMethod m : paymentMethods())
        EXPECT_EQ(totals.of(m), expected[paymentMethodName(m)]) << paymentMethodName(m).toStdString();
    EXPECT_EQ(totals.unrecorded, expected[QString()]);
    EXPECT_EQ(totals.total(), total);
    // The ledger table's own ssje sum must match the same total, so no collection is counted twice
    // or missed.
    EXPECT_EQ(totals.total(), moneyOf(dm->Scalar(QStringLiteral("select sum(ssje) from %1").arg(kLedgerTable))));

    Query summary(dm.get(), "summary");
    dm->OpenQuery(LedgerSummaryStatement(), summary);
    // More than four rows shows the collections spread over several days.
    ASSERT_GT(summary.recordCount(), 4);
    MethodTotals byDay;
    for (int row = 0; row < summary.recordCount(); ++row) {
        Money methods;
        for (PaymentMethod m : paymentMethods()) {
            const Money amount = moneyOf(summary.value(row, methodColumn(m)));
            byDay.add(paymentMethodName(m), amount);
            methods += amount;
        }
        const Money none = moneyOf(summary.value(row, kUnrecordedColumn));
        byDay.add(QString(), none);
        // On each day the method columns plus the unrecorded column equal that day's ssje.
        EXPECT_EQ(methods + none, moneyOf(summary.value(row, "ssje"))) << "day " << row;
    }
    EXPECT_EQ(byDay.byMethod, totals.byMethod);
    EXPECT_EQ(byDay.unrecorded, totals.unrecorded);

    // By month: the summary's months, and the year's methods per month, add
    // up to the same, and each month to the yearly table's column.
    dm->OpenQuery(LedgerSummaryStatement(LedgerPeriod::Month), summary);
    MethodTotals byMonth;
    for (int row = 0; row < summary.recordCount(); ++row) {
        const int key = summary.value(row, "thismonth").toInt();
        EXPECT_TRUE(key >= 202603 && key <= 202607) << key;
        for (PaymentMethod m : paymentMethods())
            byMonth.add(paymentMethodName(m), moneyOf(summary.value(row, methodColumn(m))));
        byMonth.add(QString(), moneyOf(summary.value(row, kUnrecordedColumn)));
    }
    // Summed over months, the method columns give the same totals as the whole ledger.
    EXPECT_EQ(byMonth.byMethod, totals.byMethod);
    EXPECT_EQ(byMonth.unrecorded, totals.unrecorded);
    // YearMethodTotals gives one MethodTotals per calendar month, January at index 0. Each month's
    // total is checked against its monthN column summed over every row of the yearly table.
    const std::array<MethodTotals, 12> months = YearMethodTotals(*dm, 2026);
    Query table(dm.get(), "year");
    dm->OpenQuery(YearlyTable(*dm, 2026), table);
    MethodTotals year;
    for (int m = 0; m < 12; ++m) {
        for (PaymentMethod method : paymentMethods())
            year.add(paymentMethodName(method), months[size_t(m)].of(method));
        year.add(QString(), months[size_t(m)].unrecorded);
        Money column;
        for (int row = 0; row < table.recordCount(); ++row)
            column += moneyOf(table.value(row, QStringLiteral("month%1").arg(m + 1)));
        EXPECT_EQ(months[size_t(m)].total(), column) << "month " << m + 1;
    }
    EXPECT_EQ(year.byMethod, totals.byMethod);
    EXPECT_EQ(year.unrecorded, totals.unrecorded);

    // A room's lines alone.
    const MethodTotals one = LedgerMethodTotals(*dm, QStringLiteral("A1#102"));
    EXPECT_EQ(one.total(), moneyOf(dm->Scalar(QStringLiteral("select sum(ssje) from %1 where fw_code = 'A1#102'")
                                                  .arg(kLedgerTable))));
}

// --- the readings where a bill is made ------------------------------------------

TEST(TypedReadings, AreToldAtOnceWhenNoNumberOrBelowThePreviousOne)
{
    const struct {
        const char *typed;
        bool replaced;
        std::optional<double> value;
        const char *problem;
    } cases[] = {
        {"120.5", false, 120.5, ""},
        {"１２０", false, 120.0, ""}, // full-width, as a Chinese input method types it
        {"100", false, 100.0, ""},   // no use
        {"99.99", false, std::nullopt, "电表现刻度99.99小于前刻度100，请核对!"},
        {"3", true, 3.0, ""},        // a new meter starts low
        {"12a", false, std::nullopt, "电表现刻度："},
        {"-1", false, std::nullopt, "电表现刻度："},
        {"1,000", false, std::nullopt, "电表现刻度："},
    };
    for (const auto &c : cases) {
        // Every case is read against a previous reading of 100. A value below 100 is refused
        // unless the meter was replaced, and text that is not a plain non-negative number, such as
        // 12a, -1 or 1,000, is refused under the meter's name.
        const TypedReading r = CheckTypedReading(QString::fromUtf8(c.typed), 100, c.replaced, QStringLiteral("电表"));
        EXPECT_EQ(r.value, c.value) << c.typed;
        // An empty expected problem means no message at all. Otherwise only the message's start is
        // compared.
        if (*c.problem)
            EXPECT_TRUE(r.problem.startsWith(QString::fromUtf8(c.problem))) << c.typed << " " << r.problem.toStdString();
        else
            EXPECT_TRUE(r.problem.isEmpty()) << c.typed << " " << r.problem.toStdString();
    }
}

TEST(ReadingInputs, FollowTheRoomsPricesUnlessTheOfficeChose)
{
    SettlementStart s;
    // A default SettlementStart has no prices, so nothing is metered. ByPrices then hides the
    // inputs, while Always shows them regardless.
    EXPECT_TRUE(MeteredUtilities(s).empty());
    EXPECT_FALSE(ShowsReadingInputs(ReadingInputs::ByPrices, s)) << "no unit price: billed without meters";
    EXPECT_TRUE(ShowsReadingInputs(ReadingInputs::Always, s));
    s.room.prices[Gas] = 2.5;
    s.room.prices[ColdWater] = 3;
    // The expected order is ColdWater then Gas, although Gas was priced first.
    EXPECT_EQ(MeteredUtilities(s), (std::vector<Utility>{ColdWater, Gas}));
    EXPECT_TRUE(ShowsReadingInputs(ReadingInputs::ByPrices, s));
    EXPECT_FALSE(ShowsReadingInputs(ReadingInputs::Never, s));
    s.room.sharesColdWater = true; // charged per resident, not read
    s.tenancy.notMetered[Gas] = true;
    // Shared cold water and a tenancy marked as not metered for gas remove both utilities, so
    // ByPrices hides the inputs again.
    EXPECT_TRUE(MeteredUtilities(s).empty());
    EXPECT_FALSE(ShowsReadingInputs(ReadingInputs::ByPrices, s));
}

TEST(SettlementQuestion, NamesTheRoomTheMonthAndTheTotal)
{
    ChargeRecord c;
    c.roomCode = QStringLiteral("A#101");
    c.month = QStringLiteral("202612");
    c.total = 1234.5;
    // 1234.5 is shown as ¥1,234.50 with a thousands separator, and 202612 as its year and month.
    EXPECT_EQ(SettlementQuestion(c), QStringLiteral("确认为 A#101 结算 2026年12月 共 ¥1,234.50?"));
}

} // namespace
