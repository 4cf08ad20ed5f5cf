// The browse windows, the launcher and the supplier window, opened as the
// dispatcher opens them.
#include "reports/forms/BrowseForms.h"
#include "reports/forms/WelcomeForm.h"
#include "base/AppState.h"
#include "base/Version.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

// Fixture with meter captions db=电 and sb1=空调, client 500, rooms 30 and 31, readings for 202403
// (ids 1, 2) and 202402 (id 3), two refunds and three check-ins. Only check-in 1 has istrue 0.
class BrowseWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        configureCaptions("db=电\nsb1=空调\n");
        dm->Exec("insert into baseinfo(id, flag, name) values(500, 2, '李四')");
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand10, yskye, expand5, sbsl1) values"
                 "(30, 4, 'A101', '一区', 1, 100, '1000', 2), (31, 4, 'A102', '一区', 0, 0, '800', 1)");
        dm->Exec("insert into cb(id, fw_id, kh_id, thismonth, fw_code, lxr, isover, ssje, fwzj, ydl) values"
                 "(1, 30, 500, 202403, 'A101', '李四', 1, 100.10, 1000, 10), "
                 "(2, 31, null, 202403, 'A102', null, 0, 50, 800, 5.5), "
                 "(3, 30, 500, 202402, 'A101', '李四', 1, 70, 1000, 8)");
        dm->Exec("insert into tf(id, fw_code, tfdate, tfje) values(1, 'A101', '2024-03-10', 300), "
                 "(2, 'A102', '2024-03-09', 20)");
        dm->Exec("insert into client_into(id, istrue, fw_code, kdrq, hj, ysje) values"
                 "(1, 0, 'A101', '2024-03-02', 1000, 1000), (2, 1, 'A102', '2024-03-09', 500, 500), "
                 "(3, 1, 'A103', '2024-02-09', 700, 700)");
    }

    // Collects header captions of visible columns only, in column order, so a hidden column's
    // caption never matches.
    static QStringList captions(const QTableView *view)
    {
        QStringList out;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                out << view->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }

    // Pinned date for all tests here; the default ranges of the browse windows follow from it.
    ScopedClock clock{QDate(2024, 3, 10)};
};

TEST_F(BrowseWindows, EachOpensFromItsActionWithItsRowsTotalsAndColumns)
{
    test::ProgramDm program(dm.get());
    registerBrowseForms();
    const struct {
        const char *action, *window, *title;
        int rows;
        const char *footer, *column;
    } windows[] = {
        {"act_qry_cb", "TfrmQry_cb", "抄表数据浏览", 2, "合计（2笔）  房屋租金：1,800.00   冷水用量：0   热水用量：0   电用量：15.5", "电用量"},
        {"act_qry_money", "TfrmQry_money", "房屋收费浏览", 1, "财务实收金额：100.10", "滞纳金"},
        {"act_qry_tf", "TfrmQry_tf", "退房浏览", 1, "退还金额：300.00", "退房日期"},
        {"act_qry_rz", "TfrmQry_rz", "客户入住浏览", 2, "财务实收金额：1,500.00", "财务收费日期"},
        {"act_fwsb", "TfrmQry_fwsb", "房屋设备查看", 2, "房屋租金：1,800.00   空调：3", "空调"},
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.action);
        // whileModal runs the first lambda, which opens a modal window, and calls the second with
        // the widget shown. SCOPED_TRACE tags any failure with the action name.
        test::whileModal([&] { Tclass_ctr_form::instance().Execute(QString::fromLatin1(w.action)); },
                         [&](QWidget *shown) {
                             EXPECT_EQ(str(shown->objectName()), w.window);
                             EXPECT_EQ(str(shown->windowTitle()), w.title);
                             auto *form = qobject_cast<TfrmBase_Qry *>(shown);
                             ASSERT_NE(form, nullptr);
                             EXPECT_EQ(form->list().recordCount(), w.rows);
                             EXPECT_TRUE(form->footerText().contains(QString::fromUtf8(w.footer)))
                                 << str(form->footerText());
                             EXPECT_TRUE(captions(form->view()).contains(QString::fromUtf8(w.column)));
                         });
    }
    // Removes these codes from the shared form registry so the registrations do not carry into
    // later tests.
    for (int code : {110, 53, 52, 90, 113, 201})
        unregisterForm(code);
}

