#pragma once
// Collecting the open charges: the list of the payment window, the charges
// an operator may still adjust before collecting, the late fees, the
// collection itself and the settle-and-collect of the room lists.
#include "base/Records.h"
#include "charging/Settlement.h"
#include "domain/OperationLog.h"
#include "domain/PaymentMethods.h"
#include "registry/RoomAccount.h"

#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace tw {

class Query;
class TDM;

// Which open charges the payment window lists.
struct PaymentFilter {
    enum class Bank {
        Any,
        WithAccount,    // 银行租户: the client has a bank account (expand19)
        WithoutAccount, // 非银行租户
    };
    QString roomCode;     // contained in fw_code
    QString internalCode; // contained in fwcode
    QString clientName;   // contained in lxr
    Bank bank = Bank::Any;
};

// Opens the open valid charges (isover false) the filter admits into
// `list`, by room number and month, with the client's bank account as the
// column yhzh.
void OpenPaymentList(TDM &dm, Records &list, const PaymentFilter &filter = {});

// What the payment window lets the operator change on an open charge before
// it is collected.
struct ChargeAdjustment {
    qint64 id = 0;
    double rent = 0;               // fwzj
    double firstFee = 0;           // dsf
    double secondFee = 0;          // swf
    std::array<double, 6> custom{}; // field1..field6
    PerUtility amounts{};          // lsfy, rsfy, ydfy, mqfy (not shown, kept)
    double lateFee = 0;            // znj
    double previousBalance = 0;    // up_yskye
    int readingDay = 0;            // jfdate1
    QString cycle;                 // jzlx
    QDate rentValidUntil;          // zjyxq
    QDate contractEnd;             // enddate (renewal)
    double newRent = 0;            // fwzj_new (renewal)
    QString op = {};               // the operator, logged with a corrected previous balance

    // zj: every charge with the late fee and the previous balance, through
    // RoundMoney. The amount due and the amount to collect follow it.
    double total(bool wholeYuan) const;
};

// The adjustable values of a stored open charge. Throws StaleRecordError
// when it is gone or paid.
ChargeAdjustment LoadChargeAdjustment(TDM &dm, qint64 chargeId);

// Saves the adjustment: the values, the total as amount due and to collect
// and its words. A changed previous balance is a correction of what the room
// owed before the charge: the room's balance moves by it, logged. Refuses a
// cycle the program does not know. Throws StaleRecordError when the charge
// was paid or deleted meanwhile.
void SaveChargeAdjustment(TDM &dm, const ChargeAdjustment &adjustment, bool wholeYuan);

// Deletes an open charge as DeleteCharge does; a paid one is left alone
// (StaleRecordError).
void DeleteOpenCharge(TDM &dm, qint64 chargeId);

// The late-fee settings of the basic settings.
LateFeeRates CurrentLateFeeRates(const TDM &dm);

// The late fee of every listed charge, each saved on its own: one that
// cannot be updated does not stop the others and is named in the result.
struct LateFeeFailure {
    qint64 chargeId = 0;
    QString roomCode;
    QString message;
};
using BatchProgress = std::function<bool(int done, int total)>; // false stops
std::vector<LateFeeFailure> ApplyLateFees(TDM &dm, const std::vector<std::pair<qint64, QString>> &charges,
                                          const LateFeeRates &rates, const QDate &today, bool wholeYuan,
                                          const BatchProgress &progress = {});

// --- collecting -------------------------------------------------------------

// The balance after collecting `received` of `due`: what is still owed
// (positive) or paid in advance (negative), to the cent.
double BalanceAfter(double due, double received);

// A charge as the collection window showed it, with what its collection
// depends on: the room's balance and open charges as stored when the window
// opened. Given one, a collection on a server goes in one round of
// statements, checked where the rows are against what was shown, so the
// cashier waits one round trip after 确定; anything changed since makes the
// collection read afresh, exactly as without it.
struct ShownCharge {
    qint64 chargeId = 0;
    qint64 roomId = 0;
    QString roomCode;
    // thismonth, ssje, fwzj_new, jzlx and enddate of the charge as stored
    QVariant month, due, newRent, cycle, contractEnd;
    QVariant balance;             // the room's yskye as stored
    std::vector<OpenCharge> open; // the room's open charges, oldest first, the charge last
    // The head of the operation log as it was then: the record of the
    // collection follows it when no other workstation has written since.
    std::optional<ChainHead> logHead;
};

// The charge as the collection window shows it, for Collection::shown: on a
// server only (on the embedded file a collection reads in its own
// transaction at no cost). None there too when the room has open charges
// after it or it cannot be read: the collection then reads for itself.
std::optional<ShownCharge> ShowChargeToCollect(TDM &dm, qint64 chargeId);

