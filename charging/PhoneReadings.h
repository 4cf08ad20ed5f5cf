#pragma once
// Readings taken on a phone at the door: kept one per room, month and meter
// (a reading sent again replaces the one before, so a phone may resend what
// it is unsure went through) until the desk reviews them in the reading
// entry grid and settles. Nothing here settles.
#include <QDateTime>
#include <QString>
#include <vector>

namespace tw {

class TDM;

struct PhoneReading {
    qint64 roomId = 0;
    int month = 0;       // yyyymm
    int meter = 0;       // Utility: ColdWater, HotWater, Power, Gas
    double reading = 0;
    QString photo;       // a file of the meter photo folder; empty without one
    qint64 deviceId = 0;
    QString deviceName;
    QDateTime received;
};

// Keeps the reading, replacing the room's reading of that month and meter.
// The reading goes through the checked number rules of a reading; a month
// that is not yyyymm, a meter out of 0..3 or a room that is not let is
// refused with UserError; nothing is written then. A replaced photo is
// removed once the new one is kept.
void SavePhoneReading(TDM &dm, const PhoneReading &reading);

// The readings of a month, by room and meter.
std::vector<PhoneReading> PhoneReadingsOf(TDM &dm, int month);

} // namespace tw
