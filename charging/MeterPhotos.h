#pragma once
// Meter photos: a picture of a meter taken with a reading, kept as a file in
// the folder meter_photos of the data folder and named in the photo column
// of its charge record.
#include <QString>

namespace tw {

class TDM;

// The folder of the photos, and the full path of one photo (empty for an
// empty name).
QString MeterPhotoFolder();
QString MeterPhotoPath(const QString &fileName);

// Copies the picture `source` into the folder under a new name made from
// the room, the billing month and the time (the source's suffix kept) and
// returns that name. Throws UserError when the picture cannot be read or
// the copy cannot be written.
QString StoreMeterPhoto(const QString &source, qint64 roomId, const QString &month);
// Removes a stored photo; a missing one is ignored.
void DiscardMeterPhoto(const QString &fileName);

// Attaches a picture to a stored charge, replacing the one it had: the
// copy is named in the record in one transaction; the old file goes once
// that has committed, the new copy when it fails. Returns the new name.
// Throws UserError as StoreMeterPhoto, StaleRecordError when the charge is
// gone, DbError.
QString AttachMeterPhoto(TDM &dm, qint64 chargeId, const QString &source);

// The photo named in a stored charge (empty when none).
QString ChargePhoto(TDM &dm, qint64 chargeId);

} // namespace tw
