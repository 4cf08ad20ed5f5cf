/*
 * Drives the single-settlement window TfrmOperation against a fixture with one let room (30) and
 * its tenant (40). The tests check computed totals, saved cb rows, notice previews, search,
 * export, the action that opens the window, and when the reading group is visible. SetUp points
 * the program dir at the sources for the notice template, writes fee captions into fields.ini and
 * reloads the configuration before any window is built. Tests emit editingFinished after setText,
 * or type key by key, so that computed() reflects the new reading before it is read.
 * settleNovember picks room 30 and November 2023, the month most tests settle.
 */
#include "charging/forms/OperationForm.h"
#include "base/Clock.h"
#include "base/Money.h"
#include "data/Query.h"
#include "gui/OperatorInput.h"
#include "print/ReportEngine.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "support/Desktop.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;
using test::str;

class SettlementForm : public tw::test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().programDir = test::sourceDir(); // the delivered notice template
        // Captions for field0, field01 and db; a notice shows 物业费 and 电费 but leaves out 卫生费, whose
        // fee is 0.
        test::writeFile(dir.file("fields.ini"), "[Ffield]\nfield0=物业费\nfield01=卫生费\ndb=电费\n");
        appState().loadConfiguration();
        // Room 30 has power price z3 0.5 and fee expand13 80. The lease below gives the earlier
        // power reading as df 7, so typing 17 adds 10 × 0.5.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand5, z1, z2, z3, zjyxq, yskye, expand10, expand13, "
                 "bm_id) values(30, 4, 'A1#101', 'N-01', '1000', 20, 3, 0.5, '2024-03-10', 0, 1, 80, 2)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(40, 2, '40', '李四', 1)");
        // Lease 50 ties room 30 to tenant 40 from 2023-10-10, with earlier readings ls 5, rs 6, df
        // 7 and mq 8.
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "ls, rs, df, mq, cs_cb_date) values(50, 1, 30, 40, '月交租', 10, 2, '2023-10-10', '2024-10-09', "
                 "5, 6, 7, 8, '2023-10-10')");
        // The reading group is on by default; the test that hides it calls showReadings(false).
        showReadings(true);
    }
    // The basic setting that shows the reading group.
    void showReadings(bool on)
    {
        dm->Exec(Statement("update cs set xskd = ?", {int(on)}));
        // The row is reread and the parameters reloaded after the update, so windows built
        // afterwards see the new xskd.
        dm->ReopenQuery(*dm->cdsCs);
        dm->LoadSystemParameters();
    }
    // A second let room, listed before the first in the display order.
    void letSecondRoom()
    {
        // The doubled quote stores the tenant name O'Neil, which the notice test looks for in
        // escaped or plain form.
        dm->Exec("insert into baseinfo(id, flag, code, dxze, expand5, z3, yskye, expand10, bm_id) "
                 "values(31, 4, 'B2#201', 'N-02', '800', 1, 0, 1, 1)");
        dm->Exec("insert into baseinfo(id, flag, code, name, istrue) values(41, 2, '41', 'O''Neil', 1)");
        dm->Exec("insert into client_into(id, istrue, fw_id, kh_id, jzlx, jfdate, jznum, startdate, enddate, "
                 "df, cs_cb_date) values(51, 1, 31, 41, '月交租', 0, 1, '2023-09-01', '2024-08-31', 100, "
                 "'2023-09-01')");
    }
    void settleNovember(TfrmOperation &w)
    {
        w.startNew(30);
        w.yearBox()->setValue(2023);
        w.monthBox()->setValue(11);
    }
};

TEST_F(SettlementForm, ComputesOnReadingsSavesAndRefusesASecondChargeOfTheMonth)
{
    TfrmOperation w(nullptr, dm.get());
    settleNovember(w);
    ASSERT_TRUE(w.computed());
    const double before = w.computed()->total;
    w.readingEntry(Power)->setText("17");
    // Power 17 against the lease's earlier 7 is 10 units at 0.5, so the total rises by 5.
    Q_EMIT w.readingEntry(Power)->editingFinished();
    ASSERT_TRUE(w.computed());
    EXPECT_DOUBLE_EQ(w.computed()->total - before, 10 * 0.5);

    ASSERT_TRUE(w.save());
    // Saving leaves edit mode and lists the one charge, with df 17.
    EXPECT_FALSE(w.isEditing());
    EXPECT_EQ(w.list().recordCount(), 1);
    EXPECT_EQ(w.list().value(0, "df").toDouble(), 17);

    // Settling the same room and month again is refused; edit mode stays on and cb still has one
    // row.
    settleNovember(w);
    EXPECT_FALSE(w.save());
    EXPECT_TRUE(w.isEditing());
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1),
              QStringLiteral("一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！"));
    EXPECT_EQ(count(Statement("select * from cb")), 1);
}

