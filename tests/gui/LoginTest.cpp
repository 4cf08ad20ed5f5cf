/*
 * Tests the login dialog against a TDM whose data folder is a temporary directory. It covers the
 * dialog's defaults, trimming of code and password, wrong and unknown operators, an unreachable
 * database, a failing shared query, an unwritable server label, role choice and refusal, and the
 * home page, toolbar and rights a login leads to. The fixture clears the AppState fields a login
 * writes and registers empty home pages for all three roles. The dialog is created lazily, so
 * retries can run on the same window. Operators are written through prepare, which connects,
 * writes and disconnects again, leaving the connection to the login.
 */
#include "base/AppState.h"
#include "base/Notifier.h"
#include "domain/OperatorRights.h"
#include "shell/forms/HomePages.h"
#include "shell/forms/LoadForm.h"
#include "app/forms/MainForm.h"
#include "data/DataModule.h"
#include "data/Passwords.h"
#include "support/AppStateGuard.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace tw;

namespace {

// The message expected after each refused password.
const QString kWrongPassword = QStringLiteral("密码错误!");

class LoginTest : public ::testing::Test {
protected:
    // Clears every AppState field a login writes, so no test sees the operator, role or form codes
    // left by the one before.
    void SetUp() override
    {
        AppState &s = appState();
        s.dataDir = dir.path();
        s.login.ip = QStringLiteral("测试机");
        s.currentOperator.clear();
        s.currentOperatorCode.clear();
        s.currentOperatorId = 0;
        s.role = Role::None;
        s.loginTime = {};
        s.currentFormCode = 0;
        s.previousFormCode = 0;
        // The login is tested with the placeholder home pages, whatever
        // earlier tests of this program registered.
        for (Role role : {Role::Employee, Role::Administrator, Role::Leader})
            registerHomePage(role, {});
        dm = std::make_unique<TDM>();
        main = std::make_unique<TfrmMain>();
        main->setClosingHook([] {});
        main->show();
    }
    // The dialog was built from dm and the main window, so it is destroyed first, then the main
    // window, then dm; the role goes back to None.
    void TearDown() override
    {
        form.reset();
        main.reset();
        dm.reset();
        appState().role = Role::None;
    }

    // Replaces any earlier dialog; tests that need a second window call this after form.reset().
    TLoadForm &newForm()
    {
        form = std::make_unique<TLoadForm>(*dm, *main);
        return *form;
    }

    // Runs statements on the database before the login connects again.
    void prepare(const std::function<void()> &work)
    {
        // ASSERT_NO_THROW returns from this function on failure, so work is skipped when the
        // connection throws.
        ASSERT_NO_THROW(dm->ConnectDatabase());
        work();
        dm->Disconnect();
    }

    // An operator with every right except those listed.
    void addOperator(qint64 id, const QString &code, const QString &name, const QString &password,
                     const QStringList &withoutRights = {})
    {
        // Flag 9 rows are the operators the login checks; only passwords::hash of the password is
        // stored, so tests log in with the clear text.
        dm->Exec(Statement("insert into baseinfo (id, flag, code, name, expand1) values (?, 9, ?, ?, ?)",
                           {id, code, name, passwords::hash(password)}));
        // Every column from operatorRights() is written: 0 for names in withoutRights, 1 for the
        // rest. A name that is not a right column never matches and has no effect.
        for (const OperatorRight &r : operatorRights())
            dm->Exec(Statement(QStringLiteral("update baseinfo set %1 = ? where id = ?").arg(r.column),
                               {withoutRights.contains(r.column) ? 0 : 1, id}));
        // Every role column is set to 1, so the operator may enter any role until a test clears
        // some of them.
        for (const RoleColumn &r : roleColumns())
            dm->Exec(Statement(QStringLiteral("update baseinfo set %1 = 1 where id = ?").arg(r.column), {id}));
    }

    // Reuses the open dialog when there is one, so failed attempts and the retry run on the same
    // window; returns what tryAccept reports.
    bool login(const QString &code, const QString &password, Role role)
    {
        TLoadForm &f = form ? *form : newForm();
        f.codeEdit()->setText(code);
        f.passwordEdit()->setText(password);
        f.selectRole(role);
        return f.tryAccept();
    }

