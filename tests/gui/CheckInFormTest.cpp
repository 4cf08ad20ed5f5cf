// The check-in window: the new tenancy's terms, the recomputation as the
// operator leaves an entry, the confirmation and its opening from the room
// window's command.
#include "widgets/DateEntry.h"
#include "base/AmountInWords.h"
#include "base/AppState.h"
#include "base/Clock.h"
#include "charging/forms/PaymentForm.h"
#include "registry/RoomAccount.h"
#include "data/DataModule.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "registry/Clients.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "registry/forms/CardForm.h"
#include "registry/forms/ClientForms.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"
#include "tenancy/forms/CheckInForm.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace tw;
using test::str;
using test::typeInto;

// Each test starts from vacant room 30, let room 31 and client 40 in a fresh database, with the
// clock held at 5 March 2024, so every prorated amount and date checked below is fixed.
class CheckInWindowTest : public test::DbFixture {
protected:
    void SetUp() override
    {
        // dm, dir and messages all come from the base fixture, so it has to be set up before any
        // row is written.
        DbFixture::SetUp();
        // The cashier after a check-in only where a test offers it (earlier
        // tests may have registered the program's windows).
        unregisterRoomWindow(RoomWindow::CollectFirstCharge);
        appState().programDir = test::sourceDir(); // the delivered receipt template
        // This is written before loadConfiguration reads it. The three captions become the labels
        // of rzds, rzqt and field6, as the first test checks.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\nfield6=网络费\n");
        appState().loadConfiguration();
        // This is the default pay day: the window shows jfdate 10, so a start on 5 March is
        // charged for 6 of March's 31 days.
        dm->Exec("update cs set mrjz = 10");
        dm->OpenSharedQueries();
        dm->Exec("insert into baseinfo(id, flag, expand4, code) values(20, 16, 'A1', '人民路8号')");
        // Vacant with rent 1000, deposits 500 + 100 + 0 + 50 and monthly fees
        // 100 (物业费), 31 (卫生费) and 15.5 (网络费); and a let room.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand7, expand30, expand5, expand4, yj1, yj2, yj3, yj4, "
                 "expand13, expand14, field6, expand10, yskye) values"
                 "(30, 4, 'A1#101', 'A1101', 'A1', '一区', '1000', '650', 500, 100, 0, 50, 100, 31, 15.5, 0, 0),"
                 "(31, 4, 'A1#102', 'A1102', 'A1', '一区', '800', '0', 0, 0, 0, 0, 0, 0, 0, 1, 0)");
        // The doubled quote is SQL escaping and the stored name is O'Neil, so the receipt check
        // also covers a name with an apostrophe.
        dm->Exec("insert into baseinfo(id, flag, code, name) values(40, 2, '40', 'O''Neil')");
        // The selection is reset so that nothing chosen by an earlier test carries over, and room
        // 30 is the room the window opens for.
        appState().selectedRoom = SelectedRoom{};
        appState().selectedRoom.id = 30;
        // No client is chosen, so confirm refuses until a picker or the card sets one.
        appState().selectedClient = SelectedClient{};
    }
    void TearDown() override
    {
        // The window was built on dm.get(), so it is destroyed before the base fixture tears the
        // data module down.
        form.reset();
        DbFixture::TearDown();
    }

    // This replaces any earlier window. processEvents lets the show and activation events arrive
    // before the test moves focus.
    TfrmRz &open()
    {
        form = std::make_unique<TfrmRz>(nullptr, dm.get());
        form->show();
        form->activateWindow();
        QApplication::processEvents();
        return *form;
    }
    // This is null when the field is not a QLineEdit, so callers must name line-edit columns only.
    QLineEdit *edit(const char *column) const { return qobject_cast<QLineEdit *>(form->field(column)); }
    QString text(const char *column) const { return edit(column)->text(); }
    QDate date(const char *column) const { return qobject_cast<DateEntry *>(form->field(column))->date(); }
    // The caption is found through the label whose buddy is the field; a field without a label
    // gives an empty string.
    QString labelOf(const char *column) const
    {
        for (const QLabel *l : form->findChildren<QLabel *>())
            if (l->buddy() == form->field(column))
                return l->text();
        return {};
    }
    // Moving focus to lxdh is what makes the window treat the entry as left and total again.
    // Passing lxdh itself would not move the focus.
    void typeAndLeave(const char *column, const QString &typed)
    {
        QLineEdit *e = edit(column);
        e->setFocus();
        e->clear();
        typeInto(e, typed);
        edit("lxdh")->setFocus();
        QApplication::processEvents();
    }
    // A picker that chooses the client as the client list or the card does.
    static bool pickOneil(TDM &, QWidget *)
    {
        appState().selectedClient = {40, QStringLiteral("O'Neil"), QStringLiteral("13800000000"),
                                     QStringLiteral("110101199001011234")};
        return true;
    }

    // Today is 5 March 2024; the start date, the prorating and the end date one year on all derive
    // from it.
    ScopedClock clock{QDate(2024, 3, 5)};
    std::unique_ptr<TfrmRz> form;
};

