/*
 * Tests the supplementary-charge windows against room 30, whose balance (yskye) starts at 300 and
 * whose tenancy holds a deposit of 200. The quick-entry window recomputes its total and balance
 * when an entry is left. The list window adds, corrects, prints and deletes charges, and refuses
 * rows locked by another operator. The correction window changes a paid charge only after the
 * operator confirms. Each test drives the entries through typeAndLeave, then checks the bfy or cb
 * rows, the room balance and the HTML captured from the print previews.
 */
#include "charging/forms/SupplementaryForm.h"
#include "base/Clock.h"
#include "charging/forms/ChargeCorrectionForm.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "widgets/RecordWidgets.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

class SupplementaryWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered templates
        // The captions file written into the data folder must be loaded through loadConfiguration
        // before any window is built.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\n");
        appState().loadConfiguration();
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand5, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '一区', '1000', '2024-04-10', 300, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, sbyj, fw_code) "
                 "values(50, 1, 30, 40, '李四', 200, 'A1#101')");
    }
    // setText alone does not emit editingFinished, and the windows recompute on that signal, so it
    // is emitted here. A failed ASSERT only returns from this helper.
    void typeAndLeave(PanelEntries &entries, const char *column, const QString &text)
    {
        auto *e = qobject_cast<QLineEdit *>(entries.entry(column));
        ASSERT_NE(e, nullptr) << column;
        e->setText(text);
        Q_EMIT e->editingFinished();
    }
    double roomBalance() { return dm->Scalar(Statement("select yskye from baseinfo where id = 30")).toDouble(); }

    // The clock is fixed at 2024-03-20, which puts room 30's charges in the month listed as
    // current.
    ScopedClock clock{QDate(2024, 3, 20)};
    QStringList printed;
    test::CapturedPreviews previews;
};

TEST_F(SupplementaryWindows, TheQuickEntryFollowsTheAmountsSavesPrintsAndCloses)
{
    TfrmBfy1 w(30, nullptr, dm.get());
    ASSERT_TRUE(w.isReady());
    previews.shown = [this](const Report &r) { printed << r.html(); };
    EXPECT_EQ(str(w.entries().text("code")), "A1#101");
    // The total starts at the room's balance of 300.
    EXPECT_EQ(str(w.entries().text("hj")), "300.00");

    // A received amount (hj) of 500 against 300 owed leaves 300 - 500 = -200.
    typeAndLeave(w.entries(), "hj", "500");
    EXPECT_EQ(str(w.entries().text("yskye")), "-200.00");
    // Another amount after the received one asks the full sum again.
    typeAndLeave(w.entries(), "yj", "1000");
    EXPECT_EQ(str(w.entries().text("hj")), "1300.00");
    EXPECT_EQ(str(w.entries().text("yskye")), "0.00");
    typeAndLeave(w.entries(), "hj", "1000");
    EXPECT_EQ(str(w.entries().text("yskye")), "300.00");
    // Tabbing through the shown balances keeps what was typed.
    for (const char *shown : {"yskye", "up_yskye"})
        Q_EMIT qobject_cast<QLineEdit *>(w.entries().entry(shown))->editingFinished();
    EXPECT_EQ(str(w.entries().text("hj")), "1000.00");

    ASSERT_TRUE(w.save());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // After saving, the room's stored balance is the 300 shown in the window.
    EXPECT_DOUBLE_EQ(roomBalance(), 300);
    EXPECT_EQ(count("select * from bfy where yj = 1000 and hj = 1000 and yskye = 300 and dxze = '壹仟元整'"), 1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("壹仟元整"));
    EXPECT_TRUE(printed[0].contains("A1#101"));
}

