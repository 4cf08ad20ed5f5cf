/*
 * Tests SaveBooking, which stores a booking as a baseinfo row of flag 29 and writes the booker's
 * text into the room's tp. It also tests OpenTenancies, SaveCheckInCorrection and DeleteCheckIn,
 * which search, edit and delete client_into tenancies through a Query, together with the room and
 * client rows bound to them. Each fixture seeds rows with fixed ids, and after each call the tests
 * read the tables back to show that either every related row changed or none did.
 */
#include "support/TestDatabase.h"
#include "tenancy/Booking.h"
#include "base/Errors.h"
#include "data/Query.h"
#include "support/DbFixture.h"
#include "tenancy/CheckInCorrection.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::test::refusal;

namespace {

class Booking : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Room 30 starts with an empty tp, which each booking overwrites.
        dm->Exec("insert into baseinfo(id, flag, code, expand30, tp) values(30, 4, 'A1#101', '一区', '')");
    }
    // Only the booker and the deposit change between bookings; the rest is fixed for room 30.
    BookingRecord booking(const char *booker, const char *deposit)
    {
        BookingRecord b;
        b.roomId = 30;
        b.roomCode = "A1#101";
        b.office = "一区";
        b.booker = booker;
        b.phone = "138";
        b.deposit = deposit;
        b.date = QDate(2024, 3, 20);
        b.remarks = "it's kept";
        return b;
    }
};

TEST_F(Booking, StoresTheRowAndTheRoomTextTogetherOrNeither)
{
    // The deposit must be a plain number: empty is stored as 0, while a thousands separator or
    // letters are refused. A blank booker is refused even with a valid deposit.
    const struct {
        const char *booker, *deposit;
        bool stored;
        double amount;
    } cases[] = {
        {"O'Neil", "150.5", true, 150.5},
        {"李四", "", true, 0},
        {"王五", "1,000", false, 0},
        {"赵六", "abc", false, 0},
        {"  ", "100", false, 0},
    };
    for (const auto &c : cases) {
        // Reset before each case, so the counts and tp reflect that case alone.
        dm->Exec("delete from baseinfo where flag = 29");
        dm->Exec("update baseinfo set tp = '' where id = 30");
        if (c.stored) {
            const qint64 id = SaveBooking(*dm, booking(c.booker, c.deposit));
            EXPECT_EQ(count(Statement("select * from baseinfo where id = ? and flag = 29 and expand12 = ? and name = ? "
                                      "and expand1 = '138' and expand9 = '2024-03-20' and expand20 = 'it''s kept' "
                                      "and bm_id = 30 and code = 'A1#101' and expand30 = '一区'",
                                      {id, c.amount, QString::fromUtf8(c.booker)})),
                      1)
                << c.deposit;
            // tp becomes 定房 followed by the booker and the phone, 138.
            EXPECT_EQ(listed("select tp from baseinfo where id = 30", "tp"), QStringLiteral("定房") + c.booker + "138");
        } else {
            EXPECT_THROW(SaveBooking(*dm, booking(c.booker, c.deposit)), FieldError) << c.deposit;
            EXPECT_EQ(count("select * from baseinfo where flag = 29"), 0) << c.deposit;
            EXPECT_EQ(listed("select tp from baseinfo where id = 30", "tp"), "") << c.deposit;
        }
    }
}

TEST_F(Booking, ASecondBookingAddsARowAndTheRoomShowsTheLatestBooker)
{
    SaveBooking(*dm, booking("李四", "100"));
    SaveBooking(*dm, booking("王五", "200"));
    EXPECT_EQ(count("select * from baseinfo where flag = 29"), 2);
    EXPECT_EQ(listed("select tp from baseinfo where id = 30", "tp"), "定房王五138");
}

TEST_F(Booking, AFailedInsertLeavesTheRoomTextAlone)
{
    // The booking insert is made to fail, and tp stays empty, so the two writes succeed or fail
    // together.
    test::injectFailure(*dm, "no_bookings", "insert", "baseinfo", "new.flag = 29");
    EXPECT_THROW(SaveBooking(*dm, booking("李四", "100")), Error);
    EXPECT_EQ(listed("select tp from baseinfo where id = 30", "tp"), "");
    BookingRecord nowhere = booking("李四", "100");
    // A room id with no room row is refused as a user error.
    nowhere.roomId = 99;
    EXPECT_THROW(SaveBooking(*dm, nowhere), UserError);
}

// --- corrections of check-ins ---------------------------------------------------------

