#pragma once
// Corrections of collected charge records: the stored values are edited or
// the record deleted, nothing is recomputed, and the room's balance, rent
// and rent validity stay as they are.
#include "registry/BaseinfoKinds.h"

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
void OpenPaidCharges(TDM &dm, Query &list, const PaidChargeFilter &filter = {});

// Saves the corrected current record of the list: the received amount in
// words follows it; nothing else is recomputed.
void SaveChargeCorrection(TDM &dm, Query &list);

} // namespace tw