TEST_F(CheckInWindowTest, ShowsTheVacantRoomsTermsAndTheFirstCharge)
{
    TfrmRz &w = open();
    ASSERT_TRUE(w.isReady());
    EXPECT_EQ(w.windowTitle(), "客户入住登记");
    EXPECT_EQ(str(text("fw_code")), "A1#101");
    EXPECT_EQ(str(text("fwzj")), "1000.00");
    EXPECT_EQ(str(text("yj1")), "500.00");
    EXPECT_EQ(str(text("yj4")), "50.00");
    // The deposits add up as 500 + 100 + 0 + 50.
    EXPECT_EQ(str(text("sbyj")), "650.00");
    EXPECT_EQ(str(text("jfdate")), "10");
    // 6 of March's 31 days up to the 10th.
    EXPECT_EQ(str(text("yjfy")), "193.55");
    // The fees are prorated the same way: 100 × 6 / 31 = 19.35, 15.5 × 6 / 31 = 3.00, and 31 × 6 /
    // 31 = 6.00 for rzqt.
    EXPECT_EQ(str(text("rzds")), "19.35");
    EXPECT_EQ(str(text("field6")), "3.00");
    // The amount due is the first rent plus the fees plus the deposits: 193.55 + 19.35 + 6.00 +
    // 3.00 + 650 = 871.90.
    EXPECT_EQ(str(text("ysje")), "871.90");
    EXPECT_EQ(date("startdate"), QDate(2024, 3, 5));
    // The term ends one year less a day after the start.
    EXPECT_EQ(date("enddate"), QDate(2025, 3, 4));
    EXPECT_EQ(date("zjyxq"), QDate(2024, 3, 10)) << "paid up to the pay day the first charge ends on";
    EXPECT_EQ(str(labelOf("rzds") + labelOf("rzqt") + labelOf("field6")), "物业费：卫生费：网络费：");
    EXPECT_EQ(str(labelOf("fwzj")), "每月租金：");
    EXPECT_TRUE(edit("fw_code")->isReadOnly());
    EXPECT_TRUE(edit("zkhname")->isReadOnly());
    EXPECT_TRUE(edit("sbyj")->isReadOnly());

    // A let room is told and the window does not open.
    form.reset();
    // Room 31 has expand10 = 1, so the constructor refuses it before anything is shown and isReady
    // stays false.
    appState().selectedRoom.id = 31;
    TfrmRz let(nullptr, dm.get());
    EXPECT_FALSE(let.isReady());
    EXPECT_EQ(str(messages.messages.join('|')), "A1#102房号已出租,请核对!");
}

