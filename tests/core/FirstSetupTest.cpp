// Setting up a property on an empty data folder: company, buildings, room
// types, the names of the fees and the equipment, rooms with their prices,
// and when the set-up assistant opens by itself.
#include "base/Clock.h"
#include "base/IniFile.h"
#include "charging/Settlement.h"
#include "data/Query.h"
#include "registry/Baseinfo.h"
#include "registry/PropertySetup.h"
#include "registry/RoomBatch.h"
#include "registry/Rooms.h"
#include "shell/BasicSettings.h"
#include "shell/FieldCaptionSettings.h"
#include "support/DbFixture.h"
#include "tenancy/CheckIn.h"

using namespace tw;
using tw::test::refusal;

namespace {

// Converts to std::string so that EXPECT_EQ can compare directly against UTF-8 literals and print
// readable values on failure.
std::string str(const QString &s) { return s.toStdString(); }

} // namespace

class FirstSetup : public test::DbFixture {
protected:
    // Counts the oplog rows for one operation text, bound as a parameter. The tests use it to
    // check that each successful add writes exactly one log row.
    int logged(const QString &operation)
    {
        return dm->Scalar(Statement(QStringLiteral("select count(*) from oplog where operation = ?"), {operation}))
            .toInt();
    }
    // Runs a literal count query and returns its first value as an int.
    int rows(const char *sql) { return dm->Scalar(Statement(QString::fromUtf8(sql))).toInt(); }
};

TEST_F(FirstSetup, BuildingsAndRoomTypesFollowTheEditorsRulesAllOrNothing)
{
    const NewBuilding good{"1栋", "人民路8号"};
    // Each case holds the list given to AddBuildings, the field the FieldError must name, and the
    // exact message it must carry.
    const struct {
        const char *name;
        QList<NewBuilding> list;
        const char *field;
        const char *message;
    } refused[] = {
        {"no number", {{" ", "人民路8号"}}, "expand4", "楼栋号不能为空!"},
        {"no address", {{"2栋", ""}}, "code", "房屋地址不能为空!"},
        {"rental kind", {{"2栋", "x", "出售"}}, "expand18", "出租类型应为：房屋出租、商铺出租"},
        {"house type",
         {{"2栋", "x", "房屋出租", "别墅"}},
         "tp1",
         "房屋类型应为：住宅、商住楼、商铺、民房、写字楼、厂房、宿舍"},
        {"too long", {{QString(201, QLatin1Char('a')), "x"}}, "expand4", "楼栋号太长，最多200个字!"},
        {"twice in the list", {good, {"1栋 ", "别处"}}, "expand4", "第2个楼栋：楼栋号已经存在,请输入其他楼栋号"},
        {"second one wrong", {good, {"2栋", ""}}, "code", "第2个楼栋：房屋地址不能为空!"},
    };
    // The list is checked as a whole. In "second one wrong" the valid first building is not stored
    // either, and errors in a list of more than one entry are prefixed with that entry's position.
    // In "twice in the list", "1栋 " is trimmed before comparing, so it clashes with the first
    // entry.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        try {
            AddBuildings(*dm, c.list);
            ADD_FAILURE() << "not refused";
        } catch (const FieldError &e) {
            EXPECT_EQ(str(e.field()), c.field);
            EXPECT_EQ(str(e.message()), c.message);
        }
        // This runs after every refused case, so a partial insert from any case would show up
        // here.
        EXPECT_EQ(rows("select count(*) from baseinfo where flag = 16"), 0) << "nothing added";
    }

    // Surrounding spaces are trimmed before storing, as the stored fields show.
    AddBuildings(*dm, {good, {" 2栋 ", " 解放路1号 ", "商铺出租", "商铺"}});
    const QList<NewBuilding> stored = Buildings(*dm);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(str(stored[1].number + "|" + stored[1].address + "|" + stored[1].rentalKind + "|" + stored[1].houseType),
              "2栋|解放路1号|商铺出租|商铺");
    // The first building was given only a number and an address, so it takes the default rental
    // kind and house type.
    EXPECT_EQ(str(stored[0].rentalKind + "|" + stored[0].houseType), "房屋出租|住宅") << "the defaults";
    EXPECT_EQ(logged("房屋楼栋新增"), 2);
    // The number already exists in the database. The list has one entry, so the message has no
    // position prefix.
    EXPECT_EQ(refusal([&] { AddBuildings(*dm, {good}); }), "楼栋号已经存在,请输入其他楼栋号");

    // The delivered types are there; a taken or empty name adds nothing.
    EXPECT_EQ(RoomTypes(*dm).size(), 4);
    // " 单间 " is trimmed and matches a delivered type, so the whole call is refused. "套间" is not
    // added either, and the size is still 4 at the next check.
    EXPECT_EQ(refusal([&] { AddRoomTypes(*dm, {"套间", " 单间 "}); }), "房屋类型已经存在,请输入其他房屋类型");
    EXPECT_EQ(refusal([&] { AddRoomTypes(*dm, {"套间", ""}); }), "房屋类型不能为空!");
    EXPECT_EQ(RoomTypes(*dm).size(), 4);
    AddRoomTypes(*dm, {"套间", "铺面"});
    // RoomTypes returns pairs whose second member is the name. A new type is appended at the end.
    EXPECT_EQ(str(RoomTypes(*dm).last().second), "铺面");
    EXPECT_EQ(logged("房屋类型新增"), 2);
}

