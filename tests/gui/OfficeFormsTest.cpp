/*
 * Checks the office pages built on TfrmBaseinfo1 and the decision windows TfrmTscl1 and TfrmTscl2
 * against a database fixture. It covers opening each page through its action and the home-page
 * rights that govern buttons for these windows. It also covers approving and executing requests,
 * and how edit, delete and save treat baseinfo1 rows. SetUp sets the current operator and a
 * previous form code, and a ScopedClock member fixes the day the windows read. openEditor and
 * openDecision drop the previous window, build a fresh one on the fixture's data module and pump
 * events. TearDown destroys both windows before the database fixture is torn down.
 */
#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "registry/forms/OfficeForms.h"
#include "domain/ActionRegistry.h"
#include "domain/OperatorRights.h"
#include "shell/forms/Dispatcher.h"
#include "shell/forms/FormRegistry.h"
#include "gui/OperatorInput.h"
#include "support/DbFixture.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

using namespace tw;
using test::str;
using test::typeInto;

class OfficeWindows : public test::DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        appState().currentOperator = QStringLiteral("王经理");
        appState().previousFormCode = 68;
    }
    void TearDown() override
    {
        // Both windows are destroyed before DbFixture::TearDown, so neither outlives the data
        // module it was built on.
        editor.reset();
        decision.reset();
        DbFixture::TearDown();
    }

    TfrmBaseinfo1 &openEditor(int code)
    {
        // The old editor goes first, then the form code is set and only then is the new editor
        // built. The page the editor shows follows currentFormCode at construction, as codes 176,
        // 192 and 193 show below.
        editor.reset();
        appState().currentFormCode = code;
        editor = std::make_unique<TfrmBaseinfo1>(nullptr, dm.get());
        editor->show();
        // Lets anything the window queued when shown run before the test inspects it.
        QApplication::processEvents();
        return *editor;
    }
    // Form picks the decision window type; the window is held through its TfrmTscl base.
    template <class Form>
    TfrmTscl &openDecision()
    {
        decision.reset();
        decision = std::make_unique<Form>(nullptr, dm.get());
        decision->show();
        QApplication::processEvents();
        return *decision;
    }
    static QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QString::fromLatin1(name)); }
    static QPlainTextEdit *memo(QWidget *entry) { return qobject_cast<QPlainTextEdit *>(entry); }
    // Reads a single value straight from the database, so tests check what was stored rather than
    // what the window shows.
    QVariant stored(const QString &sql, const QVariantList &params = {}) { return dm->Scalar(Statement(sql, params)); }
    // Inserts a flag 85 row with the title in code and the approved state in expand11. These are
    // the rows the approval window lists and the code 176 editor refuses to change once approved.
    void addRequest(qint64 id, const char *title, bool approved = false)
    {
        dm->Exec(Statement(QStringLiteral("insert into baseinfo1(id, flag, code, name, expand11) values(?, 85, ?, '张三', ?)"),
                           {id, QString::fromUtf8(title), approved}));
    }

    // Fixes the date the windows read, so the dates stored by approval and execution are known in
    // advance.
    ScopedClock clock{QDate(2026, 5, 11)};
    std::unique_ptr<TfrmBaseinfo1> editor;
    std::unique_ptr<TfrmTscl> decision;
};

