/*
 * Checks check-out: the confirmation question, the refund arithmetic of CheckOutRecord, and
 * against a fixture with let room 30, its client 40 and current tenancy 50, the call sequence
 * NewCheckOut, ApplyFinalReadings, computedRefund and ConfirmCheckOut. ConfirmCheckOut is refused
 * while a settled charge of the room is still uncollected; once it succeeds it ends the tenancy,
 * frees the room, unlinks the client and the room's flag-14 row, clears the room's charges and
 * writes a tf row. A failure injected into its charge update must leave the database as it was
 * before. The fixture's clock fixes the date that is written as the check-out date.
 */
#include "support/TestDatabase.h"
#include "tenancy/CheckOut.h"
#include "base/Clock.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "data/Query.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(CheckOutQuestion, NamesTheRoomTheDepositAndWhatGoesBackOrIsStillOwed)
{
    CheckOutRecord r;
    r.roomCode = QStringLiteral("A#101");
    r.contact = QStringLiteral("张三");
    r.deposit = 1250;
    r.refund = 1100.5;
    // The question shows the room code, the contact in full-width brackets, and the deposit and
    // refund with thousands separators and two decimals.
    EXPECT_EQ(checkOutQuestion(r), QStringLiteral("确认为房号 A#101（张三） 办理退房吗？\n押金 ¥1,250.00，扣除各项费用后退还租户 "
                                                  "¥1,100.50。\n退房后房间变为空房，如有错误请在“退房信息纠正”中修改。"));
    r.contact.clear();
    // Without a contact the brackets are left out, and a negative refund is phrased as an amount
    // still owed, shown as 35.00.
    r.refund = -35;
    EXPECT_TRUE(checkOutQuestion(r).startsWith(QStringLiteral("确认为房号 A#101 办理退房吗？\n押金 ¥1,250.00，扣除各项费用后租户还需补交 ¥35.00。")))
        << checkOutQuestion(r).toStdString();
}

TEST(CheckOutRefund, DepositLessWhatIsOwed)
{
    const struct {
        const char *name;
        double rentOwed, fees, balance, refund;
    } cases[] = {
        {"rent and fees", 300, 100, 0, 1600},
        {"balance owed", 300, 100, 500, 1100},
        {"credit", 300, 100, -200, 1800},
        {"more owed than deposited", 2500, 0, 0, -500},
    };
    // Refund = deposit − rent owed − fees − balance: for example 2000 − 300 − 100 − 500 = 1100, a
    // balance of −200 (a credit) adds 200, and owing 2500 gives −500. The fees are split between
    // firstFee and custom[5] to show that both count.
    for (const auto &k : cases) {
        CheckOutRecord r;
        r.deposit = 2000;
        r.rentOwed = k.rentOwed;
        r.firstFee = k.fees / 2;
        r.custom[5] = k.fees / 2;
        r.balance = k.balance;
        EXPECT_DOUBLE_EQ(r.computedRefund(false), k.refund) << k.name;
    }
    CheckOutRecord whole;
    whole.deposit = 1000.5;
    // With true the refund is rounded to a whole amount: 1000.5 becomes 1001.
    EXPECT_DOUBLE_EQ(whole.computedRefund(true), 1001);
}

class CheckOut : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Room 30 is let (expand10 1), charges a fee of 50 in expand13 and prices electricity at
        // 0.5 in z3, and is paid up to zjyxq.
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand5, expand13, z3, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '一区', '1000', 50, 0.5, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue, expand4, expand8) "
                 "values(40, 2, '40', '李四', 1, '138', 30)");
        // Row 60 is tied to room 30 through expand8 and row 61 to room 31; a check-out of 30 must
        // remove only 60.
        dm->Exec("insert into baseinfo(id, flag, code, expand8) values(60, 14, 'linked', 30), (61, 14, 'other', 31)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, jfdate, startdate, enddate, sbyj, "
                 "yj1, yj2, df, cs_cb_date) values(50, 1, 30, 40, '李四', '月交租', 10, '2024-01-10', '2024-12-09', "
                 "2000, 1500, 500, 100, '2024-01-10')");
        // An earlier tenancy of the room with its own check-out date.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, startdate, enddate, tfdate) "
                 "values(49, 0, 30, 40, '2023-01-01', '2023-12-31', '2023-12-31')");
    }
    // The fixed date becomes tfdate and the room's expand9 when the check-out is confirmed.
    ScopedClock clock{QDate(2024, 3, 20)};
};

