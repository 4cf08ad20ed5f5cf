#pragma once
// 手机抄表 (TfrmSjcb): serves the reading page to phones on the office
// network for a month's due rooms. The administrator chooses the address,
// the port and whether to encrypt; the window shows the address as a QR
// code carrying a one-time pairing code, the certificate's fingerprint, the
// paired phones (to revoke) and every request. Closing the window stops it.
#include "widgets/FormBase.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tw {

class PhoneReadingServer;
class SheetChoice;
class TDM;

class TfrmSjcb : public TwDialog {
    Q_OBJECT
public:
    explicit TfrmSjcb(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmSjcb() override;

    // 开始: serves the page; false (told) when the address or port is refused.
    bool start();
    void stop();
    bool running() const;
    // The address the phones open, with the pairing code; empty when stopped.
    QString pairingAddress() const;
    void newPairingCode();
    void refreshDevices();
    void revokeSelected();

    QComboBox *addressBox() const { return address_; }
    QSpinBox *portBox() const { return port_; }
    QCheckBox *plainBox() const { return plain_; }
    QLabel *codeLabel() const { return code_; }

protected:
    void done(int result) override;

private:
    void showState();

    TDM *dm_;
    std::unique_ptr<PhoneReadingServer> server_;
    QString scheme_, host_;
    quint16 listening_ = 0;
    SheetChoice *choice_ = nullptr;
    QComboBox *address_ = nullptr;
    QSpinBox *port_ = nullptr;
    QCheckBox *plain_ = nullptr;
    QLabel *warning_ = nullptr;
    QLabel *code_ = nullptr;
    QLabel *where_ = nullptr;
    QPushButton *startButton_ = nullptr;
    QPushButton *stopButton_ = nullptr;
    QTableWidget *devices_ = nullptr;
    QPlainTextEdit *log_ = nullptr;
};

void registerPhoneForms();

} // namespace tw