TEST_F(FirstSetup, RoomsOfTheBatchAreSettledWithTheirPricesAndFees)
{
    // Fixes the current date for the check-in and the settlement below.
    ScopedClock clock(QDate(2024, 6, 5));
    // The name is trimmed, and the settings in memory are updated as well as the stored details.
    SaveCompanyDetails(*dm, {" 安居公寓 ", "0755-1234567"});
    EXPECT_EQ(str(LoadCompanyDetails(*dm).name), "安居公寓");
    EXPECT_EQ(str(dm->settings().comp), "安居公寓") << "the run's settings follow";
    EXPECT_EQ(refusal([&] { SaveCompanyDetails(*dm, {"安居公寓", " "}); }), "联系电话不能为空!");

    AddBuildings(*dm, {{"A", "人民路8号"}});
    AddRoomTypes(*dm, {"套间"});
    // With no rooms yet the default office is "管理处". Once rooms exist it becomes the newest room's
    // office.
    EXPECT_EQ(str(DefaultOfficeName(*dm)), "管理处");
    BatchRoomsInput in;
    in.building = "A";
    in.roomType = RoomTypes(*dm).last().first;
    in.numbers = "101,102";
    in.office = "东区管理处";
    in.area = "20";
    in.rent = "1000";
    // Eight fee entries. Index 0 settles as firstFee and index 2 as custom[0], as the expectations
    // at the end show.
    in.fees = {"30", "0", "15.5", "0", "0", "0", "0", "0"};
    in.prices = {"4.5", "25", "1.2345", ""}; // cold water, hot water, electricity; no gas
    ASSERT_EQ(CreateBatchRooms(*dm, in).created, QStringList({"A#101", "A#102"}));
    // The prices land in z2 (cold water), z1 (hot water), z3 (electricity) and z4 (gas). The empty
    // gas price is stored as 0.
    EXPECT_EQ(rows("select count(*) from baseinfo where flag = 4 and z2 = 4.5 and z1 = 25 and z3 = 1.2345 and z4 = 0"),
              2);
    EXPECT_EQ(str(DefaultOfficeName(*dm)), "东区管理处") << "the newest room's";

    // A price outside its range creates nothing.
    for (const char *price : {"100000", "0.12345", "-1", "abc"}) {
        // Each price breaks one rule: 100000 is above 99999.9999, 0.12345 has five decimals, -1 is
        // below 0, and "abc" is not a number. All of them name z3, the electricity price's column.
        SCOPED_TRACE(price);
        BatchRoomsInput wrong = in;
        wrong.numbers = "201";
        wrong.prices[2] = QString::fromUtf8(price);
        try {
            CreateBatchRooms(*dm, wrong);
            ADD_FAILURE() << "not refused";
        } catch (const FieldError &e) {
            EXPECT_EQ(str(e.field()), "z3");
            EXPECT_EQ(str(e.message()), "请输入正确的单价（0至99999.9999，最多四位小数）!");
        }
    }
    // Still only the two rooms from the valid batch.
    EXPECT_EQ(rows("select count(*) from baseinfo where flag = 4"), 2);

    // A tenant checks into 101 with the meters at 100 (cold), 10 (hot), 2000
    // (electricity); the first month's readings are billed at the room's prices.
    dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(900, 2, '900', '李四', 1)");
    const qint64 room = dm->Scalar(Statement("select id from baseinfo where code = 'A#101'")).toLongLong();
    CheckInRecord r = NewCheckIn(*dm, room, QDate(2024, 6, 5));
    r.clientId = 900;
    r.clientName = "李四";
    r.payDay = "5";
    r.readings[0] = 100;
    r.readings[1] = 10;
    r.readings[2] = 2000;
    // Recalculate runs before ConfirmCheckIn so that the record's derived charges are filled in
    // when it is stored.
    Recalculate(r, false);
    ConfirmCheckIn(*dm, r, "张三");

    // Starts the settlement of the room for the period "202407".
    SettlementStart s = BeginSettlement(*dm, room, "202407");
    s.charge.readings = {112, 12.5, 2100, 0};
    const ChargeRecord c = Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, SettlementPolicy{});
    // Usage is the new reading minus the check-in reading: 112-100=12, 12.5-10=2.5, 2100-2000=100,
    // and gas 0-0=0.
    EXPECT_EQ(c.usages, (PerUtility{12, 2.5, 100, 0}));
    EXPECT_EQ(c.prices, (PerUtility{4.5, 25, 1.2345, 0}));
    // Each amount is usage times price: 12×4.5=54, 2.5×25=62.5, 100×1.2345=123.45.
    EXPECT_DOUBLE_EQ(c.amounts[ColdWater], 54);
    EXPECT_DOUBLE_EQ(c.amounts[HotWater], 62.5);
    EXPECT_DOUBLE_EQ(c.amounts[Power], 123.45);
    EXPECT_DOUBLE_EQ(c.amounts[Gas], 0);
    EXPECT_DOUBLE_EQ(c.firstFee, 30);
    EXPECT_DOUBLE_EQ(c.custom[0], 15.5);
    EXPECT_DOUBLE_EQ(c.rent, 1000);
}

