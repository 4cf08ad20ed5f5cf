#pragma once
// Check-in of a tenant into a vacant room: the new tenancy with its
// defaults, and its confirmation, which lets the room, binds the client and
// carries the first charge into the room's balance in one transaction.
#include "base/AppState.h"
#include "base/Records.h"
#include "data/Sql.h"
#include "registry/Rooms.h"
#include "tenancy/FirstCharge.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace tw {

class Query;
class TDM;

// The tenancy being registered (client_into), as the check-in window edits it.
struct CheckInRecord {
    qint64 id = 0;          // from NextId("client_into") at registration
    qint64 roomId = 0;      // fw_id
    QString internalCode;   // fwcode
    QString roomCode;       // fw_code
    QString office;         // glc
    qint64 clientId = 0;    // kh_id
    QString clientName;     // zkhname
    QString phone;          // lxdh
    QString idNumber;       // sfzh
    QDate start;            // startdate
    QDate end;              // enddate
    QString payDay;         // jfdate as typed ("0": month end)
    QString cycle;          // jzlx
    double rent = 0;        // fwzj
    std::array<double, 4> deposits{}; // yj1..yj4
    double depositTotal = 0; // sbyj
    FirstCharge charge;     // yjfy, rzfzts, rzds, rzqt, field1..6, hj/ysje
    double amountDue = 0;   // ysje (the total, or as typed)
    QDate validUntil;       // zjyxq and zjyxq_zx
    QDate rentIncrease;     // zjdzrq
    QString memo;
    QDate registered;       // kdrq: the day of the registration
    double readings[4] = {0, 0, 0, 0}; // ls, rs, df, mq: the last check-out's final readings
    RoomFees fees;          // the room's fixed fees
};

// A new tenancy for the room (which must be vacant): the room's rent,
// deposits and fees, the last check-out's readings, today's dates, the pay
// day from the settings, the first charge and its rent validity. Throws
// UserError when there is no such room or it is let.
CheckInRecord NewCheckIn(TDM &dm, qint64 roomId, const QDate &today);

// Recomputes the first charge and the rent validity after a date, the pay
// day, the cycle or the rent was changed. A pay day typed as "-1" becomes
// the day before the start (0 when starting on the 1st, 30th or 31st).
void Recalculate(CheckInRecord &r, bool wholeYuan);

// Confirms the check-in ("确定"): checks that the client was chosen from the
// clients or read from a card ("请选择客户或读取身份证!"), the client, cycle and
// pay day ("<label>不能为空!"), the dates ("开始日期不能大于结束日期") and that the
// room is still vacant; then in one transaction marks the room let with the
// agreed rent and validity, binds the client to the room, stores the
// tenancy and sets the room's balance to the amount due. Throws UserError
// or DbError; nothing is written then.
void ConfirmCheckIn(TDM &dm, CheckInRecord &r, const QString &op);

// The tenancy's columns the entries group: the four deposits; the fees of
// the first charge after the first rent (the two configurable ones, then
// the six custom ones); the start readings of cold water, hot water,
// electricity and gas.
struct CheckInColumns {
    QStringList deposits, fees, readings;
};
const CheckInColumns &checkInColumns();

// The check-in as the window's entries show it: one new record named by
// the tenancy's columns, never stored as it is. PutCheckIn writes the
// record's values into it; TakeCheckIn reads back what the operator may
// change (dates as ISO text, amounts as typed, blanks as 0).
std::unique_ptr<Records> NewCheckInEntry(TDM &dm);
void PutCheckIn(const CheckInRecord &r, Records &entry);
void TakeCheckIn(const Records &entry, CheckInRecord &r);

// The rows of the check-in receipt ("receipt"): the confirmed tenancy.
Statement checkInReceiptStatement(qint64 tenancyId);
// Opens them into a list.
void OpenCheckInReceipt(TDM &dm, Records &rows, qint64 tenancyId);

// checkInReceiptTexts (the receipt's texts) is with the room's documents in
// registry/Rooms.h: the room window reprints it.

} // namespace tw
