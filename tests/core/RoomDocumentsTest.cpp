// The documents of a let room printed from its tenancy row: the lease contract
// (contract) and the deposit slip (yajin).
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "print/ReportEngine.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QPdfWriter>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>

#include <utility>
#include <vector>

using namespace tw;
using tw::test::AppStateGuard;
using tw::test::missingIn;
using tw::test::Row;
using tw::test::rowsOf;
using tw::test::withoutBlanks;

namespace {

// One template under test: the row and named texts it is filled from, the lines its output must
// contain, and the page setup and page count it must keep; the shared test runs every check on
// each instance.
struct Document {
    const char *templateName;
    QString firstLine; // the line a record starts with
    Row row;
    // Named texts handed to the job beside the row; each template reads its own keys, used here as
    // they stand.
    QMap<QString, QString> texts;
    QStringList printed; // texts the filled document must read, blanks aside
    // Expected id of the prepared report's page size; the job sets neither this nor the
    // orientation below, so both come from the template.
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    int maxPages; // pages one record may take
};

// Shared by both documents' texts and expected lines, so the two stay in step.
const QString kCompany = QStringLiteral("福安物业管理有限公司");
const QString kEquipment = QStringLiteral("电视柜1个，空调2个");

// The row of the contract query: tenancy, client, room and building.
Row contractRow()
{
    // Columns keep their query names; dates are QDate and amounts doubles, so the expected lines
    // test the report's own formatting: 1800.0 must print as 1,800.00, QDate(2024, 5, 1) as
    // 2024-05-01, and jfdate 5 as the pay day 5.
    return {{"zkhname", QStringLiteral("陈小华")},
            {"lxdh", QStringLiteral("13800138000")},
            {"sfzh", QStringLiteral("440301199203084526")},
            {"startdate", QDate(2024, 5, 1)},
            {"enddate", QDate(2025, 4, 30)},
            {"fwzj", 1800.0},
            {"jzlx", QStringLiteral("月交租")},
            {"jfdate", qint64(5)},
            {"sbyj", 3900.0},
            {"yj1", 3600.0},
            {"yj2", 200.0},
            {"yj3", 100.0},
            {"yj4", 0.0},
            {"fw_code", QStringLiteral("B203")},
            {"glc", QStringLiteral("东区管理处")},
            {"memo", QStringLiteral("阳台可养花")},
            {"name", QStringLiteral("陈建国")},
            {"expand2", QStringLiteral("440301198506153217")},
            {"expand4", QStringLiteral("0755-83214567")},
            {"mj", QStringLiteral("36.5")},
            {"fwmemo", QStringLiteral("朝南，带独立卫生间")},
            {"addr", QStringLiteral("莲花路88号福安公寓")}};
}

Document contract()
{
    // Expected lines are matched with blanks removed, so fields printed side by side, such as a
    // name, an ID number and a phone, run together in one string; the last line holds only the
    // date labels because no column fills them.
    return {"contract",
            QStringLiteral("房屋租赁合同"),
            contractRow(),
            {{QStringLiteral("Memofh"), QStringLiteral("B203")},
             {QStringLiteral("Memocz"), kCompany},
             {QStringLiteral("Memosb"), kEquipment}},
            {QStringLiteral("房屋租赁合同"), QStringLiteral("管理处：东区管理处"),
             QStringLiteral("出租方（甲方）：") + kCompany,
             QStringLiteral("承租方（乙方）：陈建国身份证号码：440301198506153217联系电话：0755-83214567"),
             QStringLiteral("入住人：陈小华身份证号码：440301199203084526联系电话：13800138000"),
             QStringLiteral("坐落于莲花路88号福安公寓的B203号房屋"), QStringLiteral("建筑面积36.5平方米"),
             QStringLiteral("房屋现状说明：朝南，带独立卫生间"), QStringLiteral("自2024-05-01起至2025-04-30止"),
             QStringLiteral("月租金为人民币1,800.00元"), QStringLiteral("支付方式：月交租"),
             QStringLiteral("应于每月5日前"), QStringLiteral("押金共计人民币3,900.00元"),
             QStringLiteral("3,600.00元200.00元100.00元0.00元"), QStringLiteral("设备：") + kEquipment + "。",
             QStringLiteral("补充约定：阳台可养花"), QStringLiteral("出租方（甲方）：") + kCompany + "承租方（乙方）：陈建国",
             QStringLiteral("签约日期：年月日签约日期：年月日")},
            QPageSize::A4,
            QPageLayout::Portrait,
            2};
}

// The slip's first line is kCompany, given through Memocz, not a title; the amount in words comes
// in as the dxze1 text rather than from sbyj, while sbyj 3900.0 must still print as ￥3,900.00.
Document depositSlip()
{
    return {"yajin",
            kCompany,
            {{"zkhname", QStringLiteral("陈小华")},
             {"lxdh", QStringLiteral("13800138000")},
             {"startdate", QDate(2024, 5, 1)},
             {"enddate", QDate(2025, 4, 30)},
             {"sbyj", 3900.0},
             {"yj1", 3600.0},
             {"yj2", 200.0},
             {"yj3", 100.0},
             {"yj4", 0.0},
             {"fw_code", QStringLiteral("B203")},
             {"name", QStringLiteral("陈建国")},
             {"expand2", QStringLiteral("440301198506153217")},
             {"expand3", QStringLiteral("王丽")},
             {"expand4", QStringLiteral("0755-83214567")},
             {"fh", QStringLiteral("B203")},
             {"expand20", QStringLiteral("钥匙两把，门禁卡一张")},
             {"dsf", 50.0},
             {"qtf", 20.0}},
            {{QStringLiteral("dxze1"), QStringLiteral("叁仟玖佰元整")},
             {QStringLiteral("Memocz"), kCompany},
             {QStringLiteral("memo_kdr"), QStringLiteral("李会计")}},
            {kCompany, QStringLiteral("押金单"), QStringLiteral("客户名称陈建国证件号码440301198506153217"),
             QStringLiteral("联系人王丽联系电话0755-83214567"), QStringLiteral("承租人陈小华承租人电话13800138000"),
             QStringLiteral("房号B203租赁期限2024-05-01至2025-04-30"),
             QStringLiteral("房屋押金3,600.00元水电押金200.00元"), QStringLiteral("设备押金100.00元其他押金0.00元"),
             QStringLiteral("管理费50.00元其他费20.00元"), QStringLiteral("备注钥匙两把，门禁卡一张"),
             QStringLiteral("押金合计(小写)￥3,900.00元"), QStringLiteral("押金合计(大写)叁仟玖佰元整"),
             QStringLiteral("开单人：李会计")},
            QPageSize::A5,
            QPageLayout::Landscape,
            1};
}

// Prepares the document for `records` copies of its row, with the footer.
void prepare(const Document &d, int records, Report &report, QObject *owner)
{
    // Only the template, texts, links and footer flag are set; the page layout is left to the
    // template.
    PrintJob job;
    job.templateName = QString::fromUtf8(d.templateName);
    job.texts = d.texts;
    // The template's link gets `records` copies of the same row, created with `owner`, which each
    // caller keeps alive while the report is read.
    job.links = {{documentLink(job.templateName), rowsOf(d.row, records, owner)}};
    job.writeFooter = true;
    // A failed ASSERT here only leaves this helper, which is why every caller checks
    // HasFatalFailure afterwards.
    ASSERT_TRUE(prepareDocument(job, report, {}));
}

// Lays the document out without a paint device; used for content checks, never for page positions.
QString readingOf(const Report &report) { return report.createDocument()->toPlainText(); }

// The prepared document laid out on its pages: how many there are, and the
// page each line reading `line` is on with its distance from the page's top
// (a share of the page's height).
struct Pages {
    int count = 0;
    QList<std::pair<int, double>> places;
};

// Lays the document out for a 300 dpi PDF writer with the report's page layout, so page breaks are
// those of printing. Each block whose whole text equals `line` is recorded in document order as
// the whole part of top / height and its remainder; with height 1000 and top 2050 that is page 2
// at 0.05.
Pages pagesOf(const Report &report, const QString &line, const QString &pdf)
{
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    writer.setPageLayout(report.pageLayout());
    const auto doc = report.createDocument(&writer);
    // The page height is in the writer's device units, the same units as the block rectangles
    // below, so the ratio needs no conversion.
    const double height = doc->pageSize().height();
    Pages pages;
    pages.count = doc->pageCount();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text() != line)
            continue;
        const double top = doc->documentLayout()->blockBoundingRect(b).top();
        const int page = int(top / height);
        pages.places.append({page, top / height - page});
    }
    return pages;
}

} // namespace

