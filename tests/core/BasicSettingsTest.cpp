/*
 * Tests that BasicSettings checks the typed texts of the settings window, writes them to the
 * single cs row and updates dm's run-time settings, and that a refused save changes neither. The
 * fixture builds one valid set of entries, and its helpers snapshot the whole cs table, capture
 * the SettingsEntryError of a save, and read one column of row 1. Each test saves through a fresh
 * BasicSettings over the fixture's dm, then reads the result back through load() or from the table
 * directly.
 */
#include "shell/BasicSettings.h"
#include "support/DbFixture.h"

#include <optional>

using namespace tw;
using tw::test::DbFixture;

namespace {

class BasicSettingsTest : public DbFixture {
protected:
    // A valid entry set built to test the edge cases: the company name has surrounding spaces, an
    // apostrophe and non-ASCII text, znl has spaces, and fday is empty, so one save covers
    // trimming, parameter binding and an empty number.
    BasicSettingsTexts typed()
    {
        BasicSettingsTexts t;
        t.comp = QStringLiteral("  O'Neil物业  ");
        t.lxdh = QStringLiteral("0571-1234567");
        t.mrjz = -1;
        t.ismoney = true;
        t.numbers = {{"znl", " 0.02 "}, {"fday", ""}, {"khbh", "0.01"}, {"start_n", "5"}, {"mq3", "7.5"}};
        return t;
    }
    // The whole settings row, to tell whether anything was written.
    QVariantList row()
    {
        // Flattens every field of every cs row into one list, so comparing two snapshots shows any
        // write, including an added or deleted row.
        Query q(dm.get(), QStringLiteral("row"));
        dm->OpenQuery(Statement("select * from cs"), q);
        QVariantList values;
        for (int r = 0; r < q.recordCount(); ++r)
            for (const QString &f : q.fieldNames())
                values << q.value(r, f);
        return values;
    }
    // The refusal of a save; none when it saved.
    std::optional<SettingsEntryError> refusal(const BasicSettingsTexts &t)
    {
        // Only SettingsEntryError is caught, so any other exception escapes and fails the test.
        try {
            BasicSettings(*dm).save(t);
        } catch (const SettingsEntryError &e) {
            return e;
        }
        return std::nullopt;
    }
    // The field name is pasted into the SQL text, so only literal column names are passed here.
    QVariant cs(const char *field) { return dm->Scalar(Statement(QString("select %1 from cs where id = 1").arg(field))); }
};

} // namespace

TEST_F(BasicSettingsTest, SavedTextsLoadBackAndBecomeTheRunTimeSettings)
{
    // Sets columns the window does not edit, so the test can show that a save keeps them;
    // clientflag is nulled to show that the save writes it.
    ASSERT_TRUE(dm->ExecSql("update cs set md2 = 1, start_y = '2020', clientflag = null where id = 1"));
    BasicSettings settings(*dm);
    ASSERT_NO_THROW(settings.save(typed()));

    const BasicSettingsTexts back = settings.load();
    EXPECT_EQ(back.comp, QStringLiteral("O'Neil物业")); // bound as typed, only trimmed
    EXPECT_EQ(back.lxdh, "0571-1234567");
    EXPECT_EQ(back.mrjz, -1);
    EXPECT_TRUE(back.ismoney);
    EXPECT_FALSE(back.iscb);
    EXPECT_EQ(back.number("znl"), "0.02");
    EXPECT_EQ(back.number("fday"), "");   // no value
    EXPECT_EQ(back.number("rs"), "0");    // an empty price is 0
    EXPECT_EQ(back.number("mq3"), "7.5");
    // load() returns an entry for every number field BasicSettings defines, not only the five that
    // were typed.
    EXPECT_EQ(back.numbers.keys().size(), BasicSettings::numberFields().size());
    // The empty fday text is stored as SQL NULL, and load() turns it back into "".
    EXPECT_TRUE(cs("fday").isNull());

    // Columns the window does not edit stay; the row gets the program's mark.
    EXPECT_EQ(cs("md2").toInt(), 1);
    EXPECT_EQ(cs("start_y").toString(), "2020");
    EXPECT_EQ(cs("clientflag").toString(), "6666666666");

    // The save also refreshes dm's in-memory settings, where mrjz is held as the text "-1".
    EXPECT_EQ(dm->settings().comp, QStringLiteral("O'Neil物业"));
    EXPECT_EQ(dm->settings().znl, "0.02");
    EXPECT_EQ(dm->settings().mrjz, "-1");
    EXPECT_TRUE(dm->settings().ismoney);
}

TEST_F(BasicSettingsTest, MissingRowLoadsEmptyAndIsCreatedBySaving)
{
    ASSERT_TRUE(dm->ExecSql("delete from cs"));
    BasicSettings settings(*dm);
    const BasicSettingsTexts empty = settings.load();
    EXPECT_EQ(empty.comp, "");
    EXPECT_EQ(empty.mrjz, 0);
    EXPECT_EQ(empty.number("znl"), "");

    ASSERT_NO_THROW(settings.save(typed()));
    EXPECT_EQ(count("select * from cs"), 1);
    EXPECT_EQ(settings.load().comp, QStringLiteral("O'Neil物业"));
}

TEST_F(BasicSettingsTest, RefusedSaveNamesTheEntryAndWritesNothing)
{
    // Each case spoils one entry of an otherwise valid set; field is the entry the error must
    // name, and message is its exact text.
    const struct {
        const char *field, *text, *message;
    } cases[] = {
        {"comp", " ", "公司名称不能为空!"},
        {"lxdh", "", "联系电话不能为空!"},
        {"znl", "0.02元", "请输入正确的比率（0至1，百分之2就填0.02，最多六位小数）!"},
        {"khbh", "nan", "请输入正确的比率（0至1，百分之2就填0.02，最多六位小数）!"},
        {"start_n", "1,5", "请输入正确的数量（0至999999的整数）!"},
        {"df", "-0.5", "请输入正确的单价（0至99999.9999，最多四位小数）!"},
        {"df3", "abc", "请输入正确的表读数（0至999999999.99，最多两位小数）!"}, // a carried threshold too
    };
    // Both snapshots are taken once, so every case must leave the table and the run-time settings
    // as they were before the first case.
    const QVariantList before = row();
    const RuntimeSettings runTime = dm->settings();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        BasicSettingsTexts t = typed();
        const QString field = QString::fromUtf8(c.field);
        if (field == "comp")
            t.comp = c.text;
        else if (field == "lxdh")
            t.lxdh = c.text;
        else
            t.numbers[field] = c.text;
        const std::optional<SettingsEntryError> e = refusal(t);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->field(), field);
        EXPECT_EQ(e->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(row(), before);
        EXPECT_EQ(dm->settings().comp, runTime.comp);
    }

    // The company is checked before the telephone, both before the numbers.
    BasicSettingsTexts t = typed();
    // With all three entries wrong, the reported field shows the order of the checks.
    t.comp.clear();
    t.lxdh.clear();
    t.numbers["znl"] = "x";
    EXPECT_EQ(refusal(t)->field(), "comp");
    t.comp = "甲";
    EXPECT_EQ(refusal(t)->field(), "lxdh");
}
