#pragma once
// The login window: operator code, password and working role.
#include "base/AppState.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace tw {

class LoginSurface;
class TDM;

class TLoadForm : public QDialog {
    Q_OBJECT
public:
    TLoadForm(TDM &dm, LoginSurface &surface, QWidget *parent = nullptr);

    // The file in which the window remembers the last operator code and role.
    static QString settingsPath();

    QLineEdit *codeEdit() const { return code_; }
    QLineEdit *passwordEdit() const { return password_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }
    QRadioButton *roleButton(Role role) const;

    // The chosen role; Role::None while none is chosen.
    Role selectedRole() const;
    void selectRole(Role role);

    // "确定": without a role the operator is asked to choose one and the
    // window stays; otherwise the login is checked and the window closes
    // when it was accepted. True when accepted.
    bool tryAccept();
    // True once the login was given up ("取消" or Esc).
    bool cancelled() const { return cancelled_; }

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadRemembered();
    void saveRemembered() const;

    TDM &dm_;
    LoginSurface &surface_;
    QLineEdit *code_ = nullptr;
    QLineEdit *password_ = nullptr;
    QButtonGroup *roles_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
    bool cancelled_ = false;
};

} // namespace tw