    // Counts the main window's MDI subwindows; a successful login is expected to leave exactly
    // one.
    int homePages() const { return int(main->mdiArea()->subWindowList().size()); }
    QStringList statusTexts() const
    {
        // The four status bar sections, checked in the administrator test as current form,
        // operator, login time and server.
        return {main->statusText(0), main->statusText(1), main->statusText(2), main->statusText(3)};
    }
    // Null when the home page is not a PlaceholderHomePage.
    PlaceholderHomePage *placeholder() const { return qobject_cast<PlaceholderHomePage *>(main->homePage()); }

    test::AppStateGuard state;
    test::TempDir dir;
    RecordingNotifier messages;
    // Installs messages as the notifier while the fixture lives, so tests read every shown text
    // from messages.messages.
    ScopedNotifier guard{&messages};
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TLoadForm> form;
};

TEST_F(LoginTest, FormOffersSystemAndNoRoleOnFirstRun)
{
    TLoadForm &f = newForm();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("系统登录"));
    // A first run suggests the code system with no role chosen.
    EXPECT_EQ(f.codeEdit()->text(), "system");
    EXPECT_EQ(f.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.selectedRole(), Role::None);
    EXPECT_TRUE(f.okButton()->isDefault());
    EXPECT_EQ(f.okButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(f.cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(f.roleButton(Role::Employee)->text(), QStringLiteral("员工"));
    EXPECT_EQ(f.roleButton(Role::Administrator)->text(), QStringLiteral("管理员"));
    EXPECT_EQ(f.roleButton(Role::Leader)->text(), QStringLiteral("领导"));
}

TEST_F(LoginTest, SystemWithEmptyPasswordLogsInAsAdministrator)
{
    TLoadForm &f = newForm();
    f.selectRole(Role::Administrator);
    f.okButton()->click();

    // An empty password on the system code is accepted and records operator id 1.
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(f.cancelled());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('\n').toStdString();
    const AppState &s = appState();
    EXPECT_EQ(s.currentOperator, QStringLiteral("系统管理员"));
    EXPECT_EQ(s.currentOperatorCode, "system");
    EXPECT_EQ(s.currentOperatorId, 1);
    EXPECT_EQ(s.role, Role::Administrator);

    const QStringList status = statusTexts();
    EXPECT_EQ(status[0], QStringLiteral("当前窗体:"));
    EXPECT_EQ(status[1], QStringLiteral("操作员：系统管理员"));
    // Only the shape of the time is checked, since this test does not pin the clock.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^登录日期：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(status[2])
                    .hasMatch())
        << status[2].toStdString();
    EXPECT_EQ(status[3], QStringLiteral("服务器：测试机"));

    EXPECT_FALSE(main->toolBar()->isHidden());
    ASSERT_EQ(homePages(), 1);
    EXPECT_EQ(main->homePage()->objectName(), "TfrmMain_tp");
    ASSERT_NE(placeholder(), nullptr);
    // The administrator placeholder receives 15 rights, all enabled for system.
    EXPECT_EQ(placeholder()->rights().size(), 15);
    for (bool enabled : placeholder()->rights())
        EXPECT_TRUE(enabled);
}

TEST_F(LoginTest, CodeAndPasswordAreTrimmedAndAnOperatorWithoutNameShowsTheCode)
{
    // The operator is stored with an empty name, so the status bar falls back to the code.
    prepare([&] { addOperator(100, "zhang", "", "abc"); });
    EXPECT_TRUE(login(QStringLiteral("  zhang  "), QStringLiteral(" abc "), Role::Administrator));
    EXPECT_EQ(appState().currentOperator, "zhang");
    EXPECT_EQ(appState().currentOperatorId, 100);
    EXPECT_EQ(main->statusText(1), QStringLiteral("操作员：zhang"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(LoginTest, WrongPasswordKeepsTheDialogOpenWithTheTypedValues)
{
    prepare([&] { addOperator(100, "zhang", QStringLiteral("张三"), "abc"); });
    // Captured before the attempt; a refused login must leave every status section unchanged.
    const QStringList before = statusTexts();
    EXPECT_FALSE(login("zhang", "abd", Role::Administrator));
    EXPECT_EQ(messages.messages, QStringList{kWrongPassword});
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->cancelled());
    EXPECT_EQ(form->codeEdit()->text(), "zhang");
    EXPECT_EQ(form->passwordEdit()->text(), "abd");
    EXPECT_EQ(form->selectedRole(), Role::Administrator);
    EXPECT_TRUE(appState().currentOperator.isEmpty());
    EXPECT_EQ(statusTexts(), before);

    // Unknown operators fail the same way.
    EXPECT_FALSE(login("wang", "", Role::Administrator));
    // The unknown code adds exactly one more message.
    EXPECT_EQ(messages.messages.size(), 2);
}

TEST_F(LoginTest, TwoFailuresThenSuccessLeaveOneHomePage)
{
    // f is the dialog the login helper reuses, so its result reflects the third attempt.
    TLoadForm &f = newForm();
    EXPECT_FALSE(login("system", "x", Role::Employee));
    EXPECT_FALSE(login("system", "y", Role::Employee));
    EXPECT_TRUE(login("system", "", Role::Employee));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(messages.messages, (QStringList{kWrongPassword, kWrongPassword}));
    EXPECT_EQ(homePages(), 1);
    EXPECT_EQ(main->homePage()->objectName(), "TfrmFw1");
}

TEST_F(LoginTest, WithoutAnyOperatorEveryLoginIsAccepted)
{
    // With every flag 9 row deleted there is no operator to check against: any code is accepted
    // and no operator is recorded.
    prepare([&] { dm->Exec(Statement("delete from baseinfo where flag = ?", {9})); });
    const QStringList before = statusTexts();
    EXPECT_TRUE(login("nobody", "whatever", Role::Administrator));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(appState().currentOperator.isEmpty());
    EXPECT_EQ(statusTexts(), before);
    EXPECT_EQ(homePages(), 1);
}

TEST_F(LoginTest, EmptyCodeAsksForAnOperatorWithoutConnecting)
{
    // A code of spaces trims to empty and is refused before any connection is made.
    EXPECT_FALSE(login(QStringLiteral("   "), "", Role::Administrator));
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("请选择登录用户!")});
    EXPECT_FALSE(dm->isConnected());
    EXPECT_FALSE(form->cancelled());
    EXPECT_EQ(homePages(), 0);
}

TEST_F(LoginTest, UnreachableDatabaseReportsAndAllowsARetry)
{
    // A path in a folder that does not exist makes the connection fail; pointing back at fw.db in
    // the same folder lets the same dialog succeed.
    dm->setDatabasePath(dir.file("missing/folder/fw.db"));
    EXPECT_FALSE(login("system", "", Role::Administrator));
    EXPECT_EQ(messages.messages.value(0), QStringLiteral("连接不上数据库!"));
    EXPECT_EQ(homePages(), 0);
    EXPECT_FALSE(form->cancelled());

    dm->setDatabasePath(dir.file("fw.db"));
    EXPECT_TRUE(login("system", "", Role::Administrator));
    EXPECT_EQ(homePages(), 1);
}

TEST_F(LoginTest, SharedQueryThatCannotOpenIsNamed)
{
    // cdsHx's statement is saved and swapped for one on a missing table. The failed open must name
    // the query and disconnect, and restoring the statement lets the next attempt succeed without
    // another message.
    const Statement hx = dm->cdsHx->statement();
    dm->cdsHx->setStatement(Statement("select * from no_such_table"));
    EXPECT_FALSE(login("system", "", Role::Administrator));
    EXPECT_EQ(messages.messages, QStringList{"基础数据（cdsHx）读取失败，请检查数据库后重新登录（详细原因已记入日志）!"});
    EXPECT_FALSE(dm->isConnected());
    EXPECT_EQ(homePages(), 0);

    dm->cdsHx->setStatement(hx);
    EXPECT_TRUE(login("system", "", Role::Administrator));
    EXPECT_EQ(messages.messages.size(), 1);
}

TEST_F(LoginTest, ServerLabelThatCannotBeWrittenIsWarnedBeforeTheLoginGoesOn)
{
    const QString iniWarning = QStringLiteral("写InI文件错误，请查看输入信息是否正确！");
    prepare([&] { addOperator(100, "zhang", QStringLiteral("张三"), "abc"); });
    // A folder where login.ini should be cannot take the label.
    ASSERT_TRUE(QDir().mkpath(appState().loginIniPath()));

    // The warning comes before the password check, so it appears even on a refused attempt.
    EXPECT_FALSE(login("zhang", "abd", Role::Administrator));
    EXPECT_EQ(messages.messages, (QStringList{iniWarning, kWrongPassword}));
    // The retry keeps its connection and is not warned again.
    EXPECT_TRUE(login("zhang", "abc", Role::Administrator));
    EXPECT_EQ(messages.messages.size(), 2);
    EXPECT_EQ(appState().currentOperator, QStringLiteral("张三"));
}

TEST_F(LoginTest, NoRoleChosenAsksAgainAndTheLoginGoesOn)
{
    TLoadForm &f = newForm();
    f.selectRole(Role::None);
    // No role chosen is refused before connecting and without cancelling the dialog.
    EXPECT_FALSE(f.tryAccept());
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("请选择员工、管理员或领导界面！")});
    EXPECT_FALSE(f.cancelled());
    EXPECT_FALSE(dm->isConnected());
    // The same window then logs in once a role is chosen.
    EXPECT_TRUE(login("system", "", Role::Administrator));
    EXPECT_FALSE(f.cancelled());
}

