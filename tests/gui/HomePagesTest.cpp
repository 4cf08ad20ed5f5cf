/*
 * Drives the staff board, the leader board, the administrator home page with its reminder tabs,
 * and the control panel. The fixture inserts three rooms, one flag 2 record and two contracts, and
 * pins the clock to 2024-05-10. Each test builds its window on dm and acts through public slots,
 * emitted signals or synthesized mouse events. It then checks both the widgets and the stored
 * rows. Modal windows opened by the code under test are driven from a zero-delay timer or a
 * captured-dialog handler, and either one must be set up before the call that opens the window.
 */
#include "base/Clock.h"
#include "charging/forms/PaymentForm.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "registry/forms/LeaderBoard.h"
#include "registry/forms/RoomForm.h"
#include "reports/DataRepair.h"
#include "reports/forms/ControlPanel.h"
#include "reports/forms/ReminderPages.h"
#include "reports/forms/AdminHomePage.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"
#include "registry/RoomAccount.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

// Gives the tests the base fixture's tables plus the rows inserted below, with dm installed
// through TDM::setInstance from the end of SetUp until TearDown.
class HomePages : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Let and due today (not in arrears), let and due yesterday, vacant.
        dm->Exec("insert into baseinfo(id, bm_id, flag, code, expand5, expand10, zjyxq, yskye) values"
                 "(201, 1, 4, 'A1#101', '1000', 1, '2024-05-10', 0), (202, 2, 4, 'A1#102', '900', 1, '2024-05-09', 0), "
                 "(203, 3, 4, 'A1#103', '800', 0, null, 0)");
        // A single flag 2 record with id 40, which both contract rows below point to through
        // kh_id.
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue, expand4) values(40, 2, '40', '李四', 1, '139')");
        // The contracts give rooms 201 and 202 jfdate 10 and 9. Against the pinned date this puts
        // room 201's pay day on today and room 202's in the past, which the reminder test relies
        // on.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, lxdh, jzlx, jfdate, startdate, enddate, "
                 "cs_cb_date) values(1, 1, 201, 40, '李四', '139', '月交租', 10, '2024-01-10', '2025-01-09', "
                 "'2024-01-10'), (2, 1, 202, 40, '李四', '139', '月交租', 9, '2024-01-09', '2025-01-08', '2024-01-09')");
        // Installed only once the rows exist; TearDown clears it before the base fixture tears
        // down, the reverse of this order.
        TDM::setInstance(dm.get());
    }
    void TearDown() override
    {
        TDM::setInstance(nullptr);
        DbFixture::TearDown();
    }
    // Reads the code column of every row in the order the query holds them, so comparing with a
    // QStringList also checks the list's order.
    static QStringList codes(const Records &q)
    {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.value(r, "code").toString();
        return out;
    }
    // Every due, arrears and reminder expectation below is computed against this date.
    ScopedClock clock{QDate(2024, 5, 10)};
};

// Covers the staff board's menu and buttons, its quick search, the add-room editing panel and the
// settle-and-collect path.
TEST_F(HomePages, TheStaffBoardAddsRoomsAndSettlesAndCollects)
{
    TfrmFw board(nullptr, dm.get(), RoomWindowLayout::StaffBoard);
    EXPECT_EQ(str(board.objectName()), "TfrmFw1");
    QStringList menu;
    for (QAction *a : board.popupMenu()->actions())
        if (!a->isSeparator())
            menu << a->text();
    // Separators were skipped above, so the expected text is the captions in menu order joined by
    // single spaces.
    EXPECT_EQ(str(menu.join(' ')), "结算租金水电及收费 中途补交费用 查看入住合同并纠正 房屋信息强行变更 查看该房号详细情况 "
                                   "订房登记 退房标识开关 订房订金对冲 客户入住登记 客户退房处理");
    EXPECT_EQ(board.findChild<QPushButton *>("depositButton"), nullptr);
    EXPECT_NE(board.findChild<QPushButton *>("receiptButton"), nullptr);

    // The quick search answers while typing.
    auto *room = board.findChild<QLineEdit *>("searchRoom");
    room->setText("102");
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to reach the
    // search that reacts to typing.
    Q_EMIT room->textEdited("102");
    EXPECT_EQ(codes(board.controller().list()), QStringList{"A1#102"});
    room->clear();
    Q_EMIT room->textEdited(QString());
    // Clearing the search brings back all three rooms, the vacant one included.
    EXPECT_EQ(board.controller().list().recordCount(), 3);

    // A room right away: the panel opens with 保存 and 取消.
    board.addRoom();
    ASSERT_TRUE(board.isEditing());
    EXPECT_TRUE(board.findChild<QPushButton *>("saveButton")->isEnabled());
    EXPECT_TRUE(board.findChild<QPushButton *>("cancelButton")->isEnabled());
    board.cancelEdit();
    board.reject(); // Esc: the board stays
    EXPECT_FALSE(board.isEditing());

    // Settle and collect: the payment window on the room; afterwards the
    // board browses the list as stored now.
    registerPaymentForms();
    test::CapturedDialogs dialogs;
    // Runs once settle's modal window is up and does nothing unless a TfrmSf is the active modal
    // widget. The cashier handler is registered before collect opens TfrmSf_sub.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmSf *>(QApplication::activeModalWidget());
        if (!w)
            return;
        // Types 500 as the received amount, confirms, and hands back the cashier's own result.
        dialogs.handle<TfrmSf_sub>([](TfrmSf_sub &cashier) {
            cashier.receivedEntry()->setText("500");
            cashier.confirm();
            return cashier.result();
        });
        w->collect();
        w->reject();
    });
    // A reference to the board's live query; its current row must be A1#101 before settle, because
    // the checks afterwards expect room 201's records.
    Query &rooms = board.controller().list();
    for (int r = 0; r < rooms.recordCount(); ++r)
        if (rooms.value(r, "code").toString() == "A1#101")
            rooms.setCurrentRow(r);
    board.settle();
    unregisterForm(28);
    unregisterRoomWindow(RoomWindow::SettleAndCollect);
    EXPECT_FALSE(board.isEditing());
    // The 500 typed in the cashier must show up in exactly one such row for room 201.
    EXPECT_EQ(count("select * from cb where fw_id = 201 and isover = 1 and ssje = 500"), 1);
    // The same reference is read again after settle; the yskye of 500 shows the board reloaded its
    // list.
    for (int r = 0; r < rooms.recordCount(); ++r)
        if (rooms.value(r, "code").toString() == "A1#101") {
            EXPECT_DOUBLE_EQ(rooms.value(r, "yskye").toDouble(), 500);
        }
}

