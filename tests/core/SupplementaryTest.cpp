/*
 * Tests supplementary charges on room 30 against a test database, from creating one to saving,
 * correcting and deleting it. A new charge is filled from the room's record and its check-in. The
 * tests follow how received and balance are recomputed as amounts change, and how each save moves
 * the room's stored balance and any open charge in cb. The fixture seeds the room owing 300 and
 * fixes the clock at 2024-03-20, so every new charge carries that date. Listing charges by range,
 * the deposit receipt texts, and correcting or deleting paid rent charges with a ledger rebuild
 * are covered as well.
 */
#include "charging/Supplementary.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "charging/ChargeCorrections.h"
#include "registry/RoomAccount.h"
#include "data/Query.h"
#include "registry/Rooms.h"
#include "reports/Ledger.h"
#include "support/DbFixture.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Fixture that gives every test the same room, tenant and check-in, plus a fixed clock.
class Supplementary : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // A let room owing 300, rent paid to 2024-04-10.
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand5, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '一区', '1000', '2024-04-10', 300, 1)");
        // The tenant row (flag 2) and the check-in row (client_into 50, deposit sbyj 2000) link
        // client 40 to room 30, and both carry the name a new charge is expected to show.
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, sbyj) values(50, 1, 30, 40, '李四', 2000)");
    }
    // Room 30's stored balance in yuan, read back through RoomBalance instead of the raw column.
    double roomBalance() { return RoomBalance(*dm, 30).yuan(); }

    // Held for the fixture's lifetime, so NewSupplementaryCharge dates every charge 2024-03-20 and
    // the saved expand9 matches.
    ScopedClock clock{QDate(2024, 3, 20)};
};

TEST_F(Supplementary, TheRoomOwesWhatRemainsAfterTheCharge)
{
    // Each case gives the deposit, the amount received and the balance expected afterwards. With
    // 300 owed, receiving 500 leaves -200 in credit. A deposit of 1000 paid with 1000 leaves the
    // 300 still owed. Receiving exactly 300 leaves 0.
    const struct {
        const char *name;
        double deposit;
        double received;
        double balance;
    } cases[] = {{"pays more than owed", 0, 500, -200}, {"an extra deposit only", 1000, 1000, 300},
                 {"the balance exactly", 0, 300, 0}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Resets the room to owing 300, because the previous case's save moved the stored balance.
        dm->Exec("update baseinfo set yskye = 300 where id = 30");
        SupplementaryCharge c = NewSupplementaryCharge(*dm, 30);
        EXPECT_EQ(c.roomCode, "A1#101");
        EXPECT_EQ(c.client, "李四");
        EXPECT_EQ(c.date, QDate(2024, 3, 20));
        EXPECT_DOUBLE_EQ(c.previousBalance, 300);
        // A new charge proposes the whole previous balance as the amount received.
        EXPECT_DOUBLE_EQ(c.received, 300);

        // amountChanged recomputes received from the amounts, then the explicit received and
        // receivedChanged recompute the balance from it.
        c.deposit = k.deposit;
        c.amountChanged();
        c.received = k.received;
        c.receivedChanged();
        EXPECT_DOUBLE_EQ(c.balance, k.balance);
        const qint64 id = SaveNewSupplementaryCharge(*dm, c);
        EXPECT_DOUBLE_EQ(roomBalance(), k.balance);
        // The saved bfy row must hold the room, its area (expand30), client, date, the balance
        // before (up_yskye), received as hj, the balance after and the deposit.
        EXPECT_EQ(count(Statement("select * from bfy where id = ? and fw_id = 30 and glc = '一区' and khname = '李四' "
                                  "and expand9 = '2024-03-20' and up_yskye = 300 and hj = ? and yskye = ? and yj = ?",
                                  {id, k.received, k.balance, k.deposit})),
                  1);
    }
}

// Worked numbers: 300 owed less 100 received leaves 200. Adding rent of 1000 then proposes 300 +
// 1000 = 1300 as received again, which leaves a balance of 0.
TEST_F(Supplementary, AnAmountLeftAfterTheReceivedOneAsksTheFullSumAgain)
{
    SupplementaryCharge c = NewSupplementaryCharge(*dm, 30);
    c.received = 100;
    c.receivedChanged();
    EXPECT_DOUBLE_EQ(c.balance, 200);
    c.rent = 1000;
    c.amountChanged();
    EXPECT_DOUBLE_EQ(c.received, 1300);
    EXPECT_DOUBLE_EQ(c.balance, 0);
}

