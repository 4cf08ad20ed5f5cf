/*
 * Runs the phone reading server from a dialog: the administrator picks the month and building,
 * address, port and encryption, and start builds a PhoneReadingService with callbacks into this
 * window and hands it to a PhoneReadingServer that owns it. While listening_ is non-zero the
 * settings are locked and showState draws the pairing address as a QR code with the certificate
 * fingerprint or a plain-HTTP warning. Paired phones are listed from the database and can be
 * revoked; pairing and saving refresh that list. stop runs from start, done and the destructor, so
 * a new start or closing the dialog always ends the previous server.
 */
#include "phone/forms/PhoneServerWindow.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Notifier.h"
#include "charging/forms/ReadingForms.h"
#include "domain/ActionRegistry.h"
#include "domain/Database.h"
#include "phone/PhoneDevices.h"
#include "phone/ReadingServer.h"
#include "print/PaymentCode.h"
#include "shell/forms/FormRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tw {

namespace {

const QString kCaption = QStringLiteral("手机抄表");
const QString kEveryAddress = QStringLiteral("0.0.0.0");

} // namespace

TfrmSjcb::TfrmSjcb(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    // Without a database the window cannot work, so construction fails with a UserError.
    if (!dm_)
        throw UserError(kNoFunctionMessage);
    setObjectName(QStringLiteral("TfrmSjcb"));
    setWindowTitle(kCaption);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 3);

    auto *settings = new QGroupBox(QStringLiteral("设置"), this);
    auto *grid = new QGridLayout(settings);
    choice_ = new SheetChoice(*dm_, settings);
    grid->addWidget(choice_, 0, 0, 1, 4);
    address_ = new QComboBox(settings);
    address_->setObjectName(QStringLiteral("address"));
    for (const QHostAddress &a : LanAddresses())
        address_->addItem(a.toString() + QStringLiteral("（局域网）"), a.toString());
    address_->addItem(QStringLiteral("127.0.0.1（只在本机，试用）"), QStringLiteral("127.0.0.1"));
    // kEveryAddress is matched against the item data both by the warning and by start, which then
    // shows a LAN address in the link.
    address_->addItem(QStringLiteral("0.0.0.0（所有网络，不推荐）"), kEveryAddress);
    port_ = new QSpinBox(settings);
    port_->setObjectName(QStringLiteral("port"));
    // Ports below 1024 are excluded; 8443 is the starting choice.
    port_->setRange(1024, 65535);
    port_->setValue(8443);
    plain_ = new QCheckBox(QStringLiteral("不加密（HTTP）"), settings);
    plain_->setObjectName(QStringLiteral("plain"));
    grid->addWidget(new QLabel(QStringLiteral("电脑地址："), settings), 1, 0);
    grid->addWidget(address_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("端口："), settings), 1, 2);
    grid->addWidget(port_, 1, 3);
    grid->addWidget(plain_, 2, 1);
    warning_ = new QLabel(settings);
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #a00000;"));
    grid->addWidget(warning_, 3, 0, 1, 4);
    left->addWidget(settings);
    // Rebuilt whenever the address or the encryption box changes and once at the end of the
    // constructor, so the warning always matches the current choices.
    const auto warn = [this] {
        QStringList lines;
        if (address_->currentData().toString() == kEveryAddress)
            lines << QStringLiteral("所有网络：同一网络以外的设备也可能访问到抄表页面，只在明白风险时选择。");
        if (plain_->isChecked())
            lines << QStringLiteral("不加密：读数、照片和手机的凭证在网络上明文传送，同一无线网中的人可能看到。");
        warning_->setText(lines.join(QLatin1Char('\n')));
    };
    connect(address_, &QComboBox::currentIndexChanged, this, warn);
    connect(plain_, &QCheckBox::toggled, this, warn);

    auto *buttons = new QHBoxLayout;
    startButton_ = new QPushButton(QStringLiteral("开始"), this);
    startButton_->setObjectName(QStringLiteral("start"));
    stopButton_ = new QPushButton(QStringLiteral("停止"), this);
    stopButton_->setObjectName(QStringLiteral("stop"));
    auto *codeButton = new QPushButton(QStringLiteral("换配对码"), this);
    codeButton->setObjectName(QStringLiteral("newCode"));
    auto *revoke = new QPushButton(QStringLiteral("停用所选手机"), this);
    revoke->setObjectName(QStringLiteral("revoke"));
    for (QPushButton *b : {startButton_, stopButton_, codeButton, revoke}) {
        // Without auto-default, pressing Enter in the dialog does not press start, stop or revoke.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    connect(codeButton, &QPushButton::clicked, this, [this] { newPairingCode(); });
    connect(revoke, &QPushButton::clicked, this, [this] { revokeSelected(); });
    left->addLayout(buttons);

    left->addWidget(new QLabel(QStringLiteral("已配对的手机（凭证%1天后过期）：").arg(kTokenDays), this));
    devices_ = new QTableWidget(0, 4, this);
    devices_->setObjectName(QStringLiteral("devices"));
    devices_->setHorizontalHeaderLabels(
        {QStringLiteral("手机"), QStringLiteral("配对时间"), QStringLiteral("最近使用"), QStringLiteral("状态")});
    devices_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devices_->setSelectionBehavior(QAbstractItemView::SelectRows);
    devices_->horizontalHeader()->setStretchLastSection(true);
    left->addWidget(devices_, 1);
    left->addWidget(new QLabel(QStringLiteral("访问记录："), this));
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    // Only the last 500 lines of the access log are kept in the widget.
    log_->setMaximumBlockCount(500);
    left->addWidget(log_, 1);

    auto *right = new QVBoxLayout;
    code_ = new QLabel(this);
    code_->setObjectName(QStringLiteral("qr"));
    code_->setAlignment(Qt::AlignCenter);
    code_->setMinimumSize(300, 300);
    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("where"));
    where_->setWordWrap(true);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(code_);
    right->addWidget(where_);
    right->addStretch();
    layout->addLayout(right, 2);
    warn();
    refreshDevices();
    showState();
    resize(1000, 640);
}

