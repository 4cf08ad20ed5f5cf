/*
 * Drives the cashier's payment window against a database with two let rooms, each holding an open
 * March charge saved by the fixture. The tests cover its list and bank-account filter, editing a
 * charge's amounts, and collecting through the cashier dialog. They also cover printing bills and
 * receipts, batch late fees, and reaching the window from a room through the settle-and-collect
 * command. Dialogs are answered by handlers registered on CapturedDialogs before the call that
 * opens them, and previews are kept as HTML in printed. Messages and questions go to the fixture's
 * messages, whose answer decides each question, and every amount checked follows from the rents,
 * fees, readings and dates seeded here.
 */
#include "charging/forms/PaymentForm.h"
#include "domain/ActionRegistry.h"
#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "charging/SingleSettlement.h"
#include "charging/forms/SettleRoomForm.h"
#include "widgets/RecordWidgets.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "widgets/RecordWidgets.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

class PaymentWindow : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered bill templates
        // fields.ini gives three fee columns the captions the list test looks for, and
        // loadConfiguration reads it before the window is built.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\nfield3=网络费\n");
        appState().loadConfiguration();
        dm->Exec("update cs set comp = '安居物业'");
        dm->OpenSharedQueries();
        // Two let rooms, the second first in the display order.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand5, z3, zjyxq, yskye, expand10, expand13, bm_id) "
                 "values(30, 4, 'A1#101', 'N-01', '1000', 0.5, '2024-03-10', 0, 1, 50, 2), "
                 "(31, 4, 'B2#201', 'N-02', '800', 0.5, '2024-03-01', 0, 1, 0, 1)");
        // With the rooms above, room 30's charge is 1000 rent plus 50, so 1050, and room 31's is
        // 800. Here room 30's tenant gets account 6222 and room 31's none, and 'O''Neil' is an
        // SQL-escaped apostrophe.
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue, expand19) values(40, 2, '40', '李四', 1, '6222'), "
                 "(41, 2, '41', 'O''Neil', 1, null)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, df, "
                 "cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 1, '2024-01-10', '2024-12-09', 100, '2024-01-10'), "
                 "(51, 1, 31, 41, '月交租', 1, 1, '2024-01-01', '2024-12-31', 0, '2024-01-01')");
        // Saving March for both rooms leaves each with one open charge, the list's two records.
        for (qint64 room : {30, 31}) {
            SettlementStart s = BeginSettlement(*dm, room, "202403");
            SaveSingleSettlement(*dm, s, 0, CurrentSettlementPolicy(*dm), "张三");
        }
        form = std::make_unique<TfrmSf>(nullptr, dm.get());
        previews.shown = [this](const Report &r) { printed << r.html(); };
    }
    void selectRoom(const QString &code)
    {
        form->setRoomSearch(code);
        ASSERT_EQ(form->list().recordCount(), 1);
    }
    QLineEdit *edit(const char *column) { return qobject_cast<QLineEdit *>(form->entry(column)); }
    // setText alone does not emit editingFinished, so it is emitted by hand to run the check the
    // window makes when the operator leaves the entry.
    void typeAndLeave(const char *column, const QString &text)
    {
        QLineEdit *e = edit(column);
        e->setText(text);
        Q_EMIT e->editingFinished();
    }

    ScopedClock clock{QDate(2024, 3, 15)};
    std::unique_ptr<TfrmSf> form;
    QStringList printed;
    test::CapturedPreviews previews;
    test::CapturedDialogs dialogs;
};