TEST_F(LoginTest, CancelButtonCancelsTheLogin)
{
    TLoadForm &f = newForm();
    f.selectRole(Role::Administrator);
    // Cancel marks the dialog cancelled and rejects it without connecting or showing any message.
    f.cancelButton()->click();
    EXPECT_TRUE(f.cancelled());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_FALSE(dm->isConnected());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(LoginTest, OperatorWithoutDailyReportRightSeesItsButtonDisabled)
{
    // Only isby9 and isby25 are withheld. The act_qry_day toolbar button is disabled, while its
    // action and the other listed buttons stay enabled.
    prepare([&] { addOperator(100, "li", QStringLiteral("李四"), "", {"isby9", "isby25"}); });
    EXPECT_TRUE(login("li", "", Role::Administrator));
    EXPECT_FALSE(main->toolButton("act_qry_day")->isEnabled());
    for (const char *name : {"act_kzt", "act_qry1", "act_stat_mx", "act_cwjz", "act_opr_edit", "act_yb"})
        EXPECT_TRUE(main->toolButton(name)->isEnabled()) << name;
    EXPECT_TRUE(main->toolButton("act_close")->isEnabled());
    // The action itself stays usable for the home pages that offer it.
    EXPECT_TRUE(main->action("act_qry_day")->isEnabled());
    ASSERT_NE(placeholder(), nullptr);
    // The default of true makes a missing entry fail, so the right must be present and false.
    EXPECT_FALSE(placeholder()->rights().value(QStringLiteral("房屋信息强行变更"), true));
    EXPECT_TRUE(placeholder()->rights().value(QStringLiteral("房屋信息")));
}

TEST_F(LoginTest, RoleDecidesHomePageToolbarAndHomePageRights)
{
    // One row per role: the expected home page object name, whether the toolbar shows, and how
    // many rights the placeholder gets.
    struct Case {
        Role role;
        const char *homePage;
        bool toolbar;
        int homeRights;
    };
    for (const Case &c : {Case{Role::Employee, "TfrmFw1", false, 0}, Case{Role::Leader, "TfrmFw2", false, 0},
                          Case{Role::Administrator, "TfrmMain_tp", true, 15}}) {
        SCOPED_TRACE(c.homePage);
        // TearDown and SetUp are called by hand to give each case a fresh dialog, main window and
        // dm; gtest's own TearDown still runs after the loop.
        TearDown();
        SetUp();
        EXPECT_TRUE(login("system", "", c.role));
        EXPECT_EQ(appState().role, c.role);
        EXPECT_EQ(main->toolBar()->isHidden(), !c.toolbar);
        ASSERT_EQ(homePages(), 1);
        EXPECT_EQ(main->homePage()->objectName(), c.homePage);
        ASSERT_NE(placeholder(), nullptr);
        EXPECT_EQ(placeholder()->rights().size(), c.homeRights);
    }
}

TEST_F(LoginTest, RemembersTheLastCodeAndRole)
{
    // Empty name and password; the code is typed with spaces, so the remembered one must have been
    // trimmed.
    prepare([&] { addOperator(100, "zhang", "", ""); });
    EXPECT_TRUE(login(QStringLiteral(" zhang "), "", Role::Leader));
    // Dropped so newForm builds a second dialog, which must show the remembered code and role.
    form.reset();

    TLoadForm &next = newForm();
    EXPECT_EQ(next.codeEdit()->text(), "zhang");
    EXPECT_EQ(next.selectedRole(), Role::Leader);
    EXPECT_TRUE(next.passwordEdit()->text().isEmpty());
}

} // namespace

