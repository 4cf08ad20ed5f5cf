// The delivered vouchers printed from one row: the deposit receipt, the
// other-income receipt and the other-expense payment voucher (baseinfo), and
// the check-in receipt (client_into).
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include "base/AppState.h"
#include "print/ReportEngine.h"

#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QStandardItemModel>
#include <QTextDocument>

#include <utility>
#include <vector>

using namespace tw;
using tw::test::AppStateGuard;
using tw::test::Row;
using tw::test::rowsOf;

namespace {

// One voucher to print: its template, the single source row, the texts its HTML must contain, and
// the named texts passed to the job.
struct Voucher {
    const char *templateName;
    Row row;
    QStringList printed; // texts the filled voucher must hold
    QMap<QString, QString> texts = {}; // named texts beyond the operator and the company
};

// Pages the prepared voucher takes on its own page layout.
int pageCount(const Report &report, const QString &pdf)
{
    // Renders the report to a PDF at 300 dpi on the report's own page layout, so the page count
    // matches a print on that layout. The file is overwritten on each call.
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    writer.setPageLayout(report.pageLayout());
    return report.createDocument(&writer)->pageCount();
}

// These go into every job as Memocz and memo_kdr, and the company name is checked in every output.
const QString kCompany = QStringLiteral("福安物业管理有限公司");
const QString kOperator = QStringLiteral("李会计");

} // namespace

