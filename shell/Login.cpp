/*
 * Runs the login attempt and applies the operator's rights to the main window. TryLogin rejects an
 * empty code, connects on the first attempt and writes the server label back to login.ini. When no
 * operator rows exist it lets anyone in; otherwise it delegates to CheckOperator. CheckOperator
 * relies on FindOperator leaving the matched row current in cdsPublic, and reads the role
 * permission and the rights from that row. TryLogin fills appState: the role on every attempt, the
 * operator and the login time only on acceptance. Refused attempts are logged, and every outcome
 * carries its own text.
 */
#include "shell/Login.h"

#include "base/Clock.h"
#include "base/FileBase.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"

namespace tw {

// Labels only, in the panel order setStatusTexts expects.
QStringList statusTextsBeforeLogin()
{
    return {QStringLiteral("当前窗体："), QStringLiteral("操作员："), QStringLiteral("登录时间："),
            QStringLiteral("服务器：")};
}

QStringList statusTextsAfterLogin()
{
    // Reads the operator and the login time from appState, so TryLogin calls it only after setting
    // them.
    const AppState &s = appState();
    return {QStringLiteral("当前窗体:"), QStringLiteral("操作员：") + s.currentOperator,
            QStringLiteral("登录日期：") + s.loginTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            QStringLiteral("服务器：") + s.login.ip};
}

OperatorCheck Tclass_ctr_login::CheckOperator(const QString &code, const QString &password, Role role)
{
    // Its found stays empty, so when FindOperator finds no operator for the code and password,
    // isFound() is false.
    OperatorCheck result;
    const std::optional<OperatorRecord> op = dm_.FindOperator(code, password);
    if (!op)
        return result;
    // FindOperator leaves the operator's row current in the public query.
    const Query &q = *dm_.cdsPublic;
    // Checked before any right is granted, so a refused role changes nothing on the surface.
    if (!mayEnterRole(q, q.currentRow(), role)) {
        result.roleRefused = true;
        return result;
    }
    // Its non-emptiness is what isFound() tests.
    result.found = today().toString(QStringLiteral("yyyy-MM-dd"));
    result.id = op->id;
    result.name = op->name;

    // The rights are granted process-wide first, then shown on the toolbar and, for an
    // administrator, on the home page.
    const QHash<QString, bool> rights = rightsOf(q, q.currentRow());
    grantRights(rights);
    // The home page of the role is made only now: a refused attempt shows
    // nothing, and a retry in another role gets that role's page.
    surface_.ensureHomePage();
    applyRights(rights, RightScope::Toolbar, surface_);
    surface_.setToolbarVisible(role == Role::Administrator);
    if (role == Role::Administrator) {
        if (RightsTarget *home = surface_.homePageRights())
            applyRights(rights, RightScope::HomePage, *home);
    }
    return result;
}

// Empty for a role without a column.
QString roleCaption(Role role)
{
    for (const RoleColumn &r : roleColumns())
        if (r.role == role)
            return r.caption;
    return {};
}

QString roleRefusal(Role role)
{
    for (const RoleColumn &r : roleColumns())
        if (r.role == role)
            return QStringLiteral("该操作员不能进入%1界面，请选择其他界面或请管理员在操作员管理中设置!").arg(r.caption);
    // For a role that has no column.
    return QStringLiteral("请选择员工、管理员或领导界面！");
}

LoginOutcome Tclass_ctr_login::TryLogin(const QString &code, const QString &password, Role role)
{
    AppState &s = appState();
    // Set before any check, so the role stays even when the attempt is refused.
    s.role = role;
    LoginOutcome outcome;
    // Returns a copy of outcome, so a warning set earlier travels with the refusal.
    const auto refuse = [&outcome](LoginResult result, const QString &message) {
        outcome.result = result;
        outcome.message = message;
        return outcome;
    };
    const QString trimmedCode = code.trimmed();
    if (trimmedCode.isEmpty())
        return refuse(LoginResult::EmptyCode, QStringLiteral("请选择登录用户!"));
    // A retry after a failed check keeps the connection it already has.
    if (!dm_.isConnected()) {
        try {
            dm_.ConnectDatabase();
        } catch (const SharedQueryError &e) {
            return refuse(LoginResult::NoConnection, e.message());
        } catch (const DbError &) {
            return refuse(LoginResult::NoConnection, QStringLiteral("连接不上数据库!"));
        }
        // The server label is written back as the connection is made.
        try {
            // Written only when a connection is newly made. A failure here becomes a warning, and
            // the login goes on.
            TclassFileBase::WriteIni(s.loginIniPath(), QStringLiteral("login1"), QStringLiteral("ip"), s.login.ip);
        } catch (const UserError &e) {
            outcome.warning = e.message();
        }
    }
    try {
        if (!dm_.HasRows(Statement(QStringLiteral("select * from baseinfo where flag = ?"), {9}),
                         *dm_.cdsPublic)) {
            // No operator records at all: anyone may work, with no rights applied.
            s.rightsEnforced = false;
            // Accepted with no operator fields set and the status panels left as they were.
            s.loginTime = now();
            surface_.ensureHomePage();
            return outcome;
        }
        const OperatorCheck check = CheckOperator(trimmedCode, password.trimmed(), role);
        if (check.roleRefused) {
            // Tested before isFound(), because a refused role also leaves found empty and would
            // otherwise be reported as a wrong password.
            logOperationAlone(dm_, QStringLiteral("登录失败"), trimmedCode, roleRefusal(role));
            return refuse(LoginResult::RoleRefused, roleRefusal(role));
        }
        if (!check.isFound()) {
            logOperationAlone(dm_, QStringLiteral("登录失败"), trimmedCode, QStringLiteral("密码错误"));
            return refuse(LoginResult::WrongPassword, QStringLiteral("密码错误!"));
        }
        // Falls back to the code when the operator has no name.
        s.currentOperator = check.name.isEmpty() ? trimmedCode : check.name;
        s.currentOperatorCode = trimmedCode;
        s.currentOperatorId = check.id;
        s.loginTime = now();
        surface_.setStatusTexts(statusTextsAfterLogin());
        logOperationAlone(dm_, QStringLiteral("登录"), trimmedCode, roleCaption(role) + QStringLiteral("界面"));
        return outcome;
    } catch (const DbError &e) {
        // Any DbError from the lookup, the check or the logging refuses the attempt, with its
        // details.
        return refuse(LoginResult::NoConnection, QStringLiteral("连接不上数据库!") + QLatin1Char('\n') + e.message());
    }
}

} // namespace tw
