#pragma once
// Corrections of stored check-ins (客户入住纠正): the lists of current and
// ended tenancies, saving a corrected tenancy and deleting one. Nothing is
// recomputed: the first charge stays as stored, and the room's rent, rent
// validity and balance are left alone.
#include "base/Records.h"
#include "domain/BaseinfoKinds.h"

#include <QString>

namespace tw {

class Query;
class TDM;

inline constexpr int kCheckInCorrectionForm = 26;

// The tenancy as the correction window shows it: the list's columns and the
// input panel's fields (fee captions from fields.ini).
const BaseinfoKind &checkInCorrectionKind();

// What the search fields hold; each narrows the list to the tenancies whose
// value contains it.
struct TenancySearch {
    QString roomCode;     // fw_code
    QString internalCode; // fwcode
    QString client;       // zkhname
};

// Current tenancies (or, with `ended`, ended ones) matching the search,
// newest registration first.
void OpenTenancies(TDM &dm, Records &list, const TenancySearch &search, bool ended = false);

// Saves the corrected current record of the list in one transaction. A
// current tenancy binds its client to the room (with the building's
// address), and a client replaced by another loses its binding to the room;
// the check-in date of the charges follows the start date. Refuses a record
// locked by someone other than `op` and a current tenancy of a room that has
// another current one. Throws UserError, StaleRecordError or DbError; nothing
// is written then.
void SaveCheckInCorrection(TDM &dm, Records &list, const QString &op);

// Throws UserError when the current record of the list may not be deleted:
// there is none ("没有可删除的数据!"), another operator holds its lock, or it
// is a current tenancy whose room has an open charge record.
void CheckCheckInDeletable(TDM &dm, const Records &list, const QString &op);

// Deletes the current record of the list after the checks above, in one
// transaction. A current tenancy frees its room: vacant, rent validity
// cleared, its clients unbound and its kind-14 rows removed.
void DeleteCheckIn(TDM &dm, Records &list, const QString &op);

} // namespace tw
