#include "shell/forms/DataClearingForm.h"

#include "base/Errors.h"
#include "base/Notifier.h"
#include "shell/DataClearing.h"
#include "widgets/FormBase.h"
#include "domain/Database.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tw {

bool confirmAndClearBusinessData(TDM &dm)
{
    if (!notifier().confirm(QStringLiteral("确定要清零吗?")))
        return false;
    try {
        clearBusinessData(dm);
    } catch (const Error &e) {
        notifier().warn(QStringLiteral("数据清零失败，数据未作任何改动。\n") + e.message());
        return false;
    }
    notifier().inform(QStringLiteral("数据清零完毕!"));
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
    auto *text = new QLabel(QStringLiteral("说明：数据清零后，所有数据均要全部重新输入，\n请先备份后再做清零处理。"), this);
    text->setObjectName(QStringLiteral("explanation"));
    QFont f = text->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    text->setFont(f);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);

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
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSjql::confirm()
{
    if (TDM *dm = databaseOrNull(dm_))
        confirmAndClearBusinessData(*dm);
    accept();
}

} // namespace tw