TEST_F(FirstSetup, TheAssistantOpensByItselfOnlyOnAPropertyWithoutRoomsUntilDoneOrSkipped)
{
    installDefaultConfiguration(dir.path());
    // A freshly installed configuration has no answer stored yet, and the folder has no rooms, so
    // the assistant is offered.
    EXPECT_EQ(setupAssistantState(), SetupAssistantState::NotYet);
    EXPECT_TRUE(ShouldOfferSetupAssistant(*dm));
    // Both Done and Skipped stop the offer. The state is read back from the stored file each time.
    for (SetupAssistantState s : {SetupAssistantState::Done, SetupAssistantState::Skipped}) {
        ASSERT_TRUE(rememberSetupAssistant(s));
        EXPECT_EQ(setupAssistantState(), s);
        EXPECT_FALSE(ShouldOfferSetupAssistant(*dm));
    }
    // Storing the state rewrites only its own key. Other login1 keys keep their installed values.
    EXPECT_EQ(str(readIni(appState().loginIniPath(), "login1", "sms_path")), "/sms/putMt/") << "the rest is kept";

    ASSERT_TRUE(rememberSetupAssistant(SetupAssistantState::NotYet));
    AddBuildings(*dm, {{"A", "人民路8号"}});
    EXPECT_TRUE(ShouldOfferSetupAssistant(*dm)) << "a building alone is no property yet";
    BatchRoomsInput in;
    in.building = "A";
    in.roomType = RoomTypes(*dm).first().first;
    in.numbers = "101";
    in.area = "10";
    CreateBatchRooms(*dm, in);
    EXPECT_FALSE(ShouldOfferSetupAssistant(*dm)) << "a property in use";
    // The four room types include the delivered ones. No tenancy exists yet, so no room counts as
    // let.
    const PropertyFigures f = CountProperty(*dm);
    EXPECT_EQ(f.buildings, 1);
    EXPECT_EQ(f.roomTypes, 4);
    EXPECT_EQ(f.rooms, 1);
    EXPECT_EQ(f.letRooms, 0);
}

