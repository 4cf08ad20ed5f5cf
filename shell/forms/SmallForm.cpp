/*
 * Builds the small maintenance dialog, whose page (password change, manual backup or restore) is
 * fixed at construction from the current form code, and sends its "确定" to that page's action.
 * Backup and restore run their file work through a WorkRunner, by default a worker thread behind
 * an application-modal busy indicator that the operator cannot close. Restore also needs typed
 * confirmation text and ends the program once it has succeeded. The free functions serve the login
 * flow (automatic backup and the report of failed backups) and the main window's close (showing
 * the backup page).
 */
#include "shell/forms/SmallForm.h"
#include "shell/Safeguards.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "shell/AutoBackup.h"
#include "shell/PasswordChange.h"
#include "domain/Database.h"
#include "widgets/Services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace tw {

namespace {

// Any code other than 40 and 43 gets the backup title, matching the constructor's fallback to the
// backup page.
QString pageTitle(int page)
{
    switch (page) {
    case TfrmSmallForm::PasswordPage:
        return QStringLiteral("更改密码");
    case TfrmSmallForm::RestorePage:
        return QStringLiteral("本期数据恢复");
    default:
        return QStringLiteral("本期数据备份");
    }
}

QLineEdit *passwordEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(180);
    return e;
}

QLineEdit *readOnlyEdit(const QString &name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setMinimumWidth(180);
    return e;
}

// Folder offered by the file dialogs of backup and restore.
QString backupFolder()
{
    // Created on demand, so the file dialogs of backup and restore can open inside it even on
    // first use.
    const QString folder = backupFolderPath(appState().dataDir);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

void backupAfterLogin(QWidget *parent, TDM &dm, const WorkRunner &run)
{
    const QString dataDir = appState().dataDir;
    const RuntimeSettings &settings = settingsOf(dm);
    const AutoBackupPolicy policy(settings.backupDays, settings.backupWeeks);
    // A runner given by the caller is used as is; an empty one falls back to the busy indicator
    // over parent.
    const WorkRunner runner = run ? run : WorkRunner([parent](const std::function<void()> &work) {
        runWithBusyIndicator(parent, QStringLiteral("正在自动备份数据，请稍候..."), work);
    });
    const auto outcome = runDueAutomaticBackup(DatabaseSource::of(dm), dataDir, today(), policy, runner);
    // outcome is empty when no backup was due. Only a successful one is recorded, here with true,
    // where the manual backup on the page records false.
    if (outcome && outcome->ok)
        recordBackup(dm, outcome->file, true);
    const QStringList failures = pendingBackupFailures(dataDir);
    if (failures.isEmpty())
        return;
    notifier().warn(backupFailureMessage(failures));
    // Only the failures just shown are cleared, so one recorded between the read and the clear
    // stays for the next login.
    clearBackupFailures(dataDir, failures);
}

bool submitPasswordChange(TDM &dm, const QString &code, const QString &oldPassword, const QString &newPassword,
                          const QString &confirmation)
{
    try {
        ChangeOperatorPassword(dm, code, oldPassword, newPassword, confirmation);
    } catch (const UserError &e) {
        notifier().inform(e.message());
        return false;
    } catch (const Error &e) {
        // Not a refusal: the database failed.
        notifier().warn(QStringLiteral("密码修改失败!\n") + e.message());
        return false;
    }
    notifier().inform(QStringLiteral("密码修改成功!"));
    return true;
}

void runWithBusyIndicator(QWidget *parent, const QString &text, const std::function<void()> &work)
{
    // A range of 0 to 0 makes the dialog an indeterminate busy bar; the flags remove the close
    // button, and with no cancel button the operator cannot dismiss it.
    QProgressDialog busy(text, QString(), 0, 0, parent);
    busy.setWindowTitle(kMessageTitle);
    busy.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    busy.setCancelButton(nullptr);
    busy.setWindowModality(Qt::ApplicationModal);
    // Zero minimum duration shows the indicator at once instead of after Qt's default delay.
    busy.setMinimumDuration(0);
    busy.setMinimumWidth(320);

    // A local event loop keeps the window painting while the work runs, and it quits on the
    // thread's finished signal.
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(work));
    // Connected before start, so even very short work cannot finish before the quit is wired up.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    busy.show();
    worker->start();
    loop.exec();
    // Waits until the thread has fully ended before unique_ptr deletes it at the end of the scope.
    worker->wait();
}