TEST_F(PaymentWindow, ListsWithCaptionsAndFiltersByBankAccount)
{
    EXPECT_EQ(form->list().recordCount(), 2);
    // Opened from anywhere (a room, the arrears list) it is the cashier: its help page and size.
    EXPECT_EQ(form->property("formCode").toInt(), formcode::Cashier);
    QStringList captions;
    for (int c = 0; c < form->listView()->model()->columnCount(); ++c)
        captions << form->listView()->model()->headerData(c, Qt::Horizontal).toString();
    for (const char *caption : {"银行帐号", "物业费", "卫生费", "网络费", "上次结余"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;

    // True keeps the room whose tenant has a bank account and false keeps the other; each time one
    // record remains.
    form->showBankTenants(true);
    ASSERT_EQ(form->list().recordCount(), 1);
    EXPECT_EQ(str(form->list().text("fw_code")), "A1#101");
    EXPECT_EQ(str(form->list().text("yhzh")), "6222");
    form->showBankTenants(false);
    ASSERT_EQ(form->list().recordCount(), 1);
    EXPECT_EQ(str(form->list().text("fw_code")), "B2#201");
}

TEST_F(PaymentWindow, EditingRefusesNonNumbersAndRecomputesTheTotal)
{
    selectRoom("A1#101");
    EXPECT_EQ(str(edit("ysje")->text()), "1050.00");
    form->edit();
    ASSERT_TRUE(form->isEditing());
    // Each non-number is refused with kNotNumericMessage as the entry is left. Save then refuses
    // too, and the window stays in editing.
    for (const char *typed : {"1,000", "12abc"}) {
        messages.messages.clear();
        typeAndLeave("fwzj", QString::fromUtf8(typed));
        EXPECT_EQ(messages.messages.value(0), kNotNumericMessage) << typed;
    }
    EXPECT_FALSE(form->save());
    EXPECT_TRUE(form->isEditing());

    typeAndLeave("fwzj", "900");
    typeAndLeave("field3", ""); // empty counts as 0
    typeAndLeave("znj", "12.5");
    // 900 rent, the cleared field counted as 0, the unchanged 50 and a 12.5 late fee give 900 + 50
    // + 12.5 = 962.50. The saved amount received follows it.
    EXPECT_EQ(str(edit("ysje")->text()), "962.50");
    ASSERT_TRUE(form->save());
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(count("select * from cb where fw_id = 30 and fwzj = 900 and znj = 12.5 and ysje = 962.5 and "
                    "ssje = 962.5"),
              1);
}

TEST_F(PaymentWindow, CollectingPartOfABillPrintsTheReceiptAndCarriesTheBalance)
{
    // With the login's is_dy_sf at '1' the receipt prints after collecting, as the single preview
    // below shows.
    appState().login.is_dy_sf = QStringLiteral("1");
    selectRoom("A1#101");
    QString balance;
    dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
        cashier.receivedEntry()->setText("800");
        // 确定 straight from the entry: the balance follows the typed amount.
        EXPECT_TRUE(cashier.confirm());
        balance = cashier.balanceText();
        return cashier.result();
    });
    ASSERT_TRUE(form->collect());
    // 800 received of 1050 leaves 250, stored as the room's yskye. The charge closes, and the
    // paid-up day moves a month, from the 10th of March to the 10th of April.
    EXPECT_EQ(str(balance), "250.00");
    EXPECT_EQ(form->list().recordCount(), 0) << "a paid charge leaves the list";
    EXPECT_EQ(count("select * from baseinfo where id = 30 and yskye = 250 and zjyxq = '2024-04-10'"), 1);
    EXPECT_EQ(count("select * from cb where fw_id = 30 and isover = 1 and ssje = 800 and yskye = 250 "
                    "and cldate = '2024-03-15' and oprman_sf = '张三'"),
              1);

    ASSERT_EQ(printed.size(), 1);
    for (const QString &part : {QStringLiteral("收 款 收 据"), QStringLiteral("安居物业"), QStringLiteral("A1#101"),
                                QStringLiteral("李四"), QStringLiteral("物业费"), QStringLiteral("￥1050.00"),
                                QStringLiteral("￥800.00"), AmountInWords(800.0), AmountInWords(1050.0),
                                QStringLiteral("250.00"), QStringLiteral("收款人：张三")})
        EXPECT_TRUE(printed.front().contains(part)) << str(part);

    // 返回 leaves the charge open and nothing half-typed behind.
    form->showAll();
    // showAll lists room 31's charge again. Rejecting the dialog writes nothing, so that charge
    // stays the one open charge.
    ASSERT_EQ(form->list().recordCount(), 1);
    dialogs.handle<TfrmSf_sub>([](TfrmSf_sub &cashier) {
        cashier.receivedEntry()->setText("1");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(form->collect());
    EXPECT_EQ(count("select * from cb where isover = 0"), 1);
}

// What cannot be an amount received is refused where it was typed: the debt
// stays, the room's balance too, and the cursor waits in the entry.
TEST_F(PaymentWindow, HostileAmountsReceivedAreRefusedAndWriteNothing)
{
    selectRoom("A1#101");
    const QString refusal = QStringLiteral("实收金额：请输入正确的金额（0至9999999999.99，不能为负数，最多两位小数）!");
    // Not-a-number, the infinities, values past the upper bound, a negative, digit grouping, hex
    // and a third decimal place are each refused by confirm with the same message.
    for (const char *typed : {"nan", "inf", "-inf", "1e16", "12345678901234567", "-50", "1,050", "0x10", "1050.001"}) {
        SCOPED_TRACE(typed);
        messages.messages.clear();
        bool confirmed = true;
        dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
            cashier.receivedEntry()->setText(QString::fromUtf8(typed));
            confirmed = cashier.confirm();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(form->collect());
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(messages.messages.value(0), refusal);
    }
    // After all the refusals the charge is still open, with its amount received equal to its
    // amount due, and the room's yskye is still 0.
    EXPECT_EQ(count("select * from cb where fw_id = 30 and isover = 0 and ssje = ysje"), 1);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and yskye = 0"), 1);

    // Full-width digits typed with a Chinese input method are an amount.
    dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
        cashier.receivedEntry()->setText(QStringLiteral("１０５０"));
        EXPECT_TRUE(cashier.confirm());
        return cashier.result();
    });
    ASSERT_TRUE(form->collect());
    EXPECT_EQ(count("select * from cb where fw_id = 30 and isover = 1 and ssje = 1050"), 1);
}

