#pragma once
// The check-in window "客户入住登记": registers a tenant into the selected
// (vacant) room. It shows the new tenancy's terms, recomputes the first
// charge as the operator changes them, and confirms the check-in.
#include "base/Records.h"
#include "print/forms/PrintDocument.h"
#include "widgets/FormBase.h"
#include "tenancy/CheckIn.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tw {

class PanelEntries;
class TDM;

class TfrmRz : public TwDialog {
    Q_OBJECT
public:
    // Starts a tenancy for appState().selectedRoom; a refused room (let, or
    // no such room) is told, and the window is not ready.
    explicit TfrmRz(QWidget *parent = nullptr, TDM *dm = nullptr);
    ~TfrmRz() override;

    // False when no tenancy could be started: the window only closes.
    bool isReady() const { return ready_; }
    // The tenancy as last computed (the entries are taken in on leaving them).
    const CheckInRecord &record() const { return record_; }

    // 选: a client from the client list.
    void chooseClient();
    // 读身份证扫描卡: the holder of the card, saved as a client.
    void readCard();
    // 客户资料: the client window, as the main window opens it.
    void openClients();
    // 确定: confirms the check-in and closes; a refusal is told and the
    // window stays. True when confirmed. A first charge to pay is then
    // offered to the cashier ("是否现在收取首期费用?", RoomWindow::CollectFirstCharge).
    bool confirm();
    // Prints the receipt of the confirmed tenancy.
    void printReceipt();

    QWidget *field(const QString &column) const;
    QLabel *rentLabel() const { return rentLabel_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void showRecord();
    // Entries into the record; false (and told) when an amount is no number.
    bool takeEntries();
    void entryLeft(const QString &column);
    void cycleChanged();
    void takeSelectedClient();
    void recalculate();

    TDM *dm_;
    CheckInRecord record_;
    bool ready_ = false;
    bool confirmed_ = false;
    std::unique_ptr<Records> row_; // the record as the entries show it; never posted
    PanelEntries *entries_ = nullptr;
    QLabel *rentLabel_ = nullptr;
};

// Prints the check-in receipt of a tenancy (with the first charge received,
// when it was collected at check-in).
void PrintCheckInReceipt(TDM &dm, qint64 tenancyId);

// Registers the check-in window as the room window's "入住登记".
void registerCheckInForms();

} // namespace tw
