// Rooms: composition of room numbers, the save rules, colours, lists and
// the checks of the commands on one room.
#include "base/Clock.h"
#include "registry/Baseinfo.h"
#include "registry/Rooms.h"
#include "support/DbFixture.h"

using namespace tw;
using tw::test::DbFixture;
using tw::test::refusal;

// Each test starts with buildings A1 and B2 (flag 16 rows), a company name holding a single quote
// in cs, and a room controller over roomKind() that has already read the room list.
class Rooms : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // For a building row, expand4 is its number, code its address, expand18 the rental kind
        // and tp1 the house type; buildingInfo in PanelArithmeticAndBuildingLookups reads back
        // exactly these three for A1.
        dm->Exec("insert into baseinfo(id, flag, expand4, code, expand18, tp1) "
                 "values(20, 16, 'A1', '人民路8号', '商铺出租', '商铺'), (21, 16, 'B2', '幸福路1号', '房屋出租', '住宅')");
        // The quote is doubled for SQL; the first test expects the name copied unchanged into a
        // new room's name column, so the save path must quote it.
        dm->Exec("update cs set comp = 'O''Neil物业'");
        // Reopened after cs changes so the shared queries read the new row;
        // ANewRoomStartsWithTheOfficesMeterPrices does the same after changing prices.
        dm->OpenSharedQueries();
        rooms = std::make_unique<Tclass_ctr_Baseinfo>(*dm, roomKind(), QStringLiteral("张三"));
        rooms->Refresh();
    }

    // A new room typed as the operator would; returns what SaveRecord threw ("" when saved).
    QString addRoom(const QVariantMap &typed)
    {
        rooms->AddRecord();
        // Defaults that pass every check: building A1, its rental kind, house type 2 and an area
        // of "20"; a key in typed replaces the default of the same name.
        QVariantMap values{{"expand7", "A1"}, {"expand18", "商铺出租"}, {"expand8", 2}, {"expand1", "20"}};
        for (auto it = typed.begin(); it != typed.end(); ++it)
            values[it.key()] = it.value();
        for (auto it = values.begin(); it != values.end(); ++it)
            rooms->list().setValue(it.key(), it.value());
        // refusal yields the message of the error SaveRecord threw, or an empty string when it
        // returned.
        const QString why = refusal([&] { rooms->SaveRecord(); });
        // A refused row is cancelled so it does not linger in the list under the next case's
        // AddRecord.
        if (!why.isEmpty())
            rooms->CancelEdit();
        return why;
    }

    std::unique_ptr<Tclass_ctr_Baseinfo> rooms;
};

