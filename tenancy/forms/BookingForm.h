#pragma once
// The booking window "订房登记": a prospective tenant reserves the selected
// room and pays a booking deposit.
#include "widgets/FormBase.h"
#include "tenancy/Booking.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tw {

class TDM;

class Tfrm_df : public TwDialog {
    Q_OBJECT
public:
    // A booking of appState().selectedRoom.
    explicit Tfrm_df(QWidget *parent = nullptr, TDM *dm = nullptr);

    QLineEdit *booker() const { return name_; }
    QLineEdit *phone() const { return phone_; }
    QLineEdit *deposit() const { return deposit_; }
    QPlainTextEdit *remarks() const { return remarks_; }
    QLabel *roomCode() const { return room_; }

    // 确定: stores the booking and closes; a refusal is told and the window
    // stays with what was typed. True when stored.
    bool confirm();

private:
    TDM *dm_;
    BookingRecord booking_;
    QLineEdit *name_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *deposit_ = nullptr;
    QDateTimeEdit *date_ = nullptr;
    QPlainTextEdit *remarks_ = nullptr;
    QLabel *room_ = nullptr;
};

// Registers the booking window, the check-in correction window (form 26)
// and the room board's commands that open them.
void registerBookingForms();

} // namespace tw
