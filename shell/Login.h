#pragma once
// The login check: connects the database, creates the role's home page,
// checks the operator and applies the operator's rights. Widget-free: the
// windows it drives are reached through LoginSurface, and what the operator
// is to be told comes back in the result for the login window to show.
#include "base/AppState.h"
#include "domain/OperatorRights.h"

#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// What the login changes in the main window. The toolbar rights arrive
// through RightsTarget::setRightEnabled with the action name of the button.
class LoginSurface : public RightsTarget {
public:
    // Creates the home page of the current role unless it exists.
    virtual void ensureHomePage() = 0;
    // The home page as receiver of its button rights; nullptr when it has none.
    virtual RightsTarget *homePageRights() = 0;
    virtual void setToolbarVisible(bool visible) = 0;
    // The four status bar panels: form, operator, login time, server.
    virtual void setStatusTexts(const QStringList &texts) = 0;
};

// Status bar panels before anyone logged in.
QStringList statusTextsBeforeLogin();
// Status bar panels after a login: from the current operator, the login time
// and the server label.
QStringList statusTextsAfterLogin();

struct OperatorCheck {
    QString found;  // today as "yyyy-MM-dd" when found; empty when not
    qint64 id = 0;
    QString name;
    // The code and password are right, but the operator may not enter the role.
    bool roleRefused = false;
    bool isFound() const { return !found.isEmpty(); }
};

enum class LoginResult {
    Accepted,      // the dialog may close
    EmptyCode,     // "请选择登录用户!"; focus back to the code
    NoConnection,  // "连接不上数据库!" (or the shared query that failed)
    WrongPassword, // "密码错误!"
    RoleRefused,   // the operator may not enter the chosen role
};

// How a login attempt ended and what the operator is told, in this order:
// the warning, then the message.
struct LoginOutcome {
    LoginResult result = LoginResult::Accepted;
    // Why the login was refused; empty when accepted.
    QString message;
    // "写InI文件错误，请查看输入信息是否正确！" when the server label could not
    // be written back to login.ini after connecting; the login goes on.
    QString warning;

    bool accepted() const { return result == LoginResult::Accepted; }
};

// Why an operator cannot enter a role.
QString roleRefusal(Role role);

class Tclass_ctr_login {
public:
    Tclass_ctr_login(TDM &dm, LoginSurface &surface) : dm_(dm), surface_(surface) {}

    // The close check of the login form, run once a role was chosen. Every
    // failure comes back with its message; on acceptance the process state
    // holds the operator, the role and the login time.
    LoginOutcome TryLogin(const QString &code, const QString &password, Role role);

    // Looks the operator up; when found applies the rights for the role.
    OperatorCheck CheckOperator(const QString &code, const QString &password, Role role);

private:
    TDM &dm_;
    LoginSurface &surface_;
};

} // namespace tw
