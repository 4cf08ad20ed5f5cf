#pragma once
// The identity-card window "身份证自动读卡": reads the card in the reader,
// shows its fields and photo, takes phone, work unit, bank account and
// tenant type, and saves the holder as a new client, who becomes the
// selected client.
#include "registry/CardReader.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class TDM;

class Tfrm_sfz : public QDialog {
    Q_OBJECT
public:
    // Without a reader the one chosen in login.ini is used.
    Tfrm_sfz(TDM &dm, std::unique_ptr<CardReader> reader = {}, QWidget *parent = nullptr);
    ~Tfrm_sfz() override;

    // "读身份证": up to four attempts; the fields show what was read.
    void readCard();
    // "保存信息": saves the holder as a client and closes; refused before a
    // card was read.
    bool saveClient();

    const IdCard &card() const { return card_; }
    QLineEdit *field(const QString &name) const { return fields_.value(name); }
    QLabel *photo() const { return photo_; }
    QComboBox *tenantType() const { return tenantType_; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void clearAll();
    void showCard();

    TDM &dm_;
    std::unique_ptr<CardReader> reader_;
    IdCard card_;
    QHash<QString, QLineEdit *> fields_;
    QLabel *photo_ = nullptr;
    QComboBox *tenantType_ = nullptr;
    bool portOpen_ = false;
};

// Opens the card window modally; true when a client was saved (and is the
// selected client).
bool readIdentityCard(TDM &dm, QWidget *parent);

} // namespace tw
