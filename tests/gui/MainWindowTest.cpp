/*
 * Drives the main window through its actions, toolbar buttons, status bar and form dispatcher, and
 * checks what the operator sees. Each test starts from a fixture that clears the shared form codes
 * and caption, sets the administrator role and shows a fresh TfrmMain. Forms are supplied by
 * registerProbe, which registers a dialog factory for a form code. The dialog runs a callback from
 * the event loop and then accepts itself, so a dispatched modal form returns on its own. Operator
 * messages land in a RecordingNotifier for the fixture's lifetime, and TearDown unregisters every
 * code the test registered.
 */
#include "domain/ActionRegistry.h"
#include "base/AppState.h"
#include "base/Notifier.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormBase.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/HomePages.h"
#include "app/forms/MainForm.h"
#include "data/DataModule.h"
#include "support/AppStateGuard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace tw;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // The role is set before the window is created, so the window already sees the administrator
    // when it is constructed.
    void SetUp() override
    {
        AppState &s = appState();
        s.currentFormCode = 0;
        s.previousFormCode = 0;
        s.currentFormCaption.clear();
        s.role = Role::Administrator;
        main = std::make_unique<TfrmMain>();
        main->show();
    }
    void TearDown() override
    {
        // Each code added through registerProbe, or pushed onto `registered` by hand, is removed
        // here. Otherwise later tests would reach factories that capture this test's locals by
        // reference.
        for (int code : registered)
            unregisterForm(code);
        // An empty hook replaces any hook the test set. Destroying the window then runs neither
        // that hook, whose captures are out of scope by now, nor the default closing step, which
        // dispatches the backup form.
        main->setClosingHook([] {});
        main.reset();
        appState().role = Role::None;
    }

    // Registers a form for a code. When shown it runs `onShown` (which may
    // dispatch further actions) and then closes itself.
    void registerProbe(int code, std::function<void(QDialog *)> onShown, const QString &ownTitle = {})
    {
        registered << code;
        // onShown and ownTitle are captured by value because the dispatcher calls the factory
        // after registerProbe has returned.
        registerForm(code, [onShown, ownTitle](QWidget *parent) {
            auto *dlg = new TwDialog(parent);
            if (!ownTitle.isEmpty())
                dlg->setWindowTitle(ownTitle);
            // The zero-delay timer fires only once an event loop runs, which happens after the
            // dispatcher has opened the dialog. onShown therefore sees the code and caption the
            // dispatcher applied. Because the timer's context is dlg, it is dropped if the dialog
            // is destroyed first.
            QTimer::singleShot(0, dlg, [dlg, onShown] {
                if (onShown)
                    onShown(dlg);
                // Accepting ends the modal run and hands control back to whoever dispatched the
                // form. Any dispatches that onShown itself made have already finished by this
                // point.
                dlg->accept();
            });
            return dlg;
        });
    }

    // Dispatches by action name directly, without going through the window's QAction or toolbar
    // button.
    void run(const char *action) { Tclass_ctr_form::instance().Execute(QString::fromLatin1(action)); }
    int subWindows() const { return int(main->mdiArea()->subWindowList().size()); }

    // Members are destroyed in reverse order. The notifier guard therefore goes before messages,
    // and state goes after both.
    test::AppStateGuard state;
    RecordingNotifier messages;
    // Routes operator messages into `messages` while the fixture lives. It is declared after
    // `messages` so it is removed before `messages` is destroyed.
    ScopedNotifier guard{&messages};
    std::unique_ptr<TfrmMain> main;
    QList<int> registered;
};

