// Rooms as a whole: batch creation, display order and the forced change of
// let rooms.
#include "support/TestDatabase.h"
#include "data/DataModule.h"
#include "registry/ForcedChange.h"
#include "registry/RoomBatch.h"
#include "registry/RoomOrder.h"
#include "registry/Rooms.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::refusal;

namespace {

// Converting to std::string lets gtest print failing values as text.
std::string str(const QString &s) { return s.toStdString(); }

} // namespace

// Room tests share a fixture whose SetUp adds the building row (flag 16) and the room-type row
// (flag 13, id 30) that batch() refers to; rooms themselves are the flag 4 rows of the same table.
class RoomMaintenance : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The building's expand18 is copied into each new room and its tp1 is not, as
        // BatchRoomsGetTheEntriesAndTheDefaults checks.
        dm->Exec("insert into baseinfo(id, flag, expand4, code, expand18, tp1) "
                 "values(20, 16, 'A1', '人民路8号', '商铺出租', '商铺')");
        dm->Exec("insert into baseinfo(id, flag, code) values(30, 13, '套间')");
    }

    // The smallest input that passes every check: building A1, type 30 and area 20; each test
    // changes only the fields it is about.
    BatchRoomsInput batch(const QString &numbers) const
    {
        BatchRoomsInput in;
        in.building = "A1";
        in.roomType = 30;
        in.area = "20";
        in.numbers = numbers;
        return in;
    }
    // The room numbers, by id or in another order.
    QString codes(const QList<sql::SortKey> &order = {"id"})
    {
        // Ordered by id by default, so the result shows the order the rooms were inserted in.
        return listed("select code from baseinfo where flag=4 " + sql::orderBy(order));
    }
    QVariant stored(const QString &sql) { return dm->Scalar(Statement(sql)); }
    // Every later statement of the kind on the table fails.
    void failOn(const char *event, const char *table, const char *condition = "")
    {
        // The trigger is named fail_<event> so test::dropFailure can remove it by that name;
        // `condition` limits which rows fail.
        test::injectFailure(*dm, QStringLiteral("fail_") + QString::fromLatin1(event), QString::fromLatin1(event),
                            QString::fromLatin1(table), QString::fromLatin1(condition));
    }
};

TEST_F(RoomMaintenance, BatchTakesEveryPieceBetweenCommas)
{
    // Empty text after the last comma is dropped without being reported, which is why skipped
    // stays empty here; pieces are trimmed of spaces and line breaks, and the full-width comma
    // splits like the ASCII one.
    const struct {
        const char *numbers;
        const char *created;
    } cases[] = {
        {"101,102,103,", "A1#101 A1#102 A1#103"},
        {"101,102,103", "A1#101 A1#102 A1#103"},
        {"101, 102 ,103", "A1#101 A1#102 A1#103"},
        {"101", "A1#101"},
        {"\n 101，102 ,\n", "A1#101 A1#102"}, // full-width comma, line breaks around
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.numbers);
        // Rooms are deleted between cases so the same numbers can be created again.
        dm->Exec("delete from baseinfo where flag=4");
        const BatchRoomsResult r = CreateBatchRooms(*dm, batch(QString::fromUtf8(c.numbers)));
        EXPECT_EQ(str(r.created.join(' ')), c.created);
        EXPECT_TRUE(r.skipped.isEmpty());
        EXPECT_EQ(str(codes()), c.created);
        // Every created room also gets dxze, its code without '#': A1#101 gives A1101.
        EXPECT_EQ(count("select * from baseinfo where flag=4 and dxze = replace(code, '#', '')"), r.created.size());
    }
}