TEST_F(FirstSetup, RoomsAreRefusedWithWhereToSetUpWhatIsMissing)
{
    // The room window on an empty data folder: no building to choose.
    dm->OpenSharedQueries();
    // The same editor the room window uses, working on the shared queries opened just before.
    Tclass_ctr_Baseinfo editor(*dm, roomKind(), QStringLiteral("张三"));
    editor.Refresh();
    editor.AddRecord();
    editor.list().setValue("code", "101");
    editor.list().setValue("expand1", "20");
    // Each missing-field message gets the hint about setting up buildings appended, because none
    // exist.
    EXPECT_EQ(refusal([&] { editor.SaveRecord(); }),
              "房屋类型不能为空!\n还没有房屋楼栋，请先在 基本设置 → 设置向导 或 房屋楼栋 中设置楼栋。");
    // Once expand8 is filled, the room-type error goes away and the rental kind is the next field
    // reported.
    editor.list().setValue("expand8", 2);
    EXPECT_EQ(refusal([&] { editor.SaveRecord(); }),
              "出租类型不能为空!\n还没有房屋楼栋，请先在 基本设置 → 设置向导 或 房屋楼栋 中设置楼栋。");
    // Drops the unsaved record so that it does not affect the batch checks below.
    editor.CancelEdit();

    BatchRoomsInput in;
    in.area = "10";
    in.numbers = "101";
    // A room type id is given but no building. The message carries the building hint.
    in.roomType = 2;
    EXPECT_EQ(refusal([&] { CreateBatchRooms(*dm, in); }),
              "楼栋号不能为空!\n还没有房屋楼栋，请先在 基本设置 → 设置向导 或 房屋楼栋 中设置楼栋。");
    // Removing the flag = 13 rows makes the room-type check report that no room types exist.
    dm->Exec("delete from baseinfo where flag = 13");
    AddBuildings(*dm, {{"A", "人民路8号"}});
    in.building = "A";
    EXPECT_EQ(refusal([&] { CreateBatchRooms(*dm, in); }),
              "房屋类型不能为空!\n还没有房屋类型，请先在 基本设置 → 设置向导 或 房屋类型 中设置房屋类型。");
    AddRoomTypes(*dm, {"单间"});
    in.roomType = 0;
    // A room type now exists to be chosen, so roomType 0 gets the bare message without the set-up
    // hint.
    EXPECT_EQ(refusal([&] { CreateBatchRooms(*dm, in); }), "房屋类型不能为空!") << "a type to choose exists";
}

