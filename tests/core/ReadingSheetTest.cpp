// Reading sheets, the check of typed readings, settling them, meter photos
// and the setting that shows the single settlement's readings.
#include "base/Clock.h"
#include "charging/MeterPhotos.h"
#include "charging/ReadingSheet.h"
#include "data/Schema.h"
#include "shell/BasicSettings.h"
#include "support/DbFixture.h"
#include "data/Query.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::DbFixture;

class ReadingSheets : public DbFixture {
protected:
    // Let room n (id 1000 + n) of a building, at display position `order`,
    // with a monthly tenancy paying on the 10th; prices: cold water 3, hot
    // water 20, electricity 0.5, no gas.
    void letRoom(int n, const QString &code, const QString &building, int order, double initial = 1)
    {
        // Room ids start at 1001, so the client (id + 100) and the tenancy (id + 200) of one room
        // never collide with another room's. For example, room 3 gives 1003, 1103 and 1203.
        const qint64 id = 1000 + n;
        dm->Exec(Statement("insert into baseinfo(id, flag, code, expand7, bm_id, expand30, expand5, expand13, z1, z2, "
                           "z3, z4, zjyxq, yskye, expand10) values(?, 4, ?, ?, ?, '一处', '1000', 50, 20, 3, 0.5, 0, "
                           "'2024-05-10', 12.5, 1)",
                           {id, code, building, order}));
        dm->Exec(Statement("insert into baseinfo(id, flag, code, name, istrue) values(?, 2, ?, ?, 1)",
                           {id + 100, QString::number(id + 100), "客户" + code}));
        // The tenancy's three readings are initial, initial + 1 and initial + 2, and its gas
        // reading is 0. With initial 40, a room with no earlier charge starts from {40, 41, 42,
        // 0}, which the first test expects for A-2.
        dm->Exec(Statement("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, jfdate, jznum, "
                           "startdate, enddate, ls, rs, df, mq, cs_cb_date) values(?, 1, ?, ?, ?, '月交租', 10, 1, "
                           "'2023-01-01', '2026-12-31', ?, ?, ?, 0, '2023-01-01')",
                           {id + 200, id, id + 100, "客户" + code, initial, initial + 1, initial + 2}));
    }
    // A stored charge of room n and month: readings (ls, rs, df) and usages.
    void storedCharge(int n, int month, PerUtility readings, PerUtility usages)
    {
        // Every stored charge gets fw_code 'x', so mayCharges can leave it out and compare only
        // the charges the tests settle themselves.
        dm->Exec(Statement("insert into cb(id, fw_id, fw_code, thismonth, ls, rs, df, mq, lsyl, rsyl, ydl, mqyl, "
                           "cbdatetime, istrue, iscb, isover) values(?, ?, 'x', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "'2024-04-10', 1, 1, 1)",
                           {dm->NextId("cb"), 1000 + n, month, readings[0], readings[1], readings[2], readings[3],
                            usages[0], usages[1], usages[2], usages[3]}));
    }
    // Rooms of building A (in display order), B-1 of building B,
    // a vacant room and a room settled for May already.
    void building()
    {
        // The flag 16 record with expand4 'A' gives the address that the sheet of building A
        // reports.
        dm->Exec(Statement("insert into baseinfo(id, flag, code, expand4) values(900, 16, '东区一栋', 'A')"));
        letRoom(1, "A-1", "A", 2);
        // Only A-2 gets initial 40, so its readings from the tenancy can be told apart from the
        // defaults of the other rooms.
        letRoom(2, "A-2", "A", 3, 40);
        letRoom(3, "A-3", "A", 1);
        // B-1, at position 0 in building B, shows only on the sheet of all buildings, where it
        // comes first.
        letRoom(4, "B-1", "B", 0);
        letRoom(5, "A-5", "A", 4);
        // Clearing expand10 makes room 5 the vacant room, and no sheet lists it.
        dm->Exec("update baseinfo set expand10 = 0 where id = 1005");
        letRoom(6, "A-6", "A", 5);
        // A-1's April charge gives it stored previous readings and usages. A-6's May charge counts
        // as settled, so A-6 drops off the May sheet.
        storedCharge(1, 202404, {10, 20, 100, 0}, {5, 2, 50, 0});
        storedCharge(6, 202405, {1, 2, 3, 0}, {});
    }
    QString rooms(const ReadingSheet &s)
    {
        // Codes are joined in row order, so a comparison checks the order of the sheet as well as
        // which rooms it holds.
        QStringList codes;
        for (const DueReading &r : s.rows)
            codes << r.start.room.code;
        return codes.join(' ');
    }
    // Every column of the charges of May but the id and the operator, by room.
    QStringList mayCharges()
    {
        // Each string is one May charge as name=value pairs joined by commas, ordered by room id,
        // so two grids are equal only when every stored value matches.
        Query q(dm.get(), "may");
        dm->OpenQuery(Statement("select * from cb where thismonth = 202405 and fw_code <> 'x' order by fw_id"), q);
        QStringList rows;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList values;
            // Column names come from the schema, so every column it lists takes part in the
            // comparison, not a fixed set.
            for (const QString &c : schema::columnNames("cb"))
                if (c != "id")
                    values << c + "=" + q.value(r, c).toString();
            rows << values.join(',');
        }
        return rows;
    }
    // The clock stands at 20 May 2024, inside 202405, the month the sheets are built for.
    ScopedClock clock{QDate(2024, 5, 20)};
};