TEST_F(CheckInWindowTest, TheDailyCycleChargesByTheDayWithoutAPayDay)
{
    TfrmRz &w = open();
    auto *cycle = qobject_cast<QComboBox *>(w.field("jzlx"));
    ASSERT_TRUE(cycle);
    // The daily cycle disables the pay day, sets it to 0 and ends the term on the start date; the
    // record takes the combo's text.
    cycle->setCurrentIndex(cycle->findText("按天交租"));
    EXPECT_EQ(str(w.rentLabel()->text()), "每天租金:");
    EXPECT_FALSE(edit("jfdate")->isEnabled());
    EXPECT_EQ(str(text("jfdate")), "0");
    EXPECT_EQ(date("enddate"), QDate(2024, 3, 5));
    EXPECT_EQ(w.record().cycle, "按天交租");

    // Any other cycle brings back the monthly rent caption and an editable pay day.
    cycle->setCurrentIndex(cycle->findText("季度交租"));
    EXPECT_EQ(str(w.rentLabel()->text()), "每月租金:");
    EXPECT_TRUE(edit("jfdate")->isEnabled());
    EXPECT_EQ(w.record().cycle, "季度交租");
}

TEST_F(CheckInWindowTest, LeavingAnAmountChecksItAndTotalsAgain)
{
    open();
    // No number: told, and nothing is recomputed.
    typeAndLeave("rzds", "abc");
    // A non-number is only reported, and the total stays at the opening 871.90.
    EXPECT_EQ(str(messages.messages.join('|')), "输入不正确,请输入数值型!");
    EXPECT_EQ(str(text("ysje")), "871.90");
    messages.messages.clear();

    // Each case runs on what the previous one left. 20 replaces 19.35 (871.90 + 0.65 = 872.55).
    // yj4 150 adds 100 to the deposits and to the total. 200 replaces the first rent of 193.55
    // (+6.45). Rent 2000 prorates the first rent afresh to 387.10 and sets the fee of 20 back to
    // 19.35, giving 387.10 + 28.35 + 750 = 1165.45.
    struct Case {
        const char *column;
        const char *typed;
        const char *deposits; // 押金合计 afterwards
        const char *due;      // 应收金额 afterwards
    } cases[] = {
        {"rzds", "20", "650.00", "872.55"},   // a fee: the total only
        {"yj4", "150", "750.00", "972.55"},   // a deposit: the deposits and the total
        {"yjfy", "200", "750.00", "979.00"},  // the first rent
        // The rent: the first charge afresh (6 of 31 days of 2000), the fees at their rates.
        {"fwzj", "2000", "750.00", "1165.45"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        typeAndLeave(c.column, QString::fromUtf8(c.typed));
        EXPECT_EQ(str(text("sbyj")), c.deposits);
        EXPECT_EQ(str(text("ysje")), c.due);
    }
    EXPECT_EQ(str(text("yjfy")), "387.10");
    EXPECT_TRUE(messages.messages.isEmpty()) << str(messages.messages.join('|'));

    // A pay day of -1 is the day before the start.
    typeAndLeave("jfdate", "-1");
    // The pay day becomes the 4th. The 4th has already passed by the 5 March start, so the paid-up
    // date moves on to 4 April.
    EXPECT_EQ(str(text("jfdate")), "4");
    EXPECT_EQ(date("zjyxq"), QDate(2024, 4, 4));
}

TEST_F(CheckInWindowTest, ConfirmingNeedsAChosenClientAndEscLeavesTheRoomVacant)
{
    TfrmRz &w = open();
    // Confirm is refused because the fixture chose no client, and the window stays open.
    EXPECT_FALSE(w.confirm());
    EXPECT_EQ(str(messages.messages.join('|')), "请选择客户或读取身份证!");
    EXPECT_TRUE(w.isVisible());

    // Esc sent to an entry rejects the window without saving: no client_into row is written and
    // room 30 stays vacant.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(edit("lxdh"), &esc);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(count("select * from client_into"), 0);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 0"), 1);
}

TEST_F(CheckInWindowTest, AChosenClientIsShownAndTheConfirmationLetsTheRoomAndPrintsTheReceipt)
{
    // The card's holder is taken like a client from the list.
    for (const bool card : {true, false}) {
        // Each pass opens a fresh window and destroys the previous one, so after the loop form
        // holds the window whose client came from the list.
        TfrmRz &w = open();
        test::CapturedDialogs dialogs;
        if (card) {
            // The card dialog is answered by choosing client 40 and returning Accepted.
            dialogs.handle<Tfrm_sfz>([this](Tfrm_sfz &) {
                pickOneil(*dm, nullptr);
                return int(QDialog::Accepted);
            });
            w.readCard();
        } else {
            dialogs.handle<TfrmSel_client>([this](TfrmSel_client &) {
                pickOneil(*dm, nullptr);
                return int(QDialog::Accepted);
            });
            w.chooseClient();
        }
        EXPECT_EQ(str(text("zkhname")), "O'Neil");
        EXPECT_EQ(str(text("lxdh")), "13800000000");
        EXPECT_EQ(w.record().clientId, 40);
        EXPECT_EQ(str(w.record().idNumber), "110101199001011234");
    }

    TfrmRz &w = *form;
    // Setting is_dy_sf to 1 makes confirm print the receipt, and the preview's HTML is kept for
    // the checks at the end.
    appState().login.is_dy_sf = QStringLiteral("1");
    QString receipt;
    test::CapturedPreviews previews([&](const Report &report) { receipt = report.html(); });
    // This raises the deposits to 750 and the amount due to 971.90.
    typeAndLeave("yj4", "150");
    // The record's id is known before saving, so the row can be looked for both after the refused
    // confirm and after the accepted one.
    const qint64 id = w.record().id;

    // An end date that is no date is said and keeps the room vacant.
    auto *end = qobject_cast<DateEntry *>(w.field("enddate"));
    ASSERT_NE(end, nullptr);
    const QString typed = end->text();
    // 30 February is no date, so confirm is refused with kBadDateMessage and no row is written.
    // The typed text is then put back.
    end->setText(QStringLiteral("2025-02-30"));
    messages.messages.clear();
    EXPECT_FALSE(w.confirm());
    EXPECT_EQ(messages.messages, QStringList{kBadDateMessage});
    EXPECT_EQ(count(Statement("select * from client_into where id = ?", {id})), 0);
    end->setText(typed);
    messages.messages.clear();

    // With a client and a valid date, the save lets the room. The row carries room, client,
    // identity number and the new deposits. The room is marked let (expand10 = 1) and owes the
    // 971.90 due as yskye.
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.messages.isEmpty()) << str(messages.messages.join('|'));
    EXPECT_EQ(count(Statement("select * from client_into where id = ? and istrue = 1 and fw_id = 30 and kh_id = 40 "
                              "and sfzh = '110101199001011234' and yj4 = 150 and sbyj = 750 and ysje = 971.9",
                              {id})),
              1);
    EXPECT_EQ(count("select * from baseinfo where id = 30 and expand10 = 1 and yskye = 971.9"), 1);

    // The receipt must show its title, the room, the client, the total and the total in words.
    for (const QString &printed : {QStringLiteral("入住收据"), QStringLiteral("A1#101"), QStringLiteral("O'Neil"),
                                   QStringLiteral("￥971.90 元"), AmountInWords(971.9), QStringLiteral("开单人：张三")})
        EXPECT_TRUE(receipt.contains(printed)) << str(printed);
}

