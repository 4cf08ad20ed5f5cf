// Identity numbers and region names.
#include "registry/IdNumber.h"
#include "support/TestSupport.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace tw;

TEST(IdNumber, DecodesValidNumbersAndRefusesTheRest)
{
    // A fixed today, so a birth date in 2030 is always in the future for this test.
    const QDate today(2026, 12, 12);
    struct Case {
        const char *number;
        bool valid;
        QDate birth; // when valid
        // In these cases an odd sequence digit gives 1 and an even one gives 2: "…002X" has 2 and
        // gives 2, while 15-digit "…123" ends in 3 and gives 1.
        int sex;
    } cases[] = {
        {"11010519491231002X", true, {1949, 12, 31}, 2},
        {"11010519491231002x", true, {1949, 12, 31}, 2},  // check character in lower case
        {"110105194912310021", false, {}, 0},             // wrong check character
        {"440305198802290019", true, {1988, 2, 29}, 1},   // leap day
        {"110101199003071233", true, {1990, 3, 7}, 1},
        {"110101199003071234", false, {}, 0},
        {"130503800101123", true, {1980, 1, 1}, 1},       // 15 digits, year 80
        {"130503800101122", true, {1980, 1, 1}, 2},
        {"110101199002310012", false, {}, 0},             // 31 February
        {"130503800231123", false, {}, 0},
        {"110101203001010010", false, {}, 0},             // born in 2030
        {"11010519491231002", false, {}, 0},              // 17 characters
        {"1101051949123100211", false, {}, 0},            // 19
        {"1101051949123100AX", false, {}, 0},             // a letter before the end
        {"13050380010112X", false, {}, 0},                // 15 with a letter
        {"", false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        TIDNumInfo info;
        EXPECT_EQ(DecodeIdNumber(QString::fromLatin1(c.number), info, today), c.valid);
        if (c.valid) {
            EXPECT_EQ(info.birthDate, c.birth);
            EXPECT_EQ(info.sex, c.sex);
            EXPECT_EQ(info.regionCode, QString::fromLatin1(c.number).left(6));
            // Expected to be 2 for 18-character numbers, which carry a check character, and 0 for
            // 15-digit ones, which have none.
            EXPECT_EQ(info.checkState, strlen(c.number) == 18 ? 2 : 0);
        }
    }
    // X for the valid 18-character number, and a space for the 15-digit one, which has no check
    // character.
    EXPECT_EQ(CheckChar("11010519491231002X"), QLatin1Char('X'));
    EXPECT_EQ(CheckChar("130503800101123"), QLatin1Char(' '));
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("１２")); // full-width digits are not digits here
}

TEST(IdNumber, RegionNamesFromTheShippedTable)
{
    RegionTable table;
    // Loads the table file kept in the source tree's resources folder.
    ASSERT_TRUE(table.load(test::sourceDir() + "/resources/regioncode.dat"));
    struct Case {
        const char *code;
        const char *name;
    } cases[] = {
        {"110101", "北京市东城区"},     // city level "市辖区" left out
        {"110100", "北京市"},
        {"110000", "北京市"},
        {"440305", "广东省深圳市南山区"}, // three levels
        {"440300", "广东省深圳市"},
        {"500101", "重庆市万州区"},
        {"419001", "河南省济源市"},     // "省直辖县级行政区划" left out
        {"440399", "广东省深圳市"},     // unknown county: the city
        {"449900", "广东省"},           // unknown city: the province
        {"990000", ""},                 // unknown province
        {"100000", ""},                 // province number 10 or less
        {"11010", ""},
    };
    // The cases show the lookup by prefix: 440399 has no entry of its own, so it yields the names
    // for 440000 and 440300 only. An unknown province yields an empty name.
    for (const Case &c : cases)
        EXPECT_EQ(table.name(QString::fromLatin1(c.code)), QString::fromUtf8(c.name)) << c.code;
}

TEST(IdNumber, RegionFileLinesThatDoNotCount)
{
    RegionTable table;
    table.loadText(QStringLiteral("# comment,x\n\n"
                                  "120000,天津市\n"
                                  "120100,市辖区,\n"   // three parts
                                  "12010,和平区\n"     // five digits
                                  "12A101,和平区\n"
                                  "120102,\n"          // no name
                                  "120101,和平区\r\n"
                                  "110000,北京市\n")); // out of order: still found
    // Only 120000, 120101 and 110000 count. The comment, blank line, three-part line, five-digit
    // code, code with a letter and entry with no name are skipped, and the "\r\n" ending is
    // trimmed.
    EXPECT_EQ(table.size(), 3);
    // entry returns one code's own name, while name combines the levels.
    EXPECT_EQ(table.entry("120101"), "和平区");
    EXPECT_EQ(table.name("120101"), "天津市") << "without a city entry the province alone";
    EXPECT_EQ(table.entry("120100"), "");
    EXPECT_EQ(table.name("110000"), "北京市");

    // An older installation's file in GBK.
    test::TempDir dir;
    // GB18030 extends GBK, so load must decode a file that is not UTF-8.
    QStringEncoder gbk("GB18030");
    test::writeFile(dir.file("regioncode.dat"), QByteArray(gbk.encode(QStringLiteral("130000,河北省\r\n130500,邢台市\r\n130503,桥西区\r\n"))));
    ASSERT_TRUE(table.load(dir.file("regioncode.dat")));
    EXPECT_EQ(table.name("130503"), "河北省邢台市桥西区");
    // A failed load leaves the table empty instead of keeping the entries loaded before.
    EXPECT_FALSE(table.load(dir.file("missing.dat")));
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.name("130503"), "");
}

TEST(IdNumber, FillRegionNameUsesTheProgramsTable)
{
    // Loads the program-wide table that FillRegionName reads. It is emptied again at the end so
    // other tests don't see these entries.
    RegionTable::shared().loadText(QStringLiteral("130000,河北省\n130500,邢台市\n130503,桥西区\n"));
    TIDNumInfo info;
    ASSERT_TRUE(DecodeIdNumber("130503800101123", info, QDate(2026, 1, 1)));
    EXPECT_TRUE(FillRegionName(info));
    EXPECT_EQ(info.regionName, "河北省邢台市桥西区");
    // A code missing from the table makes FillRegionName return false.
    info.regionCode = "999999";
    EXPECT_FALSE(FillRegionName(info));
    RegionTable::shared().loadText(QString());
}
