/*
 * Window and action for clearing the business data. The dialog shows a warning, the prompt built
 * from the company name, and a line edit. Pressing 确定 passes the typed text to
 * confirmAndClearBusinessData, which checks it, asks once more, then calls clearWithSafeguards
 * with a runner that shows a busy indicator while the backup is made. Each outcome is reported
 * through the notifier, and the dialog closes after 确定 whatever happened.
 */
#include "shell/forms/DataClearingForm.h"

#include "base/Errors.h"
#include "base/Notifier.h"
#include "shell/Safeguards.h"
#include "shell/forms/SmallForm.h"
#include "widgets/FormBase.h"
#include "domain/Database.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tw {

bool confirmAndClearBusinessData(TDM &dm, const QString &typed, QWidget *parent)
{
    const QString company = settingsOf(dm).comp;
    // Checked here before the yes/no question so a wrong word gets its own message;
    // clearWithSafeguards checks it again together with the right.
    if (!isConfirmation(typed, company, kClearingWord)) {
        notifier().warn(QStringLiteral("确认文字不对，数据没有清零。\n") + confirmationPrompt(company, kClearingWord));
        return false;
    }
    if (!notifier().confirm(QStringLiteral("确定要清零吗?")))
        return false;
    QString backup;
    try {
        // Only the backup runs behind the busy indicator; the clearing itself runs afterwards,
        // outside it.
        backup = clearWithSafeguards(dm, typed, [parent](const std::function<void()> &work) {
            runWithBusyIndicator(parent, QStringLiteral("正在备份数据，请稍候..."), work);
        });
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("数据清零失败，数据未作任何改动。\n") + e.message());
        return false;
    }
    notifier().inform(QStringLiteral("数据清零完毕!\n清零前的数据已备份到：\n") + QDir::toNativeSeparators(backup));
    return true;
}

TfrmSjql::TfrmSjql(QWidget *parent, TDM *dm) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("TfrmSjql"));
    setWindowTitle(QStringLiteral("数据清零"));
    EnterMovesFocus::install(this);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    auto *text = new QLabel(QStringLiteral("说明：数据清零后，所有数据均要全部重新输入，\n清零前系统会先自动备份一次（备份文件名会告诉您）。"), this);
    text->setObjectName(QStringLiteral("explanation"));
    QFont f = text->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    text->setFont(f);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);

    // Without a data module the company is empty, so the prompt asks for the word alone.
    const QString company = dm_ ? settingsOf(*dm_).comp : QString();
    auto *prompt = new QLabel(confirmationPrompt(company, kClearingWord), this);
    prompt->setObjectName(QStringLiteral("confirmPrompt"));
    typed_ = new QLineEdit(this);
    typed_->setObjectName(QStringLiteral("confirmText"));

    auto *buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    back_ = buttons->addButton(QStringLiteral("返回"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    back_->setObjectName(QStringLiteral("backButton"));
    // Clearing is not the default: Enter alone must not start it.
    back_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TfrmSjql::confirm);
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addWidget(prompt);
    layout->addWidget(typed_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSjql::confirm()
{
    if (TDM *dm = databaseOrNull(dm_))
        confirmAndClearBusinessData(*dm, typed_->text(), this);
    // Called after every 确定, so the window closes whether the clearing succeeded, was refused or
    // failed.
    accept();
}

} // namespace tw