TEST_F(ReadingSheets, ListTheDueRoomsOfABuildingInDisplayOrderWithTheirPreviousReadings)
{
    building();
    // The A sheet leaves out B-1 (another building), A-5 (vacant) and A-6 (settled for May). It
    // sorts the rest by position: A-3 at 1, A-1 at 2, A-2 at 3.
    const ReadingSheet a = BuildReadingSheet(*dm, "202405", "A", SettlementPolicy());
    EXPECT_EQ(rooms(a), "A-3 A-1 A-2");
    EXPECT_EQ(a.buildingAddress, "东区一栋");
    EXPECT_EQ(a.meters, (std::array<bool, 4>{true, true, true, false})); // no room pays for gas
    EXPECT_EQ(a.rows[1].previousReadings(), (PerUtility{10, 20, 100, 0})); // April's charge
    EXPECT_EQ(a.rows[1].previousUsages(), (PerUtility{5, 2, 50, 0}));
    EXPECT_TRUE(a.rows[1].start.hasPreviousCharge);
    EXPECT_EQ(a.rows[2].previousReadings(), (PerUtility{40, 41, 42, 0})); // the tenancy's initial readings
    EXPECT_FALSE(a.rows[2].start.hasPreviousCharge);
    EXPECT_EQ(a.rows[2].tenant, "客户A-2");

    // An empty building name lists the due rooms of every building, and B-1 sorts first at
    // position 0.
    EXPECT_EQ(rooms(BuildReadingSheet(*dm, "202405", "", SettlementPolicy())), "B-1 A-3 A-1 A-2");
    // A tenancy that does not pay for hot water is not read for it.
    dm->Exec("update client_into set isrs = 1 where fw_id = 1003");
    // Room 1003 is A-3, the first row, so rows[0] shows the hot-water flag that was just set.
    EXPECT_EQ(BuildReadingSheet(*dm, "202405", "A", SettlementPolicy()).rows[0].metered,
              (std::array<bool, 4>{true, false, true, false}));
    // A month written as 2024-5 rather than 202405 is refused with a nonempty message.
    EXPECT_FALSE(test::refusal([&] { BuildReadingSheet(*dm, "2024-5", "A", SettlementPolicy()); }).isEmpty());
}

