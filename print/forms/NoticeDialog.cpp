/*
 * A modal dialog with a memo and two buttons. Whichever way it closes, done() hands the memo's
 * text to applyNoticeMemo, so 确定, 退出 and closing the window all set the run-wide notice. ask()
 * builds a new, empty dialog each time.
 */
#include "print/forms/NoticeDialog.h"

#include "print/ReportEngine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

TfrmPrint_Tz::TfrmPrint_Tz(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印单据通知输入框"));

    auto *label = new QLabel(QStringLiteral("要在打印单上显示的通知内容："), this);
    memo_ = new QPlainTextEdit(this);
    // Tab leaves the memo instead of typing a tab character.
    memo_->setTabChangesFocus(true);
    auto *note = new QLabel(
        QStringLiteral("说明：如果想在单据上面附加通知内容告诉各租户的话，请在这里输入通知内容。"), this);
    note->setWordWrap(true);

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    exit_ = new QPushButton(QStringLiteral("退出"), this);
    // With neither button default nor auto-default, Return never presses 确定.
    ok_->setDefault(false);
    ok_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(exit_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(memo_, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);
    resize(460, 260);
}

// Closing through accept, reject or the window's close button all end here, so the notice is
// applied on every exit before the dialog finishes.
void TfrmPrint_Tz::done(int result)
{
    applyNoticeMemo(memo_->toPlainText());
    QDialog::done(result);
}

void TfrmPrint_Tz::ask(QWidget *parent)
{
    TfrmPrint_Tz dialog(parent);
    dialog.exec();
}

} // namespace tw