// Shows that the arrears filter needs either a nonzero yskye or a cb row with isover 0; a rent
// date in the past is not enough.
TEST_F(HomePages, TheLeaderBoardListsRoomsInArrears)
{
    TfrmFw2 board(nullptr, dm.get());
    EXPECT_EQ(codes(board.list()), (QStringList{"A1#101", "A1#102", "A1#103"}));
    board.showArrears();
    EXPECT_EQ(codes(board.list()), QStringList{}) << "A1#102's rent ran out, but it owes nothing yet";
    // Room 201 gets a nonzero yskye and room 202 an open cb row for 202405, one row for each route
    // into the arrears list.
    dm->Exec("update baseinfo set yskye = 10 where id = 201");
    dm->Exec("insert into cb(id, fw_id, thismonth, ysje, up_yskye, isover, istrue) values(90, 202, 202405, 900, 0, 0, 1)");
    board.showArrears();
    EXPECT_EQ(codes(board.list()), (QStringList{"A1#101", "A1#102"})) << "a balance and an open bill";

    // Quick search answers while typing.
    auto *room = board.findChild<QLineEdit *>("searchRoom");
    room->setText("103");
    Q_EMIT room->textEdited("103");
    EXPECT_EQ(codes(board.list()), QStringList{"A1#103"});
}

TEST_F(HomePages, TheAdministratorsPageCountsInPlaceAndFollowsTheRights)
{
    // With yskye 50 on room 201 one room is counted in arrears. Room 202's zjyxq lies before the
    // pinned date, giving one expired rent, and room 203 is the only row with expand10 0.
    dm->Exec("update baseinfo set yskye = 50 where id = 201");
    TfrmMain_tp page(nullptr, dm.get());
    EXPECT_EQ(str(page.countLabel("欠费房数：")->text()), "1");
    EXPECT_EQ(str(page.countLabel("租金到期房数：")->text()), "1");
    EXPECT_EQ(str(page.countLabel("空房数：")->text()), "1");
    EXPECT_TRUE(page.lunarLabel()->text().contains(QStringLiteral("甲辰年")));
    EXPECT_FALSE(page.tabs()->isTabVisible(TfrmMain_tp::MonthCheckIns));

    // Setting expand10 to 0 on room 202 moves it from expired rent to vacant. The counts read 1, 0
    // and 2 only after the tab bar click recomputes them.
    dm->Exec("update baseinfo set expand10 = 0 where id = 202");
    Q_EMIT page.tabs()->tabBarClicked(TfrmMain_tp::BusinessFlow);
    EXPECT_EQ(str(page.countLabel("欠费房数：")->text()), "1");
    EXPECT_EQ(str(page.countLabel("租金到期房数：")->text()), "0");
    EXPECT_EQ(str(page.countLabel("空房数：")->text()), "2");

    // A count takes to its tab.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    // A release event alone, with no press before it, is enough for the label to switch to its
    // tab.
    QApplication::sendEvent(page.countLabel("空房数："), &release);
    EXPECT_EQ(page.tabs()->currentIndex(), TfrmMain_tp::VacantRooms);

    // Disabling a right by its caption disables the button of the same caption; a button whose
    // right was left alone is still there.
    page.setRightEnabled(QStringLiteral("租户交钱"), false);
    EXPECT_FALSE(page.button(QStringLiteral("租户交钱"))->isEnabled());
    EXPECT_NE(page.button(QStringLiteral("工作审批")), nullptr);
}

