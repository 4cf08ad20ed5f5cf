// Check-in: the new tenancy and its confirmation.
#include "base/AmountInWords.h"
#include "data/Query.h"
#include "registry/Rooms.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"

#include <cmath>
#include <limits>

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

// Fixture with vacant room 30 (flag 4), the flag-16 row it refers to through expand7 'A1', client
// 40, and two earlier check-outs of the room.
class CheckIn : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // mrjz is loaded by OpenSharedQueries; a new check-in takes it as its pay day, which the
        // first test expects to be "10".
        dm->Exec("update cs set mrjz = 10");
        dm->OpenSharedQueries();
        dm->Exec("insert into baseinfo(id, flag, expand4, code) values(20, 16, 'A1', '人民路8号')");
        // Room 30: rent 1000 in expand5, deposits yj1..yj4 adding up to the 650 in expand4, fee
        // 100 in expand13, and expand10 0, so the room is free to let.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand7, expand30, expand5, expand4, yj1, yj2, yj3, yj4, "
                 "expand13, expand14, field6, expand10, yskye) values(30, 4, 'A1#101', 'A1101', 'A1', '一区', '1000', "
                 "'650', 500, 100, 0, 50, 100, 31, 15.5, 0, 0)");
        dm->Exec("insert into baseinfo(id, flag, code, name) values(40, 2, '40', 'O''Neil')");
        // Two check-outs of the room; NewCheckIn uses the readings of the later one (11.5, 22, 33,
        // 44), not the earlier one.
        dm->Exec("insert into tf(id, fw_id, tfdate, lskd, rskd, dbkd, mqkd) values"
                 "(1, 30, '2023-05-01', 1, 2, 3, 4), (2, 30, '2024-01-20', 11.5, 22, 33, 44)");
    }
    CheckInRecord registered()
    {
        // Each call creates a new record with its own id, so each case below works on a fresh
        // copy; the client fields are then set because confirmation requires a chosen client.
        CheckInRecord r = NewCheckIn(*dm, 30, QDate(2024, 3, 5));
        r.clientId = 40;
        r.clientName = "O'Neil";
        r.phone = "13800000000";
        return r;
    }
};

TEST_F(CheckIn, ANewTenancyTakesTheRoomsTermsAndTheLastReadings)
{
    const CheckInRecord r = registered();
    EXPECT_GT(r.id, 0);
    // The end is one year after the start, less one day.
    EXPECT_EQ(r.end, QDate(2025, 3, 4));
    EXPECT_EQ(r.payDay, "10");
    EXPECT_EQ(r.cycle, "月交租");
    EXPECT_EQ(r.rent, 1000);
    EXPECT_EQ(r.depositTotal, 650);
    // The first charge covers days 5 to 10 of a 31-day month, which is 6 days: 1000 × 6 / 31 =
    // 193.548, giving 193.55, and the fee 100 × 6 / 31 gives 19.35; the 6 and 3 are the fees that
    // the receipt test lists separately.
    EXPECT_DOUBLE_EQ(r.charge.firstRent, 193.55);
    EXPECT_DOUBLE_EQ(r.charge.firstFee, 19.35);
    EXPECT_DOUBLE_EQ(r.amountDue, 650 + 193.55 + 19.35 + 6 + 3);
    EXPECT_EQ(r.validUntil, QDate(2024, 3, 10)) << "paid up to the pay day the first charge ends on";
    EXPECT_EQ(r.readings[0], 11.5) << "the latest check-out";
    EXPECT_EQ(r.readings[3], 44);

    // "-1" typed as pay day is the day before the start.
    CheckInRecord typed = r;
    typed.payDay = "-1";
    // Recalculate turns "-1" into the day before the start day (5 − 1 = 4) and moves validUntil to
    // the next day 4 after the start.
    Recalculate(typed, false);
    EXPECT_EQ(typed.payDay, "4");
    EXPECT_EQ(typed.validUntil, QDate(2024, 4, 4));

    // Once expand10 marks the room as let, NewCheckIn refuses it and names the room code.
    dm->Exec("update baseinfo set expand10 = 1 where id = 30");
    EXPECT_EQ(refusal([&] { NewCheckIn(*dm, 30, QDate(2024, 3, 5)); }), "A1#101房号已出租,请核对!");
}

TEST_F(CheckIn, ConfirmationLetsTheRoomBindsTheClientAndChargesTheBalance)
{
    CheckInRecord r = registered();
    // A quarterly cycle moves the paid-up date (zjyxq) to day 10 two months on from the first pay
    // day, and confirmation writes that date to both the room and the tenancy.
    r.cycle = "季度交租";
    Recalculate(r, false);
    ConfirmCheckIn(*dm, r, "张三");
    EXPECT_EQ(count(Statement("select * from baseinfo where id = 30 and expand10 = 1 and expand5 = '1000.00' "
                              "and zjyxq = '2024-05-10' and yskye = ?",
                              {r.amountDue})),
              1);
    // The client row is linked to the room through its id in expand8 and its code in zdb, and gets
    // the code of the flag-16 row in expand6.
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = '30' and zdb = 'A1#101' and expand6 = '人民路8号'"), 1);
    EXPECT_EQ(count(Statement("select * from client_into where id = ? and istrue = 1 and fw_id = 30 and kh_id = 40 "
                              "and zkhname = 'O''Neil' and jzlx = '季度交租' and jzlx_old = '季度交租' and jfdate = 10 "
                              "and startdate = '2024-03-05' and cs_cb_date = '2024-03-05' and hj = 0 and ysje = yskye "
                              "and ls = 11.5 and kdr = '张三' and oprname = '张三' and rzzf = '0' and zjyxq_zx = '2024-05-10'",
                              {r.id})),
              1);
}