TEST_F(Supplementary, APaymentCountsOnTheBalanceAsItStandsAndOnTheOpenCharges)
{
    // Collected meanwhile: the 300 paid again is a credit, not lost.
    SupplementaryCharge stale = NewSupplementaryCharge(*dm, 30);
    // The balance drops to 0 after the charge was opened. Saving it with 300 received must use the
    // balance at save time: up_yskye 0 and a new balance of -300.
    AddToRoomBalance(*dm, 30, RoundCents(-300));
    stale.received = 300;
    stale.receivedChanged();
    const qint64 id = SaveNewSupplementaryCharge(*dm, stale);
    EXPECT_DOUBLE_EQ(roomBalance(), -300);
    EXPECT_EQ(count(Statement("select * from bfy where id = ? and up_yskye = 0 and yskye = -300", {id})), 1);

    // A default-constructed charge names no room, and saving it is refused with UserError.
    SupplementaryCharge none;
    EXPECT_THROW(SaveNewSupplementaryCharge(*dm, none), UserError);

    // An open charge owing 1050 of its own: a payment of 500 ahead leaves
    // it owing 550.
    dm->Exec("update baseinfo set yskye = 0 where id = 30");
    // Open charge 7 (isover 0) owes 1050 for March. With the room at 0, paying 500 leaves the room
    // at -500 and carries the credit into the charge: up_yskye -500 and 1050 - 500 = 550 in ysje,
    // ssje and zj.
    dm->Exec("insert into cb(id, fw_id, fw_code, thismonth, isover, istrue, up_yskye, zj, ysje, ssje) "
             "values(7, 30, 'A1#101', 202403, 0, 1, 0, 1050, 1050, 1050)");
    SupplementaryCharge ahead = NewSupplementaryCharge(*dm, 30);
    ahead.received = 500;
    ahead.receivedChanged();
    SaveNewSupplementaryCharge(*dm, ahead);
    EXPECT_DOUBLE_EQ(roomBalance(), -500);
    EXPECT_EQ(count("select * from cb where id = 7 and up_yskye = -500 and ysje = 550 and ssje = 550 and zj = 550"), 1);

    // An extra deposit of 500 asks the full sum: the credit pays it.
    SupplementaryCharge deposit = NewSupplementaryCharge(*dm, 30);
    deposit.deposit = 500;
    deposit.amountChanged();
    EXPECT_DOUBLE_EQ(deposit.received, 0);
    EXPECT_NO_THROW(SaveNewSupplementaryCharge(*dm, deposit));
    EXPECT_DOUBLE_EQ(roomBalance(), 0);
    EXPECT_EQ(count("select * from cb where id = 7 and up_yskye = 0 and ysje = 1050"), 1);
}

TEST_F(Supplementary, CorrectionsAndDeletionsMoveTheBalanceByTheDifference)
{
    // Saving 500 received against 300 owed leaves -200.
    SupplementaryCharge c = NewSupplementaryCharge(*dm, 30);
    c.received = 500;
    c.receivedChanged();
    const qint64 id = SaveNewSupplementaryCharge(*dm, c);
    ASSERT_DOUBLE_EQ(roomBalance(), -200);

    // Cutting received from 500 to 400 moves the room by the difference of 100, from -200 to -100.
    // The row also takes the memo and the new amount in words.
    SupplementaryCharge stored = LoadSupplementaryCharge(*dm, id);
    stored.received = 400;
    stored.receivedChanged();
    stored.memo = "改正";
    SaveSupplementaryCorrection(*dm, stored);
    EXPECT_EQ(count(Statement("select * from bfy where id = ? and hj = 400 and yskye = -100 and expand20 = '改正' "
                              "and dxze = '肆佰元整'",
                              {id})),
              1);
    EXPECT_DOUBLE_EQ(roomBalance(), -100);

    // Deleting undoes the charge's whole effect. A second delete, or correcting the deleted copy,
    // raises StaleRecordError.
    DeleteSupplementaryCharge(*dm, id);
    EXPECT_EQ(count(Statement("select * from bfy")), 0);
    EXPECT_DOUBLE_EQ(roomBalance(), 300) << "as before the charge";
    EXPECT_THROW(DeleteSupplementaryCharge(*dm, id), StaleRecordError);
    EXPECT_THROW(SaveSupplementaryCorrection(*dm, stored), StaleRecordError);
}