TEST_F(CheckInWindowTest, TheRoomWindowsCommandOpensIt)
{
    // This installs dm as the program's data module. Unregister removes the check-in registration
    // when the test ends.
    test::ProgramDm programDm(dm.get());
    registerCheckInForms();
    struct Unregister {
        ~Unregister() { unregisterRoomWindow(RoomWindow::CheckIn); }
    } unregister;

    QString shownRoom;
    // The window is modal, so the check runs from the event loop: a zero timer fires once the
    // dialog is executing, reads the room it shows and rejects it.
    QTimer::singleShot(0, [&] {
        if (auto *w = qobject_cast<TfrmRz *>(QApplication::activeModalWidget())) {
            shownRoom = w->field("fw_code")->property("text").toString();
            w->reject();
        }
    });
    RoomWindowRequest request;
    request.room.id = 30;
    request.room.code = QStringLiteral("A1#101");
    EXPECT_TRUE(openRoomWindow(RoomWindow::CheckIn, request));
    EXPECT_EQ(str(shownRoom), "A1#101");

    // A let room: told, and no window stays open.
    request.room.id = 31;
    // For let room 31 the command still reports success but only shows the message. The timer has
    // already fired, and no modal window is left.
    EXPECT_TRUE(openRoomWindow(RoomWindow::CheckIn, request));
    EXPECT_EQ(str(messages.messages.join('|')), "A1#102房号已出租,请核对!");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CheckInWindowTest, TheClientButtonOpensTheClientWindowAsTheMainWindowDoes)
{
    TfrmRz &w = open();
    QString caption;
    // The factory records the caption set when the form is created and returns a dialog that
    // rejects itself from the event loop, so the click returns.
    registerForm(formcode::Clients, [&](QWidget *) -> QDialog * {
        caption = appState().currentFormCaption;
        auto *clients = new QDialog;
        QTimer::singleShot(0, clients, &QDialog::reject);
        return clients;
    });
    w.findChild<QPushButton *>("clientsButton")->click();
    // The factory is unregistered at once so that it does not outlive this test.
    unregisterForm(formcode::Clients);
    EXPECT_EQ(str(caption), "客户资料");
    EXPECT_TRUE(messages.messages.isEmpty()) << str(messages.messages.join('|'));
}

