/*
 * Tests the room booking dialog and the check-in correction window, and checks that the program's
 * form registry and room boards can open them. The fixture seeds rooms 30 and 31, clients 40 and
 * 42, and one tenancy for each room, and it selects room 31 in appState so dialogs that start from
 * the selected room open on it. Each test drives a dialog through its public methods and answers
 * questions through the fixture's messages object. Results are then checked by counting rows in
 * baseinfo and client_into. Only the read-only test builds its window inside ReadOnlyScope.
 */
#include "tenancy/forms/BookingForm.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "widgets/RecordWidgets.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "registry/forms/ClientForms.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"
#include "tenancy/forms/CheckInCorrectionForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

class BookingWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Room 30 has expand10 1 and a zjyxq date, while room 31 has expand10 0 and no date.
        dm->Exec("insert into baseinfo(id, flag, code, expand30, expand10, zjyxq) values"
                 "(30, 4, 'A1#101', '一区', 1, '2024-04-10'), (31, 4, 'A1#102', '一区', 0, null)");
        // Client 40's expand8 holds room 30 and client 42's holds 0. The correction test checks
        // that reassigning tenancy 51 moves 40's value to 31 and leaves 42's at 0.
        dm->Exec("insert into baseinfo(id, flag, code, name, expand8) values(40, 2, '40', '李四', 30), "
                 "(42, 2, '42', '赵六', 0)");
        // Tenancy 50 carries js_man 王五 and tenancy 51 has none. The correction window refuses to
        // edit or delete 50 but lets 51 be changed.
        dm->Exec("insert into client_into(id, istrue, fw_id, fw_code, kh_id, zkhname, yj1, kdrq, js_man, jzlx_old) "
                 "values(50, 1, 30, 'A1#101', 40, '李四', 1000, '2024-03-10', '王五', '月交租'), "
                 "(51, 1, 31, 'A1#102', 42, '赵六', 0, '2024-03-01', null, '按天交租')");
        // Tfrm_df takes its room code from this selection, so it opens showing A1#102.
        appState().selectedRoom.id = 31;
        appState().selectedRoom.code = "A1#102";
        appState().selectedRoom.office = "一区";
    }
};

TEST_F(BookingWindows, ABookingWithADepositThatIsNoNumberWritesNothing)
{
    Tfrm_df w(nullptr, dm.get());
    EXPECT_EQ(str(w.roomCode()->text()), "A1#102");
    EXPECT_EQ(str(w.deposit()->text()), "0");
    w.booker()->setText("孙七");
    w.phone()->setText("139");
    // 5O, written with the letter O, is not a number. Confirm fails with the range message and
    // writes neither a flag 29 row nor a tp on any room.
    w.deposit()->setText("5O");
    EXPECT_FALSE(w.confirm());
    EXPECT_EQ(str(messages.messages.value(0)), "订金：请输入正确的金额（-9999999999.99至9999999999.99，最多两位小数）!");
    EXPECT_EQ(count("select * from baseinfo where flag = 29 or tp is not null"), 0);

    // With 50, confirm adds a flag 29 row whose bm_id is room 31, with the deposit in expand12 and
    // the remarks in expand20. It also stamps room 31's tp with 定房 followed by the booker and the
    // phone.
    w.deposit()->setText("50");
    w.remarks()->setPlainText("下周入住");
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(count("select * from baseinfo where flag = 29 and bm_id = 31 and code = 'A1#102' and expand12 = 50 "
                    "and expand20 = '下周入住'"),
              1);
    EXPECT_EQ(count("select * from baseinfo where id = 31 and tp = '定房孙七139'"), 1);
}

