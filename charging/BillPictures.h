#pragma once
// Bills as pictures for the tenants' phones: the bill of an open charge
// drawn from report/bill_picture.html (with the landlord's payment code when
// one is set) as a PNG a phone shows at full width, to paste into a chat, or
// saved for many rooms at once.
#include "print/ReportEngine.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// The bill of the charge filled in and prepared, as the picture shows it.
Report BillPictureReport(TDM &dm, qint64 chargeId, const QString &op);
// The bill of the charge as a picture. Throws UserError when the charge is
// gone ("没有数据打印"), the template is missing or broken, or the payment
// code's image cannot be read.
QImage BillPicture(TDM &dm, qint64 chargeId, const QString &op);

struct SavedPictures {
    QStringList folders;  // the month folders written into
    int saved = 0;
    int included = 0;     // older bills of a room left out: its newest one holds them
    QStringList failures; // "A#101：reason", one per charge not saved
};

// Saves the bills of the charges as <root>/<yyyy年MM月>/<room number>.png,
// the month being the charge's billing month; a file of that name is
// replaced. Of several charges of one room only the newest is drawn, as it
// carries what the older ones owe. A charge that fails is named in failures
// and the others go on.
// Throws UserError only when the root folder cannot be made.
SavedPictures SaveBillPictures(TDM &dm, const QList<qint64> &chargeIds, const QString &op, const QString &root);

// Where the bills' pictures go unless the operator chooses: the data
// folder's bills/.
QString defaultPictureFolder();

} // namespace tw