TfrmSjcb::~TfrmSjcb() { stop(); }

bool TfrmSjcb::running() const { return server_ && listening_ != 0; }

bool TfrmSjcb::start()
{
    // Any running server is stopped first, so repeated starts never leave two listening.
    stop();
    const QString host = address_->currentData().toString();
    std::optional<ServerCertificate> tls;
    if (!plain_->isChecked()) {
        try {
            // The certificate is loaded or made only when encrypting; a failure is shown and
            // nothing starts.
            tls = LoadOrMakeCertificate(appState().dataDir);
        } catch (const Error &e) {
            notifier().warn(e.message());
            return false;
        }
    }
    auto service = std::make_unique<PhoneReadingService>(*dm_, choice_->month(), choice_->building(),
                                                         appState().currentOperator);
    service->log = [this](const QString &line) {
        log_->appendPlainText(line);
        LogDetail(QStringLiteral("phone"), line);
    };
    // A saved reading updates the phone list, whose last-used time may have changed.
    service->saved = [this](const QString &, int, const QString &) { refreshDevices(); };
    service->paired = [this](const QString &) {
        refreshDevices();
        // Queued so the QR is redrawn from the event loop once the pairing request has been
        // answered, showing the code pair() has just replaced.
        QMetaObject::invokeMethod(this, [this] { showState(); }, Qt::QueuedConnection); // the new code's QR
    };
    server_ = std::make_unique<PhoneReadingServer>(std::move(service));
    // The server takes ownership of the service; the result is the port actually listened on, or 0
    // when refused.
    listening_ = server_->start(QHostAddress(host), quint16(port_->value()), tls ? &*tls : nullptr);
    if (listening_ == 0) {
        // On failure no server is kept, so running() stays false and the settings stay editable.
        server_.reset();
        notifier().warn(QStringLiteral("无法在 %1 的 %2 端口开始，可能端口已被占用，请换一个端口。").arg(host).arg(port_->value()));
        showState();
        return false;
    }
    scheme_ = tls ? QStringLiteral("https") : QStringLiteral("http");
    const QList<QHostAddress> lan = host == kEveryAddress ? LanAddresses() : QList<QHostAddress>();
    host_ = lan.isEmpty() ? host : lan.first().toString();
    log_->appendPlainText(QStringLiteral("%1 开始：%2://%3:%4 %5年%6月")
                              .arg(stampText(now()), scheme_,
                                   host_)
                              .arg(listening_)
                              .arg(choice_->month().left(4), choice_->month().mid(4)));
    // The fingerprint is kept as a property of where_ for showState to read on every redraw; plain
    // HTTP clears it.
    if (tls)
        where_->setProperty("fingerprint", tls->fingerprint());
    else
        where_->setProperty("fingerprint", QString());
    showState();
    return true;
}