struct Collection {
    qint64 chargeId = 0;
    double due = 0;      // the amount to collect as the cashier was shown it
    double received = 0; // 财务实收金额
    QDate date;          // 财务收费日期
    QString op;          // the collecting operator
    PaymentMethod method = PaymentMethod::Cash; // 付款方式
    QString reference;   // 付款单号: a transfer's number, optional
    // Instead of a charge: the first charge of this check-in (client_into),
    // collected when the tenant pays at check-in. chargeId is 0 then.
    qint64 tenancyId = 0;
    // The charge as the window showed it (ShowChargeToCollect), if it did.
    std::optional<ShownCharge> shown;
};

struct CollectionResult {
    double balance = 0;  // 本次结余, now the room's balance
    QString roomCode;
    Money received;
    PaymentMethod method = PaymentMethod::Cash;
};

// Collects a charge in one transaction: the charge paid (received amount,
// method and reference, balance, date, collector, amount in words), the
// room's older open charges closed as carried into it, the room's balance
// (by the own amounts settled less what was received) and rent (the
// charge's renewal rent), the newer open charges brought up to date, and
// the current tenancy's cycle and contract end. The rent stays paid up to
// where the settlements moved it. All or nothing: a failure leaves the
// charge open and the room and tenancy as they were. Throws StaleRecordError
// when the charge was paid, deleted or its amount changed since it was
// shown, and UserError when its room is gone, FieldError for a reference
// too long.
//
// With tenancyId set it collects the first charge of that check-in, the
// same way: the tenancy records what was received with its method and
// reference (hj, pay_method, pay_ref) and what is left of it (yskye), and
// the room's balance, which holds the first charge since the check-in,
// goes down by what was received. A first charge is collected once, while
// the tenancy is current (StaleRecordError otherwise); what is left of it
// is carried into the room's next charge as any balance is.
CollectionResult CollectCharge(TDM &dm, const Collection &collection);

// The first charge of a room's current tenancy as the cashier shows it.
struct FirstChargeDue {
    qint64 tenancyId = 0;
    QString roomCode;
    QString client;
    double due = 0;         // ysje
    bool collected = false; // received already (a method is recorded)
};
// Throws UserError("该房间还未出租!") when the room has no current tenancy.
FirstChargeDue CurrentFirstCharge(TDM &dm, qint64 roomId);

// What the cashier tells after a collection: 收款成功, the room, the amount
// received with its method, and the room's balance now (still owed, paid
// ahead or settled).
QString CollectionMessage(const CollectionResult &result);

// Opens the bill rows the charge prints carry (data/Statements.h), printed
// by op now: of one open charge (the single bill), of the open charges among
// `chargeIds` in the rooms' display order (batch bills), the receipt of a
// charge just collected, and a receipt printed again from the lists of paid
// charges (any charge, also of a tenancy that has ended).
void OpenBill(TDM &dm, Records &rows, qint64 chargeId, const QString &op);
void OpenBatchBills(TDM &dm, Records &rows, const QList<qint64> &chargeIds, const QString &op);
void OpenReceipt(TDM &dm, Records &rows, qint64 chargeId, const QString &op);
void OpenReceiptCopy(TDM &dm, Records &rows, qint64 chargeId, const QString &op);

// --- batch bills ------------------------------------------------------------

struct BillFilter {
    enum class Special { All, BankAccount, NoBankAccount };
    QString office;   // contained in glc
    QString building; // contained in fw_code
    Special special = Special::All;
};
// The open valid charges the filter admits, by room number.
void OpenBillCandidates(TDM &dm, Records &list, const BillFilter &filter = {});

// --- settle and collect from the room lists ----------------------------------

// The month 结算租金水电及收费 settles the room in now: this month, or the
// month its rent is paid up to when that lies ahead; nothing when the room
// has a charge not yet collected or one of that month or later.
std::optional<QString> MonthToSettleNow(TDM &dm, qint64 roomId, const QDate &today);

// Settles the room now in the month MonthToSettleNow gives (billing the
// rent from the paid-up date, months not settled before included): the
// dates as the single settlement completes them, collected on `today`.
// Returns the new charge, or nothing when there was nothing to settle.
// Throws UserError when the room is not let.
std::optional<ChargeRecord> SettleCurrentRentMonth(TDM &dm, qint64 roomId, const SettlementPolicy &policy,
                                                   const QString &op, const QDate &today);
// The same with the settlement as the operator completed it (the readings
// typed into BeginSettlement of that month). Nothing is saved when the room
// got a charge not yet collected, or one of that month or later, meanwhile;
// UserError (FieldError) for a reading below its previous one.
std::optional<ChargeRecord> SettleCurrentRentMonth(TDM &dm, const SettlementStart &start, const SettlementPolicy &policy,
                                                   const QString &op, const QDate &today);

} // namespace tw
