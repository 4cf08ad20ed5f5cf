#pragma once
// Ending a tenancy: the check-out record (tf) that settles the deposits
// against what is still owed, and its confirmation; the corrections of
// stored check-outs.
#include "base/Records.h"
#include "domain/BaseinfoKinds.h"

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
    // The meters, in the order cold water, hot water, electricity, gas: the
    // last readings billed (upls, uprs, upydl, upmqyl), the use since then
    // (lsyl1, rsyl1, ydl1, mqyl1), the room's unit prices, whether the room
    // has the meter for this tenancy, and the meters' captions.
    std::array<double, 4> lastReadings{};
    std::array<double, 4> usages{};
    std::array<double, 4> prices{};
    std::array<bool, 4> metered{};
    std::array<QString, 4> captions{QStringLiteral("冷水"), QStringLiteral("热水"), QStringLiteral("电表"),
                                    QStringLiteral("煤气")};

    // The deposit less everything still owed, through RoundMoney.
    double computedRefund(bool wholeYuan) const;
};

// The question asked before a check-out is made: the room, the tenant, the
// deposit held and what is given back (or still owed).
QString checkOutQuestion(const CheckOutRecord &record);

// The final readings' column of a meter (lskd, rskd, dbkd, mqkd).
QString finalReadingColumn(int meter);

// Bills the use since the last readings: usages and utility fees (price ×
// use, to the cent) of the metered utilities from the final readings; the
// others 0. Throws FieldError (the meter's final-reading column) at a final
// reading below the last one, or one that is not a finite number.
void ApplyFinalReadings(CheckOutRecord &record);

// A check-out of the room's current tenancy with its defaults: deposits of
// the tenancy, the room's rent, one month of its fees and its balance, the
// meters with their last readings billed (the final readings preset to
// them) and the room's prices, dated today, the refund computed. Throws
// UserError when the room is not let.
CheckOutRecord NewCheckOut(TDM &dm, qint64 roomId, bool wholeYuan);

// Confirms a check-out in one transaction: the current tenancy ended on the
// check-out date, the room vacant with its rent validity cleared and the
// check-out date kept, its clients unbound and its kind-14 rows removed,
// its charge records invalid, the room's balance settled (0: the refund
// holds it), and the record stored with its id, its readings and the refund
// in words; the next check-in starts from these final readings. Refuses
// while the room has an unpaid charge record, at a final reading below the
// last one, and when the room's balance changed since the record was made.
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

// Opens the check-out record of the check-out slip.
void OpenCheckOutSlip(TDM &dm, Records &rows, qint64 checkOutId);

// The check-outs whose room number contains `roomCode`, newest first.
void OpenCheckOuts(TDM &dm, Records &list, const QString &roomCode = {});
// Saves the corrected current record of the list (the refund in words
// follows it); nothing is recomputed.
void SaveCheckOutCorrection(TDM &dm, Records &list);

} // namespace tw