TEST_F(PaymentWindow, SingleAndBatchBillsInDisplayOrderWithTicksHeldByTheDialog)
{
    selectRoom("A1#101");
    form->printBill();
    ASSERT_EQ(printed.size(), 1);
    // The single bill shows the 50 fee and the rent period running a month on from the paid-up
    // day, the 10th of March.
    for (const char *part : {"收 费 单", "安居物业", "A1#101", "物业费", "50.00", "2024-03-10至2024-04-10"})
        EXPECT_TRUE(printed.front().contains(QString::fromUtf8(part))) << part;

    dm->Exec("update cb set isqdtf = 1"); // another workstation's choice stays its own
    dialogs.handle<TfrmPl_dysfd>([](TfrmPl_dysfd &dialog) {
        EXPECT_EQ(dialog.list().recordCount(), 2);
        EXPECT_TRUE(dialog.model()->ticked().isEmpty());
        // Printing with nothing ticked gives kNoDataToPrint, checked as the first message.
        dialog.print(); // nothing ticked
        dialog.tickListed(true);
        dialog.buildingEntry()->setText("A1");
        dialog.tickListed(false);
        dialog.buildingEntry()->clear();
        dialog.specialBox()->setCurrentIndex(0);
        dialog.search();
        dialog.model()->setData(dialog.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        dialog.print();
        return int(QDialog::Accepted);
    });
    messages.messages.clear();
    form->batchBills();
    EXPECT_EQ(messages.messages.value(0), kNoDataToPrint);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed.back().contains("B2#201"));
    EXPECT_TRUE(printed.back().contains("A1#101"));
    // The batch prints in display order, room 31 before room 30, and leaves isqdtf at 1 on both
    // charges.
    EXPECT_LT(printed.back().indexOf("B2#201"), printed.back().indexOf("A1#101"));
    EXPECT_EQ(count("select * from cb where isqdtf = 1"), 2);
}

