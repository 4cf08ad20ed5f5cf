#pragma once
// The small window with three pages, chosen by the current form code:
// password change (40), backup (42) and restore (43).
#include "shell/Backup.h"
#include "widgets/FormBase.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tw {

class TDM;

class TfrmSmallForm : public TwDialog {
    Q_OBJECT
public:
    enum Page { PasswordPage = 40, BackupPage = 42, RestorePage = 43 };

    explicit TfrmSmallForm(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSmallForm() override;

    // The page shown (a form code above).
    int page() const { return page_; }

    // The "确定" of the page shown.
    void confirm();

    // Replaceable steps, for callers that work differently and for tests:
    // what carries the file work (by default a worker thread behind a busy
    // indicator), and what ends the program after a restore
    // (QCoreApplication::exit by default).
    WorkRunner runWork;
    std::function<void()> endProgram;

    QComboBox *operatorBox() const { return operator_; }
    QLineEdit *oldPasswordEdit() const { return oldPassword_; }
    QLineEdit *newPasswordEdit() const { return newPassword_; }
    QLineEdit *confirmPasswordEdit() const { return confirmPassword_; }
    QLineEdit *restoreConfirmEdit() const { return restoreConfirm_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *exitButton() const { return exit_; }

private:
    QWidget *buildPasswordPage();
    QWidget *buildBackupPage();
    QWidget *buildRestorePage();
    QString askBackupFile();
    QString askRestoreFile();
    void changePassword();
    void backup();
    void restore();

    TDM *dm_;
    int page_ = PasswordPage;
    QStackedWidget *pages_ = nullptr;
    QComboBox *operator_ = nullptr;
    QLineEdit *oldPassword_ = nullptr;
    QLineEdit *newPassword_ = nullptr;
    QLineEdit *confirmPassword_ = nullptr;
    QLineEdit *restoreConfirm_ = nullptr; // the typed confirmation of a restore
    QPushButton *ok_ = nullptr;
    QPushButton *exit_ = nullptr;
};

// The "确定" of the password page: changes the password (see
// ChangeOperatorPassword) and tells the operator "密码修改成功!", the reason
// of a refusal ("新密码和确认密码不一致!", "密码错误!") or "密码修改失败!"
// with the database's message. True when the password was changed.
bool submitPasswordChange(TDM &dm, const QString &code, const QString &oldPassword, const QString &newPassword,
                          const QString &confirmation);

// Runs work on a worker thread while a busy indicator with the text is shown
// over parent; returns when the work is done.
void runWithBusyIndicator(QWidget *parent, const QString &text, const std::function<void()> &work);

// After a login: makes today's automatic backup when it is due (behind a
// busy indicator unless `run` is given), then shows every recorded failure
// of automatic or scheduled backups, including this one, in a warning and
// takes them off the record.
void backupAfterLogin(QWidget *parent, TDM &dm, const WorkRunner &run = {});

// The backup offered when the main window closes: makes form code 42 and the
// caption "数据备份" current and shows the backup page modally. "退出" skips
// the backup.
void runBackupPageOnClose(QWidget *parent);

} // namespace tw