TEST(RoomDocumentsTest, EachDocumentPrintsItsRowAndStartsEveryRecordOnANewPage)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());

    // Each document is prepared once with one record and once with two; the one-record page count
    // is the per-record baseline the two-record run must repeat.
    for (const Document &d : {contract(), depositSlip()}) {
        SCOPED_TRACE(d.templateName);
        // Declared outside the records loop so the row models of both runs stay alive until this
        // document is done.
        QObject owner;
        int pagesOfOne = 0;
        for (const int records : {1, 2}) {
            SCOPED_TRACE(records);
            Report report;
            prepare(d, records, report, &owner);
            // Return ends the whole test, since the failed ASSERT in prepare could not.
            if (HasFatalFailure())
                return;

            const QString text = readingOf(report);
            // The footer text is expected too because prepare sets writeFooter.
            const QStringList missing = missingIn(text, d.printed + QStringList{vendorFooter()});
            EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(" | ")).toStdString()
                                           << "\n" << text.toStdString();

            EXPECT_EQ(report.pageLayout().pageSize().id(), d.size);
            EXPECT_EQ(report.pageLayout().orientation(), d.orientation);

            // Every record starts at the top of a new page and takes as many pages as the first.
            const Pages pages = pagesOf(report, d.firstLine, data.file(QStringLiteral("document.pdf")));
            // The same file is rewritten on each run; only its laid-out document is measured, and
            // the one-record run sets the baseline.
            if (records == 1)
                pagesOfOne = pages.count;
            // With two records the count must double: a two-page contract gives 4 pages, and its
            // second record must start on page index 2.
            EXPECT_EQ(pages.count, records * pagesOfOne);
            // Exactly one block per record may read firstLine, so a whole-line repeat of it
            // elsewhere in the template fails here; the ASSERT also keeps the indexing below in
            // range.
            ASSERT_EQ(pages.places.size(), records);
            for (int r = 0; r < records; ++r) {
                EXPECT_EQ(pages.places[r].first, r * pagesOfOne) << "record " << r + 1;
                // The record's first line must sit within the top tenth of its page.
                EXPECT_LT(pages.places[r].second, 0.1) << "record " << r + 1;
            }
        }
        // Checked once both runs are done, against the template's allowed pages per record.
        EXPECT_GE(pagesOfOne, 1);
        EXPECT_LE(pagesOfOne, d.maxPages);
    }
}