TEST_F(PaymentWindow, BatchLateFeesAndTheRoomListsCommand)
{
    // A daily rate of 0.01 on the rent. Room 30, due on the 10th, is 5 days late: 1000 × 0.01 × 5
    // = 50. Room 31, due on the 1st, is 14 days late: 800 × 0.01 × 14 = 112.
    dm->Exec("update cs set znl = '0.01', fday = '0', khbh = '0', start_n = '0'");
    dm->OpenSharedQueries();
    form->showAll();
    form->lateFeesListed();
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), QStringLiteral("批量计算滞纳金处理完毕！"));
    // Read on the 10th and on the 1st of March, today the 15th.
    EXPECT_EQ(count("select * from cb where fw_id = 30 and qfday = 5 and znj = 50"), 1);
    EXPECT_EQ(count("select * from cb where fw_id = 31 and qfday = 14 and znj = 112"), 1);

    // 结算租金水电及收费: the month the rent is paid up to when that lies
    // ahead, then this window on the room; not while a bill is open.
    struct ProgramDm {
        // Makes dm the program's module until the end of the test, so the windows the command
        // opens work on it.
        explicit ProgramDm(TDM *dm) : saved(TDM::instance()) { TDM::setInstance(dm); }
        ~ProgramDm() { TDM::setInstance(saved); }
        TDM *saved;
    } programDm(dm.get());
    registerPaymentForms();
    // Paid up to the 10th of April lies ahead of today, but the March charge is still open. The
    // window therefore opens on that charge, and no April charge is made.
    dm->Exec("update baseinfo set zjyxq = '2024-04-10' where id = 30");
    QString searched;
    int listed = -1;
    // Fires once the command's modal loop is running. It records the room searched and the records
    // listed, then rejects the window to end the loop.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<TfrmSf *>(QApplication::activeModalWidget())) {
            searched = w->searchEntry("fw_code")->text();
            listed = w->list().recordCount();
            w->reject();
        }
    });
    RoomWindowRequest request;
    request.room.id = 30;
    request.room.code = QStringLiteral("A1#101");
    EXPECT_TRUE(openRoomWindow(RoomWindow::SettleAndCollect, request));
    unregisterForm(28);
    unregisterRoomWindow(RoomWindow::SettleAndCollect);
    EXPECT_EQ(str(searched), "A1#101");
    EXPECT_EQ(listed, 1) << "the open bill is collected first";
    EXPECT_EQ(count("select * from cb where fw_id = 30 and thismonth = 202404"), 0);
}

TEST_F(PaymentWindow, TheCashierStoresTheMethodTellsTheResultAndOffersTheReceipt)
{
    selectRoom("A1#101");
    dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
        EXPECT_EQ(str(cashier.methodBox()->currentText()), "现金");
        cashier.receivedEntry()->setText("1000");
        cashier.methodBox()->setCurrentText(QStringLiteral("微信"));
        cashier.referenceEntry()->setText(" 4200001 ");
        EXPECT_TRUE(cashier.confirm());
        return cashier.result();
    });
    messages.answer = false; // no receipt this time
    ASSERT_TRUE(form->collect());
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(messages.questions[0], QStringLiteral("收款成功！\n房号：A1#101\n实收金额：¥1,000.00（微信）\n"
                                                    "房间结余：¥50.00（仍欠 ¥50.00）\n\n是否打印收据?"));
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(count("select * from cb where fw_id = 30 and isover = 1 and pay_method = '微信' and pay_ref = '4200001'"),
              1);

    // Yes prints the receipt of that collection, naming how it was paid.
    selectRoom("B2#201");
    dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
        cashier.methodBox()->setCurrentText(QStringLiteral("银行转账"));
        cashier.referenceEntry()->setText("ZZ01");
        EXPECT_TRUE(cashier.confirm());
        return cashier.result();
    });
    messages.answer = true;
    ASSERT_TRUE(form->collect());
    ASSERT_EQ(messages.questions.size(), 2);
    EXPECT_TRUE(messages.questions[1].startsWith(QStringLiteral("收款成功！\n房号：B2#201\n")));
    EXPECT_TRUE(messages.questions[1].endsWith(QStringLiteral("（已结清）\n\n是否打印收据?")));
    ASSERT_EQ(printed.size(), 1);
    for (const char *part : {"收 款 收 据", "B2#201", "付款方式", "银行转账", "ZZ01"})
        EXPECT_TRUE(printed.front().contains(QString::fromUtf8(part))) << part;
}