TEST_F(SettlementForm, AReplacedMeterChargesTheTypedUsage)
{
    TfrmOperation w(nullptr, dm.get());
    settleNovember(w);
    ASSERT_TRUE(w.computed());
    const double before = w.computed()->total;
    // The usage entry appears only after the replaced-meter box is ticked.
    EXPECT_FALSE(w.usageEntry(Power)->isVisibleTo(&w));

    w.replacedBox(Power)->click();
    EXPECT_TRUE(w.usageEntry(Power)->isVisibleTo(&w));
    w.readingEntry(Power)->setText("3"); // a new meter starts low
    Q_EMIT w.readingEntry(Power)->editingFinished();
    w.usageEntry(Power)->setText("40");
    Q_EMIT w.usageEntry(Power)->editingFinished();
    ASSERT_TRUE(w.computed()) << test::str(messages.messages.join('|'));
    // With a replaced meter the typed use 40 is charged, not reading minus earlier reading: 40 ×
    // 0.5 = 20, saved as ydfy 20 with df 3 and isdb 1.
    EXPECT_DOUBLE_EQ(w.computed()->total - before, 40 * 0.5);

    ASSERT_TRUE(w.save());
    EXPECT_FALSE(w.usageEntry(Power)->isVisibleTo(&w));
    EXPECT_EQ(count("select * from cb where fw_id = 30 and isdb = 1 and df = 3 and ydl = 40 and ydfy = 20"), 1);
}

TEST_F(SettlementForm, SearchesPrintsNoticesAndExports)
{
    letSecondRoom();
    TfrmOperation w(nullptr, dm.get());
    QString printed;
    int shown = 0;
    // Captures each preview instead of showing it; shown counts the previews.
    test::CapturedPreviews previews([&](const Report &r) {
        printed = r.html();
        ++shown;
    });

    w.printSelectedNotice(); // nothing to choose yet
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), kNoDataToPrint);
    EXPECT_EQ(shown, 0);

    settleNovember(w);
    ASSERT_TRUE(w.save());
    w.startNew(31);
    w.yearBox()->setValue(2023);
    w.monthBox()->setValue(11);
    // Room 31 is settled with a power reading of 130.
    w.readingEntry(Power)->setText("130");
    Q_EMIT w.readingEntry(Power)->editingFinished();
    ASSERT_TRUE(w.save());
    EXPECT_EQ(w.list().recordCount(), 2);

    w.searchEntry(0)->setText("B2");
    w.search();
    ASSERT_EQ(w.list().recordCount(), 1);
    EXPECT_EQ(test::str(w.list().text("fw_code")), "B2#201");
    w.searchEntry(0)->clear();
    // A quoted search text finds no rows instead of every row.
    w.searchEntry(1)->setText("' or '1'='1");
    w.search();
    EXPECT_EQ(w.list().recordCount(), 0);
    w.searchEntry(1)->setText("N-01");
    w.search();
    ASSERT_EQ(w.list().recordCount(), 1);

    // The single notice: the selected charge only, with the configured captions.
    w.printSelectedNotice();
    ASSERT_EQ(shown, 1);
    for (const char *part : {"缴 费 通 知 单", "A1#101", "李四", "202311", "物业费", "80.00", "电费", "张三"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(printed.contains("B2#201"));
    EXPECT_FALSE(printed.contains("卫生费")) << "a fee of 0 is left out";

    // Every open notice, in the rooms' display order, one to a page.
    w.reload();
    w.printNotices();
    ASSERT_EQ(shown, 2);
    EXPECT_LT(printed.indexOf("B2#201"), printed.indexOf("A1#101"));
    EXPECT_TRUE(printed.contains("O&#39;Neil") || printed.contains("O'Neil"));
    EXPECT_TRUE(printed.contains("page-break-before"));

    // A notice is not printed for a charge that has been paid meanwhile.
    dm->Exec("update cb set isover = 1");
    w.printSelectedNotice();
    w.printNotices();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(messages.messages.value(messages.messages.size() - 1), kNoDataToPrint);

    w.reload();
    QString exported;
    test::CapturedFiles files;
    // The export path is reported instead of opened; the file name carries today's date.
    files.opened = [&](const QString &path) {
        exported = path;
        return true;
    };
    w.exportList();
    EXPECT_TRUE(exported.endsWith(QStringLiteral("exports/单个结算-") + today().toString("yyyyMMdd") + ".xlsx")) << test::str(exported);
}

TEST_F(SettlementForm, OpensFromItsActionAsItsFormCode)
{
    // Points TDM::instance at the fixture's data for this test and puts the earlier instance back
    // at scope exit, since the action is run through the program-wide registry.
    struct ProgramDm {
        explicit ProgramDm(TDM *dm) : saved(TDM::instance()) { TDM::setInstance(dm); }
        ~ProgramDm() { TDM::setInstance(saved); }
        TDM *saved;
    } programDm(dm.get());
    registerOperationForms();
    QString title;
    int code = -1;
    QStringList menu;
    // Runs inside the modal loop: records the title, the current form code and the popup menu's
    // non-separator texts, then rejects to close the window.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfrmOperation *>(QApplication::activeModalWidget());
        if (!w)
            return;
        title = w->windowTitle();
        code = appState().currentFormCode;
        for (QAction *a : w->popupMenu()->actions())
            if (!a->isSeparator())
                menu << a->text();
        w->reject();
    });
    // Runs the action by name; registerOperationForms made code 27 known, and unregisterForm
    // removes it afterwards.
    Tclass_ctr_form::instance().Execute(QStringLiteral("act_sf_cb"));
    unregisterForm(27);
    EXPECT_EQ(test::str(title), "单个结算");
    EXPECT_EQ(code, 27);
    EXPECT_EQ(test::str(menu.join(' ')), "单个结算 数据编辑 数据删除 打印通知单 单个通知单 导出抄表单");
}

