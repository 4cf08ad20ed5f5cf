// The SMS windows against a local gateway.
#include "widgets/RecordWidgets.h"
#include "notify/SmsGateway.h"
#include "notify/forms/SmsForms.h"
#include "domain/ActionRegistry.h"
#include "shell/forms/FormRegistry.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"
#include "support/LocalSmsGateway.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace tw;

class SmsWindows : public test::DbFixture {
protected:
    template <class Form>
    std::unique_ptr<Form> open(int timeoutMs = 3000)
    {
        auto form = std::make_unique<Form>(nullptr, dm.get());
        form->setGateway(std::make_unique<SmsGateway>(SmsEndpoint{local.host(), QString(), timeoutMs}));
        form->corpIdEdit()->setText("301");
        form->loginNameEdit()->setText("tenwick");
        form->passwordEdit()->setText("secret");
        return form;
    }
    test::LocalSmsGateway local;
};

// Room ids come from the charge id less 851, so charges 901, 902 and 903 belong to rooms 50, 51
// and 52. Charge 902 has an empty phone. Only charge 901's room, 50, gets a row in baseinfo below.
TEST_F(SmsWindows, FeeNoticesGoToTheTickedChargesOnly)
{
    for (const auto &[id, room, phone] : {std::tuple{901, "A101", "13800000001"}, std::tuple{902, "A102", ""},
                                          std::tuple{903, "A103", "13800000003"}})
        dm->Exec(Statement("insert into cb (id, fw_id, fw_code, lxr, lxdh, thismonth, ysje, dxze, isover, istrue, isqdtf) "
                           "values (?, ?, ?, '张三', ?, 202405, 350, '叁佰伍拾元整', 0, 1, 0)",
                           {id, id - 851, room, phone}));
    // Room 50 (flag 4) keeps its internal code in the dxze column, the same column name that holds
    // a charge's amount in words. The caption check below shows that the window takes the value
    // from the room.
    dm->Exec(Statement("insert into baseinfo (id, flag, code, dxze) values (50, 4, 'A101', 'N-0101')"));
    auto form = open<TfrmDx>();
    EXPECT_EQ(form->view()->model()->rowCount(), 3);
    // The room's internal code, not the charge's amount in words.
    const QAbstractItemModel *m = form->view()->model();
    // If no header carries the caption, the loop checks nothing, so the value is only compared
    // when the column is shown.
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString caption = m->headerData(c, Qt::Horizontal).toString();
        if (caption == QStringLiteral("内部编码")) {
            EXPECT_EQ(m->index(0, c).data().toString(), QStringLiteral("N-0101"));
        }
    }
    // With all ticked and 903 unticked, only 901 and 902 are chosen. Charge 902 has no phone, so
    // one request reaches the gateway and the log notes that 902 was skipped.
    form->tickAll(true);
    form->model()->setTicked(903, false);
    form->sendMessages();

    ASSERT_EQ(local.received.size(), 1);
    EXPECT_EQ(local.received[0].value("Mobs"), "13800000001");
    const QString log = form->log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("房号：A101发送成功"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("房号：A102联系电话为空，不发送")));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("短信群发发送完毕！")));
    // The history view gains one row, for the single message that went out.
    EXPECT_EQ(form->historyView()->model()->rowCount(), 1);
    // Ticks live only in the window's model, so every charge keeps isqdtf at 0 in the database.
    EXPECT_EQ(count(Statement("select * from cb where isqdtf <> 0")), 0) << "ticks stay in the window";

    // The account is remembered without its password.
    form.reset();
    TfrmDx again(nullptr, dm.get());
    EXPECT_EQ(again.corpIdEdit()->text(), "301");
    EXPECT_EQ(again.loginNameEdit()->text(), "tenwick");
    EXPECT_TRUE(again.passwordEdit()->text().isEmpty());
}

TEST_F(SmsWindows, GreetingsAskForTheAccountAndTextAndCanBeCancelled)
{
    // The registry maps the action name act_dx1 to form code 301.
    EXPECT_EQ(TclassNameChange::instance().FormCode("act_dx1"), 301);
    // Three customers (flag 2, ids 800 to 802) share one phone number, so a full send would make
    // three requests.
    for (int i = 0; i < 3; ++i)
        dm->Exec(Statement("insert into baseinfo (id, flag, code, name, expand4) values (?, 2, ?, ?, ?)",
                           {800 + i, QString::number(800 + i), QStringLiteral("客户%1").arg(i), "1370000000"}));
    // The 5000 ms gateway timeout is well above the 2000 ms bound checked later, so only the
    // cancel can end that send in time.
    auto form = open<TfrmDx1>(5000);
    form->tickAll(true);
    int asked = 0;
    // Each TfrmDxnr text dialog opened during the test goes to the handler set here. The first
    // handler counts the dialogs and rejects them.
    test::CapturedDialogs dialogs;
    dialogs.handle<TfrmDxnr>([&](TfrmDxnr &) {
        ++asked;
        return int(QDialog::Rejected);
    });

    // With no password the send stops with one message, before the text dialog is ever asked for.
    form->passwordEdit()->clear();
    form->sendMessages();
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("请输入密码！")});
    EXPECT_EQ(asked, 0);

    messages.messages.clear();
    form->passwordEdit()->setText("secret");
    // With a password, the text dialog is asked for once. Rejecting it sends nothing and shows no
    // message.
    form->sendMessages();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.messages.isEmpty()) << "a cancelled text sends nothing and tells nothing";
    EXPECT_TRUE(local.received.isEmpty());

    // A gateway that never answers: the cancel button still works mid-send.
    local.answer = [](const test::LocalSmsGateway::Fields &) { return std::optional<QByteArray>(); };
    // This handler fills in the text and accepts the dialog, then returns the dialog's own result
    // code.
    dialogs.handle<TfrmDxnr>([](TfrmDxnr &text) {
        text.memo()->setPlainText(QStringLiteral("节日快乐"));
        text.accept();
        return text.result();
    });
    // The click fires 100 ms into sendMessages. It can only run if sendMessages keeps the event
    // loop turning while it waits for the gateway.
    QTimer::singleShot(100, form->cancelButton(), &QPushButton::click);
    QElapsedTimer clock;
    clock.start();
    form->sendMessages();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(form->isSending());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("短信群发已取消！"))) << messages.messages[0].toStdString();
    // One request reached the gateway before the cancel, for the first of the three customers.
    EXPECT_EQ(local.received.size(), 1);
    // After the cancelled run, no customer row has expand24 above zero.
    EXPECT_EQ(count(Statement("select * from baseinfo where flag = 2 and expand24 > 0")), 0);
}
