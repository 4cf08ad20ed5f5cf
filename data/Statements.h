#pragma once
// Named statements the features read through their business functions, each
// named for what it reads. A statement takes every value it depends on from
// its caller: the operator who prints, the moment of the print and the day a
// rule counts from are passed in by the business code, never read here.
#include "data/Sql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tw {

// --- rooms and tenancies -----------------------------------------------------

// The operators (baseinfo flag 9) with this code. Their passwords are checked
// against the stored hashes by the caller and never sent to the database.
Statement operatorsWithCodeStatement(const QString &code);
// Every vacant room, all its columns.
Statement vacantRoomsStatement();
// The current tenancy of a room with its client (name, expand2 the identity
// number, expand4 the telephone), its room (area mj, memo fwmemo, equipment
// quantities sbsl1 to sbsl20) and its building's address addr: the contract.
Statement tenancyContractStatement(qint64 roomId);
// Current tenancies whose rent rises (zjdzrq) in today's month or the next;
// an empty date and the placeholder 2000-01-01 never count.
Statement rentIncreasesStatement(const QDate &today);
// Current contracts ending (enddate) no more than two calendar months after
// today's month, ended ones included, soonest first: glc, fw_id, kh_id, zpq,
// sbyj, jznum, fwzj, jfdate, startdate, enddate and cy, the months from
// today's month to the end's.
Statement contractExpiriesStatement(const QDate &today);
// A check-out record (tf) by id, for its slip.
Statement checkOutStatement(qint64 checkOutId);

// --- bills ---------------------------------------------------------------------
// Bill rows carry every charge column (cb a), the room's memo cmemo, the rent
// and reading periods myrq and cbrq as text (empty for a rent reduction),
// rent_cut (1 for a rent reduction), rent_catchup (the months of rent billed
// beyond the cycle's own), the operator who prints kdr and the moment of the
// print kdrq ("yyyy-MM-dd hh:mm:ss"). All but the receipt copy read charges of
// current tenancies only and add the room's area mj and the contract's
// startdate and enddate.

// The bill of one charge if it is open and read, with its amount due hj1.
Statement openBillStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt);
// The bills of those of the charges that are open and read, in the rooms'
// display order.
Statement openBillsStatement(const QList<qint64> &chargeIds, const QString &op, const QDateTime &printedAt);
// The bills of every open, read charge, in the rooms' display order.
Statement allOpenBillsStatement(const QString &op, const QDateTime &printedAt);
// The receipt of a charge whatever its state (one just collected).
Statement receiptStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt);
// A receipt printed again from the lists of paid charges: any charge, also
// of a tenancy that has ended, with the room's memo but not its area or the
// contract dates.
Statement receiptCopyStatement(qint64 chargeId, const QString &op, const QDateTime &printedAt);

} // namespace tw