TEST(ReadingCheck, FlagsEveryRowBeforeAnythingIsSaved)
{
    // A bare row built by hand, so the check is tested without any database.
    DueReading row;
    row.metered = {true, true, true, false};
    row.start.hasPreviousCharge = true;
    row.start.charge.previousReadings = {100, 50, 1000, 0};
    row.start.charge.previousUsages = {10, 5, 200, 0};
    const std::array<bool, 4> meters{true, true, true, true};
    const std::array<double, 4> limits{8, 0, 100, 5}; // hot water: no limit

    const auto entry = [](std::optional<double> ls, std::optional<double> rs, std::optional<double> df) {
        ReadingEntry e;
        e.readings = {ls, rs, df, std::nullopt};
        return e;
    };
    // A replaced meter reading 3, below the previous 100, passes because its usage is typed in
    // instead.
    ReadingEntry replaced = entry(3, 55, 1200);
    replaced.replaced[ColdWater] = true;
    replaced.usages[ColdWater] = 12;
    ReadingEntry replacedNothingUsed = replaced;
    replacedNothingUsed.usages[ColdWater] = 0;

    // Worked numbers: cold water was 100 and used 10, with limit 8. A reading of 118 uses 18, off
    // by 8, and is flagged; 117.99 is just under; 102 uses 2, short by 8, and is flagged too.
    // Electricity was 1000 and used 200, with limit 100, so 1300 and 1100 are both flagged. A
    // replaced meter that used 0 is off by 10, so it gets AbnormalUse as well as ZeroUse.
    const struct {
        const char *what;
        ReadingEntry entry;
        bool blank;
        std::array<unsigned, 4> flags;
    } cases[] = {
        {"normal", entry(110, 55, 1200), false, {0, 0, 0, 0}},
        {"nothing typed", entry({}, {}, {}), true, {0, 0, 0, 0}},
        {"one meter not typed", entry(110, {}, 1200), false, {0, NotTyped, 0, 0}},
        {"below the previous reading", entry(99.5, 55, 1200), false, {BelowPrevious, 0, 0, 0}},
        {"replaced meter below the previous reading", replaced, false, {0, 0, 0, 0}},
        {"replaced meter, nothing used", replacedNothingUsed, false, {ZeroUse | AbnormalUse, 0, 0, 0}},
        {"zero use", entry(110, 50, 1200), false, {0, ZeroUse, 0, 0}},
        {"difference at the limit", entry(118, 55, 1300), false, {AbnormalUse, 0, AbnormalUse, 0}},
        {"difference just below the limit", entry(117.99, 55, 1299.99), false, {0, 0, 0, 0}},
        {"less used by the limit", entry(102, 55, 1100), false, {AbnormalUse, 0, AbnormalUse, 0}},
        {"no limit set", entry(110, 950, 1200), false, {0, 0, 0, 0}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const ReadingCheck c = CheckReading(row, k.entry, meters, limits);
        EXPECT_EQ(c.blank, k.blank);
        EXPECT_EQ(c.flags, k.flags);
        // Only NotTyped and BelowPrevious make a row refused. ZeroUse and AbnormalUse flag the
        // row, but refused() stays false for them.
        const bool refused = std::any_of(k.flags.begin(), k.flags.end(),
                                         [](unsigned f) { return f & (NotTyped | BelowPrevious); });
        EXPECT_EQ(c.refused(), refused);
    }
    // Without an earlier charge there is no previous use to compare with.
    row.start.hasPreviousCharge = false;
    // 118 would be abnormal next to last month's usage of 10, but no flag is raised.
    EXPECT_EQ(CheckReading(row, entry(118, 55, 1300), meters, limits).flags, (std::array<unsigned, 4>{}));
    // A meter the sheet has no column for is not checked.
    EXPECT_EQ(CheckReading(row, entry(110, {}, 1200), {true, false, true, false}, limits).flags,
              (std::array<unsigned, 4>{}));
    // notes names each meter with the labels passed in, in meter order. 99 below 100 gives the
    // cold-water note and nothing else.
    EXPECT_EQ(CheckReading(row, entry(99, 55, 1200), meters, limits).notes({"冷水", "热水", "电表", "煤气"}),
              QStringList{"冷水现刻度小于前刻度，如果是换表，请勾选换表并录入用量"});
}

TEST_F(ReadingSheets, ASettledGridGivesTheChargesOfOneByOneSingleSettlements)
{
    building();
    const SettlementPolicy policy;
    const ReadingSheet sheet = BuildReadingSheet(*dm, "202405", "A", policy);
    ASSERT_EQ(sheet.rows.size(), 3u);
    // Entries go by sheet row: A-3, A-1, A-2.
    std::vector<ReadingEntry> entries(3);
    entries[0].readings = {4.5, 7, 30, std::nullopt};
    entries[1].readings = {16, 20, 160.25, std::nullopt};
    entries[1].replaced[HotWater] = true; // a new hot-water meter
    entries[1].usages[HotWater] = 3;
    // The new meter's reading equals its typed usage of 3. This is below A-1's previous hot-water
    // reading of 20, but it is not refused because the meter is marked replaced.
    entries[1].readings[HotWater] = 3;
    entries[2].readings = {41, 41, 50, std::nullopt}; // hot water unused

    const BatchOutcome outcome = SettleReadings(*dm, sheet, entries, {}, policy, "张三");
    EXPECT_EQ(outcome.settled, 3);
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join('\n').toStdString();
    const QStringList grid = mayCharges();
    // The grid is ordered by room id: grid[0] is A-1, grid[1] A-2 and grid[2] A-3, which is not
    // the order of the sheet.
    ASSERT_EQ(grid.size(), 3);

    // Taken back (the rent paid up to where it was), then settled one by one.
    Query settled(dm.get(), "settled");
    // Only the charges the batch wrote are selected. A-6's stored charge has fw_code 'x' and
    // stays.
    dm->OpenQuery(Statement("select id from cb where thismonth = 202405 and fw_code <> 'x'"), settled);
    for (int row = 0; row < settled.recordCount(); ++row)
        DeleteCharge(*dm, settled.value(row, "id").toLongLong());
    for (size_t i = 0; i < sheet.rows.size(); ++i) {
        SettlementStart s = BeginSettlement(*dm, sheet.rows[i].start.room.id, "202405");
        // Only the first three meters are copied, because this sheet has no gas column. Every
        // entry typed all three readings, so the dereference below always has a value.
        for (size_t u = 0; u < 3; ++u) {
            s.charge.readings[u] = *entries[i].readings[u];
            s.charge.meterReplaced[u] = entries[i].replaced[u];
            s.charge.usages[u] = entries[i].usages[u];
        }
        SaveSingleSettlement(*dm, s, 0, policy, "张三");
    }
    // Equal grids show that the batch stores exactly the columns and values that single
    // settlements store.
    EXPECT_EQ(mayCharges(), grid);
    EXPECT_TRUE(grid[2].contains(",lsfy=10.5,")) << grid[2].toStdString(); // (4.5 - 1) × 3
    EXPECT_TRUE(grid[0].contains(",rsyl=3,")) << grid[0].toStdString();  // A-1's new meter
}

TEST_F(ReadingSheets, RefusedBlankAndGoneRowsAreToldAndTheOthersSettle)
{
    building();
    const ReadingSheet sheet = BuildReadingSheet(*dm, "202405", "A", SettlementPolicy());
    std::vector<ReadingEntry> entries(3);
    entries[0].readings = {0.5, 7, 30, std::nullopt}; // cold water below the initial 1
    entries[1].readings = {16, 25, 160, std::nullopt};
    // The photo belongs to A-1's row, the only row that settles.
    entries[1].photo = dir.file("meter.jpg");
    test::writeFile(entries[1].photo, "jpeg bytes");
    dm->Exec("update baseinfo set expand10 = 0 where id = 1002"); // A-2 vacated meanwhile
    entries[2].readings = {41, 41, 50, std::nullopt};

    const BatchOutcome outcome = SettleReadings(*dm, sheet, entries, {}, SettlementPolicy(), "张三");
    // Only A-1 settles: A-3 is refused for its reading, and A-2 no longer matches a let room.
    EXPECT_EQ(outcome.settled, 1);
    // Failures number the rows from 1 in sheet order and name the room.
    EXPECT_EQ(outcome.failures,
              QStringList({"第1条数据：A-3的冷水现刻度小于前刻度，如果是换表，请勾选换表并录入用量，处理失败",
                           "第3条数据：A-2无法识别"}));
    // The charge keeps a photo name, and MeterPhotoPath turns it into the file that was copied, so
    // the bytes written above must come back.
    const QString photo = dm->Scalar(Statement("select photo from cb where fw_id = 1001 and thismonth = 202405")).toString();
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_EQ(test::readFile(MeterPhotoPath(photo)), "jpeg bytes");

    // Typing nothing for a room leaves it for later.
    std::vector<ReadingEntry> none(1);
    // Rebuilt now, the sheet holds only A-3, because A-1 is settled and A-2 vacated, so a single
    // blank entry stands for A-3.
    const ReadingSheet rest = BuildReadingSheet(*dm, "202405", "A", SettlementPolicy());
    EXPECT_EQ(SettleReadings(*dm, rest, none, {}, SettlementPolicy(), "张三").failures,
              QStringList{"第1条数据：A-3未录入刻度，未结算"});
}

TEST_F(ReadingSheets, MeterPhotosAreKeptWithTheChargeAndNeverLeftBehind)
{
    building();
    // The picture sits in a subfolder and has an upper-case extension; the stored name ends in
    // lower-case .png.
    const QString picture = dir.file("in/meter.PNG");
    test::writeFile(picture, "png");
    SettlementStart s = BeginSettlement(*dm, 1001, "202405");
    const ChargeRecord saved = SaveSingleSettlement(*dm, s, 0, SettlementPolicy(), "张三", picture);
    EXPECT_TRUE(saved.photo.endsWith(".png"));
    EXPECT_EQ(ChargePhoto(*dm, saved.id), saved.photo);
    EXPECT_TRUE(QFile::exists(MeterPhotoPath(saved.photo)));
    // Photos are copied into a meter_photos folder under the fixture's directory.
    EXPECT_TRUE(MeterPhotoPath(saved.photo).startsWith(dir.file("meter_photos")));

    // A second charge of the month is refused, and its copy goes again.
    EXPECT_FALSE(test::refusal([&] { SaveSingleSettlement(*dm, s, 0, SettlementPolicy(), "张三", picture); }).isEmpty());
    // After the refused save the folder still holds exactly one file, so the second copy did not
    // stay.
    EXPECT_EQ(QDir(MeterPhotoFolder()).entryList(QDir::Files).size(), 1);

    // Editing the charge keeps its photo; attaching another replaces the file.
    SettlementStart again = ReopenCharge(*dm, saved.id);
    EXPECT_EQ(SaveSingleSettlement(*dm, again, saved.id, SettlementPolicy(), "张三").photo, saved.photo);
    // Attaching again copies the same picture under a new name and deletes the old file.
    const QString replaced = AttachMeterPhoto(*dm, saved.id, picture);
    EXPECT_EQ(ChargePhoto(*dm, saved.id), replaced);
    // The folder holds only the new name, so the stored photo is a bare file name inside the
    // folder.
    EXPECT_EQ(QDir(MeterPhotoFolder()).entryList(QDir::Files), QStringList{replaced});
    // A file that does not exist is refused.
    EXPECT_FALSE(test::refusal([&] { AttachMeterPhoto(*dm, saved.id, dir.file("missing.jpg")); }).isEmpty());
    // A name that climbs out of the photo folder resolves to an empty path.
    EXPECT_TRUE(MeterPhotoPath("../fw.db").isEmpty());
}

TEST_F(ReadingSheets, AnOlderDatabaseGetsThePhotoAndSettingColumns)
{
    const QString path = dir.file("old.db");
    {
        // A connection named "old" keeps this database apart from the fixture's own connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        schema::ensure(db);
        QSqlQuery q(db);
        // Back to version 4 as it was: without the columns, with a charge.
        ASSERT_TRUE(q.exec("ALTER TABLE cb DROP COLUMN photo"));
        ASSERT_TRUE(q.exec("ALTER TABLE cs DROP COLUMN xskd"));
        // The unique indexes are dropped as well, so ensure must create them again.
        for (const char *index : {"ux_cb_room_month", "ux_baseinfo_code", "ux_baseinfo_building", "ux_baseinfo_internal_code"})
            ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index))));
        for (const QString &sql : test::withoutRoomAccounts())
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        ASSERT_TRUE(q.exec("UPDATE schema_info SET version = 4"));
        // A charge written before the upgrade must survive it, with a null photo.
        ASSERT_TRUE(q.exec("INSERT INTO cb (id, fw_id, thismonth) VALUES (7, 1, 202404)"));
        // Running ensure again on the lowered database performs the upgrade from version 4.
        schema::ensure(db);
        EXPECT_EQ(schema::storedVersion(db), schema::currentVersion());
        ASSERT_TRUE(q.exec("SELECT photo, fw_id FROM cb WHERE id = 7") && q.next());
        EXPECT_TRUE(q.value(0).isNull());
        ASSERT_TRUE(q.exec("SELECT xskd FROM cs WHERE id = 1") && q.next());
        EXPECT_TRUE(q.value(0).isNull()) << "shown for rooms with a unit price";
        q.finish();
        db.close();
    }
    // The block has ended, so db and q are gone; Qt warns when a connection is removed while still
    // in use.
    QSqlDatabase::removeDatabase("old");
    EXPECT_TRUE(schema::columnNames("cb").contains("photo"));
}

TEST_F(ReadingSheets, TheReadingInputsAreTheOfficesChoiceOfThree)
{
    // Shown for rooms with a unit price until the office chooses otherwise.
    EXPECT_EQ(dm->settings().xskd, ReadingInputs::ByPrices);
    BasicSettings settings(*dm);
    BasicSettingsTexts t = settings.load();
    EXPECT_EQ(t.xskd, ReadingInputs::ByPrices);
    t.comp = "公司";
    t.lxdh = "1";
    t.numbers["df3"] = "100";
    // ByPrices is saved last, so the check of the stored column below sees the default choice.
    for (ReadingInputs choice : {ReadingInputs::Always, ReadingInputs::Never, ReadingInputs::ByPrices}) {
        t.xskd = choice;
        settings.save(t);
        EXPECT_EQ(settings.load().xskd, choice);
        EXPECT_EQ(dm->settings().xskd, choice);
    }
    EXPECT_TRUE(dm->Scalar("select xskd from cs").isNull()) << "the choice by prices is stored as none";
    // Of the four usage limits, only electricity has a default, 100.
    EXPECT_EQ(dm->settings().usageLimits, (std::array<double, 4>{0, 0, 100, 0}));
}
