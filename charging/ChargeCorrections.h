#pragma once
// Corrections of collected charge records: the stored values are edited or
// the record deleted. The room's balance follows by the difference: a
// closed charge added its own amount (ysje less up_yskye) less what was
// received on it (ssje) to the room's account.
#include "base/Records.h"
#include "domain/BaseinfoKinds.h"

#include <QString>

namespace tw {

class Query;
class TDM;

inline constexpr int kChargeCorrectionForm = 112;

// The collected charge as the correction window shows it: its fields (fee
// captions from fields.ini) and the list's columns.
const BaseinfoKind &paidChargeKind();

struct PaidChargeFilter {
    QString roomCode;     // contained in fw_code
    QString internalCode; // contained in fwcode
    int month = 0;        // thismonth (yyyymm); 0: every month
};
// The collected charges the filter admits, by month and room number.
void OpenPaidCharges(TDM &dm, Records &list, const PaidChargeFilter &filter = {});

// Saves the corrected current record of the list, in one transaction: the
// received amount in words follows it, and the room's balance changes by the
// difference of the record's effect.
void SaveChargeCorrection(TDM &dm, Records &list);

// Deletes a collected charge record in one transaction: its effect comes
// off the room's balance, and the charges that were carried into it are
// open again (owing what they owed). Logged with the operator.
void DeletePaidCharge(TDM &dm, qint64 chargeId, const QString &op);

} // namespace tw