// For each action, a zero-delay timer fires inside the modal dispatch. It records the active modal
// window's object name, title, current code, panel title and visible command buttons, then rejects
// the window.
TEST_F(OfficeWindows, EveryPageOpensThroughItsActionWithItsPanelAndCommands)
{
    const struct {
        const char *action;
        const char *window;
        const char *caption;
        const char *panel;
        const char *buttons; // shown, besides the hidden refresh
    } pages[] = {
        {"act_zxyj", "TfrmBaseinfo1", "装修押金", "装修押金收入输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_wy_fwgs", "TfrmBaseinfo1", "服务公司", "服务公司输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_sq_gg", "TfrmBaseinfo1", "公告", "公告输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_base_gzqk", "TfrmBaseinfo1", "工作请示", "工作情况输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_wtr", "TfrmBaseinfo1", "委托人", "委托人登记输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_aq", "TfrmBaseinfo1", "安全检查", "安全隐患检查和整改情况输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_gzzb", "TfrmBaseinfo1", "工作周报", "工作周报信息录入", "新增 编辑 删除 保存 取消"},
        {"act_gzzb1", "TfrmBaseinfo1", "工作周报查看", "工作周报信息录入", "新增 编辑 删除 保存 取消"},
        {"act_ldrwxd", "TfrmBaseinfo1", "领导任务下达", "领导下达任务输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_gzlxd", "TfrmBaseinfo1", "工作联系单", "工作联系单输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_khyd", "TfrmBaseinfo1", "客户异动", "客户异动信息输入框", "新增 编辑 删除 导出 保存 取消"},
        {"act_base_gzqksp", "TfrmTscl1", "工作审批", "工作情况信息框", "审批 取消审批 导出"},
        {"act_ygckrw", "TfrmTscl2", "员工查看任务", "员工任务信息框", "确定 取消执行 导出"},
    };
    // The fixture's data module is handed to ProgramDm for the whole test, before
    // registerOfficeForms installs the page factories and any page is dispatched.
    test::ProgramDm programDm(dm.get());
    registerOfficeForms();
    for (const auto &p : pages) {
        SCOPED_TRACE(p.action);
        const int code = TclassNameChange::instance().FormCode(QString::fromLatin1(p.action));
        QString window, title, panel, buttons;
        int current = 0;
        // The timer must be armed before Execute, which does not return until the modal page
        // closes; the callback runs inside that modal loop.
        QTimer::singleShot(0, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            window = w->objectName();
            title = w->windowTitle();
            current = appState().currentFormCode;
            if (auto *box = w->findChild<QGroupBox *>(QStringLiteral("panel")))
                panel = box->title();
            QList<QPushButton *> shown;
            // Only visible buttons whose names end in "Button" are counted, so the hidden refresh
            // button drops out. Sorting by x gives the left-to-right order the operator reads.
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (!b->isHidden() && b->objectName().endsWith(QLatin1String("Button")))
                    shown << b;
            std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
            QStringList texts;
            for (QPushButton *b : shown)
                texts << b->text();
            buttons = texts.join(' ');
            static_cast<QDialog *>(w)->reject();
        });
        appState().currentFormCode = 68; // opened from the home page
        Tclass_ctr_form::instance().Execute(QString::fromLatin1(p.action));
        EXPECT_EQ(str(window), p.window);
        EXPECT_EQ(str(title), p.caption);
        EXPECT_EQ(current, code);
        EXPECT_EQ(str(panel), p.panel);
        EXPECT_EQ(str(buttons), p.buttons);
        // Once the page closes, the current code is back to the 68 set before dispatch.
        EXPECT_EQ(appState().currentFormCode, 68) << "the previous form code is back";
        // Each code is unregistered after its pass, so later tests do not inherit the factory.
        unregisterForm(code);
    }
}

TEST_F(OfficeWindows, TheOfficeRightsGovernButtonsThatOpenTheirWindows)
{
    // The administrator's home page names its buttons by their action's caption.
    const QHash<QString, int> governed{{QStringLiteral("isby21"), 160},
                                       {QStringLiteral("isby22"), 196},
                                       {QStringLiteral("isby23"), 177},
                                       {QStringLiteral("isby24"), 193}};
    registerOfficeForms();
    // Each home-page right whose column is one of the four listed is matched to the action whose
    // caption equals the right's control name. That action must carry the expected code and have a
    // form registered for it.
    for (const OperatorRight &r : operatorRights(RightScope::HomePage)) {
        if (!governed.contains(r.column))
            continue;
        const ActionInfo *action = nullptr;
        // If several actions share a caption, the last one found wins.
        for (const ActionInfo &a : TclassNameChange::instance().actions())
            if (a.actionCaption == r.control)
                action = &a;
        ASSERT_NE(action, nullptr) << str(r.control);
        EXPECT_EQ(action->code, governed.value(r.column)) << str(r.control);
        EXPECT_TRUE(hasForm(action->code));
    }
    // Iterating a QHash yields its values, so this removes codes 160, 196, 177 and 193.
    for (const int code : governed)
        unregisterForm(code);
}

