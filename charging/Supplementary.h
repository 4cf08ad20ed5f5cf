#pragma once
// Supplementary charges (bfy): money a tenant pays between settlements (an
// extra deposit, rent, fees, a late fee or the room's outstanding balance).
// A charge changes what the room owes by its amounts less what was
// received; a correction or deletion of a charge changes it by the
// difference, so the room's account always follows its charges.
#include "base/Records.h"
#include "base/AppState.h"
#include "base/Money.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"

#include <QDate>
#include <QString>
#include <array>

namespace tw {

class Query;
class TDM;

struct SupplementaryCharge {
    qint64 id = 0;
    qint64 roomId = 0;               // fw_id
    QString roomCode, office;        // code, glc
    QString client;                  // khname
    QDate date;                      // expand9
    QString memo;                    // expand20
    double deposit = 0;              // yj
    double rent = 0;                 // fwzj
    double firstFee = 0;             // dsf
    double secondFee = 0;            // swf
    std::array<double, 6> custom{};  // field1..field6
    std::array<double, 4> utilities{}; // lsfy, rsfy, ydfy, mqfy
    double lateFee = 0;              // znj
    double previousBalance = 0;      // up_yskye: the room's balance when the charge was started
    double received = 0;             // hj
    double balance = 0;              // yskye: still owed after the charge

    // Everything the charge asks for, the previous balance included.
    double amountDue() const;
    // What the charge itself adds to the room's balance: its amounts less
    // what was received (negative: a credit).
    Money effect() const;
    // An amount other than the received one changed: the full amount is
    // received and nothing remains owed.
    void amountChanged();
    // The received amount changed: what remains owed follows it.
    void receivedChanged();
};

// The charge as the supplementary-charge windows show it: the panel's
// fields (fee captions from fields.ini) and the list's columns.
const BaseinfoKind &supplementaryKind();

// A new charge of the room, dated today: its number, office, current tenant
// and balance, the balance received. Throws UserError when there is no such
// room.
SupplementaryCharge NewSupplementaryCharge(TDM &dm, qint64 roomId);

// Stores a new charge and adds its effect to the room's balance, in one
// transaction; the charge's previous balance and what remains are the
// room's as they stand then (another collection may have changed them since
// the charge was started). Returns the charge's id. Refuses without a room
// and for a room that is not let.
qint64 SaveNewSupplementaryCharge(TDM &dm, SupplementaryCharge &charge);

// The stored charge; StaleRecordError when it is gone.
SupplementaryCharge LoadSupplementaryCharge(TDM &dm, qint64 id);
// Saves a corrected charge; the room's balance changes by the difference
// of the charge's effect.
void SaveSupplementaryCorrection(TDM &dm, const SupplementaryCharge &charge);
// Deletes a charge and takes its effect off the room's balance.
void DeleteSupplementaryCharge(TDM &dm, qint64 id);

struct SupplementaryFilter {
    QDate from, to;     // the charge dates, both included
    QString roomCode;   // contained in code
    QString client;     // contained in khname
};
// The charges the filter admits, by date. Throws UserError for a reversed range.
void OpenSupplementaryCharges(TDM &dm, Records &list, const SupplementaryFilter &filter);

// Opens the rows of the supplementary-charge bill ("bfy").
void OpenSupplementaryBill(TDM &dm, Records &rows, qint64 id);
// The named texts of the check-in receipt printed for a charge (its rows
// are the room's current tenancy, OpenDepositSlip): those of the
// check-in receipt, and the charge's received amount less the tenancy's
// deposit in figures (memo_hj) and in words (memo_dx).
QMap<QString, QString> supplementaryReceiptTexts(const Records &receipt, double received, const FieldCaptions &captions,
                                                 const QString &company, const QString &op);

} // namespace tw
