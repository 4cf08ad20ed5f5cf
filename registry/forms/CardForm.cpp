/*
 * Builds the modal window that reads an identity card through a CardReader, shows the card's
 * fields and photo, and saves the holder together with the operator's extra entries. Each showing
 * refills the tenant types, clears the form and the selected client, and opens the reader's port.
 * done closes the port again, and the destructor closes it only if it is still marked open.
 * readCard fills card_ and displays it. saveClient hands card_ and the extras to SaveCardClient
 * and accepts only on success, which makes the saved client the selected one.
 */
#include "registry/forms/CardForm.h"

#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "registry/Baseinfo.h"
#include "widgets/FormBase.h"
#include "widgets/Services.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

namespace {

// The fields read from the card, in the order shown.
const char *const kCardFields[][2] = {
    {"name", "姓  名："},    {"sex", "性  别："},       {"ethnic", "民  族："},    {"birth", "出  生："},
    {"address", "住  址："}, {"number", "身份号码："}, {"authority", "发证机关："}, {"native", "籍  贯："},
};
// What the operator adds.
const char *const kExtraFields[][2] = {{"phone", "联系电话："}, {"workUnit", "工作单位："}, {"bank", "银行帐号："}};

} // namespace

// A null reader is replaced by makeConfiguredReader(), so callers may pass none and the other
// methods use reader_ without a check.
Tfrm_sfz::Tfrm_sfz(TDM &dm, std::unique_ptr<CardReader> reader, QWidget *parent)
    : QDialog(parent), dm_(dm), reader_(reader ? std::move(reader) : makeConfiguredReader())
{
    setObjectName(QStringLiteral("Tfrm_sfz"));
    setWindowTitle(QStringLiteral("身份证自动读卡"));
    auto *layout = new QVBoxLayout(this);

    auto *cardBox = new QGroupBox(QStringLiteral("身份证信息"), this);
    auto *grid = new QGridLayout(cardBox);
    int row = 0;
    // Card fields are read-only and are keyed in fields_ by their Latin-1 name, which is also
    // their object name. They take grid rows 0 to 7.
    for (const auto &f : kCardFields) {
        auto *edit = new QLineEdit(cardBox);
        edit->setReadOnly(true);
        edit->setObjectName(QString::fromLatin1(f[0]));
        fields_.insert(QString::fromLatin1(f[0]), edit);
        grid->addWidget(new QLabel(QString::fromUtf8(f[1]), cardBox), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row++, 1);
    }
    photo_ = new QLabel(cardBox);
    photo_->setObjectName(QStringLiteral("photo"));
    photo_->setFixedSize(102, 126);
    photo_->setFrameShape(QFrame::Box);
    photo_->setAlignment(Qt::AlignCenter);
    // The photo spans rows 0 to 4 of a third column, beside the first five card fields.
    grid->addWidget(photo_, 0, 2, 5, 1, Qt::AlignTop);
    layout->addWidget(cardBox);

    auto *extraBox = new QGroupBox(QStringLiteral("补充信息"), this);
    auto *extra = new QGridLayout(extraBox);
    row = 0;
    // The extra fields stay editable. Their rows restart at 0 in their own grid, so the
    // tenant-type box lands on row 3, after the three extra fields.
    for (const auto &f : kExtraFields) {
        auto *edit = new QLineEdit(extraBox);
        edit->setObjectName(QString::fromLatin1(f[0]));
        fields_.insert(QString::fromLatin1(f[0]), edit);
        extra->addWidget(new QLabel(QString::fromUtf8(f[1]), extraBox), row, 0, Qt::AlignRight);
        extra->addWidget(edit, row++, 1);
    }
    tenantType_ = new QComboBox(extraBox);
    tenantType_->setObjectName(QStringLiteral("tenantType"));
    extra->addWidget(new QLabel(QStringLiteral("租户类型："), extraBox), row, 0, Qt::AlignRight);
    extra->addWidget(tenantType_, row, 1);
    layout->addWidget(extraBox);

    auto *buttons = new QHBoxLayout;
    auto *read = new QPushButton(QStringLiteral("读身份证"), this);
    read->setObjectName(QStringLiteral("read"));
    auto *save = new QPushButton(QStringLiteral("保存信息"), this);
    save->setObjectName(QStringLiteral("save"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, &Tfrm_sfz::readCard);
    connect(save, &QPushButton::clicked, this, &Tfrm_sfz::saveClient);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // With no auto-default button, Enter does not press read or save; Enter is left to what
    // EnterMovesFocus::install sets up.
    for (QPushButton *b : {read, save, close})
        b->setAutoDefault(false);
    EnterMovesFocus::install(this);
}

Tfrm_sfz::~Tfrm_sfz()
{
    // done clears portOpen_ after closing, so the port is closed here only when the window is
    // destroyed without done having run since the last showing.
    if (portOpen_)
        reader_->CloseComm();
}

void Tfrm_sfz::clearAll()
{
    for (QLineEdit *e : std::as_const(fields_))
        e->clear();
    photo_->clear();
    card_ = IdCard();
}

void Tfrm_sfz::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Tenant types are reloaded on every showing. A load error is only warned about, which leaves
    // the box empty, and the window still opens.
    tenantType_->clear();
    try {
        Tclass_ctr_Baseinfo types(dm_, *baseinfoKind(formcode::TenantTypes), appState().currentOperator);
        for (const auto &t : types.typeChoices(115))
            tenantType_->addItem(t.second);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    clearAll();
    // Because the selected client is cleared here, after the window closes a set client can only
    // come from a save made during this showing.
    appState().selectedClient = SelectedClient();
    // portOpen_ is true only when InitComm returns 1. Any other result leaves the port treated as
    // closed, so neither done nor the destructor calls CloseComm.
    portOpen_ = reader_->InitComm(kReaderPort) == 1;
}

void Tfrm_sfz::showCard()
{
    fields_[QStringLiteral("name")]->setText(card_.name);
    fields_[QStringLiteral("sex")]->setText(card_.sex);
    fields_[QStringLiteral("ethnic")]->setText(card_.ethnic);
    fields_[QStringLiteral("birth")]->setText(card_.birth);
    fields_[QStringLiteral("address")]->setText(card_.address);
    fields_[QStringLiteral("number")]->setText(card_.number);
    fields_[QStringLiteral("authority")]->setText(card_.authority);
    fields_[QStringLiteral("native")]->setText(card_.nativePlace());
    // The photo is shown only for a non-empty card whose photo file loads. It is scaled to the 102
    // by 126 label while keeping its proportions; otherwise any old photo is removed.
    const QPixmap picture(reader_->photoFile());
    if (!card_.isEmpty() && !picture.isNull())
        photo_->setPixmap(picture.scaled(photo_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        photo_->clear();
}

void Tfrm_sfz::readCard()
{
    fields_[QStringLiteral("name")]->clear();
    card_ = ReadCard(*reader_);
    showCard();
    fields_[QStringLiteral("phone")]->setFocus();
}

bool Tfrm_sfz::saveClient()
{
    try {
        CardClientExtras extras;
        extras.phone = fields_[QStringLiteral("phone")]->text().trimmed();
        extras.workUnit = fields_[QStringLiteral("workUnit")]->text().trimmed();
        extras.bankAccount = fields_[QStringLiteral("bank")]->text().trimmed();
        extras.tenantType = tenantType_->currentText();
        // Any Error from the save is warned about and returns false, leaving the window open. Only
        // a returned id sets the selected client and accepts.
        const qint64 id = SaveCardClient(dm_, card_, extras, reader_->photoFile(), appState().dataDir);
        appState().selectedClient = {id, card_.name, extras.phone, card_.number};
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    accept();
    return true;
}

void Tfrm_sfz::done(int result)
{
    // The port is marked closed before CloseComm, so a close that throws is not retried by the
    // destructor. The failure is only warned about, and the dialog still closes.
    if (portOpen_) {
        portOpen_ = false;
        try {
            reader_->CloseComm();
        } catch (...) {
            notifier().warn(QStringLiteral("关闭端口失败！"));
        }
    }
    // The selected client is copied around clearAll, so the window is emptied for its next showing
    // while the client set by a save stays in appState.
    const SelectedClient kept = appState().selectedClient;
    clearAll();
    appState().selectedClient = kept;
    QDialog::done(result);
}

bool readIdentityCard(TDM &dm, QWidget *parent)
{
    // The reader is left empty so the constructor picks the configured one. Without a parent, the
    // window goes under formsParentWindow().
    Tfrm_sfz window(dm, {}, parent ? parent : formsParentWindow());
    return dialogs().run(window) == QDialog::Accepted;
}

} // namespace tw