TEST_F(LoginTest, AnOperatorEntersOnlyTheRolesItsRecordAllowsAndSystemEntersAll)
{
    prepare([&] {
        addOperator(20, QStringLiteral("clerk"), QStringLiteral("小王"), QStringLiteral("1"));
        // clerk keeps only role_staff. System has every role column cleared yet still enters as
        // Leader in the last login.
        dm->Exec(Statement("update baseinfo set role_admin = 0, role_leader = 0 where id = 20"));
        dm->Exec(Statement("update baseinfo set role_staff = 0, role_admin = 0, role_leader = 0 where code = 'system'"));
    });

    EXPECT_FALSE(login(QStringLiteral("clerk"), QStringLiteral("1"), Role::Administrator));
    // roleRefusal supplies the expected text for the refused role.
    EXPECT_EQ(messages.messages.value(0), roleRefusal(Role::Administrator));
    EXPECT_NE(form->result(), QDialog::Accepted) << "the login window stays";
    EXPECT_EQ(homePages(), 0) << "nothing of the refused role is drawn";
    EXPECT_TRUE(appState().currentOperator.isEmpty());

    EXPECT_TRUE(login(QStringLiteral("clerk"), QStringLiteral("1"), Role::Employee));
    EXPECT_EQ(homePages(), 1);
    // Both attempts are in the record of operations.
    EXPECT_EQ(dm->Scalar("select group_concat(x, '|') from "
                         "(select operation || ' ' || target as x from oplog order by seq)")
                  .toString(),
              QStringLiteral("登录失败 clerk|登录 clerk"));
    EXPECT_EQ(appState().currentOperatorCode, "clerk");
    // A successful login by a recorded operator turns rights enforcement on.
    EXPECT_TRUE(appState().rightsEnforced);

    form.reset();
    // The dialog is dropped so system logs in on a new window.
    EXPECT_TRUE(login(QStringLiteral("system"), QString(), Role::Leader)) << messages.messages.join('\n').toStdString();
}

TEST_F(LoginTest, TheLoggedInOperatorsRightsHoldInEveryRole)
{
    prepare([&] {
        // Only expand25 is withheld from clerk.
        addOperator(20, QStringLiteral("clerk"), QStringLiteral("小王"), QStringLiteral("1"), {QStringLiteral("expand25")});
    });
    ASSERT_TRUE(login(QStringLiteral("clerk"), QStringLiteral("1"), Role::Employee));
    // operatorHolds answers for the operator now logged in even though the role is Employee; a
    // right it does not know yields false.
    EXPECT_FALSE(operatorHolds(QStringLiteral("expand25")));
    EXPECT_TRUE(operatorHolds(QStringLiteral("is_field2")));
    EXPECT_FALSE(operatorHolds(kUnknownRight));
}