// Opens the reminder tabs through a counter click and chooseTab and reads their grids through the
// list models. It then breaks the cb table to check that a failed reload empties the grid and
// reports exactly one message.
TEST_F(HomePages, TheReminderTabsListTheirRoomsAndTellAFailureOnce)
{
    TfrmMain_tp page(nullptr, dm.get());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(page.countLabel("五天内结算提醒："), &release);
    EXPECT_EQ(str(page.countLabel("五天内结算提醒：")->text()), "1");
    ASSERT_EQ(page.tabs()->currentIndex(), TfrmMain_tp::Settlements);
    auto *settlements = qobject_cast<ReminderPage *>(page.tabs()->widget(TfrmMain_tp::Settlements));
    ASSERT_NE(settlements, nullptr);
    // The model pointer is kept so the same grid can be checked again after the later reload.
    ReminderListModel *due = settlements->grid("due")->listModel();
    ASSERT_EQ(due->rowCount(), 1); // pay day 10 is today; 9 has passed
    EXPECT_EQ(str(due->index(0, 2).data().toString()), "李四");
    EXPECT_EQ(due->index(0, 11).data().toInt(), 0);
    // The row whose pay day is today is drawn with the application's green style.
    EXPECT_EQ(due->index(0, 0).data(Qt::BackgroundRole), QVariant(appState().styleGreen.background));

    page.chooseTab(TfrmMain_tp::VacantRooms);
    auto *vacant = qobject_cast<ReminderPage *>(page.tabs()->widget(TfrmMain_tp::VacantRooms));
    EXPECT_EQ(str(vacant->grid("vacantRooms")->listModel()->index(0, 2).data().toString()), "A1#103");
    EXPECT_EQ(str(vacant->grid("vacantRooms")->listModel()->headerData(6, Qt::Horizontal).toString()), "朝向");

    page.chooseTab(TfrmMain_tp::Alarms);
    auto *alarms = qobject_cast<ReminderPage *>(page.tabs()->widget(TfrmMain_tp::Alarms));
    EXPECT_EQ(alarms->grid("arrears")->listModel()->rowCount(), 1);
    // No tab may report anything while the tables are intact.
    EXPECT_TRUE(messages.messages.isEmpty());

    // Renaming cb makes the next reminder query fail while the other tables stay as they were.
    dm->Exec("alter table cb rename to cb_gone");
    page.chooseTab(TfrmMain_tp::Settlements);
    EXPECT_EQ(due->rowCount(), 0);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(kReminderFailure));
}

// Runs the data repair from its button, then again after shifting one room's yskye, then once with
// the cb table missing.
TEST_F(HomePages, TheControlPanelRepairsInOneGoAndTellsTheOutcome)
{
    registerProgramForms();
    ASSERT_TRUE(hasForm(109));
    // Room 201 still has an active contract, so the repair must set its expand10 back to 1.
    dm->Exec("update baseinfo set expand10 = 0 where id = 201");
    TfrmKzt panel(nullptr, dm.get());
    panel.button(QStringLiteral("数据整理"))->click();
    EXPECT_EQ(messages.questions.value(0).toStdString(), kDataRepairQuestion.toStdString());
    EXPECT_EQ(messages.messages, QStringList{kDataRepairDone});
    // A completed run leaves the step bar at 5 and the record bar full.
    EXPECT_EQ(panel.stepBar()->value(), 5);
    EXPECT_EQ(panel.recordBar()->value(), panel.recordBar()->maximum());
    EXPECT_EQ(count("select * from baseinfo where id = 201 and expand10 = 1"), 1);

    // A balance its records do not add up to is named with both figures and
    // repaired once the operator says so.
    dm->Exec("update baseinfo set yskye = yskye + 123.45 where id = 201");
    messages.messages.clear();
    messages.questions.clear();
    panel.repairData();
    // The first question is the repair confirmation. The second names the 123.45 gap, and after it
    // RoomBalanceDifferences finds nothing.
    ASSERT_EQ(messages.questions.size(), 2);
    EXPECT_TRUE(messages.questions[1].contains(QStringLiteral("123.45"))) << messages.questions[1].toStdString();
    EXPECT_TRUE(RoomBalanceDifferences(*dm).empty());
    EXPECT_EQ(messages.messages.value(1), QStringLiteral("已修正1间房的结余。"));

    messages.messages.clear();
    dm->Exec("alter table cb rename to cb_gone");
    // With cb gone the repair reports a single message, and it must not be the success text.
    panel.repairData();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_NE(messages.messages[0], kDataRepairDone);
}

} // namespace