void TfrmSjcb::stop()
{
    // Only an actual server produces a stop line, so the repeated calls from done and the
    // destructor stay quiet.
    if (server_) {
        server_->stop();
        server_.reset();
        log_->appendPlainText(QStringLiteral("%1 已停止").arg(stampText(now())));
    }
    listening_ = 0;
    showState();
}

QString TfrmSjcb::pairingAddress() const
{
    if (!running())
        return {};
    return QStringLiteral("%1://%2:%3/?pair=%4").arg(scheme_, host_).arg(listening_).arg(server_->service().pairingCode());
}

void TfrmSjcb::newPairingCode()
{
    if (running())
        server_->service().newPairingCode();
    showState();
}

void TfrmSjcb::showState()
{
    startButton_->setEnabled(!running());
    stopButton_->setEnabled(running());
    // Month, address, port and encryption are locked while running, as the server was built from
    // them.
    for (QWidget *w : std::initializer_list<QWidget *>{choice_, address_, port_, plain_})
        w->setEnabled(!running());
    if (!running()) {
        code_->setPixmap({});
        code_->setText(QStringLiteral("未开始。\n选好月份、地址和端口后点“开始”。"));
        where_->clear();
        return;
    }
    const QString address = pairingAddress();
    try {
        // qrCodeImage may throw; its message is then shown in place of the QR code.
        code_->setPixmap(QPixmap::fromImage(qrCodeImage(address, 6)));
    } catch (const Error &e) {
        code_->setText(e.message());
    }
    QString text = QStringLiteral("用手机扫描二维码（手机和电脑要连同一个网络），或在手机浏览器输入：\n%1\n"
                                  "配对码十分钟内有效，用一次后自动更换。")
                       .arg(address);
    const QString fingerprint = where_->property("fingerprint").toString();
    if (!fingerprint.isEmpty())
        text += QStringLiteral("\n\n手机第一次打开会提示证书不受信任，请核对证书指纹（SHA-256）与下面相同后再继续：\n%1")
                    .arg(fingerprint);
    else
        text += QStringLiteral("\n\n不加密：只在可信的网络中使用。");
    where_->setText(text);
}

void TfrmSjcb::refreshDevices()
{
    std::vector<PhoneDevice> list;
    try {
        // On an error the list stays empty, so the table is cleared rather than left stale.
        list = PhoneDevices(*dm_);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    devices_->setRowCount(int(list.size()));
    const QDateTime at = now();
    for (int r = 0; r < int(list.size()); ++r) {
        const PhoneDevice &d = list[size_t(r)];
        // Revoked takes precedence over expiry; otherwise a phone is usable or expired at the
        // current time.
        const QString state = d.revoked ? QStringLiteral("已停用")
                              : d.usable(at) ? QStringLiteral("可用，%1到期").arg(d.expires.toString(QStringLiteral("yyyy-MM-dd")))
                                              : QStringLiteral("已过期");
        const QStringList cells{d.name, d.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                d.lastSeen.toString(QStringLiteral("yyyy-MM-dd HH:mm")), state};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell carries the device id, and revokeSelected reads it from the first column.
            item->setData(Qt::UserRole, d.id);
            devices_->setItem(r, c, item);
        }
    }
}

void TfrmSjcb::revokeSelected()
{
    const int row = devices_->currentRow();
    if (row < 0) {
        notifier().inform(QStringLiteral("请先在列表中选择一台手机。"));
        return;
    }
    const qint64 id = devices_->item(row, 0)->data(Qt::UserRole).toLongLong();
    if (!notifier().ask(QStringLiteral("停用“%1”后，这台手机不能再发送读数，要再用需重新配对。是否停用？")
                            .arg(devices_->item(row, 0)->text())))
        return;
    try {
        // The list is refreshed even when revoking failed, so the table shows the stored state.
        RevokePhoneDevice(*dm_, id);
    } catch (const Error &e) {
        notifier().warn(e.message());
    }
    refreshDevices();
}

void TfrmSjcb::done(int result)
{
    // Stopping here means any way of closing the dialog ends the server and frees the port.
    stop();
    TwDialog::done(result);
}

void registerPhoneForms()
{
    // The registered factory passes no database, leaving it to databaseOrNull in the constructor.
    registerForm(formcode::PhoneReading, [](QWidget *parent) -> QDialog * { return new TfrmSjcb(parent); });
}

} // namespace tw