TEST(VoucherTemplatesTest, EachVoucherPrintsItsRowOnePagePerRecord)
{
    tw::test::TempDir data;
    AppStateGuard state(tw::test::sourceDir(), data.path());

    // Two deposit receipts (one positive, one negative offset), the other-income receipt, the
    // other-expense voucher and the check-in receipt. The check-in row's dxze reads 零元整, but the
    // words printed come from the dxze1 text.
    const Voucher vouchers[] = {
        {"Deposit",
         {{"id", qint64(5120)}, {"flag", qint64(29)}, {"name", QStringLiteral("陈建国")},
          {"expand1", QStringLiteral("13800138000")}, {"code", QStringLiteral("B203")},
          {"expand30", QStringLiteral("东区管理处")}, {"expand12", 500.0}, {"expand9", QStringLiteral("2024-04-02")},
          {"expand20", QStringLiteral("预订五月入住")}, {"dxze", QStringLiteral("伍佰元整")}},
         {QStringLiteral("定金收据"), QStringLiteral("陈建国"), "13800138000", "B203", QStringLiteral("东区管理处"),
          QStringLiteral("￥500.00 元"), QStringLiteral("伍佰元整"), "2024-04-02", QStringLiteral("预订五月入住"),
          QStringLiteral("编号：5120"), QStringLiteral("开单人：李会计")}},
        // A deposit offset row carries a negative amount.
        {"Deposit",
         {{"id", qint64(5121)}, {"flag", qint64(29)}, {"name", QStringLiteral("陈建国")},
          {"expand1", QStringLiteral("13800138000")}, {"code", QStringLiteral("B203")},
          {"expand30", QStringLiteral("东区管理处")}, {"expand12", -500.0}, {"expand9", QStringLiteral("2024-05-01")},
          {"expand20", QStringLiteral("定金对冲")}, {"dxze", QStringLiteral("负伍佰元整")}},
         {QStringLiteral("定金收据"), "B203", QStringLiteral("￥-500.00 元"), QStringLiteral("负伍佰元整"),
          QStringLiteral("定金对冲"), QStringLiteral("编号：5121"), QStringLiteral("开单人：李会计")}},
        {"Other",
         {{"id", qint64(4711)}, {"flag", qint64(8)}, {"code", QStringLiteral("A101")},
          {"expand3", QStringLiteral("王小明")}, {"expand2", QStringLiteral("停车费")}, {"expand12", 150.0},
          {"expand9", QStringLiteral("2024-03-05")}, {"expand20", QStringLiteral("三月份地面车位")},
          {"dxze", QStringLiteral("壹佰伍拾元整")}},
         {QStringLiteral("其他收入收据"), "A101", QStringLiteral("王小明"), QStringLiteral("停车费"),
          QStringLiteral("￥150.00 元"), QStringLiteral("壹佰伍拾元整"), QStringLiteral("三月份地面车位"),
          QStringLiteral("编号：4711"), QStringLiteral("开单人：李会计")}},
        {"Other1",
         {{"id", qint64(902)}, {"flag", qint64(23)}, {"name", QStringLiteral("楼道灯具更换")},
          {"expand2", QStringLiteral("维修费")}, {"expand12", 86.5}, {"expand9", QStringLiteral("2024-03-18")},
          {"expand20", QStringLiteral("三楼声控灯三只")}, {"dxze", QStringLiteral("捌拾陆元伍角")},
          {"expand30", QStringLiteral("王出纳")}},
         {QStringLiteral("其他支出凭单"), QStringLiteral("楼道灯具更换"), QStringLiteral("维修费"),
          QStringLiteral("￥86.50 元"), QStringLiteral("捌拾陆元伍角"), "2024-03-18", QStringLiteral("三楼声控灯三只"),
          QStringLiteral("王出纳"), QStringLiteral("编号：902"), QStringLiteral("开单人：李会计"),
          QStringLiteral("领款人")}},
        {"receipt",
         {{"id", qint64(3301)}, {"glc", QStringLiteral("一区")}, {"fw_code", QStringLiteral("A1#101")},
          {"zkhname", QStringLiteral("O'Neil")}, {"lxdh", QStringLiteral("13800000000")},
          {"startdate", QStringLiteral("2024-03-05")}, {"enddate", QStringLiteral("2025-03-04")},
          {"jzlx", QStringLiteral("季度交租")}, {"jfdate", 10}, {"fwzj", 1000.0}, {"yjfy", 2193.55},
          {"zjyxq", QStringLiteral("2024-06-10")}, {"yj1", 500.0}, {"yj2", 100.0}, {"yj3", 0.0}, {"yj4", 50.0},
          {"sbyj", 650.0}, {"ysje", 2871.9}, {"memo", QStringLiteral("钥匙两把")}, {"kdrq", QStringLiteral("2024-03-05")},
          {"dxze", QStringLiteral("零元整")}},
         {QStringLiteral("入住收据"), QStringLiteral("管理处：一区"), "A1#101", "O'Neil", "13800000000",
          QStringLiteral("2024-03-05 至 2025-03-04"), QStringLiteral("季度交租"), QStringLiteral("每月10号"),
          QStringLiteral("1,000.00 元"), QStringLiteral("2,193.55 元"), "2024-06-10",
          QStringLiteral("物业费 19.35　网络费 3.00"), QStringLiteral("650.00 元"), QStringLiteral("钥匙两把"),
          QStringLiteral("￥2,871.90 元"), QStringLiteral("贰仟捌佰柒拾壹元玖角"), QStringLiteral("编号：3301"),
          QStringLiteral("开单人：李会计")},
         // The amount in words is a text of its own: the row's dxze is not the amount due.
         {{QStringLiteral("dxze1"), QStringLiteral("贰仟捌佰柒拾壹元玖角")},
          {QStringLiteral("Memojf"), QStringLiteral("每月10号")},
          {QStringLiteral("Memofy"), QStringLiteral("物业费 19.35　网络费 3.00")}}},
    };

    for (const Voucher &v : vouchers) {
        SCOPED_TRACE(v.templateName);
        // Handed to rowsOf as the parent of what it builds. It stays alive for both record counts
        // of this voucher and goes with the loop body.
        QObject owner;
        // Each voucher is printed with one record and then with two, so the page-break rule is
        // checked both ways.
        for (const int records : {1, 2}) {
            SCOPED_TRACE(records);
            PrintJob job;
            job.templateName = QString::fromUtf8(v.templateName);
            job.texts = v.texts;
            job.texts.insert(QStringLiteral("memo_kdr"), kOperator);
            job.texts.insert(QStringLiteral("Memocz"), kCompany);
            // Binds the template's dataset, named by documentLink, to rowsOf's copies of the row.
            // The page checks below expect the second copy to carry the id plus one.
            job.links = {{documentLink(job.templateName), rowsOf(v.row, records, &owner)}};
            job.writeFooter = true;
            Report report;
            // prepareDocument must fill the template from the job before any text or layout is
            // checked.
            ASSERT_TRUE(prepareDocument(job, report, {}));

            const QString html = report.html();
            QStringList missing;
            // Beside the voucher's own texts, the company name and the vendor footer must appear,
            // since writeFooter is set.
            for (const QString &text : v.printed + QStringList{kCompany, vendorFooter()}) {
                if (!html.contains(text))
                    missing << text;
            }
            EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(" | ")).toStdString()
                                           << "\n" << html.toStdString();

            // Every delivered voucher is A5 landscape.
            const QPageLayout page = report.pageLayout();
            EXPECT_EQ(page.pageSize().id(), QPageSize::A5);
            EXPECT_EQ(page.orientation(), QPageLayout::Landscape);

            // Every record but the first starts a page, and each fits on one.
            const qsizetype breakAt = html.indexOf(QLatin1String("page-break-before"));
            // One record must produce no page break at all.
            if (records == 1) {
                EXPECT_EQ(breakAt, -1);
            } else {
                // The first pair of each row is its id.
                const qint64 id = v.row.front().second.toLongLong();
                EXPECT_EQ(html.count(QLatin1String("page-break-before")), 1);
                // The single break falls between the first record's number and the second's, so
                // the second record starts the new page.
                EXPECT_GT(breakAt, html.indexOf(QStringLiteral("编号：%1").arg(id)));
                EXPECT_LT(breakAt, html.indexOf(QStringLiteral("编号：%1").arg(id + 1)));
            }
            // The PDF has exactly as many pages as records, so no record runs over onto another
            // page.
            EXPECT_EQ(pageCount(report, data.file(QStringLiteral("voucher.pdf"))), records);
        }
    }
}