// A tenant who pays at check-in pays through the cashier, straight after
// the check-in is saved: the room does not owe what was paid, and the
// room account adds up.
TEST_F(CheckInWindowTest, TheFirstChargeIsCollectedByTheCashierRightAfterTheCheckIn)
{
    // This registers the payment forms, including the cashier. The destructor below removes them
    // and the collection hook when the test ends.
    test::ProgramDm programDm(dm.get());
    registerPaymentForms();
    struct Unregister {
        ~Unregister()
        {
            unregisterForm(28);
            unregisterRoomWindow(RoomWindow::SettleAndCollect);
            unregisterRoomWindow(RoomWindow::CollectFirstCharge);
        }
    } unregister;
    QString receipt;
    test::CapturedPreviews previews([&](const Report &report) { receipt = report.html(); });
    test::CapturedDialogs dialogs;
    dialogs.handle<TfrmSel_client>([this](TfrmSel_client &) {
        pickOneil(*dm, nullptr);
        return int(QDialog::Accepted);
    });
    TfrmRz &w = open();
    w.chooseClient();
    QString shownDue;
    // The cashier opens after the save with the 871.90 due filled in. It takes 900 by 支付宝 and
    // confirms.
    dialogs.handle<TfrmSf_sub>([&](TfrmSf_sub &cashier) {
        shownDue = cashier.receivedEntry()->text();
        cashier.receivedEntry()->setText("900");
        cashier.methodBox()->setCurrentText(QStringLiteral("支付宝"));
        EXPECT_TRUE(cashier.confirm());
        return cashier.result();
    });
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(str(shownDue), "871.90");
    // There are two questions: first whether to collect now, then whether to print the receipt.
    ASSERT_EQ(messages.questions.size(), 2) << str(messages.questions.join('|'));
    EXPECT_EQ(messages.questions[0], QStringLiteral("入住登记成功！首期应收金额 ¥871.90。\n是否现在收取首期费用?"));
    EXPECT_EQ(messages.questions[1], QStringLiteral("收款成功！\n房号：A1#101\n实收金额：¥900.00（支付宝）\n"
                                                    "房间结余：-¥28.10（预交 ¥28.10）\n\n是否打印收据?"));
    // Paying 900 against 871.90 leaves the room 28.10 ahead, which is stored as yskye = -28.10.
    EXPECT_EQ(count("select * from baseinfo where id = 30 and yskye = -28.1"), 1) << "nothing owed: paid ahead";
    EXPECT_EQ(count("select * from client_into where fw_id = 30 and hj = 900 and pay_method = '支付宝'"), 1);
    // The room-account check finds no room with a difference.
    EXPECT_TRUE(RoomBalanceDifferences(*dm).empty());
    for (const char *printed : {"入住收据", "付款方式", "支付宝", "￥900.00(元)"})
        EXPECT_TRUE(receipt.contains(QString::fromUtf8(printed))) << printed;
}