TEST_F(OfficeWindows, AnApprovalIsRecordedWithItsApproverAndDate)
{
    openDecision<TfrmTscl1>();
    // With no rows, the decide button only reports that nothing needs approval.
    button(decision.get(), "decideButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "没有需要审批的工作!");
    // The window is dropped before rows are inserted, so the next one built loads them.
    decision.reset();

    addRequest(1, "申请维修");
    addRequest(2, "申请采购");
    openDecision<TfrmTscl1>();
    EXPECT_TRUE(decision->decisionBox()->isEnabled());
    EXPECT_TRUE(memo(decision->field("memo1"))->isReadOnly());
    // Row 1 is the second request. Its title appearing in the code field shows that the selection
    // drives the bound fields.
    decision->listView()->selectRow(1);
    EXPECT_EQ(str(qobject_cast<QLineEdit *>(decision->field("code"))->text()), "申请采购");
    memo(decision->field("memo2"))->setPlainText(QStringLiteral("同意\n尽快办理"));
    button(decision.get(), "decideButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "审批完毕!");
    // Joining the columns with "|" lets one comparison cover approver, date, flag and comment,
    // including the comment's line break. The first request's expand11 must stay 0.
    EXPECT_EQ(str(stored(QStringLiteral("select expand1 || '|' || expand10 || '|' || expand11 || '|' || memo2 "
                                        "from baseinfo1 where id = 2"))
                      .toString()),
              "王经理|2026-05-11|1|同意\n尽快办理");
    EXPECT_EQ(stored(QStringLiteral("select expand11 from baseinfo1 where id = 1")).toInt(), 0);
    EXPECT_EQ(str(qobject_cast<QLineEdit *>(decision->field("expand1"))->text()), "王经理");

    // Withdrawing sets expand11 back to 0 on the approved row.
    button(decision.get(), "withdrawButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "取消审批完毕!");
    EXPECT_EQ(stored(QStringLiteral("select expand11 from baseinfo1 where id = 2")).toInt(), 0);
}

TEST_F(OfficeWindows, ATaskExecutionIsRecordedWithItsExecutorAndDate)
{
    // Inserts a flag 87 task whose expand2 matches the operator set next. Executing it stores the
    // operator, the fixed date, 1 and the typed text in the same columns an approval uses.
    dm->Exec(Statement(QStringLiteral("insert into baseinfo1(id, flag, code, name, expand2) "
                                      "values(7, 87, '检查消防', '王经理', '李四')")));
    appState().currentOperator = QStringLiteral("李四");
    openDecision<TfrmTscl2>();
    EXPECT_EQ(str(decision->decisionBox()->title()), "任务执行情况录入");
    typeInto(decision->field("memo2"), QStringLiteral("已检查"));
    button(decision.get(), "decideButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "执行完毕!");
    EXPECT_EQ(str(stored(QStringLiteral("select expand1 || '|' || expand10 || '|' || expand11 || '|' || memo2 "
                                        "from baseinfo1 where id = 7"))
                      .toString()),
              "李四|2026-05-11|1|已检查");
}

TEST_F(OfficeWindows, AnApprovedRequestRefusesEditAndDelete)
{
    addRequest(1, "申请维修", true);
    // Code 176 opens the editor on the requests. An approved row refuses both edit and delete with
    // the same message. Delete asks no question, and the row is still there afterwards.
    openEditor(176);
    button(editor.get(), "editButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "该工作已经审批,不能进行修改!");
    EXPECT_FALSE(editor->isEditing());
    button(editor.get(), "deleteButton")->click();
    EXPECT_EQ(str(messages.messages.takeLast()), "该工作已经审批,不能进行修改!");
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from baseinfo1 where id = 1")).toInt(), 1);
}

TEST_F(OfficeWindows, AWeeklyReportKeepsItsLongTextsAndLineBreaks)
{
    // Code 192 hides the last popup menu action. A new record puts focus in memo1, which starts
    // from a template, and keeps memo5 read-only.
    openEditor(192);
    EXPECT_TRUE(editor->popupMenu()->actions().last()->isVisible() == false) << "no export";
    button(editor.get(), "addButton")->click();
    ASSERT_TRUE(editor->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), editor->field("memo1"));
    EXPECT_TRUE(str(memo(editor->field("memo1"))->toPlainText()).starts_with("租户动态分析"));
    EXPECT_TRUE(memo(editor->field("memo5"))->isReadOnly());
    typeInto(editor->field("code"), QStringLiteral("管理员"));

    QString plan;
    // Builds a long memo2 text full of tabs and line breaks, so the round trip checks that the
    // whole text and its control characters are kept.
    for (int i = 0; i < 3000; ++i)
        plan += QStringLiteral("第%1项：检查\t水电\n").arg(i);
    memo(editor->field("memo2"))->setPlainText(plan);
    // The template's first line filled in, its other lines as they were.
    QPlainTextEdit *done = memo(editor->field("memo1"));
    // A new cursor sits at the start of the document. Moving to the end of the first block appends
    // to the template's first line only.
    QTextCursor at(done->document());
    at.movePosition(QTextCursor::EndOfBlock);
    at.insertText(QStringLiteral("无欠租"));
    ASSERT_TRUE(editor->saveRecord());

    // The new report is found by flag 61, the flag a save from page 192 stores.
    const qint64 id = stored(QStringLiteral("select id from baseinfo1 where flag = 61")).toLongLong();
    EXPECT_EQ(stored(QStringLiteral("select memo2 from baseinfo1 where id = ?"), {id}).toString(), plan);
    // memo1 comes back with the addition at the end of its first line and "\r\n" line breaks. name
    // holds the current operator, not what was typed into code.
    EXPECT_EQ(str(stored(QStringLiteral("select memo1 from baseinfo1 where id = ?"), {id}).toString()),
              "租户动态分析:(欠租金和管理费/欠薪/生产情况/设备投入等)无欠租\r\n\r\n\r\n"
              "本周日常工作完成情况:(保洁/安全管理/设备设施情况/事务处理等)\r\n\r\n\r\n其他：\r\n");
    EXPECT_EQ(str(stored(QStringLiteral("select name from baseinfo1 where id = ?"), {id}).toString()), "王经理");

    // Saved again unchanged, the texts stay as they are.
    button(editor.get(), "editButton")->click();
    // Saving again without changes leaves memo2 equal to plan and memo1 still ending with the
    // template's last line.
    ASSERT_TRUE(editor->saveRecord());
    EXPECT_EQ(stored(QStringLiteral("select memo2 from baseinfo1 where id = ?"), {id}).toString(), plan);
    EXPECT_TRUE(stored(QStringLiteral("select memo1 from baseinfo1 where id = ?"), {id}).toString().endsWith("其他：\r\n"));

    // The review page: the report only shown, the leader's comment typed at
    // any time and saved with the editing commands.
    openEditor(193);
    EXPECT_TRUE(memo(editor->field("memo1"))->isReadOnly());
    EXPECT_EQ(memo(editor->field("memo2"))->toPlainText(), plan);
    EXPECT_FALSE(editor->isEditing());
    typeInto(editor->field("memo5"), QStringLiteral("很好"));
    EXPECT_TRUE(editor->isEditing());
    EXPECT_FALSE(editor->listView()->isEnabled());
    ASSERT_TRUE(editor->saveRecord());
    EXPECT_EQ(str(stored(QStringLiteral("select memo5 from baseinfo1 where id = ?"), {id}).toString()), "很好");
    EXPECT_EQ(stored(QStringLiteral("select memo2 from baseinfo1 where id = ?"), {id}).toString(), plan);

    // Back on the writing page, the review comment saved from page 193 shows in memo5.
    openEditor(192);
    EXPECT_EQ(str(memo(editor->field("memo5"))->toPlainText()), "很好");
}