TEST_F(BrowseWindows, PaidChargesAndLetRoomsAreHighlighted)
{
    TfrmQry_cb readings(nullptr, dm.get());
    ASSERT_TRUE(readings.refresh());
    const QAbstractItemModel *m = readings.view()->model();
    const int paid = captions(readings.view()).indexOf(QStringLiteral("是否缴费"));
    ASSERT_GE(paid, 0);
    // Each row's 是否缴费 text mirrors its isover value, and only paid rows get a background in column
    // 0.
    for (int r = 0; r < m->rowCount(); ++r) {
        const bool isPaid = readings.list().value(r, "isover").toInt() == 1;
        EXPECT_EQ(str(m->index(r, paid).data().toString()), isPaid ? "是" : "否");
        EXPECT_EQ(m->index(r, 0).data(Qt::BackgroundRole).isValid(), isPaid);
    }
    EXPECT_TRUE(captions(readings.view()).contains(QStringLiteral("冷水刻度")))
        << "an unconfigured meter keeps its usual name";

    // Room 30, with expand10 1, gets the configured green background. Room 31, with expand10 0,
    // gets none.
    TfrmQry_fwsb rooms(nullptr, dm.get());
    ASSERT_TRUE(rooms.refresh());
    EXPECT_EQ(rooms.view()->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
              appState().styleGreen.background);
    EXPECT_FALSE(rooms.view()->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
}

TEST_F(BrowseWindows, ReversedMonthsAreRefusedAndEqualMonthsListed)
{
    TfrmQry_cb readings(nullptr, dm.get());
    // An equal start and end month lists the two 202403 readings. A reversed range shows the
    // message and keeps the list, and 202402–202403 lists all three.
    readings.setMonths(2024, 3, 2024, 3);
    EXPECT_EQ(readings.list().recordCount(), 2);
    readings.setMonths(2024, 4, 2024, 2);
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "开始月份不能大于结束月份!");
    EXPECT_EQ(readings.list().recordCount(), 2) << "the list stays as it was";
    readings.setMonths(2024, 2, 2024, 3);
    EXPECT_EQ(readings.list().recordCount(), 3);

    TfrmQry_rz checkIns(nullptr, dm.get());
    // A start date one day after the pinned date is refused, so the end date must default to
    // before 2024-03-11.
    checkIns.fromDate()->setDate(QDate(2024, 3, 11));
    EXPECT_FALSE(checkIns.refresh());
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "开始日期不能大于结束日期");
}

TEST_F(BrowseWindows, TheBillIsReprintedForTheSelectedChargeOnly)
{
    // Points the program directory at the source tree so the report engine finds the bill
    // templates.
    appState().programDir = test::sourceDir(); // the delivered templates
    TfrmQry_money charges(nullptr, dm.get());
    int shown = 0;
    // Counts report previews instead of showing them.
    test::CapturedPreviews previews([&](const Report &) { ++shown; });
    ASSERT_TRUE(charges.refresh());
    charges.reprintBill();
    EXPECT_EQ(shown, 1);

    // January 2023 has no charges, so reprinting shows 没有数据打印 and opens no preview.
    charges.setMonths(2023, 1, 2023, 1);
    ASSERT_EQ(charges.list().recordCount(), 0);
    charges.reprintBill();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "没有数据打印");
}

TEST_F(BrowseWindows, TheLauncherOpensItsWindowsAndGetsItsCodeBack)
{
    test::ProgramDm program(dm.get());
    registerBrowseForms();
    test::whileModal([] { Tclass_ctr_form::instance().Execute(QStringLiteral("act_qry1")); }, [](QWidget *launcher) {
        EXPECT_EQ(str(launcher->windowTitle()), "数据浏览");
        for (const char *action : {"act_qry_money", "act_qry_cb", "act_qry_tf", "act_qry_rz"}) {
            auto *button = launcher->findChild<QPushButton *>(QString::fromLatin1(action));
            ASSERT_NE(button, nullptr) << action;
            test::whileModal([&] { button->click(); },
                             [](QWidget *w) { EXPECT_NE(qobject_cast<TfrmBase_Qry *>(w), nullptr); });
            // After each child window closes, the launcher's code 110 is back in force.
            EXPECT_EQ(appState().currentFormCode, 110);
        }
    });
    for (int code : {110, 53, 52, 90, 113, 201})
        unregisterForm(code);
}

TEST_F(BrowseWindows, TheSupplierWindowShowsLoginIniAndOpensTheSite)
{
    // The [login1] values become the about window's labels once loadConfiguration reads the file.
    test::writeFile(dir.file("login.ini"), "[login1]\ncomp=四方物业\ntel=0571-1234567\nemail=a@b.cn\n"
                                           "www=www.sifang.cn\nsj=13800000000\n");
    appState().loadConfiguration();
    // Set beforehand so the test can check that this code returns after the about window closes.
    appState().currentFormCode = 110;
    registerWelcomeForm();
    QUrl opened;
    test::CapturedFiles files;
    // Intercepts the opening of a URL: it records the address and reports success.
    files.address = [&](const QUrl &u) {
        opened = u;
        return true;
    };
    test::whileModal([] { Tclass_ctr_form::instance().Execute(QStringLiteral("act_help_about")); },
                     [&](QWidget *w) {
                         auto *about = qobject_cast<TfrmWelcome *>(w);
                         ASSERT_NE(about, nullptr);
                         EXPECT_EQ(str(about->windowTitle()), "关于...");
                         EXPECT_EQ(about->findChild<QLabel *>("product")->text(), "Tenwick " + programVersion());
                         EXPECT_EQ(str(about->findChild<QLabel *>("comp")->text()), "四方物业");
                         EXPECT_EQ(str(about->findChild<QLabel *>("sj")->text()), "13800000000");
                         Q_EMIT about->findChild<QLabel *>("www")->linkActivated(QStringLiteral("#"));
                         EXPECT_EQ(appState().currentFormCode, formcode::SupplierInfo);
                     });
    EXPECT_EQ(opened, QUrl(QStringLiteral("http://www.sifang.cn")));
    EXPECT_EQ(appState().currentFormCode, 110) << "the code in force before comes back";
    unregisterForm(formcode::SupplierInfo);
}

} // namespace