TEST_F(RoomMaintenance, BatchRoomsGetTheEntriesAndTheDefaults)
{
    // Area ' 35.5' is stored trimmed; the blank third deposit becomes yj3=0 and expand4 is the sum
    // 500 + 100.5 + 0 + 50 = 650.5; the full-width ６.１３ in the last fee slot is stored as
    // field6=6.13.
    BatchRoomsInput in = batch("101");
    in.office = "东区管理处";
    in.area = " 35.5";
    in.rent = "1200";
    in.deposits = {"500", "100.5", "", "50"};
    in.fees = {"30", "5", "1", "2", "3", "4", "5", "６.１３"};
    // Quantity index 0 fills sbsl1 and index 19 fills sbsl20; unset slots read 0.
    in.quantities[0] = 2;
    in.quantities[19] = 1;
    CreateBatchRooms(*dm, in);
    Query q(dm.get(), "room");
    dm->OpenQuery(Statement("select * from baseinfo where flag=4"), q);
    // One row only, so the text reads below come from the created room.
    ASSERT_EQ(q.recordCount(), 1);
    const QStringList expected{
        "expand7=A1", "code=A1#101", "dxze=A1101", "expand8=30", "fwlx=套间", "expand18=商铺出租",
        "expand1=35.5", "expand2=", "expand4=650.5", "expand5=1200", "expand13=30", "expand14=5", "field1=1",
        "field6=6.13", "yj1=500", "yj2=100.5", "yj3=0", "yj4=50", "expand30=东区管理处", "expand6=总水表",
        "zdb=总电表", "expand10=0", "expand11=0", "expand12=0", "ckzj=0", "z1=0", "z2=0", "z3=0", "z4=0",
        "sbsl1=2", "sbsl2=0", "sbsl20=1", "is_field1=0", "isby25=0"};
    for (const QString &pair : expected) {
        // section splits at the first '=', and section('=', 1) takes the rest, so an empty value
        // like expand2= compares against empty text.
        const QString column = pair.section('=', 0, 0);
        EXPECT_EQ(str(q.text(column)), str(pair.section('=', 1))) << str(column);
    }
    // No display order, room-number part, house type or company.
    for (const char *column : {"bm_id", "expand23", "tp1", "name", "zjyxq"})
        EXPECT_TRUE(q.value(column).isNull()) << column;
    // A room without a place sorts before those given one.
    dm->Exec("insert into baseinfo(id, flag, code, bm_id) values(90, 4, 'B#1', 0)");
    Query list(dm.get(), "list");
    dm->OpenQuery(roomListStatement(RoomFilter::All), list);
    // text reads the first record: A1#101, whose bm_id is null, comes ahead of B#1 with bm_id 0.
    EXPECT_EQ(str(list.text("code")), "A1#101");
}