TEST_F(CheckIn, RefusalsWriteNothing)
{
    struct Case {
        std::function<void(CheckInRecord &)> change;
        const char *message;
    } cases[] = {
        {[](CheckInRecord &r) { r.clientName = " "; }, "客户名称不能为空!"},
        {[](CheckInRecord &r) { r.payDay = ""; }, "收费时间不能为空!"},
        {[](CheckInRecord &r) { r.clientId = 0; }, "请选择客户或读取身份证!"}, // a typed name only
        {[](CheckInRecord &r) { r.end = r.start.addDays(-1); }, "开始日期不能大于结束日期"},
        {[](CheckInRecord &r) { r.payDay = "99"; }, "收费时间：交租日必须是0至31之间的整数（0表示月底）!"},
        {[](CheckInRecord &r) { r.payDay = "-5"; }, "收费时间：交租日必须是0至31之间的整数（0表示月底）!"},
        {[](CheckInRecord &r) { r.rent = std::nan(""); },
         "租金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {[](CheckInRecord &r) { r.rent = 1e16; }, "租金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {[](CheckInRecord &r) { r.deposits[1] = -50; },
         "押金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {[](CheckInRecord &r) { r.readings[2] = std::numeric_limits<double>::infinity(); },
         "初始刻度：请输入正确的表读数（0至999999999.99，最多两位小数）!"},
    };
    // Each case changes one field of a fresh record and must be refused with that field's message;
    // values that are NaN, too large, negative or infinite are all rejected.
    for (const Case &c : cases) {
        CheckInRecord r = registered();
        c.change(r);
        EXPECT_EQ(refusal([&] { ConfirmCheckIn(*dm, r, "张三"); }), QString::fromUtf8(c.message));
    }
    // Let by another workstation meanwhile.
    CheckInRecord late = registered();
    // A second connection lets the room after the record was made, so ConfirmCheckIn has to check
    // the room again at save time; the room is then freed again for the next part.
    auto otherWorkstation = secondWorkstation();
    TDM &other = *otherWorkstation;
    other.Exec("update baseinfo set expand10 = 1 where id = 30");
    EXPECT_EQ(refusal([&] { ConfirmCheckIn(*dm, late, "张三"); }), "A1#101房号已出租,请核对!");
    other.Exec("update baseinfo set expand10 = 0 where id = 30");

    // A failure in the last step undoes the first ones.
    CheckInRecord clash = registered();
    // A row already holding the record's id makes the final insert of the tenancy fail; the
    // earlier changes to the room and the client must be rolled back with it.
    dm->Exec(Statement("insert into client_into(id, fw_id) values(?, 99)", {clash.id}));
    EXPECT_THROW(ConfirmCheckIn(*dm, clash, "张三"), DbError);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 0 and yskye = 0"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 40 and coalesce(expand8, 0) = 0"), 1);
}

TEST_F(CheckIn, TheReceiptShowsTheConfirmedTenancyInWordsWithItsChargedFees)
{
    CheckInRecord r = registered();
    ConfirmCheckIn(*dm, r, "张三");
    Query row(dm.get(), "receipt");
    // checkInReceiptStatement reads the confirmed tenancy by id, and checkInReceiptTexts turns
    // that row, the field captions, the company name and the operator into receipt texts.
    dm->OpenQuery(checkInReceiptStatement(r.id), row);
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.text("fw_code"), "A1#101");

    FieldCaptions captions;
    captions.field0 = "物业费";
    captions.field01 = "卫生费";
    captions.field[5] = "网络费";
    const auto texts = checkInReceiptTexts(row, captions, "O'Neil物业", "李会计");
    // dxze1 is the amount due written in words.
    EXPECT_EQ(texts.value("dxze1"), AmountInWords(r.amountDue));
    EXPECT_EQ(texts.value("Memojf"), "每月10号");
    // Fees the tenancy does not charge (field1..5 here) are left out.
    EXPECT_EQ(texts.value("Memofy"), "物业费 19.35　卫生费 6.00　网络费 3.00");
    EXPECT_EQ(texts.value("Memocz"), "O'Neil物业");
    EXPECT_EQ(texts.value("memo_kdr"), "李会计");

    // jfdate 0 stands for month end, and setting rzds, rzqt and field6 to zero leaves no fee to
    // list, so Memofy comes out empty.
    dm->Exec(Statement("update client_into set jfdate = 0, rzds = 0, rzqt = 0, field6 = 0 where id = ?", {r.id}));
    dm->OpenQuery(checkInReceiptStatement(r.id), row);
    const auto monthEnd = checkInReceiptTexts(row, captions, "", "");
    EXPECT_EQ(monthEnd.value("Memojf"), "每月月底");
    EXPECT_EQ(monthEnd.value("Memofy"), "");
}