// The pay day prints as the day of the month, or as the text the command gives
// (a pay day of 0 is the month's end); equipment and optional room texts.
TEST(RoomDocumentsTest, ContractPayDayEquipmentAndOptionalTexts)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());

    struct Case {
        qint64 payDay;
        QString payDayText; // Memojf; not written when empty
        QString equipment;
        QString remarks; // fwmemo
        QStringList printed;
        QStringList absent;
    };
    // The first case gives a plain day and no Memojf, so no month-end wording may appear; the
    // second gives day 0 with Memojf and empty equipment and remarks, which must print 无 for
    // equipment and leave the remarks line out entirely.
    const Case cases[] = {
        {15, {}, QStringLiteral("空调1个"), QStringLiteral("朝北"),
         {QStringLiteral("应于每月15日前"), QStringLiteral("设备：空调1个。"), QStringLiteral("房屋现状说明：朝北")},
         {QStringLiteral("月底")}},
        {0, QStringLiteral("每月月底"), {}, {},
         {QStringLiteral("应于每月月底前"), QStringLiteral("设备：无。")},
         {QStringLiteral("每月0日"), QStringLiteral("房屋现状说明")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payDay);
        Document d = contract();
        // Changes the copied row in place through the references; every other column keeps
        // contract()'s value.
        for (auto &[name, value] : d.row) {
            if (qstrcmp(name, "jfdate") == 0)
                value = c.payDay;
            else if (qstrcmp(name, "fwmemo") == 0)
                value = c.remarks;
        }
        // Always overwritten, even with empty text, so the second case reaches the template's
        // empty-equipment output.
        d.texts[QStringLiteral("Memosb")] = c.equipment;
        // Left unset when empty, so the first case runs the template without a Memojf key.
        if (!c.payDayText.isEmpty())
            d.texts[QStringLiteral("Memojf")] = c.payDayText;

        QObject owner;
        Report report;
        prepare(d, 1, report, &owner);
        if (HasFatalFailure())
            return;
        const QString text = readingOf(report);
        const QStringList missing = missingIn(text, c.printed);
        EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(" | ")).toStdString() << "\n"
                                       << text.toStdString();
        // Absences are tested on the blank-free text so layout spacing cannot hide a match.
        for (const QString &a : c.absent)
            EXPECT_FALSE(withoutBlanks(text).contains(a)) << a.toStdString();
    }
}

// The saved contract reads back with the tenancy's texts.
TEST(RoomDocumentsTest, ContractPdfReadsBack)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());

    QObject owner;
    Report report;
    prepare(contract(), 1, report, &owner);
    if (HasFatalFailure())
        return;
    const QString pdf = data.file(QStringLiteral("contract.pdf"));
    // exportPdf must report success before the file is read back.
    ASSERT_TRUE(report.exportPdf(pdf));

    const QString text = tw::test::pdfText(pdf);

    // Only key pieces are searched for in the text taken from the file, not the whole expected
    // lines.
    const QStringList missing = missingIn(
        text, {QStringLiteral("房屋租赁合同"), QStringLiteral("陈小华"), QStringLiteral("B203"), "2024-05-01",
               "2025-04-30", "1,800.00", "440301198506153217", kEquipment, kCompany});
    EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(" | ")).toStdString() << "\n"
                                   << text.toStdString();
}