TfrmSmallForm::TfrmSmallForm(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("TfrmSmallForm"));
    // Single border, no system buttons: the window closes through "退出".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const int code = appState().currentFormCode;
    // Codes other than 40 and 43 fall back to the backup page; for example, a current code of 5
    // shows the backup page.
    page_ = (code == PasswordPage || code == RestorePage) ? code : BackupPage;
    const QString caption = appState().currentFormCaption;
    // An empty current caption is replaced by the page's own title.
    setWindowTitle(caption.isEmpty() ? pageTitle(page_) : caption);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildPasswordPage());
    pages_->addWidget(buildBackupPage());
    pages_->addWidget(buildRestorePage());
    // The stack order is password, backup, restore, so 40 maps to 0, 42 to 1 and 43 to 2.
    const int index = page_ == PasswordPage ? 0 : page_ == BackupPage ? 1 : 2;
    // The hidden pages get an Ignored size policy, so the fixed-size window fits only the page
    // shown and not the largest of the three.
    for (int i = 0; i < pages_->count(); ++i)
        if (i != index)
            pages_->widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    pages_->setCurrentIndex(index);
    pages_->setMinimumWidth(340);

    auto *buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    exit_ = buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    exit_->setObjectName(QStringLiteral("exitButton"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TfrmSmallForm::confirm);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // On the password page focus goes to the old password when an operator is already selected,
    // and otherwise to the operator box.
    if (page_ == PasswordPage)
        (operator_->currentIndex() >= 0 ? static_cast<QWidget *>(oldPassword_) : operator_)->setFocus();
    else
        ok_->setFocus();
}

TfrmSmallForm::~TfrmSmallForm() = default; // the base puts the previous form code back

QWidget *TfrmSmallForm::buildPasswordPage()
{
    auto *box = new QGroupBox(pageTitle(PasswordPage), this);
    box->setObjectName(QStringLiteral("passwordPage"));
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight);

    operator_ = new QComboBox(box);
    operator_->setObjectName(QStringLiteral("operatorCode"));
    operator_->setMinimumWidth(180);
    // Without a data module the list stays empty, and the steps below leave the box blank.
    if (dm_)
        operator_->addItems(OperatorCodes(*dm_));
    // findText gives -1 when the current operator is not in the list; the next step then picks the
    // first code, so the box is not left blank while it has entries.
    operator_->setCurrentIndex(operator_->findText(appState().currentOperatorCode));
    if (operator_->currentIndex() < 0 && operator_->count() > 0)
        operator_->setCurrentIndex(0);

    oldPassword_ = passwordEdit(QStringLiteral("oldPassword"), box);
    newPassword_ = passwordEdit(QStringLiteral("newPassword"), box);
    confirmPassword_ = passwordEdit(QStringLiteral("confirmPassword"), box);
    form->addRow(QStringLiteral("操作员："), operator_);
    form->addRow(QStringLiteral("旧密码："), oldPassword_);
    form->addRow(QStringLiteral("新密码："), newPassword_);
    form->addRow(QStringLiteral("确认密码："), confirmPassword_);
    return box;
}

QWidget *TfrmSmallForm::buildBackupPage()
{
    auto *box = new QGroupBox(pageTitle(BackupPage), this);
    box->setObjectName(QStringLiteral("backupPage"));
    auto *form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight);
    // Read-only and out of the focus chain: the page only shows who backs up and on which day, and
    // focus stays on "确定".
    form->addRow(QStringLiteral("备份人："), readOnlyEdit(QStringLiteral("backupOperator"), appState().currentOperator, box));
    form->addRow(QStringLiteral("备份时间："),
                 readOnlyEdit(QStringLiteral("backupDate"), today().toString(QStringLiteral("yyyy-MM-dd")), box));
    return box;
}

QWidget *TfrmSmallForm::buildRestorePage()
{
    auto *box = new QGroupBox(pageTitle(RestorePage), this);
    box->setObjectName(QStringLiteral("restorePage"));
    auto *layout = new QVBoxLayout(box);
    auto *text = new QLabel(QStringLiteral("请确定是否要恢复数据！"), box);
    text->setObjectName(QStringLiteral("restoreText"));
    text->setMinimumWidth(260);
    layout->addWidget(text);
    const QString company = dm_ ? settingsOf(*dm_).comp : QString();
    auto *note = new QLabel(QStringLiteral("恢复会用备份文件替换现在的全部数据，恢复前系统会先自动备份一次。\n")
                                + confirmationPrompt(company, kRestoreWord),
                            box);
    note->setObjectName(QStringLiteral("confirmPrompt"));
    layout->addWidget(note);
    restoreConfirm_ = new QLineEdit(box);
    restoreConfirm_->setObjectName(QStringLiteral("confirmText"));
    layout->addWidget(restoreConfirm_);
    return box;
}

void TfrmSmallForm::confirm()
{
    // The default case covers BackupPage, which is the only other value the constructor gives
    // page_.
    switch (page_) {
    case PasswordPage:
        changePassword();
        break;
    case RestorePage:
        restore();
        break;
    default:
        backup();
        break;
    }
}

void TfrmSmallForm::changePassword()
{
    // Without a data module "确定" does nothing and the window stays open.
    if (!dm_)
        return;
    if (submitPasswordChange(*dm_, operator_->currentText(), oldPassword_->text(), newPassword_->text(),
                             confirmPassword_->text())) {
        // The fields are cleared only after a successful change; after a refusal the typed text
        // stays so it can be corrected.
        oldPassword_->clear();
        newPassword_->clear();
        confirmPassword_->clear();
        oldPassword_->setFocus();
    }
}

