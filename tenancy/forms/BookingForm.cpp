/*
 * Builds the booking window over the room chosen on the room board and stores what the operator
 * types as a booking. The constructor copies the selected room's id, code and office into booking_
 * once. confirm() copies that record, fills in the booker, phone, deposit, date and remarks, and
 * hands it to SaveBooking, which may refuse with a FieldError or another Error.
 * registerBookingForms ties the window to the room board's booking command and also registers the
 * check-in correction windows.
 */
#include "tenancy/forms/BookingForm.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Notifier.h"
#include "domain/Database.h"
#include "shell/forms/Dispatcher.h"
#include "widgets/FormHelpers.h"
#include "shell/forms/FormRegistry.h"
#include "shell/forms/RoomWindows.h"
#include "tenancy/forms/CheckInCorrectionForm.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tw {

namespace {
const QString kCaption = QStringLiteral("订房登记");
} // namespace

Tfrm_df::Tfrm_df(QWidget *parent, TDM *dm) : TwDialog(parent), dm_(databaseOrNull(dm))
{
    setObjectName(QStringLiteral("Tfrm_df"));
    setWindowTitle(kCaption);
    // The room is read from the shared application state once, when the window opens, so a later
    // change of selection does not move this booking to another room.
    const SelectedRoom &room = appState().selectedRoom;
    booking_.roomId = room.id;
    booking_.roomCode = room.code;
    booking_.office = room.office;

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto line = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    name_ = line("booker");
    phone_ = line("phone");
    deposit_ = line("deposit");
    // Confirming without touching the deposit passes the text 0 rather than an empty text.
    deposit_->setText(QStringLiteral("0"));
    date_ = new QDateTimeEdit(QDateTime(today(), QTime::currentTime()), this);
    date_->setObjectName(QStringLiteral("date"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    remarks_ = new QPlainTextEdit(this);
    remarks_->setObjectName(QStringLiteral("remarks"));
    room_ = new QLabel(room.code, this);
    room_->setObjectName(QStringLiteral("roomCode"));
    room_->setTextFormat(Qt::PlainText);
    form->addRow(QStringLiteral("订房人："), name_);
    form->addRow(QStringLiteral("联系电话："), phone_);
    form->addRow(QStringLiteral("订金："), deposit_);
    form->addRow(QStringLiteral("登记日期："), date_);
    form->addRow(QStringLiteral("详细说明："), remarks_);
    form->addRow(QStringLiteral("预定房号："), room_);
    layout->addLayout(form);

    layout->addLayout(confirmButtons(this, [this] { confirm(); }));
    name_->setFocus();
}

bool Tfrm_df::confirm()
{
    if (!dm_) {
        notifier().inform(kNoFunctionMessage);
        return false;
    }
    // Working on a copy keeps booking_ holding only the room, whatever SaveBooking makes of b, so
    // each retry starts from the same base.
    BookingRecord b = booking_;
    b.booker = name_->text();
    b.phone = phone_->text();
    b.deposit = deposit_->text();
    b.date = date_->date();
    b.remarks = remarks_->toPlainText();
    try {
        SaveBooking(*dm_, b);
    } catch (const FieldError &e) {
        notifier().warn(e.message());
        (e.field() == QLatin1String("expand12") ? deposit_ : name_)->setFocus();
        return false;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    accept();
    return true;
}

void registerBookingForms()
{
    registerRoomWindow(RoomWindow::Booking, [](const RoomWindowRequest &request) {
        TclassFormBase::ShowForm(new Tfrm_df(request.parent), kCaption);
    });
    registerCheckInCorrectionForms();
}

} // namespace tw