// Every action in the name-change registry must exist on the window under its own name, with the
// registry's caption and shortcut. Two shortcuts are also pinned to literal keys, so a change made
// to the registry alone still fails.
TEST_F(MainWindowTest, ActionListHoldsEveryRegisteredActionWithItsOwnCaptionAndShortcut)
{
    for (const ActionInfo &info : TclassNameChange::instance().actions()) {
        SCOPED_TRACE(info.name.toStdString());
        QAction *a = main->action(info.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), info.name);
        EXPECT_EQ(a->text(), info.actionCaption);
        EXPECT_EQ(a->shortcut(), QKeySequence(info.shortcut));
    }
    EXPECT_EQ(main->action("act_sf_cb")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(main->action("act_databack")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(main->windowTitle(), "Tenwick");
}

TEST_F(MainWindowTest, ToolbarButtonsInOrderWithSeparators)
{
    QStringList layout;
    // Walks the toolbar in order. Each separator becomes "|" and each other action becomes its
    // button's object name minus the first four characters, so the joined string fixes both the
    // order and the grouping of the buttons.
    for (QAction *a : main->toolBar()->actions()) {
        if (a->isSeparator()) {
            layout << "|";
            continue;
        }
        auto *b = qobject_cast<QToolButton *>(main->toolBar()->widgetForAction(a));
        ASSERT_NE(b, nullptr);
        layout << b->objectName().mid(4);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_TRUE(b->autoRaise());
        // Buttons must be at least 67 pixels wide and 51 high, with a non-null icon and the text
        // under it.
        EXPECT_GE(b->minimumWidth(), 67);
        EXPECT_GE(b->minimumHeight(), 51);
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    }
    EXPECT_EQ(layout.join(' '), "act_opr_edit act_change_pwd | act_kzt | act_yb act_qry_day act_stat_mx | "
                                "act_qry1 | act_cwjz | help | act_close");
    EXPECT_EQ(main->toolButton("act_opr_edit")->text(), QStringLiteral("操作员管理"));
    EXPECT_EQ(main->toolButton("act_qry_day")->text(), QStringLiteral("日收费报表"));
}

TEST_F(MainWindowTest, StatusBarBeforeLogin)
{
    // Before login, each of the four status panels shows only its label, with nothing after the
    // colon.
    EXPECT_EQ(main->statusText(0), QStringLiteral("当前窗体："));
    EXPECT_EQ(main->statusText(1), QStringLiteral("操作员："));
    EXPECT_EQ(main->statusText(2), QStringLiteral("登录时间："));
    EXPECT_EQ(main->statusText(3), QStringLiteral("服务器："));
}

TEST_F(MainWindowTest, ToolbarButtonRunsItsActionAndTheFormGetsTheRegistryCaption)
{
    QString title, status;
    int code = -1;
    // While the form is open, the probe records the window title, the current form code and the
    // first status panel. Code 111 is the one act_cwjz dispatches.
    registerProbe(111, [&](QDialog *d) {
        title = d->windowTitle();
        code = appState().currentFormCode;
        status = main->statusText(0);
    });
    // Captured before the click so the test can check that the panel goes back to exactly this
    // text once the form closes.
    const QString before = main->statusText(0);
    main->toolButton("act_cwjz")->click();
    EXPECT_EQ(code, 111);
    EXPECT_EQ(title, QStringLiteral("错误纠正"));
    EXPECT_EQ(status, QStringLiteral("当前窗体：错误纠正"));
    // Closed, the window's caption leaves the status bar with it.
    EXPECT_EQ(main->statusText(0), before);
    // An empty list shows the dispatch found form 111 and did not fall back to the not-registered
    // message.
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Form 2, reached through act_stat_mx, opens modeless beside the main window and leaves the
// current code at 68. A second click leaves one visible window, and closing it leaves the main
// window's codes alone. When the application is read-only, the same form is opened modal instead.
TEST_F(MainWindowTest, AReportOpensBesideTheMainWindowOnceAndModalOnAReadOnlyPage)
{
    appState().currentFormCode = 68;
    // Added by hand because registerForm is called directly rather than through registerProbe, so
    // TearDown still removes it.
    registered << 2;
    int made = 0;
    bool modalInside = false;
    // made counts calls to the factory. The dialog closes itself only in the read-only case;
    // otherwise it stays open for the test to inspect.
    registerForm(2, [&](QWidget *parent) {
        ++made;
        auto *d = new TwDialog(parent);
        if (appState().readOnly())
            QTimer::singleShot(0, d, [d, &modalInside] {
                modalInside = d->isModal();
                d->accept();
            });
        return d;
    });
    // Looks for visible dialogs among the main window's children whose formCode property is 2. The
    // report must therefore be parented to the main window and carry that property.
    auto opened = [&] {
        QList<QDialog *> out;
        for (QDialog *d : main->findChildren<QDialog *>())
            if (d->isVisible() && d->property("formCode").toInt() == 2)
                out << d;
        return out;
    };

    main->toolButton("act_stat_mx")->click();
    ASSERT_EQ(opened().size(), 1) << "open beside the main window, without waiting";
    EXPECT_FALSE(opened()[0]->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(appState().currentFormCode, 68);
    // Asked for again, the same window comes to the front.
    main->toolButton("act_stat_mx")->click();
    EXPECT_EQ(opened().size(), 1);
    // made is 2 while only one report is visible. The second click calls the factory again, yet a
    // single visible window remains.
    EXPECT_EQ(made, 2);
    // Closing it leaves the codes of the main window alone.
    appState().currentFormCode = 14;
    opened()[0]->reject();
    // Lets any work queued by the reject run before the checks.
    QApplication::processEvents();
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(appState().currentFormCode, 14);

    // On a read-only page it is modal, so the page's scope holds it.
    {
        // ReadOnlyScope makes appState().readOnly() true for the block. The dialog is then modal
        // and runs its own loop inside the click, so its zero-delay timer accepts it before the
        // scope ends.
        ReadOnlyScope readOnly;
        main->toolButton("act_stat_mx")->click();
    }
    EXPECT_TRUE(modalInside);
}

TEST_F(MainWindowTest, StatusBarShowsTheRegistryCaptionNotTheActionCaption)
{
    QString title, status, caption;
    // act_other_sbpc dispatches code 17. Its window title, first status panel and AppState caption
    // must all carry the registry's caption.
    registerProbe(17, [&](QDialog *d) {
        title = d->windowTitle();
        status = main->statusText(0);
        caption = appState().currentFormCaption;
    });
    main->action("act_other_sbpc")->trigger();
    EXPECT_EQ(status, QStringLiteral("当前窗体：其它收入"));
    EXPECT_EQ(title, QStringLiteral("其它收入"));
    EXPECT_EQ(caption, QStringLiteral("其它收入"));
}

TEST_F(MainWindowTest, SettingsAndSupplierFormsKeepTheirOwnCaption)
{
    QString settings, supplier;
    // Codes 5 and 22 set their own window titles in the factory. Those titles must survive the
    // dispatcher, unlike the registry caption applied to other forms.
    registerProbe(5, [&](QDialog *d) { settings = d->windowTitle(); }, QStringLiteral("系统设置"));
    registerProbe(22, [&](QDialog *d) { supplier = d->windowTitle(); }, QStringLiteral("关于"));
    run("act_start_system");
    run("act_help_about");
    EXPECT_EQ(settings, QStringLiteral("系统设置"));
    EXPECT_EQ(supplier, QStringLiteral("关于"));
}

TEST_F(MainWindowTest, NestedFormsSeeTheirOwnCodeAgainWhenTheInnerOneCloses)
{
    appState().currentFormCode = 68;
    int outerBefore = -1, outerAfter = -1, inner = -1, innerPrevious = -1;
    // The QPointer becomes null once the outer dialog is deleted. outerRaw keeps the address so it
    // can be compared with the inner form's parent.
    QPointer<QDialog> outerDialog;
    QWidget *outerRaw = nullptr, *innerParent = nullptr;
    // act_opr_edit opens form 35, whose probe dispatches act_base_hx (form 66) while 35 is still
    // open. The inner form sees 35 as the previous code and is parented to the outer dialog. After
    // each form closes, the code in force before it opened returns: 35 inside the outer form, then
    // 68 at the end.
    registerProbe(35, [&](QDialog *d) {
        outerDialog = d;
        outerRaw = d;
        outerBefore = appState().currentFormCode;
        run("act_base_hx");
        outerAfter = appState().currentFormCode;
    });
    registerProbe(66, [&](QDialog *d) {
        inner = appState().currentFormCode;
        innerPrevious = appState().previousFormCode;
        innerParent = d->parentWidget();
    });

    run("act_opr_edit");

    EXPECT_EQ(outerBefore, 35);
    EXPECT_EQ(inner, 66);
    EXPECT_EQ(innerPrevious, 35);
    EXPECT_EQ(outerAfter, 35);
    EXPECT_EQ(innerParent, outerRaw) << "the inner form sits above the outer one";
    EXPECT_TRUE(outerDialog.isNull()) << "a dispatched form is destroyed when it closes";
    EXPECT_EQ(appState().currentFormCode, 68);
}

TEST_F(MainWindowTest, ActionsWithoutAFormShowTheUnregisteredMessage)
{
    // An action name the registry lacks shows kNoFunctionMessage. It also resets the current code
    // to 0 and leaves the first status panel with no form name.
    appState().currentFormCode = 68;
    run("act_no_such_action");
    EXPECT_EQ(messages.messages, QStringList{kNoFunctionMessage});
    EXPECT_EQ(messages.messages.value(0), QStringLiteral("没有该功能,请于供应商联系!"));
    EXPECT_EQ(appState().currentFormCode, 0);
    EXPECT_EQ(main->statusText(0), QStringLiteral("当前窗体："));

    // A registered name whose window is not installed: nothing opens and the
    // codes stay as they were.
    messages.messages.clear();
    appState().currentFormCode = 68;
    appState().previousFormCode = 14;
    // act_qry_cb is known to the registry but has no form registered for its code. The message
    // still appears, but unlike the unknown name above, both codes keep 68 and 14.
    run("act_qry_cb");
    EXPECT_EQ(messages.messages, QStringList{kNoFunctionMessage});
    EXPECT_EQ(appState().currentFormCode, 68);
    EXPECT_EQ(appState().previousFormCode, 14);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, FormThatFailsToOpenShowsTheOperatorsMessage)
{
    const int code = 17; // act_other_sbpc
    registered << code;
    // Each case makes the factory throw a different kind of exception. The operator sees one fixed
    // text per kind, and the current code stays 68.
    const struct {
        std::function<void()> fail;
        const char *shown;
    } cases[] = {
        {[] { throw UserError(QStringLiteral("房号不能为空!")); }, "房号不能为空!"},
        // A shared query error shows its short text, not the database's detail.
        {[] { throw SharedQueryError(QStringLiteral("cdsHx"), QStringLiteral("no such table")); },
         "基础数据（cdsHx）读取失败，请检查数据库后重新登录（详细原因已记入日志）!"},
        // Anything else: a sentence for the operator, the words in the log.
        {[] { throw std::runtime_error("out of paper"); }, "该功能出错，操作没有完成（详细原因已记入日志），请重试或联系管理员!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        messages.messages.clear();
        appState().currentFormCode = 68;
        // Registering code 17 again on each pass gives the dispatcher this case's throwing factory
        // in place of the previous one.
        registerForm(code, [fail = c.fail](QWidget *) -> QDialog * {
            fail();
            return nullptr;
        });
        run("act_other_sbpc");
        EXPECT_EQ(messages.messages, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_EQ(appState().currentFormCode, 68);
        // A failed open must leave no modal widget behind.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MainWindowTest, HomePageActionNeverCreatesASecondPage)
{
    // The home page action opens one MDI subwindow whose page is named TfrmMain_tp. It shows
    // "主页..." in the status bar and leaves 68 as the current code.
    run("act_base_maintp");
    ASSERT_EQ(subWindows(), 1);
    EXPECT_EQ(main->homePage()->objectName(), "TfrmMain_tp");
    EXPECT_EQ(main->statusText(0), QStringLiteral("当前窗体：主页..."));
    EXPECT_EQ(appState().currentFormCode, 68);

    // Closing the page only minimises it; the action brings it back.
    QMdiSubWindow *window = main->mdiArea()->subWindowList().first();
    // Closing the subwindow minimises it rather than destroying it. The same pointer stays valid
    // for the checks after the action runs again.
    window->close();
    EXPECT_TRUE(window->isMinimized());
    run("act_base_maintp");
    EXPECT_EQ(subWindows(), 1);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), window);
}

TEST_F(MainWindowTest, CloseActionClosesHomePageAndMainWindowThroughTheClosingStep)
{
    run("act_base_maintp");
    ASSERT_EQ(subWindows(), 1);
    int calls = 0, code = 0;
    QString caption;
    // The hook records the code and caption in force when it runs. act_close must call it once
    // with code 42 and the backup caption, remove the home page and hide the window.
    main->setClosingHook([&] {
        ++calls;
        code = appState().currentFormCode;
        caption = appState().currentFormCaption;
    });
    run("act_close");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(caption, QStringLiteral("数据备份"));
    EXPECT_EQ(subWindows(), 0);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, ClosingWithoutHookShowsTheBackupForm)
{
    QString title;
    int code = 0;
    registerProbe(42, [&](QDialog *d) {
        title = d->windowTitle();
        code = appState().currentFormCode;
    });
    // With a null hook, closing the window dispatches form 42 itself, as the probe shows, and the
    // window still ends up hidden.
    main->setClosingHook(nullptr);
    main->close();
    EXPECT_EQ(title, QStringLiteral("数据备份"));
    EXPECT_EQ(code, 42);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, FormDestroyedOutsideTheDispatcherRestoresThePreviousCode)
{
    appState().previousFormCode = 68;
    appState().currentFormCode = 26;
    // A TwDialog created and deleted without the dispatcher still puts the previous code back on
    // destruction, turning 26 into 68.
    delete new TwDialog;
    EXPECT_EQ(appState().currentFormCode, 68);
}

// Return in a line edit moves focus to the next edit instead of closing the dialog.
TEST_F(MainWindowTest, EnterMovesToTheNextControl)
{
    TwDialog dlg;
    auto *layout = new QVBoxLayout(&dlg);
    auto *first = new QLineEdit(&dlg);
    auto *second = new QLineEdit(&dlg);
    layout->addWidget(first);
    layout->addWidget(second);
    dlg.show();
    // Making the dialog the active window lets setFocus take effect and focusWidget report it.
    QApplication::setActiveWindow(&dlg);
    first->setFocus();
    ASSERT_EQ(dlg.focusWidget(), first);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key press synchronously, so focus has already moved when it returns.
    QApplication::sendEvent(first, &enter);
    EXPECT_EQ(dlg.focusWidget(), second);
    EXPECT_TRUE(dlg.isVisible()) << "Enter in an edit must not close the form";
}

} // namespace