TEST_F(CheckOut, RefusedWhileAChargeIsUnpaidThenEndsEverythingInOneGo)
{
    SettlementStart s = BeginSettlement(*dm, 30, "202403");
    // Settling March leaves a charge that has not been collected, which blocks the check-out
    // further down.
    const ChargeRecord march = SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), "张三");

    CheckOutRecord r = NewCheckOut(*dm, 30, false);
    EXPECT_EQ(r.contact, "李四");
    EXPECT_EQ(r.phone, "138");
    EXPECT_DOUBLE_EQ(r.deposit, 2000);
    EXPECT_DOUBLE_EQ(r.firstFee, 50);
    // 2000 deposit − 50 first fee = 1950, before any rent owed or meter fee.
    EXPECT_DOUBLE_EQ(r.refund, 1950);
    // The electricity meter (priced 0.5, last billed at the start reading
    // 100) is read at check-out; the others the room does not charge.
    EXPECT_EQ(r.metered, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_DOUBLE_EQ(r.lastReadings[2], 100);
    r.rentOwed = 300;
    // A final reading below the last reading of 100 is rejected, and the error names the field
    // dbkd.
    r.finalReadings[2] = 99;
    try {
        ApplyFinalReadings(r);
        ADD_FAILURE() << "a final reading below the last one";
    } catch (const FieldError &e) {
        EXPECT_EQ(e.field(), "dbkd");
    }
    r.finalReadings[2] = 126;
    ApplyFinalReadings(r);
    // (126 − 100) × 0.5 = 13.
    EXPECT_DOUBLE_EQ(r.utilityFees[2], 13);
    r.refund = r.computedRefund(false);
    // 2000 − 300 − 50 − 13 = 1637, the tfje stored below.
    EXPECT_DOUBLE_EQ(r.refund, 2000 - 300 - 50 - 13);
    try {
        ConfirmCheckOut(*dm, r, "王五");
        ADD_FAILURE() << "an unpaid charge must block the check-out";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "该房有结算未收费的记录,请先进行收费处理或者删除结算,再进行退房!");
    }
    // The refused check-out leaves the tenancy current.
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 1"), 1);

    // Collecting the March charge in full removes the block.
    CollectCharge(*dm, {march.id, march.collected, march.collected, QDate(2024, 3, 20), "王五"});
    const qint64 id = ConfirmCheckOut(*dm, r, "王五");
    // The tf row records the refund and its amount in words, the deposit, rent owed, and the
    // electricity reading used, its difference and its fee.
    EXPECT_EQ(count(Statement("select * from tf where id = ? and tfje = 1637 and yj = 2000 and thfz = 300 "
                              "and kdr = '王五' and tfdate = '2024-03-20' and dxze = '壹仟陆佰叁拾柒元整' "
                              "and upydl = 100 and dbkd = 126 and ydl1 = 26 and ydfy = 13",
                              {id})),
              1);
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 0 and tfdate = '2024-03-20'"), 1);
    // Only the current tenancy gets the new tfdate; the earlier one keeps its own.
    EXPECT_EQ(count("select * from client_into where id = 49 and tfdate = '2023-12-31'"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 0 and zjyxq is null "
                    "and expand9 = '2024-03-20'"),
              1);
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 0"), 1);
    EXPECT_EQ(count("select * from baseinfo where flag = 14"), 1);
    // None of the room's charges stay active after check-out.
    EXPECT_EQ(count("select * from cb where istrue = 1"), 0);

    // The next check-in of the room starts from this check-out's readings.
    const CheckInRecord next = NewCheckIn(*dm, 30, QDate(2024, 3, 21));
    EXPECT_EQ(next.readings[0], 0);
    EXPECT_EQ(next.readings[2], 126);
    EXPECT_EQ(next.readings[3], 0);
}

TEST_F(CheckOut, AFailureLeavesTheTenancyRoomClientsAndChargesAsTheyWere)
{
    CheckOutRecord r = NewCheckOut(*dm, 30, false);
    // Makes ConfirmCheckOut's update of cb fail; charge 900 is already paid (isover 1), so it does
    // not block the check-out, and the run reaches that update before it throws.
    test::injectFailure(*dm, "keep_charges", "update", "cb");
    dm->Exec("insert into cb(id, fw_id, istrue, isover) values(900, 30, 1, 1)");
    EXPECT_THROW(ConfirmCheckOut(*dm, r, "王五"), Error);
    // Every earlier step of the failed check-out is undone: tenancy, room, client link, flag-14
    // rows and the charge, with no tf row written.
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 1 and tfdate is null"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 1 and zjyxq = '2024-03-10'"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 30"), 1);
    EXPECT_EQ(count("select * from baseinfo where flag = 14"), 2);
    EXPECT_EQ(count("select * from cb where id = 900 and istrue = 1"), 1);
    EXPECT_EQ(count("select * from tf"), 0);

    // With no current tenancy, NewCheckOut refuses the room.
    dm->Exec("update client_into set istrue = 0");
    EXPECT_THROW(NewCheckOut(*dm, 30, false), UserError);
}