class CheckInCorrection : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Building 20's expand4 matches the rooms' expand7 'B1'. Rooms 30 and 31 are let until
        // 2024-04-10, and room 30 owes 1200. Clients 40 and 41 are bound through expand8 to rooms
        // 30 and 31, while 42 is unbound. The flag-14 rows 60 and 61 point at rooms 30 and 31.
        // Tenancies 50 and 51 are current, and 49 is an ended one of client 42 on room 30.
        dm->Exec("insert into baseinfo(id, flag, code, expand4) values(20, 16, '东路1号', 'B1')");
        dm->Exec("insert into baseinfo(id, flag, code, expand7, expand10, zjyxq, yskye) values"
                 "(30, 4, 'A1#101', 'B1', 1, '2024-04-10', 1200), (31, 4, 'A1#102', 'B1', 1, '2024-04-10', 0)");
        dm->Exec("insert into baseinfo(id, flag, code, name, expand8) values(40, 2, '40', '李四', 30), "
                 "(41, 2, '41', '王五', 31), (42, 2, '42', '赵六', 0)");
        dm->Exec("insert into baseinfo(id, flag, code, expand8) values(60, 14, 'linked', 30), (61, 14, 'other', 31)");
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, fwcode, kh_id, zkhname, startdate, enddate, "
                 "kdrq, yj1, yj2) values"
                 "(50, 1, 30, 'A1#101', 'N1', 40, '李四', '2024-03-10', '2025-03-09', '2024-03-10', 1000, 500), "
                 "(51, 1, 31, 'A1#102', 'N2', 41, '王五', '2024-02-01', '2025-01-31', '2024-02-01', 0, 0), "
                 "(49, 0, 30, 'A1#101', 'N1', 42, '赵六', '2023-01-01', '2023-12-31', '2023-01-01', 0, 0)");
    }
    // The list on the tenancy with this id.
    void openOn(Query &list, qint64 id, bool ended = false)
    {
        // The empty search matches every tenancy, and ended chooses between current and ended
        // ones.
        OpenTenancies(*dm, list, {}, ended);
        for (int r = 0; r < list.recordCount(); ++r)
            if (list.value(r, "id").toLongLong() == id)
                list.setCurrentRow(r);
        // An ASSERT in a helper only returns from the helper, so the calling test goes on even
        // when the id was not found.
        ASSERT_EQ(list.integer("id"), id);
    }
    bool roomLet(qint64 room) { return count(Statement("select * from baseinfo where id = ? and expand10 = 1 "
                                                       "and zjyxq = '2024-04-10'", {room})) == 1; }
};

TEST_F(CheckInCorrection, SearchesCurrentAndEndedTenancies)
{
    Query list(dm.get(), "list");
    // The search fields are room code, code and client name; "101" matches only A1#101's current
    // tenancy.
    OpenTenancies(*dm, list, {"101", "", ""});
    EXPECT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.integer("id"), 50);
    // "N" matches N1 and N2. Tenancy 50 (kdrq 2024-03-10) comes before 51 (2024-02-01).
    OpenTenancies(*dm, list, {"", "N", ""});
    EXPECT_EQ(list.recordCount(), 2);
    EXPECT_EQ(list.integer("id"), 50) << "newest registration first";
    OpenTenancies(*dm, list, {"101", "", "赵"}, true);
    EXPECT_EQ(list.recordCount(), 1);
    // "%" matches no name, so it is taken as a literal character, not a wildcard.
    OpenTenancies(*dm, list, {"", "", "%"});
    EXPECT_EQ(list.recordCount(), 0);
}

TEST_F(CheckInCorrection, ChangingTheClientMovesTheBindingAndNothingIsRecomputed)
{
    Query list(dm.get(), "list");
    openOn(list, 50);
    list.setValue("kh_id", 42);
    list.setValue("zkhname", "赵六");
    list.setValue("yj2", 700);
    list.setValue("startdate", "2024-03-12");
    SaveCheckInCorrection(*dm, list, "张三");
    // sbyj 1700 is yj1 1000 plus the new yj2 700. cs_cb_date follows the new startdate.
    EXPECT_EQ(count("select * from client_into where id = 50 and kh_id = 42 and sbyj = 1700 "
                    "and cs_cb_date = '2024-03-12' and clientflag = '6666666666'"),
              1);
    // The new client takes room 30's binding, its code and building 20's code; client 40 loses the
    // binding.
    EXPECT_EQ(count("select * from baseinfo where id = 42 and expand8 = 30 and zdb = 'A1#101' and expand6 = '东路1号'"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 0"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 41 and expand8 = 31"), 1) << "other rooms keep their tenants";
    EXPECT_TRUE(roomLet(30));
    EXPECT_EQ(count("select * from baseinfo where id = 30 and yskye = 1200"), 1);

    // A corrected first charge is owed instead of the one charged.
    openOn(list, 50);
    // Raising ysje by 150 raises the room's yskye from 1200 to 1350.
    list.setValue("ysje", list.number("ysje") + 150);
    SaveCheckInCorrection(*dm, list, "张三");
    EXPECT_EQ(count("select * from baseinfo where id = 30 and yskye = 1350"), 1);

    // An ended tenancy binds nobody to the room.
    openOn(list, 49, true);
    // Editing ended tenancy 49 leaves client 42 bound from the first save, and only the edited
    // column changes.
    list.setValue("memo", "corrected");
    SaveCheckInCorrection(*dm, list, "张三");
    EXPECT_EQ(count("select * from baseinfo where id = 42 and expand8 = 30"), 1);
    EXPECT_EQ(count("select * from client_into where id = 49 and memo = 'corrected'"), 1);
}

