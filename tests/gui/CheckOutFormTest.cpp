/*
 * Tests the check-out windows on room 30, which is let to O'Neil with a deposit of 2000. TfrmSfTf
 * settles a single room. Its refund starts from the deposit less the room's charge, drops with
 * each amount entered and with metered use, and confirm writes a tf row, printing the statement
 * only when dy_tf is 1. TfrmSfTf1 lists the saved check-outs and refuses to edit or delete a row
 * that has a js_man. Its edit only checks for numbers before saving.
 */
#include "tenancy/forms/CheckOutForm.h"
#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "widgets/RecordWidgets.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

namespace {

class CheckOutWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered statement template
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\n");
        appState().loadConfiguration();
        // Room 30 is let (expand10 = 1) with 50 in expand13 and is paid up to 10 March. The
        // tenancy holds a deposit of 2000, so the opening refund is 1950.
        dm->Exec("insert into baseinfo(id, flag, code, expand5, expand13, zjyxq, yskye, expand10) "
                 "values(30, 4, 'A1#101', '1000', 50, '2024-03-10', 0, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue, expand4) values(40, 2, '40', 'O''Neil', 1, '138')");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, zkhname, jzlx, startdate, enddate, sbyj, yj1) "
                 "values(50, 1, 30, 40, 'O''Neil', '月交租', '2024-01-10', '2024-12-09', 2000, 2000)");
    }
    // The text is set and editingFinished is emitted directly instead of moving focus. The ASSERT
    // only leaves this helper, so the test goes on even when an entry is missing.
    void typeAndLeave(PanelEntries &entries, const char *column, const QString &text)
    {
        auto *e = qobject_cast<QLineEdit *>(entries.entry(column));
        ASSERT_NE(e, nullptr) << column;
        e->setText(text);
        Q_EMIT e->editingFinished();
    }
    // The check-out takes place on 20 March 2024.
    ScopedClock clock{QDate(2024, 3, 20)};
};

TEST_F(CheckOutWindows, TheRefundFollowsTheAmountsAndTheStatementIsPrinted)
{
    appState().login.dy_tf = QStringLiteral("1");
    TfrmSfTf w(30, nullptr, dm.get());
    ASSERT_TRUE(w.isReady());
    QStringList labels;
    for (QLabel *l : w.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("物业费：") && labels.contains("卫生费：")) << str(labels.join(' '));
    EXPECT_EQ(str(w.entries().text("tfje")), "1950.00");

    // Each amount lowers the refund: 1950 − 300 = 1650. An empty wyj counts as nothing.
    typeAndLeave(w.entries(), "thfz", "300");
    typeAndLeave(w.entries(), "wyj", "");
    EXPECT_EQ(str(w.entries().text("tfje")), "1650.00");
    messages.messages.clear();
    // The letter O in 5O is not a number, so confirm is refused with kNotNumericMessage as the
    // last message.
    typeAndLeave(w.entries(), "dsf", "5O");
    EXPECT_FALSE(w.confirm());
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), kNotNumericMessage);
    typeAndLeave(w.entries(), "dsf", "50");

    QString printed;
    test::CapturedPreviews previews([&](const Report &r) { printed = r.html(); });
    // Because dy_tf is 1, the confirm prints. The saved row records the refund, the entered thfz
    // and the tenant's name.
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(count("select * from tf where fw_id = 30 and tfje = 1650 and thfz = 300 and lxr = 'O''Neil'"), 1);
    // The HTML may escape the apostrophe as &#39;, so either form counts.
    for (const QString &part : {QStringLiteral("退 房 结 算 单"), QStringLiteral("A1#101"), QStringLiteral("O'Neil"),
                                QStringLiteral("物业费"), QStringLiteral("￥1650.00"), AmountInWords(1650.0)})
        EXPECT_TRUE(printed.contains(part) || printed.contains(QString(part).replace("'", "&#39;"))) << str(part);

    // A room that is no longer let cannot be checked out again.
    TfrmSfTf again(30, nullptr, dm.get());
    EXPECT_FALSE(again.isReady());
}

