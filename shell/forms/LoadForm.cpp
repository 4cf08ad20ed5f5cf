/*
 * Login dialog with an operator code, a password and a choice of three roles; the code and role
 * are remembered between runs in an ini file in the data folder. The constructor builds the form,
 * restores the remembered values and focuses the password when a code is already filled. 确定 goes
 * to tryAccept, which requires a role, hands the rest to the login controller, reports its
 * messages and moves focus to the field at fault; only an accepted login closes the dialog. Every
 * close goes through done, which marks a cancel and saves the code and role.
 */
#include "shell/forms/LoadForm.h"

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "shell/Login.h"
#include "base/Notifier.h"
#include "widgets/FormBase.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tw {

namespace {
const QString kSection = QStringLiteral("login");
const QString kCodeKey = QStringLiteral("code");
const QString kRoleKey = QStringLiteral("role");
} // namespace

QString TLoadForm::settingsPath() { return appState().dataFile(QStringLiteral("loginform.ini")); }

TLoadForm::TLoadForm(TDM &dm, LoginSurface &surface, QWidget *parent)
    : QDialog(parent), dm_(dm), surface_(surface)
{
    setObjectName(QStringLiteral("LoadForm"));
    setWindowTitle(QStringLiteral("系统登录"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tenwick.png")));
    // A title bar without system buttons: the window is left with 确定 or 取消.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *banner = new QLabel(QStringLiteral("Tenwick"), this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setMinimumHeight(56);
    banner->setStyleSheet(QStringLiteral(
        "QLabel#Banner { color: white; font-size: 22px; font-weight: bold; "
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #2f5f9f, stop:1 #6f98c8); }"));

    // Starts with a default code; loadRemembered overwrites it only when the ini holds a code, so
    // an empty remembered code does override it.
    code_ = new QLineEdit(QStringLiteral("system"), this);
    code_->setObjectName(QStringLiteral("edtCode"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    code_->setMinimumWidth(200);

    auto *note = new QLabel(QStringLiteral("初始密码为空！"), this);
    note->setStyleSheet(QStringLiteral("color: #a00000;"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(QStringLiteral("操作员："), code_);
    form->addRow(QStringLiteral("密码："), password_);
    form->addRow(QString(), note);

    auto *roleBox = new QGroupBox(this);
    roleBox->setObjectName(QStringLiteral("RoleGroup"));
    auto *roleLayout = new QHBoxLayout(roleBox);
    roles_ = new QButtonGroup(this);
    const QString captions[] = {QStringLiteral("员工"), QStringLiteral("管理员"), QStringLiteral("领导")};
    // The button ids 0, 1, 2 are cast directly to Role by selectedRole and roleButton, so 员工, 管理员
    // and 领导 stand for Role values 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        auto *b = new QRadioButton(captions[i], roleBox);
        b->setObjectName(QStringLiteral("rbRole%1").arg(i));
        roles_->addButton(b, i);
        roleLayout->addWidget(b, 1);
    }

    auto *buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("btnOk"));
    cancel_->setObjectName(QStringLiteral("btnCancel"));
    ok_->setDefault(true);
    ok_->setMinimumWidth(80);
    cancel_->setMinimumWidth(80);
    connect(ok_, &QPushButton::clicked, this, [this] { tryAccept(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 12);
    body->setSpacing(12);
    body->addLayout(form);
    body->addWidget(roleBox);
    body->addWidget(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(banner);
    outer->addLayout(body);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    EnterMovesFocus::install(this);
    loadRemembered();
    // A remembered code sends the operator straight to the password.
    if (code_->text().isEmpty())
        code_->setFocus();
    else
        password_->setFocus();
}

QRadioButton *TLoadForm::roleButton(Role role) const
{
    return qobject_cast<QRadioButton *>(roles_->button(int(role)));
}

Role TLoadForm::selectedRole() const
{
    const int id = roles_->checkedId();
    // checkedId is -1 when no button is checked, which gives Role::None.
    return id >= 0 && id <= 2 ? Role(id) : Role::None;
}

void TLoadForm::selectRole(Role role)
{
    if (QRadioButton *b = roleButton(role)) {
        b->setChecked(true);
        return;
    }
    // No role: clear the group (exclusive groups keep one checked otherwise).
    roles_->setExclusive(false);
    for (QAbstractButton *b : roles_->buttons())
        b->setChecked(false);
    roles_->setExclusive(true);
}

bool TLoadForm::tryAccept()
{
    const Role role = selectedRole();
    // Without a role the login controller is never called.
    if (role == Role::None) {
        // Asked again: the window stays with what was typed.
        notifier().inform(QStringLiteral("请选择员工、管理员或领导界面！"));
        if (QAbstractButton *first = roles_->button(0))
            first->setFocus();
        return false;
    }
    // The controller does the actual check and builds the home page; this dialog only reacts to
    // its outcome.
    Tclass_ctr_login login(dm_, surface_);
    LoginOutcome outcome;
    try {
        outcome = login.TryLogin(code_->text(), password_->text(), role);
    } catch (const Error &e) {
        // The home page could not be made; the dialog stays for a retry.
        notifier().inform(e.message());
        return false;
    }
    // The warning is shown before the message, each only when non-empty.
    if (!outcome.warning.isEmpty())
        notifier().inform(outcome.warning);
    if (!outcome.message.isEmpty())
        notifier().inform(outcome.message);
    // Each refusal puts focus where the operator must act; for NoConnection focus stays where it
    // was and the dialog stays open.
    switch (outcome.result) {
    case LoginResult::Accepted:
        accept();
        return true;
    case LoginResult::EmptyCode:
        code_->setFocus();
        break;
    case LoginResult::WrongPassword:
        password_->setFocus();
        password_->selectAll();
        break;
    case LoginResult::RoleRefused:
        if (QAbstractButton *b = roleButton(role))
            b->setFocus();
        break;
    case LoginResult::NoConnection:
        break;
    }
    return false;
}

void TLoadForm::done(int result)
{
    // Any result other than Accepted counts as a cancel, whether it came from 取消 or from Escape
    // through reject.
    if (result != QDialog::Accepted)
        cancelled_ = true;
    // Saved on every close, so a cancelled login still remembers the typed code and the chosen
    // role.
    saveRemembered();
    QDialog::done(result);
}

// Only shows the program requests are logged; spontaneous ones from the window system, such as
// restoring from minimized, are skipped.
void TLoadForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The log says how far a start came: up to here the program, its files
    // and the database are in order.
    if (!event->spontaneous())
        LogDetail(QStringLiteral("start"), QStringLiteral("登录窗口已打开"));
}

void TLoadForm::loadRemembered()
{
    const IniFile ini = IniFile::load(settingsPath());
    if (ini.contains(kSection, kCodeKey))
        code_->setText(ini.value(kSection, kCodeKey));
    bool ok = false;
    // A missing or non-numeric role leaves ok false, and values outside 0..2 are ignored too, so
    // no role is checked.
    const int role = ini.value(kSection, kRoleKey).toInt(&ok);
    if (ok && role >= 0 && role <= 2)
        selectRole(Role(role));
}

void TLoadForm::saveRemembered() const
{
    // Remembering is a convenience: a folder that cannot be written loses it silently.
    IniFile ini = IniFile::load(settingsPath());
    // The code is stored trimmed, so surrounding blanks are not remembered.
    ini.setValue(kSection, kCodeKey, code_->text().trimmed());
    // With no role checked, int(Role::None) is written; loadRemembered accepts only 0..2 back.
    ini.setValue(kSection, kRoleKey, QString::number(int(selectedRole())));
    ini.save(settingsPath());
}

} // namespace tw
