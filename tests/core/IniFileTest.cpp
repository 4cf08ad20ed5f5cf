/*
 * Tests readIni and writeIni on UTF-8, GB18030 and BOM-prefixed UTF-8 files. Section and key
 * lookups ignore case, values are trimmed, and lookups stay inside their section. Writing keeps
 * the other entries and stores a GBK file as UTF-8.
 */
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "support/TestSupport.h"

#include <QStringEncoder>

using namespace tw;

TEST(IniFile, ReadsUtf8AndGbkFilesAndMissingKeys)
{
    test::TempDir dir;
    // The spaces around the rs entry, the comment line and a second section with its own field0
    // each test one reading rule.
    const QString text = QStringLiteral("[Ffield]\r\nfield0=物业费\r\nrs = 热水 \r\n; comment\r\n[other]\r\nfield0=x\r\n");
    test::writeFile(dir.file("utf8.ini"), text.toUtf8());
    QStringEncoder gbk("GB18030");
    test::writeFile(dir.file("gbk.ini"), gbk(text));
    // Bytes EF BB BF are the UTF-8 byte order mark, which must not spoil the first section's name.
    test::writeFile(dir.file("bom.ini"), QByteArray("\xEF\xBB\xBF") + text.toUtf8());

    for (const char *name : {"utf8.ini", "gbk.ini", "bom.ini"}) {
        SCOPED_TRACE(name);
        const QString path = dir.file(name);
        EXPECT_EQ(readIni(path, "Ffield", "field0"), QStringLiteral("物业费"));
        EXPECT_EQ(readIni(path, "ffield", "RS"), QStringLiteral("热水"));
        // field01 must not match field0 by prefix.
        EXPECT_EQ(readIni(path, "Ffield", "field01"), QString());
        EXPECT_EQ(readIni(path, "missing", "field0"), QString());
        EXPECT_EQ(readIni(path, "other", "field0"), QStringLiteral("x"));
    }
    EXPECT_EQ(readIni(dir.file("absent.ini"), "Ffield", "field0"), QString());
}

TEST(IniFile, WritingKeepsOtherEntriesAndRewritesGbkAsUtf8)
{
    test::TempDir dir;
    QStringEncoder gbk("GB18030");
    const QString path = dir.file("login.ini");
    test::writeFile(path, gbk(QStringLiteral("[login1]\r\nip=本机\r\ncomp=某公司\r\n")));

    ASSERT_TRUE(writeIni(path, "login1", "ip", "192.168.1.2"));
    ASSERT_TRUE(writeIni(path, "login1", "dy_tf", "1"));
    ASSERT_TRUE(writeIni(path, "new", "k", "值"));
    EXPECT_EQ(readIni(path, "login1", "ip"), "192.168.1.2");
    EXPECT_EQ(readIni(path, "login1", "comp"), QStringLiteral("某公司"));
    EXPECT_EQ(readIni(path, "login1", "dy_tf"), "1");
    EXPECT_EQ(readIni(path, "new", "k"), QStringLiteral("值"));
    // The untouched entry now appears as UTF-8 bytes, so the whole GBK file was rewritten.
    EXPECT_TRUE(test::readFile(path).contains(QStringLiteral("某公司").toUtf8()));

    // A folder that doesn't exist makes writeIni return false.
    EXPECT_FALSE(writeIni(dir.file("no/such/folder/x.ini"), "a", "b", "c"));
}