// A tenancy ends at check-out: unticking 有效 would leave the room let to
// nobody.
TEST_F(CheckInCorrection, EndingTheCurrentTenancyIsLeftToCheckOut)
{
    Query list(dm.get(), "list");
    openOn(list, 50);
    list.setValue("istrue", 0);
    // refusal returns the message of the refused call.
    EXPECT_EQ(refusal([&] { SaveCheckInCorrection(*dm, list, "张三"); }),
              "要结束该租户的入住，请用【退房处理】（退房会结清押金和费用并空出房间）!");
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 1"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 1"), 1);
}

TEST_F(CheckInCorrection, ARoomKeepsOneCurrentTenancy)
{
    Query list(dm.get(), "list");
    openOn(list, 49, true);
    list.setValue("istrue", 1);
    list.setValue("kh_id", 41);
    // Making tenancy 49 current again would give room 30 a second current tenancy; the refusal
    // names the room, and neither the tenancy nor client 41 changes.
    try {
        SaveCheckInCorrection(*dm, list, "张三");
        ADD_FAILURE() << "a second current tenancy of the room must be refused";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().startsWith("A1#101")) << e.message().toStdString();
    }
    EXPECT_EQ(count("select * from client_into where id = 49 and istrue = 0 and kh_id = 42"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 41 and expand8 = 31"), 1);

    // One client may rent several rooms.
    openOn(list, 51);
    // Client 40's binding moves to room 31.
    list.setValue("kh_id", 40);
    SaveCheckInCorrection(*dm, list, "张三");
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 31"), 1);
}

TEST_F(CheckInCorrection, DeletingACurrentTenancyFreesTheRoomOnlyWhenEverythingIsPaid)
{
    // Room 30 has one unpaid charge (900) and one paid one; room 31 has a paid one.
    dm->Exec("insert into cb(id, fw_id, istrue, isover) values(900, 30, 1, 0), (901, 30, 1, 1), (902, 31, 1, 1)");
    Query list(dm.get(), "list");
    openOn(list, 50);
    try {
        DeleteCheckIn(*dm, list, "张三");
        ADD_FAILURE() << "an open charge must block the delete";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "房号有结算信息,不能删除入住,请先删除结算或进行收费处理,再删除入住信息!");
    }
    EXPECT_EQ(count("select * from client_into where id = 50"), 1);
    EXPECT_TRUE(roomLet(30));

    dm->Exec("update cb set isover = 1 where id = 900");
    // With every charge paid, the delete removes the tenancy, vacates room 30, clears client 40's
    // binding and deletes room 30's flag-14 row, leaving room 31 as it was.
    DeleteCheckIn(*dm, list, "张三");
    EXPECT_EQ(count("select * from client_into where id = 50"), 0);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 0 and zjyxq is null and yskye = 0"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 0"), 1);
    EXPECT_EQ(count("select * from baseinfo where flag = 14"), 1);
    EXPECT_TRUE(roomLet(31));

    // An ended tenancy goes alone.
    dm->Exec("update baseinfo set expand10 = 1, zjyxq = '2024-04-10' where id = 30");
    // Room 30 is let again first, to show that deleting the ended tenancy 49 leaves the room
    // alone.
    openOn(list, 49, true);
    DeleteCheckIn(*dm, list, "张三");
    EXPECT_EQ(count("select * from client_into where id = 49"), 0);
    EXPECT_TRUE(roomLet(30));
}

TEST_F(CheckInCorrection, OnlyTheHolderOfTheLockEditsAndDeletes)
{
    // js_man holds the tenancy for 王五, so edits and deletes by anyone else are refused.
    dm->Exec("update client_into set js_man = '王五' where id = 50");
    Query list(dm.get(), "list");
    openOn(list, 50);
    list.setValue("memo", "changed");
    EXPECT_THROW(SaveCheckInCorrection(*dm, list, "张三"), UserError);
    EXPECT_THROW(DeleteCheckIn(*dm, list, "张三"), UserError);
    EXPECT_EQ(count("select * from client_into where id = 50 and memo is null"), 1);
    EXPECT_TRUE(roomLet(30));

    SaveCheckInCorrection(*dm, list, "王五");
    EXPECT_EQ(count("select * from client_into where id = 50 and memo = 'changed'"), 1);
    DeleteCheckIn(*dm, list, "王五");
    EXPECT_EQ(count("select * from client_into where id = 50"), 0);
}

TEST_F(CheckInCorrection, AFailedDeleteLeavesTenancyRoomAndClientsAsTheyWere)
{
    // Deleting the flag-14 row is made to fail, so the whole delete must undo itself.
    test::injectFailure(*dm, "keep_kind14", "delete", "baseinfo", "old.flag = 14");
    Query list(dm.get(), "list");
    openOn(list, 50);
    EXPECT_THROW(DeleteCheckIn(*dm, list, "张三"), Error);
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 1"), 1);
    // The list stays on the record, so the user can try again.
    EXPECT_EQ(list.integer("id"), 50) << "the list keeps the record";
    EXPECT_TRUE(roomLet(30));
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 30"), 1);
    EXPECT_EQ(count("select * from baseinfo where flag = 14"), 2);
}

} // namespace