// 结算租金水电及收费 on a room with a unit price: the readings first, the use
// and amount as typed, the bill confirmed; refused, nothing is written.
TEST_F(PaymentWindow, SettleAndCollectAsksForTheReadingsAndConfirmsTheBill)
{
    test::ProgramDm programDm(dm.get());
    registerPaymentForms();
    struct Unregister {
        // Unregisters in its destructor, so the removal runs even when a failed ASSERT leaves the
        // test early.
        ~Unregister()
        {
            unregisterForm(28);
            unregisterRoomWindow(RoomWindow::SettleAndCollect);
            unregisterRoomWindow(RoomWindow::CollectFirstCharge);
        }
    } unregister;
    // March's bill of the room taken back: March is to settle again.
    DeleteOpenCharge(*dm, dm->Scalar("select id from cb where fw_id = 30").toLongLong());
    bool refused = false;
    dialogs.handle<TfrmSettleRoom>([&](TfrmSettleRoom &d) {
        // Only power has a price here. Its entry starts at the lease's reading of 100, and '9x'
        // gives a problem and no amount. 140 gives a use of 40 and 40 × 0.5 = 20.00.
        EXPECT_EQ(d.readingEntry(ColdWater), nullptr) << "no water price";
        EXPECT_EQ(str(d.readingEntry(Power)->text()), "100");
        d.readingEntry(Power)->clear();
        test::typeInto(d.readingEntry(Power), "9x");
        EXPECT_TRUE(d.problemText().contains(QStringLiteral("现刻度："))) << str(d.problemText());
        EXPECT_TRUE(d.amountLabel(Power)->text().isEmpty());
        d.readingEntry(Power)->clear();
        test::typeInto(d.readingEntry(Power), "140");
        EXPECT_TRUE(d.problemText().isEmpty()) << str(d.problemText());
        EXPECT_EQ(str(d.useLabel(Power)->text()), "40");
        EXPECT_EQ(str(d.amountLabel(Power)->text()), "20.00");
        // The first confirm is answered no and must write nothing. The second, answered yes,
        // writes the bill.
        messages.answer = false;
        refused = !d.confirm();
        EXPECT_EQ(count("select * from cb where fw_id = 30"), 0) << "refused: nothing written";
        messages.answer = true;
        EXPECT_TRUE(d.confirm());
        return d.result();
    });
    QString searched;
    // After the readings the payment window opens on the room; its search text is read, and then
    // it is rejected.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<TfrmSf *>(QApplication::activeModalWidget())) {
            searched = w->searchEntry("fw_code")->text();
            w->reject();
        }
    });
    RoomWindowRequest request;
    request.room.id = 30;
    request.room.code = QStringLiteral("A1#101");
    EXPECT_TRUE(openRoomWindow(RoomWindow::SettleAndCollect, request));
    EXPECT_TRUE(refused);
    ASSERT_GE(messages.questions.size(), 2);
    // 1000 rent, the 50 fee and 20 for power give ¥1,070.00.
    EXPECT_EQ(messages.questions[0], QStringLiteral("确认为 A1#101 结算 2024年3月 共 ¥1,070.00?"))
        << str(messages.questions[0]);
    // The March charge keeps the reading of 140 and the use of 40, and is left open for
    // collecting.
    EXPECT_EQ(count("select * from cb where fw_id = 30 and thismonth = 202403 and df = 140 and ydl = 40 and isover = 0"),
              1);
    EXPECT_EQ(str(searched), "A1#101") << "then collected in the payment window";
}

} // namespace