TEST_F(FirstSetup, CaptionsAreSavedToFieldsIniAndReadBackAtTheNextStart)
{
    installDefaultConfiguration(dir.path());
    // Reads the installed fields ini into appState().fields.
    appState().loadConfiguration();
    // A new folder starts with names a landlord knows.
    EXPECT_EQ(str(appState().fields.field01 + "|" + appState().fields.field[0] + "|" + appState().fields.sb[0]),
              "卫生费|网费|空调");
    // The placeholders earlier installations shipped.
    FieldCaptions delivered = appState().fields;
    delivered.field01 = QStringLiteral("其它费");
    delivered.field.fill(QStringLiteral("自定义费"));
    delivered.sb.fill(QStringLiteral("电视柜"));

    // The placeholders get the common names; named ones stay.
    const FieldCaptions proposed = proposedFieldCaptions(delivered);
    EXPECT_EQ(str(proposed.field0 + "|" + proposed.field01), "管理费|其它费");
    // The six slots are filled in order with common names, skipping names already used by other
    // fees. The last slot stays empty because the common names have run out.
    EXPECT_EQ(str(QStringList(proposed.field.begin(), proposed.field.end()).join('|')),
              "卫生费|网费|停车费|电梯费|垃圾费|")
        << "管理费 is the first fixed fee's already";
    EXPECT_EQ(str(proposed.sb[0]), "电视柜") << "the first box keeps its name";
    EXPECT_EQ(str(proposed.sb[1]), "空调");
    EXPECT_EQ(str(proposed.sb[12]), "沙发");
    EXPECT_EQ(str(proposed.sb[13]), "") << "no common name left";
    FieldCaptions named = delivered;
    // Worked case: "水费" and "车位费" stay. The empty slot gets 卫生费. The repeated "网费" and the
    // placeholder are treated alike and get 停车费 and 电梯费. "网费" itself is skipped because it is
    // already used.
    named.field = {"水费", "网费", "", "网费", "自定义费", "车位费"};
    const FieldCaptions kept = proposedFieldCaptions(named);
    EXPECT_EQ(str(QStringList(kept.field.begin(), kept.field.end()).join('|')),
              "水费|网费|卫生费|停车费|电梯费|车位费");

    // Refused: nothing written, nothing logged.
    const QByteArray before = test::readFile(appState().fieldsIniPath());
    const struct {
        const char *name;
        std::function<void(FieldCaptions &)> change;
        const char *field;
        const char *message;
    } refused[] = {
        {"fee twice", [](FieldCaptions &c) { c.field[3] = " 管理费 "; }, "field4",
         "名称“管理费”重复了，请改用其他名称!"},
        {"box twice", [](FieldCaptions &c) { c.sb[19] = c.sb[1]; }, "sb20", "名称“空调”重复了，请改用其他名称!"},
        {"too long", [](FieldCaptions &c) { c.sb[4] = QString(21, QChar(0x6c99)); }, "sb5",
         "设备5名称太长，最多20个字!"},
        {"no meter name", [](FieldCaptions &c) { c.mq = " "; }, "mq", "燃气表名称不能为空!"},
        {"meter twice", [](FieldCaptions &c) { c.db = c.ls; }, "db", "名称“冷水”重复了，请改用其他名称!"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        FieldCaptions wrong = proposed;
        c.change(wrong);
        try {
            saveFieldCaptions(*dm, wrong);
            ADD_FAILURE() << "not refused";
        } catch (const FieldError &e) {
            EXPECT_EQ(str(e.field()), c.field);
            EXPECT_EQ(str(e.message()), c.message);
        }
        EXPECT_EQ(test::readFile(appState().fieldsIniPath()), before);
    }
    // Refused saves write no log row.
    EXPECT_EQ(dm->Scalar("select count(*) from oplog where operation = '字段名称修改'").toInt(), 0);

    FieldCaptions chosen = proposed;
    // Both values are trimmed when saved. configuredCaption uses the 1-based key field6 for
    // field[5].
    chosen.field[5] = " 车位费 ";
    chosen.mq = " 燃气 ";
    saveFieldCaptions(*dm, chosen);
    EXPECT_EQ(str(appState().fields.field[5]), "车位费") << "this run's captions";
    EXPECT_EQ(str(appState().fields.mq), "燃气");
    EXPECT_EQ(str(configuredCaption("field6")), "车位费");

    // The next start reads them from the file; the file's other keys stay.
    appState().fields = FieldCaptions{};
    appState().loadConfiguration();
    const FieldCaptions read = appState().fields;
    EXPECT_EQ(str(QStringList(read.field.begin(), read.field.end()).join('|')),
              "卫生费|网费|停车费|电梯费|垃圾费|车位费");
    EXPECT_EQ(str(read.field0), "管理费");
    EXPECT_EQ(str(QStringList(read.sb.begin(), read.sb.begin() + 4).join('|')), "电视柜|空调|热水器|洗衣机");
    EXPECT_EQ(str(read.sb[19]), "");
    EXPECT_EQ(str(read.rs + read.ls + read.db + read.mq), "热水冷水电表燃气");
    // A key of the Ffield section that saving does not touch keeps its installed text.
    EXPECT_EQ(str(readIni(appState().fieldsIniPath(), "Ffield", "dx1")), "尊敬的租户，您本月应交费用");
    const QString change = dm->Scalar("select changes from oplog where operation = '字段名称修改'").toString();
    // The log text records each changed caption with its previous and new value.
    EXPECT_TRUE(change.contains("自定义费用6名称：其他费→车位费")) << str(change);
}
