// 对账单: the window finds a let room by number or tenant, shows its
// statement as it prints, and prints it, saves it as PDF or as a picture;
// 欠费明细 opens it on the selected room.
#include "base/Clock.h"
#include "charging/Payments.h"
#include "charging/SingleSettlement.h"
#include "print/Picture.h"
#include "print/forms/PictureWindow.h"
#include "reports/forms/ArrearsForm.h"
#include "reports/forms/ReminderPages.h"
#include "reports/forms/StatementForm.h"
#include "support/DbFixture.h"
#include "support/Desktop.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Fixture with rooms 30 and 31 let to tenants 40 and 41. Each room has a March 2024 settlement.
// Room 30's charge has a WeChat payment of 600, and the clock is fixed at 2024-03-15.
class StatementWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered templates
        // Both rooms have expand10 = 1. The vacant-room test adds one with 0.
        dm->Exec("insert into baseinfo(id, flag, code, expand5, zjyxq, yskye, expand10, bm_id) "
                 "values(30, 4, 'A1#101', '1000', '2024-03-10', 0, 1, 1), (31, 4, 'B2#201', '800', '2024-03-01', 0, 1, 2)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1), "
                 "(41, 2, '41', '王五', 1)");
        // Tenancy 50 for room 30 starts on 2024-01-10 and holds a deposit (sbyj) of 2000. That
        // date becomes the statement's default start, and the deposit appears as 2,000.00.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, sbyj, "
                 "cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 1, '2024-01-10', '2024-12-09', 2000, '2024-01-10'), "
                 "(51, 1, 31, 41, '月交租', 1, 1, '2024-01-01', '2024-12-31', 0, '2024-01-01')");
        // Settling 202403 for each room creates the charge rows in cb that the statement lists.
        for (qint64 room : {30, 31})
            SaveSingleSettlement(*dm, BeginSettlement(*dm, room, "202403"), 0, CurrentSettlementPolicy(*dm), "张三");
        // Room 30's charge amount (ysje) is kept in due, so the test can work out the closing
        // balance without hard-coding the settlement's result.
        const qint64 charge = dm->Scalar("select id from cb where fw_id = 30").toLongLong();
        due = dm->Scalar(Statement("select ysje from cb where id = ?", {charge})).toDouble();
        // Of the figures passed here, 600 is the one the statement later shows as paid. The
        // closing balance is expected to be due less 600.
        CollectCharge(*dm, {charge, due, 600, today(), QStringLiteral("张三"), PaymentMethod::WeChat});
    }

    // ScopedClock makes today() return 2024-03-15, both for the payment date and for the window's
    // default end date.
    ScopedClock clock{QDate(2024, 3, 15)};
    test::CapturedDialogs dialogs;
    test::CapturedFiles files;
    double due = 0;
};

} // namespace

TEST_F(StatementWindow, FindsTheRoomByTenantAndShowsItsLinesAndBalance)
{
    TfrmDzd window(nullptr, dm.get());
    // Typing 李 leaves one room: the search matches tenant 李四's name, since neither room code
    // contains it.
    EXPECT_EQ(window.roomList()->count(), 2);
    window.searchEntry()->setText("李");
    ASSERT_EQ(window.roomList()->count(), 1);
    window.roomList()->setCurrentRow(0);
    EXPECT_EQ(window.statement().room, "A1#101");
    EXPECT_EQ(window.fromEdit()->date(), QDate(2024, 1, 10)) << "the tenancy's start";
    EXPECT_EQ(window.toEdit()->date(), QDate(2024, 3, 15));
    const QString shown = window.view()->toPlainText();
    EXPECT_TRUE(shown.contains("租 户 对 账 单"));
    EXPECT_TRUE(shown.contains("2024年03月费用"));
    EXPECT_TRUE(shown.contains("微信"));
    EXPECT_TRUE(shown.contains("600.00"));
    EXPECT_TRUE(shown.contains("2,000.00")) << "the deposit held";
    // The closing balance is due rounded to cents, less 600. A due of 1000, for example, would
    // close at 400.
    EXPECT_EQ(window.statement().closing, RoundCents(due) - RoundCents(600));
    EXPECT_TRUE(shown.contains(window.statement().closing.shown())) << shown.toStdString();

    // A reversed period is refused; one after everything opens and closes at
    // the balance.
    window.fromEdit()->setDate(QDate(2024, 3, 16));
    EXPECT_FALSE(window.refresh());
    EXPECT_EQ(messages.messages.last(), "开始日期不能大于结束日期");
    // The period 2024-03-16 to 2024-04-30 comes after every charge and payment. It has no lines,
    // and its opening equals its closing.
    window.toEdit()->setDate(QDate(2024, 4, 30));
    ASSERT_TRUE(window.refresh());
    EXPECT_TRUE(window.statement().lines.empty());
    EXPECT_EQ(window.statement().opening, window.statement().closing);
}

TEST_F(StatementWindow, PrintsSavesAPdfAndMakesAPicture)
{
    TfrmDzd window(nullptr, dm.get());
    ASSERT_TRUE(window.showRoom(30));
    QString printed;
    // CapturedPreviews hands each report to the callback instead of opening a preview, so the
    // printed HTML can be checked.
    test::CapturedPreviews previews([&](const Report &r) { printed = r.html(); });
    window.preview();
    EXPECT_TRUE(printed.contains("A1#101"));

    const QString pdf = dir.file("对账单.pdf");
    // The chooser checks that the suggested path lies under exports and ends in .pdf, then returns
    // a name without the suffix. The file that then exists shows that savePdf adds .pdf itself.
    files.choose = [&](const QString &suggested) {
        EXPECT_TRUE(suggested.contains("exports")) << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith(".pdf"));
        return dir.file("对账单");
    };
    window.savePdf();
    EXPECT_TRUE(QFile::exists(pdf)) << "the suffix added";
    ASSERT_EQ(files.saved.size(), 1);

    QSize picture;
    // The picture window is captured, not shown. It must come out wider than kPictureWidth times
    // kPictureScale.
    dialogs.handle<TfrmPicture>([&](TfrmPicture &w) { picture = w.picture().size(); });
    window.picture();
    EXPECT_GT(picture.width(), kPictureWidth * kPictureScale);
    EXPECT_GT(picture.height(), 0);
}

TEST_F(StatementWindow, AVacantRoomIsRefusedWithASentence)
{
    // Room 32 has expand10 = 0 and no tenancy. showRoom refuses it and gives a message.
    dm->Exec("insert into baseinfo(id, flag, code, expand10) values(32, 4, 'C3#301', 0)");
    TfrmDzd window(nullptr, dm.get());
    EXPECT_FALSE(window.showRoom(32));
    ASSERT_FALSE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.messages.last().contains("没有租户")) << messages.messages.last().toStdString();
}