TEST_F(SupplementaryWindows, TheListWindowAddsCorrectsUnderLocksPrintsAndDeletes)
{
    // Registration is checked by form code and then undone, together with the room window, so
    // neither stays registered after this test.
    registerSupplementaryForms();
    EXPECT_TRUE(hasForm(formcode::SupplementaryCharges)) << "the administrator's page opens it by its code";
    unregisterForm(formcode::SupplementaryCharges);
    unregisterRoomWindow(RoomWindow::Supplementary);
    auto window = std::make_unique<TfrmBfy>(nullptr, dm.get());
    TfrmBfy *w = window.get();
    previews.shown = [this](const Report &r) { printed << r.html(); };
    EXPECT_EQ(w->list().recordCount(), 0);

    w->add();
    ASSERT_TRUE(w->isEditing());
    // A new charge without a room is refused with a message.
    EXPECT_FALSE(w->save()) << "no room";
    EXPECT_TRUE(messages.messages.contains("请选择房号！"));
    w->takeRoom(30);
    // 2500 received against 300 owed leaves the room at 300 - 2500 = -2200.
    typeAndLeave(w->entries(), "hj", "2500");
    qobject_cast<QPlainTextEdit *>(w->entries().entry("expand20"))->setPlainText("三月预付");
    ASSERT_TRUE(w->save());
    ASSERT_EQ(w->list().recordCount(), 1);
    EXPECT_DOUBLE_EQ(roomBalance(), -2200);
    // The next new charge starts without the last one's remarks.
    w->add();
    EXPECT_EQ(str(qobject_cast<QPlainTextEdit *>(w->entries().entry("expand20"))->toPlainText()), "");
    w->cancel();

    w->printReceipt();
    ASSERT_EQ(printed.size(), 1);
    // The receipt prints 2500 less the tenancy's deposit of 200, which is 2300.
    EXPECT_TRUE(printed[0].contains("￥2300.00(元)")) << "the amount less the deposit of 200";

    // Locked by another operator: neither edit nor delete.
    dm->Exec("update bfy set js_man = '王五'");
    w->search();
    w->edit();
    EXPECT_FALSE(w->isEditing());
    w->removeSelected();
    EXPECT_EQ(count("select * from bfy"), 1);

    dm->Exec("update bfy set js_man = null");
    w->search();
    w->edit();
    ASSERT_TRUE(w->isEditing());
    // The correction gives 300 - 2000 = -1700. It is worked from the balance before the charge,
    // not added to -2200.
    typeAndLeave(w->entries(), "hj", "2000");
    ASSERT_TRUE(w->save());
    EXPECT_EQ(count("select * from bfy where hj = 2000 and yskye = -1700"), 1);
    EXPECT_DOUBLE_EQ(roomBalance(), -1700) << "500 less received: 500 less credit";

    // Deleting the charge returns the room to its earlier 300.
    w->removeSelected();
    EXPECT_EQ(count("select * from bfy"), 0);
    EXPECT_DOUBLE_EQ(roomBalance(), 300) << "as before the charge";
}

TEST_F(SupplementaryWindows, PaidChargesAreCorrectedInPlaceAndTheBillPrintedAgain)
{
    // Rows 1 and 2 are March 2024 charges and row 3 is February's. Row 2 is locked by another
    // operator. Row 1 has istrue 0, received 700 and balance 300.
    dm->Exec("insert into cb(id, fw_id, fw_code, lxr, thismonth, isover, istrue, cldate, ysje, ssje, yskye, js_man) values"
             "(1, 30, 'A1#101', '李四', 202403, 1, 0, '2024-03-06', 1000, 700, 300, null), "
             "(2, 30, 'A1#101', '李四', 202403, 1, 1, '2024-03-07', 1000, 1000, 0, '王五'), "
             "(3, 30, 'A1#101', '李四', 202402, 1, 1, '2024-02-07', 1000, 1000, 0, null)");
    TfrmSf1 w(nullptr, dm.get());
    previews.shown = [this](const Report &r) { printed << r.html(); };
    ASSERT_EQ(w.list().recordCount(), 2) << "the current month";
    const QVariant vacated = w.listView()->model()->data(w.listView()->model()->index(0, 0), Qt::BackgroundRole);
    // The first row (charge 1, istrue 0) is shown on styleGreen's background.
    EXPECT_EQ(vacated.value<QColor>(), appState().styleGreen.background);

    w.list().setCurrentRow(1);
    w.edit();
    EXPECT_FALSE(w.isEditing()) << "locked by another operator";

    w.list().setCurrentRow(0);
    w.edit();
    ASSERT_TRUE(w.isEditing());
    typeAndLeave(w.entries(), "ssje", "650");
    // Collected money: the change is named and asked for; No changes nothing.
    messages.answer = false;
    EXPECT_FALSE(w.save());
    ASSERT_FALSE(messages.questions.isEmpty());
    EXPECT_TRUE(messages.questions.last().startsWith(QStringLiteral("确认修改这条已收款的收费记录吗？\n房号 A1#101，李四，2024年03月")))
        << messages.questions.last().toStdString();
    EXPECT_TRUE(messages.questions.last().contains(QStringLiteral("700.00→650.00"))) << messages.questions.last().toStdString();
    EXPECT_EQ(count("select * from cb where id = 1 and ssje = 700"), 1);
    EXPECT_TRUE(w.isEditing());
    messages.answer = true;
    ASSERT_TRUE(w.save());
    // The confirmed change rewrites the amount in words. The balance stays 300 because only ssje
    // changed.
    EXPECT_EQ(count("select * from cb where id = 1 and ssje = 650 and yskye = 300 and dxze = '陆佰伍拾元整'"), 1);
    EXPECT_DOUBLE_EQ(roomBalance(), 300);

    w.reprint();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("陆佰伍拾元整"));

    // showAll drops the current-month filter, so February's row appears as well.
    w.showAll();
    EXPECT_EQ(w.list().recordCount(), 3);

    TfrmCwjz launcher;
    EXPECT_EQ(launcher.findChildren<QPushButton *>().size(), 3);
}

} // namespace
