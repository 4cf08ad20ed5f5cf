/*
 * Validates readings sent from a phone and keeps them in phone_readings, one row per room, month
 * and meter, and reads back one month's rows. SavePhoneReading checks the month, the meter and the
 * number before it opens a transaction. Inside the transaction it replaces any earlier row with
 * the same key. It discards the replaced photo only after the transaction has returned.
 * PhoneReadingsOf maps each stored row back into a PhoneReading.
 */
#include "charging/PhoneReadings.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Numbers.h"
#include "charging/MeterPhotos.h"
#include "data/DataModule.h"
#include "data/Query.h"

namespace tw {

void SavePhoneReading(TDM &dm, const PhoneReading &r)
{
    // The month must be yyyymm, with a year from 2000 to 2999 and a month part from 1 to 12. For
    // example, 202413 fails on its month part 13 and 202400 fails on 00.
    if (r.month < 200001 || r.month > 299912 || r.month % 100 < 1 || r.month % 100 > 12)
        throw UserError(QStringLiteral("抄表月份不正确"));
    if (r.meter < 0 || r.meter > 3)
        throw UserError(QStringLiteral("没有这种表"));
    const double reading = CheckNumber(r.reading, NumberKind::Reading, QStringLiteral("reading"), QStringLiteral("读数"));
    QString replacedPhoto;
    dm.inTransaction([&] {
        // The room must be let (flag 4 and expand10 = 1). The check runs inside the transaction,
        // so the delete and insert below happen only for such a room.
        if (!dm.Scalar(Statement(QStringLiteral("select count(*) from baseinfo where flag = 4 and expand10 = 1 and id = ?"),
                                 {r.roomId}))
                 .toInt())
            throw UserError(QStringLiteral("该房间没有出租，不能抄表"));
        const QVariantList key{r.roomId, r.month, r.meter};
        // The photo of the row about to be replaced is read before the delete, so that file can be
        // discarded once the new row is kept. A missing row gives an empty string.
        replacedPhoto = dm.Scalar(Statement(QStringLiteral("select photo from phone_readings where fw_id = ? and "
                                                           "thismonth = ? and meter = ?"),
                                            key))
                            .toString();
        // Delete then insert makes a resend replace the earlier reading. Both run in one
        // transaction, so a failing insert leaves the old row and its photo in place.
        dm.Exec(Statement(QStringLiteral("delete from phone_readings where fw_id = ? and thismonth = ? and meter = ?"), key));
        dm.Exec(Statement(QStringLiteral("insert into phone_readings(fw_id, thismonth, meter, reading, photo, device_id, "
                                         "device_name, received) values(?, ?, ?, ?, ?, ?, ?, ?)"),
                          {r.roomId, r.month, r.meter, reading, r.photo.isEmpty() ? QVariant() : QVariant(r.photo),
                           r.deviceId, r.deviceName, stampText(r.received)}));
    });
    // This runs only after inTransaction returned, so a rolled-back save never loses the old
    // photo. A resend naming the same file keeps it, because the new row still refers to it.
    if (!replacedPhoto.isEmpty() && replacedPhoto != r.photo)
        DiscardMeterPhoto(replacedPhoto);
}

std::vector<PhoneReading> PhoneReadingsOf(TDM &dm, int month)
{
    Query q(&dm, QStringLiteral("phoneReadings"));
    dm.OpenQuery(Statement(QStringLiteral("select fw_id, thismonth, meter, reading, photo, device_id, device_name, received "
                                          "from phone_readings where thismonth = ? order by fw_id, meter"),
                           {month}),
                 q);
    std::vector<PhoneReading> out;
    for (int row = 0; row < q.recordCount(); ++row) {
        PhoneReading r;
        r.roomId = q.value(row, QStringLiteral("fw_id")).toLongLong();
        r.month = q.value(row, QStringLiteral("thismonth")).toInt();
        r.meter = q.value(row, QStringLiteral("meter")).toInt();
        r.reading = q.value(row, QStringLiteral("reading")).toDouble();
        r.photo = q.value(row, QStringLiteral("photo")).toString();
        r.deviceId = q.value(row, QStringLiteral("device_id")).toLongLong();
        r.deviceName = q.value(row, QStringLiteral("device_name")).toString();
        // The received time is stored as text by stampText and parsed back here with stampOf.
        r.received = stampOf(q.value(row, QStringLiteral("received")).toString());
        out.push_back(r);
    }
    return out;
}

} // namespace tw