TEST_F(BookingWindows, CorrectionWindowUnderTheLocksAndTheDeleteQuestion)
{
    // The search text A1#10 matches both room codes, and the list opens on tenancy 50.
    TfrmRz1 w("A1#10", nullptr, dm.get());
    ASSERT_EQ(w.list().recordCount(), 2);
    ASSERT_EQ(w.list().integer("id"), 50);

    // Locked by another operator: neither edit nor delete.
    w.edit();
    EXPECT_FALSE(w.isEditing());
    // No question is asked, so the refusal on tenancy 50 happens before any confirmation.
    w.removeSelected();
    EXPECT_EQ(count("select * from client_into"), 2);
    EXPECT_TRUE(messages.questions.isEmpty());

    // No leaves the tenancy and the room.
    w.list().setCurrentRow(1);
    messages.answer = false;
    w.removeSelected();
    EXPECT_EQ(str(messages.questions.value(0)), "是否要删除该入住信息？\n房号 A1#102，赵六，应收 ¥0.00，合计 ¥0.00\n删除后不能恢复。");
    EXPECT_EQ(count("select * from client_into where id = 51"), 1);

    // Another client through the picker; the deposits add up.
    test::CapturedDialogs dialogs;
    // Stands in for the client picker: it makes client 40 the selection and accepts, so
    // chooseClient reads 40 back.
    dialogs.handle<TfrmSel_client>([](TfrmSel_client &) {
        appState().selectedClient = {40, "李四", "138", ""};
        return int(QDialog::Accepted);
    });
    w.edit();
    ASSERT_TRUE(w.isEditing());
    w.chooseClient();
    EXPECT_EQ(str(w.entries().text("zkhname")), "李四");
    // Tenancy 51 has yj1 0, so entering 300 in yj2 and finishing the edit gives a sbyj of 300.00.
    auto *yj2 = qobject_cast<QLineEdit *>(w.entries().entry("yj2"));
    ASSERT_NE(yj2, nullptr);
    yj2->setText("300");
    Q_EMIT yj2->editingFinished();
    EXPECT_EQ(str(w.entries().text("sbyj")), "300.00");
    // Saving moves tenancy 51 to client 40 and keeps its 按天交租 cycle. Client 40's expand8 becomes
    // 31 and client 42's stays 0.
    ASSERT_TRUE(w.save()) << str(messages.messages.join(' '));
    EXPECT_EQ(count("select * from client_into where id = 51 and kh_id = 40 and zkhname = '李四' and sbyj = 300 "
                    "and jzlx_old = '按天交租'"),
              1) << "a daily cycle, not offered, stays";
    EXPECT_EQ(count("select * from baseinfo where id = 40 and expand8 = 31"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 42 and expand8 = 0"), 1);

    // Yes deletes and frees the room.
    messages.answer = true;
    // Deleting removes tenancy 51, leaves room 31 with expand10 0 and shrinks the list to one row.
    w.removeSelected();
    EXPECT_EQ(count("select * from client_into where id = 51"), 0);
    EXPECT_EQ(count("select * from baseinfo where id = 31 and expand10 = 0"), 1);
    EXPECT_EQ(w.list().recordCount(), 1);
}

TEST_F(BookingWindows, TheBoardsReachBookingCorrectionAndDeposits)
{
    registerProgramForms();
    EXPECT_TRUE(hasRoomWindow(RoomWindow::Booking));
    EXPECT_TRUE(hasRoomWindow(RoomWindow::CheckInCorrection));
    TDM *saved = TDM::instance();
    // The global instance is replaced only while the two forms are created and is restored before
    // the checks.
    TDM::setInstance(dm.get());
    // Set before createForm so the correction window's search box starts with A1#101 and lists
    // only tenancy 50.
    appState().selectedRoom.code = "A1#101";
    std::unique_ptr<QDialog> correction(createForm(kCheckInCorrectionForm, nullptr));
    appState().currentFormCode = formcode::BookingDeposits; // the page the editor shows
    std::unique_ptr<QDialog> deposits(createForm(formcode::BookingDeposits, nullptr));
    TDM::setInstance(saved);
    auto *rz1 = qobject_cast<TfrmRz1 *>(correction.get());
    ASSERT_NE(rz1, nullptr);
    EXPECT_EQ(str(rz1->searchRoom()->text()), "A1#101");
    EXPECT_EQ(rz1->list().recordCount(), 1);
    EXPECT_NE(deposits, nullptr);
}

} // namespace

namespace {

// The leader's board opens the contract read-only: nothing to edit, delete
// or lock, and the commands say so if reached anyway.
TEST_F(BookingWindows, CorrectionWindowFromAReadOnlyPageOnlyShows)
{
    // Declared outside the block so the window outlives ReadOnlyScope. The read-only state is
    // fixed at construction, so the window built later at the end of the test is editable.
    std::unique_ptr<TfrmRz1> w;
    {
        ReadOnlyScope readOnly;
        w = std::make_unique<TfrmRz1>("A1#10", nullptr, dm.get());
    }
    ASSERT_EQ(w->list().recordCount(), 2);
    // Row 1 is tenancy 51, which the window normally lets you edit, so any refusal here comes from
    // the read-only mode alone.
    w->list().setCurrentRow(1); // not locked by anyone
    for (const char *name : {"edit", "remove"}) {
        auto *b = w->findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
    }
    w->edit();
    EXPECT_FALSE(w->isEditing());
    w->removeSelected();
    EXPECT_EQ(count("select * from client_into"), 2);
    EXPECT_TRUE(messages.questions.isEmpty());
    // The read-only message is shown in place of the delete question.
    EXPECT_EQ(messages.messages.value(0), kReadOnlyMessage);

    // The same window opened elsewhere edits as ever.
    TfrmRz1 editable("A1#10", nullptr, dm.get());
    EXPECT_TRUE(editable.findChild<QPushButton *>("edit")->isEnabled());
}

} // namespace
