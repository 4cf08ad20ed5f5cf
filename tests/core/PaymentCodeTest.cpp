/*
 * Checks the QR image drawn for a payment link, and that a fee notice built from the bill2
 * template carries that image and the charge id only when the settings hold a link. The notice
 * test runs the same job twice, once without and once with a link, so every assertion compares
 * against withCode.
 */
#include "print/PaymentCode.h"
#include "print/ReportEngine.h"
#include "support/DbFixture.h"

#include <QStandardItemModel>

using namespace tw;

TEST(PaymentCodeImage, QrCodeHasAQuietZoneAndRefusesWhatItCannotHold)
{
    const QImage code = qrCodeImage("https://pay.example.com/x", 4);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    EXPECT_EQ(code.pixelColor(0, 0), QColor(Qt::white));
    // Pixel 15 is still white and pixel 16 is the first dark one, so the four quiet-zone modules
    // end at pixel 15 and each module is 4 pixels wide.
    EXPECT_EQ(code.pixelColor(15, 15), QColor(Qt::white));      // four modules of quiet zone
    EXPECT_EQ(code.pixelColor(16, 16), QColor(Qt::black));      // the finder pattern's corner
    EXPECT_EQ(test::refusal([] { qrCodeImage("   "); }), "收款链接不能为空!");
    // One byte past kPayLinkMaxBytes must be refused, but only a non-empty refusal text is checked
    // here, not its wording.
    EXPECT_FALSE(test::refusal([] { qrCodeImage(QString(kPayLinkMaxBytes + 1, 'x')); }).isEmpty());
}

namespace {

class PaymentCodeNotice : public test::DbFixture {};

} // namespace

TEST_F(PaymentCodeNotice, FeeNoticeShowsTheCodeOnlyWhenOneIsSet)
{
    appState().programDir = test::sourceDir();
    QStandardItemModel rows;
    rows.setHorizontalHeaderLabels({"id", "fw_code", "ysje"});
    rows.appendRow({new QStandardItem("57"), new QStandardItem("A1#101"), new QStandardItem("1234.50")});
    // The same rows model serves both passes. Only settings.payLink differs, so the image, the id
    // text and the image resource all appear together or not at all.
    for (const bool withCode : {false, true}) {
        RuntimeSettings settings;
        if (withCode)
            settings.payLink = "https://pay.example.com/x";
        PrintJob job;
        job.templateName = "bill2";
        job.links = {{kLinkTzd, &rows}};
        job.emptyRows = EmptyRows::Print;
        addPaymentCode(job, settings);
        Report report;
        ASSERT_TRUE(prepareDocument(job, report, {}));
        EXPECT_EQ(report.html().contains("<img src=\"" + kPayCodeResource + "\""), withCode);
        EXPECT_EQ(report.html().contains("单号：<b>57</b>"), withCode);
        EXPECT_EQ(job.images.contains(kPayCodeResource), withCode);
    }
}
