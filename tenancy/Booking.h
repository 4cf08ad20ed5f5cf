#pragma once
// Booking of a room (订房登记): a booking-deposit record (base information of
// kind 29) and the room's booking text that the room board shows.
#include <QDate>
#include <QString>

namespace tw {

class TDM;

struct BookingRecord {
    qint64 roomId = 0;   // bm_id
    QString roomCode;    // code: the room's number
    QString office;      // expand30: the room's management office
    QString booker;      // name
    QString phone;       // expand1
    QString deposit = QStringLiteral("0"); // expand12 as typed; empty counts as 0
    QDate date;          // expand9
    QString remarks;     // expand20
};

// Stores the booking in one transaction: the booking row with its own id and
// the room's booking text "定房" + booker + phone. Refuses an empty booker
// ("定房人不能为空！"), a deposit that is not a number and a room that does not
// exist (UserError); nothing is written then, nor when the database fails
// (DbError). Returns the booking row's id.
qint64 SaveBooking(TDM &dm, const BookingRecord &booking);

} // namespace tw