TEST_F(SettlementForm, TheReadingGroupFollowsTheBasicSetting)
{
    {
        TfrmOperation w(nullptr, dm.get());
        EXPECT_TRUE(w.readingGroup()->isVisibleTo(&w));
    }
    showReadings(false); // the office bills without reading meters
    TfrmOperation w(nullptr, dm.get());
    EXPECT_FALSE(w.readingGroup()->isVisibleTo(&w));
    settleNovember(w);
    ASSERT_TRUE(w.save());
    // The current readings stay the previous ones: no metered use is charged.
    EXPECT_EQ(count("select * from cb where fw_id = 30 and ls = 5 and df = 7 and lsyl = 0 and ydl = 0"), 1);
}

// A room with unit prices shows its meters without any setting; the use and
// amount follow each key typed, a wrong reading is told beside the entries
// at once, and the bill is confirmed before it is saved.
TEST_F(SettlementForm, ReadingsComputeAsTypedAndTheBillIsConfirmedBeforeSaving)
{
    dm->Exec("update cs set xskd = null"); // as delivered: shown where there are unit prices
    dm->ReopenQuery(*dm->cdsCs);
    dm->LoadSystemParameters();
    TfrmOperation w(nullptr, dm.get());
    EXPECT_FALSE(w.readingGroup()->isVisibleTo(&w)) << "no room chosen yet";
    settleNovember(w);
    ASSERT_TRUE(w.computed());
    EXPECT_TRUE(w.readingGroup()->isVisibleTo(&w));
    for (Utility u : {ColdWater, HotWater, Power})
        EXPECT_TRUE(w.readingEntry(u)->isVisibleTo(&w)) << u;
    EXPECT_FALSE(w.readingEntry(Gas)->isVisibleTo(&w)) << "no gas price";
    const double before = w.computed()->total;

    // Each step types into the empty power entry. 2 is below the earlier 7 and shows a problem
    // with no use; 27 gives use 20 and amount 10.00; a trailing letter clears both and names the
    // entry.
    const struct {
        const char *typed;
        const char *use, *amount, *problem;
    } steps[] = {
        {"2", "", "", "电费现刻度2小于前刻度7，请核对!"},
        {"27", "20", "10.00", ""},
        {"27x", "", "", "电费现刻度："},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.typed);
        w.readingEntry(Power)->clear();
        test::typeInto(w.readingEntry(Power), QString::fromUtf8(step.typed));
        EXPECT_EQ(str(w.useLabel(Power)->text()), step.use);
        EXPECT_EQ(str(w.amountLabel(Power)->text()), step.amount);
        if (*step.problem)
            EXPECT_TRUE(w.readingProblemText().startsWith(QString::fromUtf8(step.problem)))
                << str(w.readingProblemText());
        else
            EXPECT_TRUE(w.readingProblemText().isEmpty()) << str(w.readingProblemText());
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << "typing raises no message box: " << str(messages.messages.join('|'));

    w.readingEntry(Power)->clear();
    test::typeInto(w.readingEntry(Power), "27");
    ASSERT_TRUE(w.computed());
    // 27 − 7 = 20 units at 0.5 adds 10 to the total.
    EXPECT_DOUBLE_EQ(w.computed()->total - before, 10);

    // Refused: nothing written, the window stays as typed.
    messages.answer = false;
    EXPECT_FALSE(w.save());
    ASSERT_EQ(messages.questions.size(), 1);
    // The question names the room and the month and shows the total rounded to cents.
    EXPECT_EQ(messages.questions.front(),
              QStringLiteral("确认为 A1#101 结算 2023年11月 共 %1?").arg(RoundCents(before + 10).shown(true)));
    EXPECT_TRUE(w.isEditing());
    EXPECT_EQ(str(w.readingEntry(Power)->text()), "27");
    EXPECT_EQ(count("select * from cb"), 0);
    // Apart from settings-change entries, nothing is logged for the refused bill.
    EXPECT_EQ(count("select * from oplog where operation <> '设置修改'"), 0);

    messages.answer = true;
    ASSERT_TRUE(w.save());
    EXPECT_EQ(count("select * from cb where fw_id = 30 and df = 27 and ydl = 20 and ydfy = 10"), 1);

    // A reading below the previous one is refused at saving too.
    settleNovember(w);
    // December with reading 20, below the saved 27, set without typing, is refused by save itself;
    // cb keeps its one row.
    w.monthBox()->setValue(12);
    w.readingEntry(Power)->setText("20");
    EXPECT_FALSE(w.save());
    EXPECT_EQ(str(messages.messages.value(messages.messages.size() - 1)), "电费现刻度20小于前刻度27，请核对!");
    EXPECT_EQ(count("select * from cb"), 1);
}