TEST_F(RoomMaintenance, BatchChecksComeInTheirOrderAndCreateNothing)
{
    const struct {
        const char *column;
        const char *value;
        const char *message;
    } refused[] = {
        {"area", "0", "请填写房屋面积！"},
        {"building", "", "楼栋号不能为空!"},
        {"numbers", " \n", "房号不能为空!"},
        {"type", "0", "房屋类型不能为空!"},
        {"type", "999", "房屋类型不能为空!"},
        {"area", "二十", "请输入正确的面积（0至9999999.99，最多两位小数）!"},
        {"rent", "12OO", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {"rent", "1e16", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {"deposit", "5OO", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {"fee", "abc", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {"fee", "6.125", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {"fee", "-5", "请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
    };
    // Each case starts from a valid two-room batch and spoils one field, so the message shows
    // which check caught it; type 999 names no type row and gets the same message as 0, 1e16 is
    // over the amount limit, and 6.125 has three decimals.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.value);
        BatchRoomsInput in = batch("101,102");
        const QString v = QString::fromUtf8(c.value);
        const std::string column = c.column;
        if (column == "area")
            in.area = v;
        else if (column == "building")
            in.building = v;
        else if (column == "numbers")
            in.numbers = v;
        else if (column == "type")
            in.roomType = v.toLongLong();
        else if (column == "rent")
            in.rent = v;
        else if (column == "deposit")
            in.deposits[2] = v;
        else
            in.fees[7] = v;
        EXPECT_EQ(str(refusal([&] { CreateBatchRooms(*dm, in); })), c.message);
    }
    // The area comes first: "0" with nothing else chosen is still about the area.
    BatchRoomsInput bare;
    bare.area = "0";
    // Building, numbers and type are all empty here too, yet the area message is the one given.
    EXPECT_EQ(refusal([&] { CreateBatchRooms(*dm, bare); }), "请填写房屋面积！");
    // No refused case, the bare one included, left a room behind.
    EXPECT_EQ(count("select * from baseinfo where flag=4"), 0);

    // Only the exact text "0" is refused.
    for (const char *area : {" 0", "0.0"}) {
        // The room numbers are the trimmed area texts, 0 and 0.0, which differ, so the second
        // batch is not refused as already taken.
        BatchRoomsInput in = batch(QString::fromLatin1(area).trimmed());
        in.area = QString::fromLatin1(area);
        EXPECT_EQ(CreateBatchRooms(*dm, in).created.size(), 1) << area;
    }
}

TEST_F(RoomMaintenance, BatchSkipsEmptyAndTakenPiecesAndSaysWhy)
{
    // Room 40 holds code A1#101, and room 41 holds dxze A1102 under a different code, so 101
    // clashes by code and 102 by dxze.
    dm->Exec("insert into baseinfo(id, flag, code, dxze) values(40, 4, 'A1#101', 'A1101'), (41, 4, 'X#9', 'A1102')");
    // Traced by piece: 101 exists, the 2nd is empty, 102's A1102 exists, 103 is created, '104 ' is
    // trimmed and created, and the last 103 clashes with the one just made; the report lists skips
    // in piece order, empty ones by their 1-based position.
    const BatchRoomsResult r = CreateBatchRooms(*dm, batch("101,,102,103,104 ,103"));
    EXPECT_EQ(str(r.created.join(' ')), "A1#103 A1#104");
    EXPECT_EQ(str(batchRoomsReport(r)), "批量增加完毕!\n共增加2间房屋。\n以下房号没有增加：\n101：房号已经存在\n"
                                         "第2个房号为空\n102：内部编码已经存在\n103：房号已经存在");
    EXPECT_EQ(str(codes()), "A1#101 X#9 A1#103 A1#104");

    // Nothing created is not a success.
    const BatchRoomsResult none = CreateBatchRooms(*dm, batch("103,,"));
    EXPECT_TRUE(none.created.isEmpty());
    EXPECT_EQ(str(batchRoomsReport(none)), "没有增加房屋!\n以下房号没有增加：\n103：房号已经存在\n第2个房号为空");
    // With no skips the report has only its two success lines.
    EXPECT_EQ(str(batchRoomsReport(CreateBatchRooms(*dm, batch("105")))), "批量增加完毕!\n共增加1间房屋。");
}

TEST_F(RoomMaintenance, ABatchTheDatabaseRefusesCreatesNothing)
{
    // The id counter is read first to show that the failed batch also gives back the ids it drew.
    const QVariant counter = stored("select max(id) from maxvalue");
    // Fails the third room, after 101 and 102 were inserted; those are rolled back as well.
    failOn("insert", "baseinfo", "new.code = 'A1#103'");
    EXPECT_THROW(CreateBatchRooms(*dm, batch("101,102,103,104")), DbError);
    EXPECT_EQ(count("select * from baseinfo where flag=4"), 0);
    EXPECT_EQ(stored("select max(id) from maxvalue"), counter);
    // Removed so the competing-write step below runs without it.
    test::dropFailure(*dm, "fail_insert", "baseinfo");

    // Another workstation adds room 103 while this batch is written.
    test::injectCompetingWrite(*dm, "other_103", "baseinfo", "new.code = 'A1#103' and new.id <> 9999",
                               "insert into baseinfo(id, flag, code) values (9999, 4, 'A1#103')");
    EXPECT_EQ(refusal([&] { CreateBatchRooms(*dm, batch("101,102,103,104")); }),
              "其他工作站刚刚增加了相同房号的房屋，本次没有增加房屋，请重新批量增加!");
    // The count of 0 includes the trigger's own row, rolled back with the batch.
    EXPECT_EQ(count("select * from baseinfo where flag=4"), 0);
}

TEST_F(RoomMaintenance, DepositTotalInItsShortestForm)
{
    // The sum prints with no trailing zeros: 500+100+0+50 gives 650, and 0.1+0.2+1 gives exactly
    // 1.3 with the blank counted as 0 and the padded 1 trimmed; any piece that is not a number
    // gives nullopt.
    EXPECT_EQ(depositTotalText({"500", "100", "0", "50"}), "650");
    EXPECT_EQ(depositTotalText({"0.1", "0.2", "", " 1 "}), "1.3");
    EXPECT_EQ(depositTotalText({"0", "0", "0", "0"}), "0");
    EXPECT_EQ(depositTotalText({"500", "abc", "0", "0"}), std::nullopt);
}

TEST_F(RoomMaintenance, ClearingAndSettingTheOrderChangeTheRoomList)
{
    // Five rooms with bm_id 51 to 55 and a building row (flag 16) with 7, to show the clear
    // touches rooms only.
    dm->Exec("insert into baseinfo(id, flag, code, bm_id) values(51, 4, 'R1', 51), (52, 4, 'R2', 52), "
             "(53, 4, 'R3', 53), (54, 4, 'R4', 54), (55, 4, 'R5', 55), (56, 16, 'B', 7)");
    ClearRoomOrder(*dm);
    // Clearing sets every room's bm_id to 9999.
    EXPECT_EQ(count("select * from baseinfo where flag=4 and bm_id=9999"), 5);
    EXPECT_EQ(stored("select bm_id from baseinfo where id=56").toInt(), 7) << "buildings keep theirs";

    Query rooms(dm.get(), "order", roomOrderStatement());
    rooms.open();
    // Only R4, R2 and R5 get places 0, 1 and 2; R1 and R3 keep 9999.
    const QHash<QString, int> order{{"R4", 0}, {"R2", 1}, {"R5", 2}};
    for (int r = 0; r < rooms.recordCount(); ++r)
        if (order.contains(rooms.value(r, "code").toString()))
            SetRoomOrder(rooms, r, order.value(rooms.value(r, "code").toString()));
    // A negative number, text, a fraction and a null value are each refused and change nothing, as
    // the saved order below shows.
    for (const QVariant &wrong : {QVariant(-1), QVariant("abc"), QVariant("1.5"), QVariant()})
        EXPECT_EQ(refusal([&] { SetRoomOrder(rooms, 0, wrong); }), "顺序序号请输入0或正整数!");
    SaveRoomOrder(rooms);
    // R1 and R3 tie on 9999 and fall back to id order.
    EXPECT_EQ(str(codes({"bm_id", "id"})), "R4 R2 R5 R1 R3");
    EXPECT_TRUE(str(listed(roomListStatement(RoomFilter::All))).starts_with("R4 R2 R5 "));
    Query window(dm.get(), "order");
    // Reopening reads the saved order back from the table.
    OpenRoomOrder(window);
    ASSERT_EQ(window.recordCount(), 5);
    EXPECT_EQ(str(window.text("code")), "R4") << "the window's list in the new order";

    // Every room update now fails; the clear throws and keeps none of its changes, so only R1 and
    // R3 still hold 9999.
    failOn("update", "baseinfo");
    EXPECT_THROW(ClearRoomOrder(*dm), DbError);
    EXPECT_EQ(count("select * from baseinfo where flag=4 and bm_id=9999"), 2);
}

// Rooms 61 and 62 are let and listed by bm_id, 62 (1) before 61 (2); 63 is vacant; 61 has a yskye
// of 10 and a zjyxq to check against after a failed change.
class ForcedChanges : public RoomMaintenance {
protected:
    void SetUp() override
    {
        RoomMaintenance::SetUp();
        // 61 let with a current and an earlier tenancy; 62 let without a
        // current tenancy; 63 vacant.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand10, yskye, zjyxq, bm_id) values"
                 "(61, 4, 'A1#101', 'A1101', 1, 10, '2026-03-31', 2), (62, 4, 'A1#102', 'A1102', 1, 0, null, 1),"
                 "(63, 4, 'A1#103', 'A1103', 0, 0, null, 0)");
        // Each tenancy starts with its own jzlx so cycles() shows which one a change reached.
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, jzlx) values"
                 "(1, 1, 61, 'A1#101', '月交租'), (2, 0, 61, 'A1#101', '月交租'), (3, 0, 62, 'A1#102', '年交租')");
    }
    QString room(qint64 id)
    {
        Query q(dm.get(), "room");
        dm->OpenQuery(Statement("select yskye, zjyxq, expand9 from baseinfo where id=?", {id}), q);
        // Joins yskye, zjyxq and expand9 with '|'; a null date reads as empty, so an untouched
        // vacant room gives 0||.
        return QStringLiteral("%1|%2|%3").arg(q.number("yskye")).arg(q.text("zjyxq"), q.text("expand9"));
    }
    // Every tenancy's jzlx in id order, current or not.
    QString cycles() { return listed("select jzlx from client_into order by id", "jzlx"); }
};

TEST_F(ForcedChanges, ListsOnlyLetRoomsInDisplayOrder)
{
    // 62 comes first by its lower bm_id; 63 is left out as not let.
    EXPECT_EQ(str(listed(forcedChangeStatement())), "A1#102 A1#101");
    EXPECT_EQ(str(listed(forcedChangeStatement("A1#101"))), "A1#101");
    EXPECT_EQ(str(listed(forcedChangeStatement("A1#103"))), "");
    // The second argument matches text inside dxze: 1102 finds A1102.
    EXPECT_EQ(str(listed(forcedChangeStatement("", "1102"))), "A1#102");
    // % is taken literally rather than as a wildcard, so it matches nothing.
    EXPECT_EQ(str(listed(forcedChangeStatement("%"))), "");

    Query window(dm.get(), "forcedChange");
    OpenForcedChanges(window);
    ASSERT_EQ(window.recordCount(), 2);
    // Row 1 is A1#101; reopening with a filter that keeps both rooms leaves that room current.
    window.setCurrentRow(1);
    OpenForcedChanges(window, "", "A11");
    EXPECT_EQ(window.recordCount(), 2);
    EXPECT_EQ(str(window.text("code")), "A1#101") << "the room shown stays current";
    OpenForcedChanges(window, "A1#102");
    EXPECT_EQ(window.recordCount(), 1);
}

TEST_F(ForcedChanges, TheCycleChangesOnlyTheCurrentTenancy)
{
    // The balance text is trimmed and may be negative; it and the two dates are stored on the
    // room, and the cycle only on tenancy 1, the current one.
    ApplyForcedChange(*dm, {61, " -12.35", "2026-06-30", "2026-07-01", "季度交租"});
    EXPECT_EQ(str(room(61)), "-12.35|2026-06-30|2026-07-01");
    EXPECT_EQ(str(cycles()), "季度交租 月交租 年交租");

    // Without a current tenancy the room's values are stored and no tenancy changes.
    ApplyForcedChange(*dm, {62, "", "", "", ""});
    EXPECT_EQ(str(room(62)), "0||");
    EXPECT_EQ(str(cycles()), "季度交租 月交租 年交租");
}

TEST_F(ForcedChanges, RefusedEntriesAndFailuresChangeNothing)
{
    const struct {
        ForcedChange change;
        const char *message;
    } refused[] = {
        {{61, "abc", "", "", "月交租"}, "结余：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {{61, "inf", "", "", "月交租"}, "结余：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {{61, "-12.345", "", "", "月交租"}, "结余：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!"},
        {{61, "5", "2026-02-30", "", "月交租"}, "租金有效期不是正确的日期，请按yyyy-mm-dd输入!"},
        {{61, "5", "", "2026/07/01", "月交租"}, "退房日期不是正确的日期，请按yyyy-mm-dd输入!"},
        {{61, "5", "", "", "周交租"}, "收费类型只能是：月交租、双月交租、季度交租、半年交租、年交租、按天交租!"},
        {{61, "5", "", "", ""}, "收费类型只能是：月交租、双月交租、季度交租、半年交租、年交租、按天交租!"},
        {{62, "5", "", "", "周交租"}, "收费类型只能是：月交租、双月交租、季度交租、半年交租、年交租、按天交租!"},
        {{63, "5", "", "", ""}, "该房屋已经不是入住状态，不能强行变更!"},
    };
    // Checks run before anything is written: a balance that is text, infinite or has three
    // decimals, a day past the month's end, a date with slashes, a cycle outside the six listed,
    // an empty cycle where a current tenancy exists, an unlisted cycle even for room 62, and a
    // vacant room are each refused with their own message.
    for (const auto &c : refused)
        EXPECT_EQ(str(refusal([&] { ApplyForcedChange(*dm, c.change); })), c.message) << c.message;

    // The tenancy is written first; the room's failure takes it back too.
    failOn("update", "baseinfo");
    EXPECT_THROW(ApplyForcedChange(*dm, {61, "5", "", "", "年交租"}), DbError);
    EXPECT_EQ(str(room(61)), "10|2026-03-31|");
    // The vacant room is unchanged by any of the attempts.
    EXPECT_EQ(str(room(63)), "0||");
    // Tenancy 1 is back to 月交租 although its write came before the failing room update.
    EXPECT_EQ(str(cycles()), "月交租 月交租 年交租");
}
