// Client import: reading workbooks of every accepted format, staging, and
// checking and saving the staged rows as clients.
#include "support/TestDatabase.h"
#include "base/Clock.h"
#include "registry/ClientImport.h"
#include "registry/Workbook.h"
#include "support/DbFixture.h"

#include <QStringEncoder>
#include <zip.h>

using namespace tw;

namespace {

// Tests ClientImport, which reads a client workbook (xlsx, xls, or CSV in UTF-8, GB18030 or with a
// BOM) into staged rows and then checks and saves those rows as baseinfo rows of flag 2. load
// returns the number of staged rows and reports each row it reads through an optional callback.
// checkAndSave returns the report lines and the saved and skipped counts. The helpers here turn
// staged rows into comparable text, locate the fixture files and build hand-made xlsx packages
// with libzip. A refused load must leave the earlier staging in place, and a save that fails must
// write nothing and keep the staging.
std::string str(const QString &s) { return s.toStdString(); }

// TENWICK_FIXTURES_DIR is a string literal joined at compile time, so "clients.csv" becomes that
// folder followed by "/clients.csv".
QString fixture(const QString &name) { return QStringLiteral(TENWICK_FIXTURES_DIR "/") + name; }

// The rows of tests/fixtures/clients.csv that have a client name (the
// workbooks were made from it by a spreadsheet program): trimmed, the phone
// that the spreadsheet holds as a number with all its digits.
const std::vector<StagedClient> kFixtureRows = {
    {QStringLiteral("张三商贸有限公司"), QStringLiteral("张三"), QStringLiteral("13800000000")},
    {QStringLiteral("北京宏达物业"), QStringLiteral("赵六"), QString()},
    {QStringLiteral("O'Neil Trading"), QStringLiteral("Pat O'Neil"), QStringLiteral("010-62345678")},
    {QStringLiteral("李四"), QStringLiteral("李四"), QStringLiteral("13700000002")},
    {QStringLiteral("华强, 深圳分店"), QStringLiteral("陈七"), QStringLiteral("0755-88886666")},
};

// Gives one line per row as name|contact|phone, so a failed comparison shows the field that
// differs; the second fixture row becomes "北京宏达物业|赵六|" with its empty phone, and an empty vector
// gives an empty string.
QString describe(const std::vector<StagedClient> &rows)
{
    QStringList out;
    for (const StagedClient &c : rows)
        out << c.name + QLatin1Char('|') + c.contact + QLatin1Char('|') + c.phone;
    return out.join(QLatin1Char('\n'));
}

// Writes a zip file of the given entries (name, content).
void writeZip(const QString &path, const std::vector<std::pair<const char *, QByteArray>> &entries)
{
    int error = 0;
    // ZIP_CREATE with ZIP_TRUNCATE makes a new archive or empties an existing one, so a reused
    // path never keeps old entries.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on and
    // fails at its own checks.
    ASSERT_NE(z, nullptr);
    std::vector<QByteArray> kept; // the sources point into these until zip_close
    // Reserving room up front keeps the vector from reallocating while the buffer sources already
    // point into its elements.
    kept.reserve(entries.size());
    for (const auto &[name, content] : entries) {
        kept.push_back(content);
        // The last argument 0 tells libzip not to free the buffer, which is why the bytes must
        // stay alive in kept.
        zip_source_t *src = zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        // ZIP_FL_ENC_UTF_8 marks the entry name as UTF-8.
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written only here, and that is when the sources are read.
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace

// Adds two helpers to DbFixture: one lists the saved clients as text, and one writes bytes to a
// temporary file and returns its path.
class ClientImportTest : public test::DbFixture {
protected:
    // The clients in the database, in the order they were saved.
    QStringList clients()
    {
        Query q(dm.get(), QStringLiteral("clients"));
        // Only rows of flag 2 are read, and ordering by id gives the order in which the clients
        // were saved.
        dm->OpenQuery(Statement(QStringLiteral("select * from baseinfo where flag = 2 order by id")), q);
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList cols;
            // The expected strings in the tests follow this column order; for example,
            // "16|张三商贸有限公司|张三|13800000000|安居物业|1|2025-03-09" is the code, name, contact, phone,
            // company, the constant "1" and the save date.
            for (const char *c : {"code", "name", "expand3", "expand4", "expand7", "expand8", "expand15"})
                cols << q.value(r, QString::fromLatin1(c)).toString();
            out << cols.join(QLatin1Char('|'));
            // Every saved client must carry its own id as its code.
            EXPECT_EQ(q.value(r, QStringLiteral("code")).toString(), q.value(r, QStringLiteral("id")).toString());
        }
        return out;
    }
    QString writeText(const QString &name, const QByteArray &bytes)
    {
        // The file is written into the fixture's temporary folder, so each case can build its
        // input inline and needs no fixture file.
        test::writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
};

TEST_F(ClientImportTest, EveryFormatGivesTheSameRows)
{
    const QString text = QString::fromUtf8(test::readFile(fixture(QStringLiteral("clients.csv"))));
    ASSERT_FALSE(text.isEmpty());
    // Encodes the UTF-8 fixture text as GB18030, so the loader must detect a non-UTF-8 CSV and
    // still return the same Chinese names.
    QStringEncoder gbk("GB18030");
    const QString gbkCsv = writeText(QStringLiteral("客户GBK.csv"), gbk(text));
    // The upper-case extension and the three leading BOM bytes check that the extension match
    // ignores case and that the BOM is not read into the first heading.
    const QString bomCsv = writeText(QStringLiteral("bom.CSV"), "\xEF\xBB\xBF" + text.toUtf8());

    for (const QString &path : {fixture(QStringLiteral("clients.xlsx")), fixture(QStringLiteral("clients.xls")),
                                fixture(QStringLiteral("clients.csv")), gbkCsv, bomCsv}) {
        SCOPED_TRACE(str(path));
        // A fresh import is used for each file, so no staging carries over between formats.
        ClientImport import(*dm);
        QList<int> seen;
        // The fixture has six rows with one lacking a client name, so 5 rows are staged; the
        // callback receives the sheet row numbers as they are read.
        EXPECT_EQ(import.load(path, [&](int row) { seen << row; }), 5);
        EXPECT_EQ(str(describe(import.rows())), str(describe(kFixtureRows)));
        EXPECT_FALSE(seen.isEmpty());
        // The last row number reported must not pass kLastRow.
        EXPECT_LE(seen.value(seen.size() - 1), ClientImport::kLastRow);
    }
}

TEST_F(ClientImportTest, XlsxFirstSheetIsTheWorkbooksFirstNotTheFirstFile)
{
    // The workbook lists sheet2.xml first; cells without references follow
    // on, inline and rich texts are read without phonetic runs, numbers keep
    // their digits and cells past column C are not read.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QString path = dir.file(QStringLiteral("hand.xlsx"));
    writeZip(path,
             {{"_rels/.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
              {"book/main.xml", "<workbook " + ns + "><sheets><sheet name=\"客户\" sheetId=\"2\" r:id=\"rB\"/>"
                                "<sheet name=\"其他\" sheetId=\"1\" r:id=\"rA\"/></sheets></workbook>"},
              {"book/_rels/main.xml.rels",
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rA\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "worksheet\" Target=\"sheets/sheet1.xml\"/>"
               "<Relationship Id=\"rB\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "worksheet\" Target=\"sheets/sheet2.xml\"/>"
               "<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
               "sharedStrings\" Target=\"strings.xml\"/></Relationships>"},
              {"book/strings.xml", "<sst " + ns + "><si><t>标题</t></si>"
                                   "<si><r><t>王</t></r><r><t>小明</t></r><rPh><t>ワン</t></rPh></si></sst>"},
              {"book/sheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"
                                         "<is><t>不是这张表</t></is></c></row></sheetData></worksheet>"},
              {"book/sheets/sheet2.xml",
               "<worksheet " + ns + "><sheetData>"
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
               "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t> 小明 </t></is></c>"
               "<c><v>1.3800000001E10</v></c><c r=\"D3\" t=\"inlineStr\"><is><t>备注</t></is></c></row>"
               "<row><c r=\"A4\" t=\"str\"><f>X</f><v>公式客户</v></c><c r=\"C4\"><v>12.5</v></c></row>"
               "</sheetData></worksheet>"}});

    ClientImport import(*dm);
    // Row 1 holds the heading, so only rows 3 and 4 are staged; sheet1.xml, which holds "不是这张表",
    // is never read.
    ASSERT_EQ(import.load(path), 2);
    // Row 3 traces as follows: A3 is shared string 1, whose runs "王" and "小明" are joined without
    // the ワン phonetic run; the next cell, which has no reference, is B3 and is trimmed to "小明";
    // then C3 is 1.3800000001E10, read as "13800000001"; D3 is dropped. Row 4 gives a formula's
    // cached text and 12.5.
    EXPECT_EQ(str(describe(import.rows())), "王小明|小明|13800000001\n公式客户||12.5");
}

TEST_F(ClientImportTest, RowsAfterRowOneThousandAreNotRead)
{
    QByteArray csv = "客户名称,联系人,联系电话\n";
    // There are 1004 data rows, numbered 2 to 1005; the phone pads the row to four digits, so row
    // 1000 gives "13800001000".
    for (int row = 2; row <= 1005; ++row)
        csv += QStringLiteral("客户%1,联系人,1380000%2\n").arg(row).arg(row, 4, 10, QLatin1Char('0')).toUtf8();
    ClientImport import(*dm);
    QList<int> seen;
    // Only rows 2 to 1000 are staged, which makes 999 rows; rows 1001 to 1005 are not read.
    EXPECT_EQ(import.load(writeText(QStringLiteral("many.csv"), csv), [&](int row) { seen << row; }), 999);
    EXPECT_EQ(str(import.rows().front().name), "客户2");
    EXPECT_EQ(str(import.rows().back().name), "客户1000");
    EXPECT_EQ(str(import.rows().back().phone), "13800001000");
    EXPECT_EQ(seen.value(seen.size() - 1), 1000);
}

TEST_F(ClientImportTest, UnreadableFilesAreRefusedAndChangeNothing)
{
    ClientImport import(*dm);
    // Staging five rows first lets each refused load below show that it left the earlier staging
    // untouched.
    ASSERT_EQ(import.load(fixture(QStringLiteral("clients.xlsx"))), 5);
    const QString notWorkbook = dir.file(QStringLiteral("other.xlsx"));
    // A valid zip that holds none of the workbook parts.
    writeZip(notWorkbook, {{"readme.txt", "not a workbook"}});

    struct Case {
        const char *what;
        QString path;
        QString message;
    };
    // Files that cannot be read as workbooks share one message, while readable files without a
    // named client share another; the two broken cases begin like their formats and then hold
    // filler.
    const Case cases[] = {
        {"missing", dir.file(QStringLiteral("none.xlsx")), kNotAWorkbookMessage},
        {"folder", dir.path(), kNotAWorkbookMessage},
        {"broken zip", writeText(QStringLiteral("broken.xlsx"), QByteArray("PK\x03\x04", 4) + "garbage"),
         kNotAWorkbookMessage},
        {"text as xlsx", writeText(QStringLiteral("text.xlsx"), "a,b,c\n客户,张三,1\n"), kNotAWorkbookMessage},
        {"text as xls", writeText(QStringLiteral("text.xls"), "a,b,c\n客户,张三,1\n"), kNotAWorkbookMessage},
        {"broken xls",
         writeText(QStringLiteral("broken.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x')),
         kNotAWorkbookMessage},
        {"zip without workbook", notWorkbook, kNotAWorkbookMessage},
        {"unknown extension", writeText(QStringLiteral("clients.txt"), "a,b,c\n客户,张三,1\n"), kNotAWorkbookMessage},
        {"headings only", writeText(QStringLiteral("empty.csv"), "客户名称,联系人,联系电话\n"), kNoClientRowsMessage},
        {"empty file", writeText(QStringLiteral("nothing.csv"), ""), kNoClientRowsMessage},
        {"names blank", writeText(QStringLiteral("blank.csv"), "客户名称,联系人,联系电话\n  ,张三,138\n\n,李四,139\n"),
         kNoClientRowsMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the text that test::refusal returns for the load, so the kind of refusal is
        // checked and not only the fact that one happened.
        EXPECT_EQ(str(test::refusal([&] { import.load(c.path); })), str(c.message));
        EXPECT_EQ(str(describe(import.rows())), str(describe(kFixtureRows)));
    }
    // No load, refused or not, writes a client.
    EXPECT_TRUE(clients().isEmpty());
}

TEST_F(ClientImportTest, CheckAndSaveReportsByStagingPositionAndSavesTheRest)
{
    // The fixed clock supplies the 2025-03-09 save date in expand15.
    ScopedClock clock(QDate(2025, 3, 9));
    dm->Exec(Statement(QStringLiteral("update cs set comp = ?"), {QStringLiteral("安居物业")}));
    // cdsCs is reopened and the parameters reloaded, so the new company, 安居物业, is what the saved
    // rows carry in expand7.
    dm->ReopenQuery(*dm->cdsCs);
    dm->LoadSystemParameters();

    ClientImport import(*dm);
    import.load(fixture(QStringLiteral("clients.xls")));
    QList<int> done;
    // The callback receives the 1-based position and the total for every staged row, including the
    // row that is skipped.
    const ClientImportResult r = import.checkAndSave([&](int n, int total) {
        EXPECT_EQ(total, 5);
        done << n;
    });
    // Staging position 2 is 北京宏达物业, which has no phone; it is reported by its position, and a
    // closing line always follows.
    EXPECT_EQ(r.lines, QStringList({QStringLiteral("第2条数据，联系电话不能为空！"), QStringLiteral("处理完毕！")}));
    EXPECT_EQ(r.saved, 4);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(done, QList<int>({1, 2, 3, 4, 5}));
    // The skipped row draws no id: the four saved clients get ids 16 to 19 in staging order, so
    // O'Neil Trading gets 17.
    EXPECT_EQ(str(clients().join(QLatin1Char('\n'))),
              "16|张三商贸有限公司|张三|13800000000|安居物业|1|2025-03-09\n"
              "17|O'Neil Trading|Pat O'Neil|010-62345678|安居物业|1|2025-03-09\n"
              "18|李四|李四|13700000002|安居物业|1|2025-03-09\n"
              "19|华强, 深圳分店|陈七|0755-88886666|安居物业|1|2025-03-09");

    // Rows corrected in the staging: a missing name is told before a missing phone.
    import.stage({{QStringLiteral("  "), QString(), QString()},
                  {QStringLiteral("甲"), QString(), QStringLiteral(" ")},
                  {QStringLiteral(" 乙 "), QString(), QStringLiteral(" 139 ")}});
    // stage replaced the staging. Row 1's name is only spaces and row 2's phone is a single space,
    // so both count as blank; row 3 is trimmed to "乙" and "139".
    const ClientImportResult again = import.checkAndSave();
    EXPECT_EQ(again.lines, QStringList({QStringLiteral("第1条数据，客户名称不能为空！"),
                                        QStringLiteral("第2条数据，联系电话不能为空！"), QStringLiteral("处理完毕！")}));
    EXPECT_EQ(again.saved, 1);
    EXPECT_EQ(again.skipped, 2);
    // The one saved row gets the next id, 20, with an empty contact.
    EXPECT_EQ(str(clients().last()), "20|乙||139|安居物业|1|2025-03-09");
}

TEST_F(ClientImportTest, SavingTwiceCreatesTheClientsOnce)
{
    ClientImport import(*dm);
    import.load(fixture(QStringLiteral("clients.csv")));
    import.checkAndSave();
    // A successful save clears the staging.
    EXPECT_FALSE(import.hasRows());
    // A second save is refused instead of writing the clients again.
    EXPECT_EQ(str(test::refusal([&] { import.checkAndSave(); })), str(kNothingStagedMessage));
    // Only 4 clients exist, because the row without a phone was skipped.
    EXPECT_EQ(clients().size(), 4);
}

TEST_F(ClientImportTest, AFailureInsideTheSaveSavesNothingAndKeepsTheStaging)
{
    ClientImport import(*dm);
    import.load(fixture(QStringLiteral("clients.xlsx")));

    // The third client is refused after two were written.
    test::injectFailure(*dm, "refuse_oneil", "insert", "baseinfo", "new.name = 'O''Neil Trading'");
    EXPECT_THROW(import.checkAndSave(), DbError);
    // The two earlier inserts are rolled back together with the failed one.
    EXPECT_TRUE(clients().isEmpty());
    EXPECT_EQ(str(describe(import.rows())), str(describe(kFixtureRows)));

    // No ids to hand out (SQLite's counter table gone): nothing either.
    test::dropFailure(*dm, "refuse_oneil", "baseinfo");
    // This part only runs on SQLite, where ids come from the maxvalue table.
    if (test::onPostgres())
        return;
    // Without the counter table no id can be drawn, so the save must fail before it writes
    // anything.
    dm->Exec(Statement(QStringLiteral("drop table maxvalue")));
    EXPECT_THROW(import.checkAndSave(), DbError);
    EXPECT_TRUE(clients().isEmpty());
    EXPECT_EQ(import.rows().size(), 5u);
}

TEST(WorkbookText, NumbersKeepTheirDigits)
{
    // 13800000000 keeps every digit without an exponent, 0.1 + 0.2 gives "0.3" rather than its
    // long binary expansion, and 1e20 keeps exponent form.
    const std::pair<double, const char *> cases[] = {
        {13800000000.0, "13800000000"}, {-42.0, "-42"}, {0.0, "0"}, {12.5, "12.5"},
        {0.1 + 0.2, "0.3"},             {1e20, "1e+20"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(str(numberText(value)), text) << value;
}

TEST(WorkbookText, CsvFieldsMayBeQuoted)
{
    // The cases cover CRLF endings, doubled quotes inside a quoted field, a newline inside quotes
    // that keeps one record, and a trailing comma that gives an empty last field. In the fourth
    // case the space before the opening quote is dropped and the space after the closing quote is
    // kept. A blank line gives a row with one empty field.
    const std::pair<const char *, std::vector<QStringList>> cases[] = {
        {"a,b,c\r\nd,,f", {{"a", "b", "c"}, {"d", "", "f"}}},
        {"\"x, y\",\"say \"\"hi\"\"\",z\n", {{"x, y", "say \"hi\"", "z"}}},
        {"\"two\nlines\",b\nc\n", {{"two\nlines", "b"}, {"c"}}},
        {"O'Neil, \"quoted\" ,\n", {{"O'Neil", "quoted ", ""}}},
        {"a\n\nb", {{"a"}, {""}, {"b"}}},
    };
    for (const auto &[text, rows] : cases) {
        const auto parsed = parseCsv(QString::fromUtf8(text));
        ASSERT_EQ(parsed.size(), rows.size()) << text;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(parsed[i], rows[i]) << text << " row " << i;
    }
}
