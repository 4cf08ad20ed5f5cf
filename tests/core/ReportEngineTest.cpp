/*
 * Tests the report engine: how printText formats values, how prepareDocument fills an HTML
 * template from named texts and linked row models, PDF export, where templates are looked up,
 * refusals, the empty-rows choice and the notice rule. The fixture makes two temporary folders, a
 * program folder and a data folder, and an AppStateGuard that points the application state at
 * them. writeTemplate drops report/<name>.html into either folder. Each test builds a PrintJob
 * from a template name, texts, links from link names to QStandardItemModels, and flags. It
 * prepares a Report from it, then checks either the Report's HTML or the text pulled from an
 * exported PDF.
 */
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "print/ReportEngine.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>

using namespace tw;
using tw::test::refusal;
using tw::test::missingIn;
using tw::test::pdfPages;
using tw::test::pdfText;
using tw::test::AppStateGuard;

namespace {

// Builds one cell whose value sits in DisplayRole. The item is heap-allocated, and the model it is
// appended to takes ownership of it.
QStandardItem *item(const QVariant &v)
{
    auto *it = new QStandardItem;
    it->setData(v, Qt::DisplayRole);
    return it;
}

// Uses mustache-style tags. {{#name}} repeats over a linked model's rows or shows its body when a
// value is set, and {{^rq}} shows its body only when rq is empty. Going by the test below, _last
// marks the final row and _row its number, so three rows print 共3户.
const char *kBillTemplate = R"(<html><body>
<p>{{Memocz}}</p>
<p>开单人：{{memo_kdr}}</p>
{{#Memo_tz}}<p>通知栏：{{Memo_tz}}</p>{{/Memo_tz}}
<table border="1">
{{#frDBDataSet2}}<tr><td>{{code}}</td><td>{{name}}</td><td>{{ysje}}</td><td>{{rq}}{{^rq}}未定{{/rq}}</td><td>{{memo_kdr}}</td></tr>
{{/frDBDataSet2}}</table>
{{#frDBDataSet2}}{{#_last}}<p>共{{_row}}户</p>{{/_last}}{{/frDBDataSet2}}
{{#frDBDataSet1}}<p>楼栋：{{addr}}</p>{{/frDBDataSet1}}
<p>{{Memo_sys}}</p>
</body></html>)";

// Rows of a tenancy query: room, client, amount, date.
void fillRows(QStandardItemModel &m)
{
    // The header labels are the field names that the template's row tags read.
    m.setHorizontalHeaderLabels({QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("ysje"),
                                 QStringLiteral("rq")});
    // The rows mix types: a plain double, a double with three decimals, an integer, a date string,
    // a date-time string and a null.
    m.appendRow({item(QStringLiteral("A101")), item(QStringLiteral("王小明")), item(1200.0),
                 item(QStringLiteral("2024-03-05"))});
    // A name holding markup checks that values are escaped rather than rendered.
    m.appendRow({item(QStringLiteral("A102")), item(QStringLiteral("<b>李四</b>")), item(85.456),
                 item(QStringLiteral("2024-03-06 09:15:00"))});
    // The null date is what makes {{^rq}} print 未定, and it does so for this row only.
    m.appendRow({item(QStringLiteral("B201")), item(QStringLiteral("赵六")), item(qint64(300)), item(QVariant())});
}

class ReportEngineTest : public ::testing::Test {
protected:
    tw::test::TempDir program;
    tw::test::TempDir data;
    // Declared after both folders because members are initialised in declaration order, and the
    // guard needs both paths when it is built.
    AppStateGuard state{program.path(), data.path()};

    // Writes report/<name>.html under the program folder, or under the data folder when asked.
    void writeTemplate(const QString &name, const QByteArray &html, bool inDataFolder = false)
    {
        const auto &dir = inDataFolder ? data : program;
        tw::test::writeFile(dir.file(QStringLiteral("report/%1.html").arg(name)), html);
    }
};

} // namespace

// Doubles get thousands separators and two decimals, so 85.456 becomes 85.46. Integers get no
// decimals, an ISO 'T' becomes a space, leading zeros in strings are kept, and a null prints as
// nothing.
TEST(ReportPrintText, FormatsValuesForPrint)
{
    const struct {
        QVariant value;
        QString text;
    } cases[] = {
        {1200.0, "1,200.00"},
        {1234567.5, "1,234,567.50"},
        {85.456, "85.46"},
        {-0.5, "-0.50"},
        {qint64(300), "300"},
        {QStringLiteral("2024-03-05"), "2024-03-05"},
        {QStringLiteral("2024-03-05 09:15:00"), "2024-03-05 09:15:00"},
        {QStringLiteral("2024-03-05T09:15:00"), "2024-03-05 09:15:00"},
        {QDate(2024, 3, 5), "2024-03-05"},
        {QStringLiteral("0123"), "0123"},
        {QVariant(), ""},
    };
    // Streaming the value names the failing case in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(printText(c.value), c.text) << c.value.toString().toStdString();
}

TEST_F(ReportEngineTest, FilledTemplatePrintsNamedTextsAndEveryRow)
{
    writeTemplate(QStringLiteral("bill"), kBillTemplate);
    // The vendor footer is expected to include this site (checked at the end of the test).
    appState().login.www = QStringLiteral("www.example.com");
    QStandardItemModel rows;
    fillRows(rows);
    QStandardItemModel building;
    building.setHorizontalHeaderLabels({QStringLiteral("addr")});
    building.appendRow(item(QStringLiteral("幸福路8号")));

    PrintJob job;
    job.templateName = QStringLiteral("bill");
    job.texts = {{QStringLiteral("Memocz"), QStringLiteral("福安物业管理有限公司")},
                 {QStringLiteral("memo_kdr"), QStringLiteral("张会计")}};
    // In this template, the kLinkPrint rows fill the frDBDataSet2 table and the kLinkTzd building
    // fills frDBDataSet1.
    job.links = {{kLinkPrint, &rows}, {kLinkTzd, &building}};
    job.writeFooter = true;
    Report report;
    // The notice dialog is left empty. writeNotice is not set, so the Memo_tz section stays
    // unasked.
    ASSERT_TRUE(prepareDocument(job, report, {}));

    // Values are HTML-escaped, not interpreted.
    EXPECT_TRUE(report.html().contains(QStringLiteral("&lt;b&gt;李四&lt;/b&gt;")));

    const QString pdf = data.file(QStringLiteral("bill.pdf"));
    ASSERT_TRUE(report.exportPdf(pdf));
    const QString text = pdfText(pdf);
    // missingIn returns the expected strings that are absent, so an empty list means every one was
    // found. The date-time is matched without its space, as it appears in the extracted text.
    EXPECT_EQ(missingIn(text, {QStringLiteral("福安物业管理有限公司"), QStringLiteral("开单人：张会计"),
                               "A101", QStringLiteral("王小明"), "1,200.00", "2024-03-05",
                               "A102", QStringLiteral("<b>李四</b>"), "85.46", "2024-03-0609:15:00",
                               "B201", QStringLiteral("赵六"), "300",
                               QStringLiteral("楼栋：幸福路8号"), QStringLiteral("共3户"), vendorFooter()}),
              QStringList())
        << text.toStdString();
    // Inside a row, a name the row lacks falls back to the named text; an
    // empty value counts as false.
    EXPECT_EQ(text.count(QStringLiteral("张会计")), 4);
    // 张会计 appears once in the heading and once in each of the three rows, because the rows lack
    // memo_kdr: 1 + 3 = 4. 未定 appears once, because only B201 has no date.
    EXPECT_EQ(text.count(QStringLiteral("未定")), 1);
    EXPECT_TRUE(vendorFooter().contains(QStringLiteral("www.example.com")));
}

TEST_F(ReportEngineTest, DeliveredOtherIncomeReceipt)
{
    // Pointing the program folder at the source tree makes prepareDocument use the Other template
    // that ships with the sources, not one written by the test.
    appState().programDir = tw::test::sourceDir();
    QStandardItemModel rows;
    // These column names are the fields that template reads. The amount is expected to print as
    // ￥150.00.
    rows.setHorizontalHeaderLabels({"id", "flag", "code", "expand3", "expand2", "expand12", "expand9", "expand20", "dxze"});
    rows.appendRow({item(qint64(4711)), item(qint64(8)), item(QStringLiteral("A101")), item(QStringLiteral("王小明")),
                    item(QStringLiteral("停车费")), item(150.0), item(QStringLiteral("2024-03-05")),
                    item(QStringLiteral("三月份地面车位")), item(QStringLiteral("壹佰伍拾元整"))});

    PrintJob job;
    job.templateName = QStringLiteral("Other");
    job.texts = {{QStringLiteral("memo_kdr"), QStringLiteral("李会计")},
                 {QStringLiteral("Memocz"), QStringLiteral("福安物业管理有限公司")}};
    job.links = {{kLinkTzd, &rows}};
    job.writeFooter = true;
    Report report;
    ASSERT_TRUE(prepareDocument(job, report, {}));

    const QString pdf = data.file(QStringLiteral("Other.pdf"));
    ASSERT_TRUE(report.exportPdf(pdf));
    const QString text = pdfText(pdf);
    EXPECT_EQ(missingIn(text, {QStringLiteral("福安物业管理有限公司"), QStringLiteral("其他收入收据"), "A101",
                               QStringLiteral("王小明"), QStringLiteral("停车费"), QStringLiteral("￥150.00"),
                               "2024-03-05", QStringLiteral("三月份地面车位"), QStringLiteral("壹佰伍拾元整"),
                               QStringLiteral("李会计"), "4711", vendorFooter()}),
              QStringList())
        << text.toStdString();
    // The whole receipt is expected to fit on a single page.
    EXPECT_EQ(pdfPages(pdf), 1);
}

TEST_F(ReportEngineTest, TemplateIsReadAtEveryPrintAndDataFolderCopyWins)
{
    QStandardItemModel rows;
    fillRows(rows);
    PrintJob job;
    job.templateName = QStringLiteral("bfy");
    job.links = {{kLinkPrint, &rows}};
    // Each call uses a fresh Report, so every print reads the template file again instead of
    // reusing an earlier result.
    const auto print = [&] {
        Report report;
        EXPECT_TRUE(prepareDocument(job, report, {}));
        return report.html();
    };

    writeTemplate(QStringLiteral("bfy"), "<p>first</p>");
    EXPECT_TRUE(print().contains("first"));
    // Overwriting the file between prints must change the output, so templates are not cached.
    writeTemplate(QStringLiteral("bfy"), "<p>edited</p>");
    EXPECT_TRUE(print().contains("edited"));
    // Once a copy exists in the data folder it is used ahead of the program folder's copy.
    writeTemplate(QStringLiteral("bfy"), "<p>local</p>", /*inDataFolder=*/true);
    EXPECT_TRUE(print().contains("local"));
}

TEST_F(ReportEngineTest, BrokenTemplatePrintsNothing)
{
    // The job supplies memo_kdr as a text, but the template never names it, and the refusal
    // message is expected to name it.
    writeTemplate(QStringLiteral("Deposit"), "<p>{{code}}</p>");  // lacks memo_kdr
    // The frDBDataSet1 section is never closed, and the refusal is expected to name the template.
    writeTemplate(QStringLiteral("Other1"), "<p>{{memo_kdr}}{{#frDBDataSet1}}{{code}}</p>"); // unclosed section
    // Naming memo_kdr only inside a {{! }} comment does not count as using it.
    writeTemplate(QStringLiteral("noted"), "<p>{{! memo_kdr }}{{Memo_tz}}</p>"); // only a comment names it
    QStandardItemModel rows;
    fillRows(rows);
    // With the notice setting on, a template that got past checking would ask for the notice.
    // asked staying at 0 shows the refusal comes before any dialog.
    appState().login.is_dy_tz = QStringLiteral("1");

    const struct {
        const char *templateName;
        const char *messagePart;
    } cases[] = {
        {"Missing", "report/Missing.html"},
        {"Deposit", "memo_kdr"},
        {"Other1", "Other1"},
        {"noted", "memo_kdr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templateName);
        PrintJob job;
        job.templateName = QString::fromUtf8(c.templateName);
        job.texts = {{QStringLiteral("memo_kdr"), QStringLiteral("李会计")}};
        job.links = {{kLinkTzd, &rows}};
        Report report;
        int asked = 0;
        // refusal runs the call and returns the message of the refusal it raises.
        const QString message = refusal([&] { prepareDocument(job, report, [&] { ++asked; }); });
        // A refused job leaves the Report unprepared and its HTML empty.
        EXPECT_FALSE(report.isPrepared());
        EXPECT_TRUE(report.html().isEmpty());
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
    }
}

TEST_F(ReportEngineTest, PdfThatCannotBeWrittenIsRefused)
{
    writeTemplate(QStringLiteral("bfy"), "<p>{{#frDBDataSet2}}{{code}}{{/frDBDataSet2}}</p>");
    QStandardItemModel rows;
    fillRows(rows);
    Report report;
    // Exporting before anything is prepared returns false rather than raising.
    EXPECT_FALSE(report.exportPdf(data.file(QStringLiteral("early.pdf")))); // nothing prepared yet
    PrintJob job;
    job.templateName = QStringLiteral("bfy");
    job.links = {{kLinkPrint, &rows}};
    ASSERT_TRUE(prepareDocument(job, report, {}));

    const QString path = data.file(QStringLiteral("missing/folder/bfy.pdf"));
    // The target folder does not exist, so writing must fail.
    const QString message = refusal([&] { report.exportPdf(path); });
    // The message quotes the path with native separators, so it reads with backslashes on Windows.
    EXPECT_TRUE(message.startsWith(QStringLiteral("无法写入文件“%1”").arg(QDir::toNativeSeparators(path))))
        << message.toStdString();
    // A failed export leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ReportEngineTest, EmptyQueryFollowsTheCommandsChoice)
{
    writeTemplate(QStringLiteral("bill3"), "<p>{{#frDBDataSet1}}{{code}}{{/frDBDataSet1}}</p>");
    QStandardItemModel empty;
    // A model with a header but no rows is an empty query.
    empty.setHorizontalHeaderLabels({QStringLiteral("code")});

    const struct {
        EmptyRows mode;
        bool prepared;
        QString message;
    } cases[] = {
        {EmptyRows::Message, false, QStringLiteral("没有数据打印")},
        {EmptyRows::Silent, false, {}},
        {EmptyRows::Print, true, {}},
    };
    for (const auto &c : cases) {
        PrintJob job;
        job.templateName = QStringLiteral("bill3");
        job.links = {{kLinkTzd, &empty}};
        job.emptyRows = c.mode;
        Report report;
        bool prepared = false;
        // An empty message from refusal shows that nothing was raised.
        EXPECT_EQ(refusal([&] { prepared = prepareDocument(job, report, {}); }), c.message) << int(c.mode);
        EXPECT_EQ(prepared, c.prepared) << int(c.mode);
        EXPECT_EQ(report.isPrepared(), c.prepared) << int(c.mode);
    }
    // The message case is the information kind the window shows as such.
    PrintJob job;
    job.templateName = QStringLiteral("bill3");
    job.links = {{kLinkTzd, &empty}};
    Report report;
    // With emptyRows left at its default, the job raises NoDataToPrint, which is the same kind the
    // Message case raises.
    EXPECT_THROW(prepareDocument(job, report, {}), NoDataToPrint);
}

// A blank memo, including one of whitespace only, gives no notice. Any other memo is prefixed as
// it stands, without trimming.
TEST(ReportNotice, MemoRule)
{
    const struct {
        QString memo;
        QString notice;
    } cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {QStringLiteral("本月起水费上调"), QStringLiteral("公告：本月起水费上调")},
        {QStringLiteral(" 周日停水 "), QStringLiteral("公告： 周日停水 ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(noticeFromMemo(c.memo), c.notice) << c.memo.toStdString();
}

TEST_F(ReportEngineTest, NoticeIsAskedOnlyWhenTemplateShowsItAndSettingsSaySo)
{
    writeTemplate(QStringLiteral("bill"), kBillTemplate);
    writeTemplate(QStringLiteral("Check-out"), "<p>{{#frDBDataSet1}}{{code}}{{/frDBDataSet1}}</p>");
    QStandardItemModel rows;
    fillRows(rows);
    QString typed;
    int asked = 0;
    // The dialog counts its calls and applies whatever the test last typed through
    // applyNoticeMemo.
    const NoticeDialog dialog = [&] { ++asked; applyNoticeMemo(typed); };
    const auto printBill = [&] {
        PrintJob job;
        job.templateName = QStringLiteral("bill");
        // Empty texts still count as supplied for the names the bill template uses.
        job.texts = {{QStringLiteral("memo_kdr"), QString()}, {QStringLiteral("Memocz"), QString()}};
        job.links = {{kLinkPrint, &rows}};
        job.writeNotice = true;
        Report report;
        EXPECT_TRUE(prepareDocument(job, report, dialog));
        return report.html();
    };

    // Clearing the stored notice first means the first print can only show what the dialog
    // applies.
    appState().printNotice.clear();
    appState().login.is_dy_tz = QStringLiteral("1");
    typed = QStringLiteral("本月起水费上调");
    EXPECT_TRUE(printBill().contains(QStringLiteral("公告：本月起水费上调")));
    typed.clear();
    // An empty typed memo gives an empty notice, so the Memo_tz section, with its 通知栏 label, is
    // dropped.
    EXPECT_FALSE(printBill().contains(QStringLiteral("通知栏")));
    // Both bill prints asked once each.
    EXPECT_EQ(asked, 2);

    // A template without Memo_tz never asks.
    PrintJob checkOut;
    checkOut.templateName = QStringLiteral("Check-out");
    checkOut.links = {{kLinkTzd, &rows}};
    Report report;
    // Check-out has no Memo_tz tag, so the count stays at 2 even though the setting is on.
    EXPECT_TRUE(prepareDocument(checkOut, report, dialog));
    EXPECT_EQ(asked, 2);

    // Settings off: the notice last set is printed without asking.
    appState().login.is_dy_tz = QStringLiteral("0");
    appState().printNotice = noticeFromMemo(QStringLiteral("周日停水"));
    typed = QStringLiteral("ignored");
    EXPECT_TRUE(printBill().contains(QStringLiteral("公告：周日停水")));
    EXPECT_EQ(asked, 2);
}