TEST_F(Supplementary, ListsTheChargesOfTheRangeAndPrintsTheReceiptLessTheDeposit)
{
    // Two rows for A1#101 (March 1 and March 20) and one for another room on March 20.
    dm->Exec("insert into bfy(fw_id, code, khname, expand9, hj) values(30, 'A1#101', '李四', '2024-03-01', 2500), "
             "(30, 'A1#101', '李四', '2024-03-20', 100), (31, 'B2#201', '王五', '2024-03-20', 50)");
    Query list(dm.get(), "bfy");
    // The range is inclusive and the last two fields are empty, so the March 20 rows of both rooms
    // are listed.
    OpenSupplementaryCharges(*dm, list, {QDate(2024, 3, 20), QDate(2024, 3, 20), {}, {}});
    EXPECT_EQ(list.recordCount(), 2);
    // All of March, filtered by the room code "A1" and the client "李", keeps only the two A1#101
    // rows.
    OpenSupplementaryCharges(*dm, list, {QDate(2024, 3, 1), QDate(2024, 3, 31), "A1", "李"});
    EXPECT_EQ(list.recordCount(), 2);
    // A range that ends before it starts is refused.
    EXPECT_THROW(OpenSupplementaryCharges(*dm, list, {QDate(2024, 3, 2), QDate(2024, 3, 1), {}, {}}), UserError);

    Query receipt(dm.get(), "receipt");
    // Loads the check-in of room 30, whose deposit sbyj is 2000.
    OpenDepositSlip(*dm, receipt, 30);
    // A receipt for 2500 prints the sum less the 2000 deposit: 500, in figures and in words.
    const auto texts = supplementaryReceiptTexts(receipt, 2500, appState().fields, "安居", "张三");
    EXPECT_EQ(texts.value("memo_hj"), "￥500.00(元)");
    EXPECT_EQ(texts.value("memo_dx"), "伍佰元整");
}

TEST_F(Supplementary, PaidChargeCorrectionsMoveTheBalanceAndDeletionsLeaveTheLedger)
{
    // Row 1 is March, paid, with 300 still owed. Row 2 is February, paid, with istrue 0. Row 3 is
    // April and still open (isover 0).
    dm->Exec("insert into cb(id, fw_id, fw_code, fwcode, glc, lxr, thismonth, isover, istrue, cldate, ysje, ssje, "
             "yskye, fwzj) values(1, 30, 'A1#101', 'N1', '一区', '李四', 202403, 1, 1, '2024-03-06', 1000, 700, 300, 1000), "
             "(2, 30, 'A1#101', 'N1', '一区', '李四', 202402, 1, 0, '2024-02-06', 1000, 1000, 0, 1000), "
             "(3, 30, 'A1#101', 'N1', '一区', '李四', 202404, 0, 1, null, 1000, 1000, 0, 1000)");
    Query list(dm.get(), "paid");
    // Filtering on month 202403 finds only row 1, and 202401 finds nothing. With no filter, the
    // open April charge is left out but February is still listed.
    OpenPaidCharges(*dm, list, {{}, {}, 202403});
    ASSERT_EQ(list.recordCount(), 1) << "open charges are not corrected here";
    OpenPaidCharges(*dm, list, {{}, {}, 202401});
    EXPECT_EQ(list.recordCount(), 0);
    OpenPaidCharges(*dm, list);
    ASSERT_EQ(list.recordCount(), 2);

    // Rows are ordered by month, so February is row 0 and March is row 1.
    list.setCurrentRow(1); // March, by month
    ASSERT_EQ(list.integer("id"), 1);
    // Raising paid from 700 to 800 cuts what is owed to 200. The room's balance follows from 300
    // to 200, while its rent date and rent stay untouched.
    list.setValue("ssje", 800);
    list.setValue("yskye", 200);
    SaveChargeCorrection(*dm, list);
    EXPECT_EQ(count(Statement("select * from cb where id = 1 and ssje = 800 and yskye = 200 and dxze = '捌佰元整' "
                              "and ysje = 1000")),
              1);
    EXPECT_EQ(count(Statement("select * from baseinfo where id = 30 and yskye = 200 and zjyxq = '2024-04-10' "
                              "and expand5 = '1000'")),
              1)
        << "100 more received: the room owes 100 less";

    // After a March rebuild, the ledger has one line for the room. Once the paid charge is deleted
    // by 张三, the rebuild has none and the room owes nothing.
    RebuildLedger(*dm, QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_EQ(count(Statement(QStringLiteral("select * from %1 where fw_code = 'A1#101'").arg(kLedgerTable))), 1);
    DeletePaidCharge(*dm, 1, "张三");
    RebuildLedger(*dm, QDate(2024, 3, 1), QDate(2024, 3, 31));
    EXPECT_EQ(count(Statement(QStringLiteral("select * from %1 where fw_code = 'A1#101'").arg(kLedgerTable))), 0);
    EXPECT_TRUE(RoomBalance(*dm, 30).isZero()) << "the 200 it left owing go with it";
}

} // namespace
