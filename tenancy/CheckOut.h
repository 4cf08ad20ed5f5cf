#pragma once
// Ending a tenancy: the check-out record (tf) that settles the deposits
// against what is still owed, and its confirmation; the corrections of
// stored check-outs.
#include "registry/BaseinfoKinds.h"

#include <QDate>
#include <QString>
#include <array>

namespace tw {

class Query;
class TDM;

struct CheckOutRecord {
    qint64 id = 0;
    qint64 roomId = 0;         // fw_id
    QString roomCode, office;  // fw_code, glc
    QString contact, phone;    // lxr, lxdh
    QString cycle;             // jzlx
    double rent = 0;           // fwzj: the room's monthly rent
    QDate date;                // tfdate
    double deposit = 0;        // yj: the deposits to give back
    std::array<double, 4> deposits{}; // yj1..yj4
    double rentOwed = 0;       // thfz
    double penalty = 0;        // wyj
    double firstFee = 0;       // dsf
    double secondFee = 0;      // swf
    std::array<double, 6> custom{}; // field1..field6
    std::array<double, 4> utilityFees{}; // lsfy, rsfy, ydfy, mqfy
    double balance = 0;        // yskye: the room's balance, positive when owed
    double refund = 0;         // tfje, negative when the tenant still owes
    std::array<double, 4> finalReadings{}; // lskd, rskd, dbkd, mqkd
    QString memo;

    // The deposit less everything still owed, through RoundMoney.
    double computedRefund(bool wholeYuan) const;
};

// A check-out of the room's current tenancy with its defaults: deposits of
// the tenancy, the room's rent, one month of its fees and its balance,
// dated today, the refund computed. Throws UserError when the room is not let.
CheckOutRecord NewCheckOut(TDM &dm, qint64 roomId, bool wholeYuan);

// Confirms a check-out in one transaction: the current tenancy ended on the
// check-out date, the room vacant with its rent validity cleared and the
// check-out date kept, its clients unbound and its kind-14 rows removed,
// its charge records invalid, and the record stored with its id and the
// refund in words. Refuses while the room has an unpaid charge record.
// Everything or nothing. Returns the record's id.
qint64 ConfirmCheckOut(TDM &dm, CheckOutRecord &record, const QString &op);

// Frees a room whose tenancy ends: vacant with its rent validity cleared,
// its clients unbound and its kind-14 rows removed. Joins the caller's
// transaction.
void ReleaseRoom(TDM &dm, qint64 roomId);

// --- corrections -------------------------------------------------------------

// The check-out record as the check-out windows show it: its fields (fee
// captions from fields.ini) and the correction list's columns.
const BaseinfoKind &checkOutKind();
inline constexpr int kCheckOutCorrectionForm = 87;

// The check-outs whose room number contains `roomCode`, newest first.
void OpenCheckOuts(TDM &dm, Query &list, const QString &roomCode = {});
// Saves the corrected current record of the list (the refund in words
// follows it); nothing is recomputed.
void SaveCheckOutCorrection(TDM &dm, Query &list);

} // namespace tw