TEST_F(Rooms, RoomNumbersAreComposedFromTheBuildingAndStayUnique)
{
    ASSERT_EQ(addRoom({{"code", "101"}}), "");
    // Typed "101" in A1 is stored as code "A1#101", keeps the bare number in expand23, gets dxze
    // "A1101" (building plus number), flag 4, the company's name, the fixed defaults checked here,
    // and a display order bm_id equal to its own id.
    EXPECT_EQ(count("select * from baseinfo where flag = 4 and code = 'A1#101' and expand23 = '101' and dxze = 'A1101' "
                    "and fwlx = '单间' and name = 'O''Neil物业' and expand30 = '管理处' and expand6 = '总水表' "
                    "and expand10 = 0 and expand19 = '0' and bm_id = id"),
              1);

    // Saved again: no second prefix; its display order stays where it was put.
    rooms->Refresh();
    // Display order changed behind the controller; the edit below must keep 5 rather than reset it
    // to the id, and must not prefix the code a second time.
    dm->Exec("update baseinfo set bm_id = 5 where code = 'A1#101'");
    rooms->Refresh();
    ASSERT_TRUE(rooms->BeginEdit());
    rooms->list().setValue("expand20", "朝南");
    rooms->SaveRecord();
    EXPECT_EQ(count("select * from baseinfo where code = 'A1#101' and expand23 = '101' and bm_id = 5 and expand20 = '朝南'"), 1);

    // Each case is typed over addRoom's defaults and must be refused with exactly its message.
    // Traced: "101" again collides on dxze "A1101"; with dxze typed as "N1" the clash is reported
    // on the room instead, also when the code is typed already prefixed; "102" with dxze "A1101"
    // collides on dxze. Amounts refuse a letter O, 1e16 and nan; a blank number, empty type,
    // address or office are each refused.
    struct Case {
        QVariantMap typed;
        const char *message;
    } refused[] = {
        // The internal code filled in from the room number is checked first.
        {{{"code", "101"}}, "内部编码已经存在,请输入其他编码!"},
        {{{"code", "101"}, {"dxze", "N1"}}, "房屋信息已经存在,请输入其他房屋信息"},
        {{{"code", "A1#101"}, {"dxze", "N1"}}, "房屋信息已经存在,请输入其他房屋信息"},
        {{{"code", "102"}, {"dxze", "A1101"}}, "内部编码已经存在,请输入其他编码!"},
        {{{"code", "102"}, {"expand1", "0"}}, "请填写房屋面积！"},
        {{{"code", "102"}, {"expand1", ""}}, "请填写房屋面积！"},
        {{{"code", "102"}, {"expand2", "三十"}}, "租金单价：请输入正确的单价（0至99999.9999，最多四位小数）!"},
        {{{"code", "102"}, {"yj1", "5OO"}}, "房屋押金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {{{"code", "102"}, {"expand5", "1e16"}}, "房屋租金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {{{"code", "102"}, {"expand5", "nan"}}, "房屋租金：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!"},
        {{{"code", "102"}, {"z3", "-1"}}, "请输入正确的单价（0至99999.9999，最多四位小数）!"},
        {{{"code", " "}}, "房号不能为空!"},
        {{{"code", "102"}, {"expand8", QVariant()}}, "房屋类型不能为空!"},
        {{{"code", "102"}, {"expand7", ""}}, "房屋地址不能为空!"},
        {{{"code", "102"}, {"expand30", ""}}, "管理处不能为空!"},
    };
    for (const Case &c : refused)
        EXPECT_EQ(addRoom(c.typed), QString::fromUtf8(c.message)) << c.typed.value("code").toString().toStdString();
    // No refused case left a row behind: only the first room exists.
    EXPECT_EQ(count("select * from baseinfo where flag = 4"), 1);

    // The same number in another building is another room.
    EXPECT_EQ(addRoom({{"code", "101"}, {"expand7", "B2"}}), "");
    // Prefix and dxze come from the typed building, so B2 yields B2#101 and B2101, which clash
    // with nothing in A1.
    EXPECT_EQ(count("select * from baseinfo where code = 'B2#101' and dxze = 'B2101'"), 1);
}

TEST_F(Rooms, ANewRoomStartsWithTheOfficesMeterPrices)
{
    // New rooms copy these office prices as rs to z1, ls to z2, df to z3 and mq to z4.
    dm->Exec("update cs set rs = 12.5, ls = 3.2, df = 0.85, mq = 4.1");
    dm->OpenSharedQueries();
    rooms->AddRecord();
    // Hot water, cold water, electricity, gas.
    EXPECT_DOUBLE_EQ(rooms->list().value("z1").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(rooms->list().value("z2").toDouble(), 3.2);
    EXPECT_DOUBLE_EQ(rooms->list().value("z3").toDouble(), 0.85);
    EXPECT_DOUBLE_EQ(rooms->list().value("z4").toDouble(), 4.1);
    rooms->CancelEdit();
    // The room window shows and edits them.
    for (const char *column : {"z1", "z2", "z3", "z4"}) {
        // A column missing from the room kind's fields fails at the ASSERT below instead of
        // dereferencing end().
        const auto field = std::find_if(roomKind().fields.begin(), roomKind().fields.end(),
                                        [&](const PanelField &f) { return f.column == QLatin1String(column); });
        ASSERT_NE(field, roomKind().fields.end());
        EXPECT_FALSE(field->hidden) << column;
    }
}

TEST_F(Rooms, PanelArithmeticAndBuildingLookups)
{
    // An empty operand counts as zero, while text that is not a number makes the whole product
    // nullopt.
    EXPECT_EQ(productOf("20", "30"), 600.0);
    EXPECT_EQ(productOf("", "30"), 0.0);
    EXPECT_EQ(productOf("20", "abc"), std::nullopt);
    EXPECT_EQ(sumOf({"500", "100", "0", "50"}), 650.0);
    // One item with a comma makes the sum nullopt rather than being skipped.
    EXPECT_EQ(sumOf({"500", "1,0"}), std::nullopt);

    const BuildingInfo a1 = buildingInfo(*dm, "A1");
    EXPECT_EQ(a1.rentalKind, "商铺出租");
    EXPECT_EQ(a1.houseType, "商铺");
    EXPECT_EQ(a1.address, "人民路8号");
    EXPECT_TRUE(buildingInfo(*dm, "").rentalKind.isEmpty());
    // A number holding quotes and an always-true condition must find no building instead of every
    // row.
    EXPECT_TRUE(buildingInfo(*dm, "' or '1'='1").address.isEmpty());

    // The building choices: numbered buildings only, in the order entered, not rooms.
    dm->Exec("insert into baseinfo(id, flag, expand4, code) values(19, 16, ' ', '无号楼'), (22, 4, 'C3', '房间')");
    QStringList numbers;
    for (const auto &[number, address] : buildingNumbers(*dm))
        numbers << number + "=" + address;
    EXPECT_EQ(numbers.join(","), "A1=人民路8号,B2=幸福路1号");
}

TEST_F(Rooms, EquipmentAsTheContractListsIt)
{
    FieldCaptions captions;
    captions.sb[0] = "电视柜";
    captions.sb[4] = "空调";
    captions.sb[19] = "热水器";
    QList<int> quantities(20, 0);
    quantities[0] = 1;
    quantities[4] = 2;
    quantities[19] = 1;
    // Zero quantities are left out; the rest are joined with a full-width comma, each caption
    // followed by its quantity and 个, and slot 19 shows the last of the 20 slots is read.
    EXPECT_EQ(equipmentText(captions, quantities), "电视柜1个，空调2个，热水器1个");
    EXPECT_EQ(equipmentText(captions, QList<int>(20, 0)), "");
}

TEST_F(Rooms, PrintTextsOfALetRoom)
{
    // sbsl1 and sbsl5 are the quantities for caption slots 0 and 4, so the contract lists 1 and 2
    // of those items.
    dm->Exec("insert into baseinfo(id, flag, code, expand7, expand1, sbsl1, sbsl5) values(30, 4, 'A1#101', 'A1', '20', 1, 2)");
    dm->Exec("insert into baseinfo(id, flag, code, name, expand2) values(40, 2, 'K1', 'O''Neil', '110101199003071234')");
    // The current tenancy (istrue 1) links room 30 to client 40; jfdate 0 gives the month-end
    // payment text and sbyj 650 the deposit.
    dm->Exec("insert into client_into(id, fw_id, kh_id, zkhname, jfdate, sbyj, istrue) values(1, 30, 40, 'O''Neil', 0, 650, 1)");
    FieldCaptions captions;
    captions.sb[0] = "电视柜";
    captions.sb[4] = "空调";

    Query contract(dm.get(), "contract"), slip(dm.get(), "slip");
    OpenContract(*dm, contract, 30);
    ASSERT_EQ(contract.recordCount(), 1);
    const auto texts = contractTexts(contract, "A1#101", "O'Neil物业", captions);
    EXPECT_EQ(texts.value("Memofh"), "A1#101");
    EXPECT_EQ(texts.value("Memosb"), "电视柜1个，空调2个");
    EXPECT_EQ(texts.value("Memojf"), "每月月底");

    OpenDepositSlip(*dm, slip, 30);
    ASSERT_EQ(slip.recordCount(), 1);
    // The 650 deposit is written out in Chinese capital numerals.
    EXPECT_EQ(depositSlipTexts(slip, "O'Neil物业", "张三").value("dxze1"), "陆佰伍拾元整");
    OpenDepositSlip(*dm, slip, 31);
    EXPECT_TRUE(slip.isEmpty());
}

TEST_F(Rooms, RowColours)
{
    // Fixed so the cases do not follow the clock. Traced: valid until today is orange unless at
    // least a cent is owed, a credit included; valid until tomorrow is green with nothing owed and
    // red from 0.01; a null or empty date is white even with 50 owed; vacant and owing is red,
    // vacant owing nothing with an old date is none; a time part is ignored.
    const QDate today(2026, 5, 10);
    struct Case {
        bool occupied;
        QVariant validUntil;
        double balance;
        RoomColour colour;
    } cases[] = {
        {true, "2026-05-10", 0, RoomColour::Orange}, // paid up to today, nothing owed yet: to settle
        {true, "2026-05-10", 0.004, RoomColour::Orange}, // less than a cent is nothing
        {true, "2026-05-10", -30, RoomColour::Orange},
        {true, "2026-05-11", 0, RoomColour::Green}, // paid up to tomorrow
        {true, "2026-05-11", 0.01, RoomColour::Red},
        {true, "2026-05-01", 800, RoomColour::Red},
        {false, "2026-05-11", 12, RoomColour::Red},  // money owed, even vacant
        {true, QVariant(), 0, RoomColour::White},    // no date
        {true, "", 50, RoomColour::White},
        {false, "2026-01-01", 0, RoomColour::None},
        {true, "2026-05-10 00:00:00", 0, RoomColour::Orange},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roomColour(c.occupied, c.validUntil, c.balance, today), c.colour)
            << c.occupied << " " << c.validUntil.toString().toStdString() << " " << c.balance;
}

TEST_F(Rooms, ListsAndSearch)
{
    // Rooms 30, 31, 32 with display orders 3, 1, 2, and row 33, a non-room with a room's code and
    // a balance, which no list below may return.
    dm->Exec("insert into baseinfo(id, flag, code, dxze, bm_id, expand10, yskye) values"
             "(30, 4, 'A1#101', 'X1', 3, 1, 12.5), (31, 4, 'A1#102', 'X2', 1, 0, 0), (32, 4, 'B2#101', 'Y1', 2, 1, 0),"
             "(33, 2, 'A1#101', '', 0, 0, 7)");
    // Tenancies 1 and 2 are current (istrue 1); 3 on room 31 has ended, and 2 has no start date.
    dm->Exec("insert into client_into(id, fw_id, zkhname, jzlx, jfdate, istrue, startdate) values"
             "(1, 30, 'O''Neil', '月交租', 5, 1, '2026-01-15'), (2, 32, '王五', '季度交租', 0, 1, null),"
             "(3, 31, 'O''Neil', '月交租', 1, 0, '2025-01-01')");
    auto ids = [&](const Statement &s) {
        Query q(dm.get(), "rooms");
        dm->OpenQuery(s, q);
        QList<qint64> out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, "id").toLongLong();
        return out;
    };
    // Lists follow bm_id, giving 31, 32, 30; vacant and occupied split on expand10.
    EXPECT_EQ(ids(roomListStatement(RoomFilter::All)), (QList<qint64>{31, 32, 30}));
    EXPECT_EQ(ids(roomListStatement(RoomFilter::Vacant)), (QList<qint64>{31}));
    EXPECT_EQ(ids(roomListStatement(RoomFilter::Occupied)), (QList<qint64>{32, 30}));
    // The number matches both buildings' 101 rooms but not row 33.
    EXPECT_EQ(ids(roomSearchStatement("101", "", "")), (QList<qint64>{32, 30}));
    // Lower-case x finds dxze X1 and X2, so this search ignores case.
    EXPECT_EQ(ids(roomSearchStatement("", "x", "")), (QList<qint64>{31, 30}));
    // Tenancy 3 on room 31 matches the name but has ended.
    EXPECT_EQ(ids(roomSearchStatement("", "", "O'Ne")), (QList<qint64>{30})) << "current tenancies only";
    EXPECT_TRUE(ids(roomSearchStatement("", "", "nobody")).isEmpty());
    // A lone % finds nothing, so it does not act as a wildcard.
    EXPECT_TRUE(ids(roomSearchStatement("%", "", "")).isEmpty());

    // The same read into a list, which stays on the room it showed.
    Query list(dm.get(), "rooms");
    const auto listed = [&] {
        QList<qint64> out;
        for (int r = 0; r < list.recordCount(); ++r)
            out << list.value(r, "id").toLongLong();
        return out;
    };
    OpenRoomList(list, RoomFilter::All);
    EXPECT_EQ(listed(), (QList<qint64>{31, 32, 30}));
    EXPECT_EQ(list.integer("id"), 31);
    list.setCurrentRow(2);
    // Reopening with another filter keeps the current row on room 30, which moved from row 2 to
    // row 1.
    OpenRoomList(list, RoomFilter::Occupied);
    EXPECT_EQ(listed(), (QList<qint64>{32, 30}));
    EXPECT_EQ(list.integer("id"), 30);
    OpenRoomSearch(list, "", "", "O'Ne");
    EXPECT_EQ(listed(), QList<qint64>{30});
    // Room 30 is let and owes 12.5; room 32 is let but owes nothing, and row 33 is not a room.
    OpenArrearsRooms(list);
    EXPECT_EQ(listed(), QList<qint64>{30}) << "let and owing";

    // Keyed by room id, from current tenancies only.
    const auto tenancies = currentTenancies(*dm);
    EXPECT_EQ(tenancies.size(), 2);
    EXPECT_EQ(tenancies.value(32).cycle, "季度交租");
    EXPECT_EQ(tenancies.value(30).client, "O'Neil");
    EXPECT_EQ(tenancies.value(30).startDate.toString().left(10), "2026-01-15");
    EXPECT_TRUE(tenancies.value(32).startDate.isNull());

    const auto rooms = roomSummaries(*dm);
    // Keyed by room id; row 33 is left out because its flag is not 4.
    EXPECT_EQ(rooms.size(), 3) << "rooms only";
    EXPECT_EQ(rooms.value(30).code, "A1#101");
    EXPECT_DOUBLE_EQ(rooms.value(30).balance, 12.5);
}

TEST_F(Rooms, CommandsRefuseTheWrongRoomState)
{
    dm->Exec("insert into baseinfo(id, flag, code, expand10, yskye) values(30, 4, 'A1#101', 1, 12.5), (31, 4, 'A1#102', 0, 0)");
    rooms->Refresh();
    Query &list = rooms->list();
    // Moves the current row to the room with that id; an unknown id leaves the row where it is.
    auto at = [&](qint64 id) {
        for (int r = 0; r < list.recordCount(); ++r)
            if (list.value(r, "id").toLongLong() == id)
                list.setCurrentRow(r);
    };
    // Each command is tried on vacant room 31 and then let room 30; an empty message means
    // checkRoomCommand returned without throwing. CheckIn is the only command refused on the let
    // room.
    struct Case {
        RoomCommand command;
        const char *onVacant; // "" when allowed
        const char *onLet;
    } cases[] = {
        {RoomCommand::CheckIn, "", "A1#101房号已出租,请核对!"},
        {RoomCommand::CheckOut, "A1#102房号还没出租，请核对!", ""},
        {RoomCommand::Settle, "A1#102房号还没出租，不能结算租金水电费用，请核对！", ""},
        {RoomCommand::Supplementary, "A1#102房号还没出租，不能补交费用，请核对！", ""},
        {RoomCommand::CheckOutMark, "A1#102房号还没出租，不能做退房标志，请核对！", ""},
        {RoomCommand::PrintContract, "房号还没入住,不能打印", ""},
        {RoomCommand::PrintDeposit, "房号还没入住,不能打印", ""},
    };
    for (const Case &c : cases) {
        at(31);
        EXPECT_EQ(refusal([&] { checkRoomCommand(c.command, list); }), QString::fromUtf8(c.onVacant));
        at(30);
        EXPECT_EQ(refusal([&] { checkRoomCommand(c.command, list); }), QString::fromUtf8(c.onLet));
    }

    at(30);
    const SelectedRoom selected = selectedRoomOf(list);
    EXPECT_EQ(selected.id, 30);
    EXPECT_EQ(selected.code, "A1#101");
    EXPECT_EQ(selected.balance, 12.5);

    // A let room can be neither deleted nor have its mark toggled when vacant.
    EXPECT_EQ(refusal([&] { rooms->CheckDelete(); }), "该房屋已经租出,不能删除,请先进行退房处理,再进行删除!");
    // The first toggle sets tp to the check-out mark, the second clears it again.
    ToggleCheckOutMark(list);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and tp = '准备退房'"), 1);
    ToggleCheckOutMark(list);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and coalesce(tp, '') = ''"), 1);
    at(31);
    // On a vacant room the toggle throws instead of setting a mark.
    EXPECT_THROW(ToggleCheckOutMark(list), UserError);
    // The vacant room may be deleted; DeleteRecord removes the current row, leaving room 30 alone.
    EXPECT_TRUE(rooms->CheckDelete());
    rooms->DeleteRecord();
    EXPECT_EQ(count("select * from baseinfo where flag = 4"), 1);

    // An empty list: nothing to edit.
    dm->Exec("delete from baseinfo where flag = 4");
    rooms->Refresh();
    EXPECT_EQ(refusal([&] { rooms->BeginEdit(); }), "没有需要编辑的房屋信息!");
}

TEST_F(Rooms, LockingAllRoomsLocksRoomsOnly)
{
    ScopedClock clock(QDate(2026, 6, 1));
    dm->Exec("insert into baseinfo(id, flag, code) values(30, 4, 'A1#101'), (31, 4, 'A1#102')");
    // Writes the given name and today into js_man and js_date of each room.
    LockAllRooms(*dm, "O'Neil");
    EXPECT_EQ(count("select * from baseinfo where js_man = 'O''Neil' and js_date = '2026-06-01'"), 2);
    EXPECT_EQ(count("select * from baseinfo where flag <> 4 and js_man is not null"), 0);
    rooms->Refresh();
    Tclass_ctr_Baseinfo other(*dm, roomKind(), QStringLiteral("张三"));
    // A second controller, whose operator differs from the name in js_man, is refused when it
    // tries to edit.
    EXPECT_EQ(refusal([&] { other.BeginEdit(); }), "该数据已经加锁，你没有权力操作数据!");
}