// The window asks for the final reading of each meter the room charges,
// refuses one below the last reading and bills the use in the refund.
TEST_F(CheckOutWindows, TheMetersAreReadAndTheirUseBilledInTheRefund)
{
    dm->Exec("update baseinfo set z2 = 5, z3 = 0.5 where id = 30"); // cold water and electricity priced
    dm->Exec("update client_into set ls = 100, df = 800 where id = 50");
    // The last billed readings, 120 for cold water and 900 for electricity, are what the final
    // readings start from.
    dm->Exec("insert into cb(id, fw_id, thismonth, ls, df, istrue, isover) values(7, 30, 202403, 120, 900, 1, 1)");
    TfrmSfTf w(30, nullptr, dm.get());
    ASSERT_TRUE(w.isReady());
    ASSERT_NE(w.finalReading(0), nullptr);
    ASSERT_NE(w.finalReading(2), nullptr);
    // A meter gets an entry only where the room prices it, and room 30 has no hot-water price.
    EXPECT_EQ(w.finalReading(1), nullptr) << "no hot water here";
    EXPECT_EQ(str(w.finalReading(0)->text()), "120") << "preset to the last reading billed";
    EXPECT_EQ(str(w.entries().text("tfje")), "1950.00");

    messages.messages.clear();
    // 119 is below the last reading of 120, so a message is shown and confirm writes nothing.
    w.finalReading(0)->setText("119");
    Q_EMIT w.finalReading(0)->editingFinished();
    EXPECT_FALSE(messages.messages.isEmpty());
    EXPECT_FALSE(w.confirm());
    EXPECT_EQ(count("select * from tf"), 0);

    // 126 − 120 = 6 units at 5.00 takes 30 off 1950. The saved row keeps both readings, that cost
    // and the electricity reading of 900.
    w.finalReading(0)->setText("126");
    Q_EMIT w.finalReading(0)->editingFinished();
    EXPECT_EQ(str(w.entries().text("tfje")), "1920.00") << "6 at 5.00 off the refund";
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(count("select * from tf where fw_id = 30 and lskd = 126 and upls = 120 and lsfy = 30 and dbkd = 900 "
                    "and tfje = 1920"),
              1);
}

// Only the setting "1" prints the statement after the check-out is saved.
TEST_F(CheckOutWindows, OtherPrintSettingsSaveWithoutPrinting)
{
    appState().login.dy_tf = QStringLiteral("2");
    TfrmSfTf w(30, nullptr, dm.get());
    ASSERT_TRUE(w.isReady());
    bool printed = false;
    test::CapturedPreviews previews([&](const Report &) { printed = true; });
    ASSERT_TRUE(w.confirm());
    EXPECT_EQ(count("select * from tf where fw_id = 30"), 1);
    EXPECT_FALSE(printed);
}

TEST_F(CheckOutWindows, CorrectionsUnderTheRowLocks)
{
    // Row 70 has a js_man and row 71 has none; the later row, 71, is listed first.
    dm->Exec("insert into tf(id, fw_id, fw_code, lxr, tfdate, yj, tfje, js_man) values"
             "(70, 30, 'A1#101', '李四', '2024-02-01', 2000, 1800, '王五'), (71, 31, 'B2#201', '赵六', '2024-03-01', "
             "500, 500, null)");
    TfrmSfTf1 w(nullptr, dm.get());
    ASSERT_EQ(w.list().recordCount(), 2);
    EXPECT_EQ(str(w.list().text("fw_code")), "B2#201") << "newest first";

    // Locked by another operator: neither edit nor delete.
    w.list().setCurrentRow(1);
    // On the locked row, edit does not start, and delete removes nothing even when the question is
    // answered yes.
    w.edit();
    EXPECT_FALSE(w.isEditing());
    messages.answer = true;
    w.removeSelected();
    EXPECT_EQ(count("select * from tf"), 2);

    // Free: edit checks numbers only and recomputes nothing.
    w.list().setCurrentRow(0);
    w.edit();
    ASSERT_TRUE(w.isEditing());
    // 4x is refused on save. 450 is saved as typed, yj stays at 500 and the amount in words is
    // written afresh.
    typeAndLeave(w.entries(), "tfje", "4x");
    EXPECT_FALSE(w.save());
    typeAndLeave(w.entries(), "tfje", "450");
    ASSERT_TRUE(w.save());
    EXPECT_EQ(count("select * from tf where id = 71 and tfje = 450 and yj = 500 and dxze = '肆佰伍拾元整'"), 1);

    w.list().setCurrentRow(0);
    // Deleting the check-out record leaves tenancy 50 active.
    w.removeSelected();
    EXPECT_EQ(count("select * from tf"), 1);
    EXPECT_EQ(count("select * from client_into where id = 50 and istrue = 1"), 1) << "a deleted check-out ends nothing";
}

} // namespace