QString TfrmSmallForm::askBackupFile()
{
    QFileDialog dialog(this, QStringLiteral("数据备份"), backupFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("数据备份文件 (*.jbk)"));
    dialog.setDefaultSuffix(QStringLiteral("jbk"));
    // An existing name gets the program's own message instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The suggested name is fw followed by today's date as yyyyMMdd and the .jbk extension.
    dialog.selectFile(QStringLiteral("fw") + today().toString(QStringLiteral("yyyyMMdd"))
                      + QStringLiteral(".jbk"));
    // Cancelling returns an empty string, which backup takes as "close without backing up".
    if (dialogs().run(dialog) != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when no file was selected, which is handled like a cancel.
    return dialog.selectedFiles().value(0);
}

QString TfrmSmallForm::askRestoreFile()
{
    QFileDialog dialog(this, QStringLiteral("数据恢复"), backupFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Backups of older installations may carry the extension in capitals.
    dialog.setNameFilters({QStringLiteral("数据备份文件 (*.jbk *.Jbk *.JBK)"), QStringLiteral("所有文件 (*)")});
    dialog.setDefaultSuffix(QStringLiteral("jbk"));
    // Cancelling returns an empty string, and restore then leaves the window open.
    if (dialogs().run(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void TfrmSmallForm::backup()
{
    // "确定" closes the backup page whether or not a backup was made.
    const QString chosen = askBackupFile();
    if (chosen.isEmpty()) {
        accept();
        return;
    }
    const QString target = backupFileName(chosen);
    // The rotation of the automatic copies would remove it one day.
    if (automaticBackupDay(QFileInfo(target).fileName()).isValid()) {
        notifier().warn(QStringLiteral("该文件名留给自动备份使用，请换一个文件名再进行备份。"));
        accept();
        return;
    }
    if (QFileInfo::exists(target)) {
        notifier().warn(QStringLiteral("该文件已经存在,请手工删除该文件,再进行备份?"));
        accept();
        return;
    }
    // Without a data module the source comes from the app state: the configured PostgreSQL
    // connection, or otherwise the file fw.db in the data folder.
    const DatabaseSource source = dm_ ? DatabaseSource::of(*dm_)
                                  : appState().database.isPostgres()
                                      ? DatabaseSource(appState().database, appState().dataDir)
                                      : DatabaseSource(appState().dataFile(QStringLiteral("fw.db")));
    // A runner set by the caller replaces the default worker thread behind the busy indicator with
    // the backup text.
    const WorkRunner runner = runWork ? runWork : WorkRunner([this](const std::function<void()> &work) {
        runWithBusyIndicator(this, QStringLiteral("正在备份数据，请稍候..."), work);
    });
    try {
        runCarryingErrors(runner, [&] { backupDatabase(source, target); });
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("备份数据失败!\n") + e.message());
        accept();
        return;
    }
    // Recorded only when a data module exists; a backup made from the app state's source is not
    // recorded.
    if (dm_)
        recordBackup(*dm_, target, false);
    notifier().inform(QStringLiteral("数据备份成功!"));
    accept();
}

void TfrmSmallForm::restore()
{
    // Without a data module "确定" does nothing and the window stays open.
    if (!dm_)
        return;
    const QString company = settingsOf(*dm_).comp;
    const QString typed = restoreConfirm_->text();
    // The typed text is checked before any file dialog opens, so a wrong confirmation costs no
    // file choice; the same text is then passed on to restoreWithSafeguards.
    if (!isConfirmation(typed, company, kRestoreWord)) {
        notifier().warn(QStringLiteral("确认文字不对，数据没有恢复。\n") + confirmationPrompt(company, kRestoreWord));
        restoreConfirm_->setFocus();
        return;
    }
    const QString chosen = askRestoreFile();
    if (chosen.isEmpty())
        return;
    // A second yes/no after the file is chosen; declining leaves the window open with its entries.
    if (!notifier().confirm(QStringLiteral("确定要恢复吗?")))
        return;
    const WorkRunner runner = runWork ? runWork : WorkRunner([this](const std::function<void()> &work) {
        runWithBusyIndicator(this, QStringLiteral("正在恢复数据，请稍候..."), work);
    });
    QString backup;
    try {
        // Returns the path of the copy of the current data made before restoring, which is shown
        // to the operator below.
        backup = restoreWithSafeguards(*dm_, chosen, typed, runner);
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("数据恢复失败，原数据未改动!\n") + e.message());
        // After a failure the window stays open, so the operator can pick another file or leave
        // with "退出".
        return;
    }
    notifier().inform(QStringLiteral("数据恢复完毕!\n恢复前的数据已备份到：\n") + QDir::toNativeSeparators(backup));
    // accept comes first, so the dialog has closed before the program is told to end.
    accept();
    // The data module is closed on the old file: nothing may use it again.
    if (endProgram)
        endProgram();
    else
        QCoreApplication::exit(0);
}

void runBackupPageOnClose(QWidget *parent)
{
    AppState &s = appState();
    // The form code is set before construction because the constructor reads it to choose the
    // page; the caption becomes the window title.
    s.currentFormCode = TfrmSmallForm::BackupPage;
    s.currentFormCaption = QStringLiteral("数据备份");
    TclassFormBase::ShowForm(new TfrmSmallForm(parent), s.currentFormCaption);
}

} // namespace tw
