#pragma once
// Rooms: base-information records of kind 4 with their rents, fees, deposits,
// meters and equipment. The room list, its colours, the look-ups of
// buildings and tenancies, and the checks of the commands on one room. The
// editing cycle itself is the base-information editor's (Tclass_ctr_Baseinfo
// with roomKind()).
#include "base/Records.h"
#include "base/AppState.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <optional>

namespace tw {

class TDM;

namespace formcode {
inline constexpr int Rooms = 14;
} // namespace formcode

// The room kind of the editor: list, panel, required fields, key.
const BaseinfoKind &roomKind();
// The room list of the staff board and of the leader board.
const BaseinfoKind &roomBoardKind();
const BaseinfoKind &leaderBoardKind();
// The rooms as another window lists them: its caption, statement and columns.
BaseinfoKind roomListKind(const QString &caption, const Statement &statement, QList<ListColumn> columns);

// The colour of a room's row in lists and on the board.
enum class RoomColour {
    None,   // left as it is
    Green,  // let
    Orange, // let, rent paid only up to today or earlier, nothing owed yet: to be settled
    Red,    // money owed
    White,  // no rent-paid-until date
};
// occupied: expand10; validUntil: zjyxq (null or empty when not set);
// owed: what the room owes (roomOwedSql). The later of the rules wins: let
// is green; let and paid up to today or earlier is orange; owing more than
// nothing is red; no date is white.
RoomColour roomColour(bool occupied, const QVariant &validUntil, double owed, const QDate &today);

// The room lists: every room, vacant rooms, let rooms; in display order.
enum class RoomFilter { All, Vacant, Occupied };
Statement roomListStatement(RoomFilter filter);
// The rooms whose number and internal code contain the typed texts and,
// when a client name is typed, whose current tenant's name contains it.
Statement roomSearchStatement(const QString &room, const QString &internalCode, const QString &client);
// The same read into a list (its statement from now on), which stays on the
// room it showed; throw DbError.
void OpenRoomList(Records &rooms, RoomFilter filter);
void OpenRoomSearch(Records &rooms, const QString &room, const QString &internalCode, const QString &client);

// Let rooms in arrears: owing more than nothing (roomOwedSql); in display
// order.
Statement arrearsRoomsStatement();
// The same read into a list, as OpenRoomList.
void OpenArrearsRooms(Records &rooms);

// The current tenancy of a room, as the room list shows it.
struct CurrentTenancy {
    QString client;  // zkhname
    QString cycle;   // jzlx
    QVariant payDay; // jfdate
    QString phone;   // lxdh
    QVariant startDate; // startdate
    QVariant endDate;   // enddate
};
// Every current tenancy by room id.
QHash<qint64, CurrentTenancy> currentTenancies(TDM &dm);

// The room number (code) and balance (yskye) of every room by id: what
// the client and tenancy lists show for the room a record names.
struct RoomSummary {
    QString code;
    double balance = 0;
};
QHash<qint64, RoomSummary> roomSummaries(TDM &dm);

// What a building number gives the room: rental kind (expand18) and house
// type (tp1); empty texts for an empty or unknown building.
struct BuildingInfo {
    QString address; // code
    QString rentalKind;
    QString houseType;
};
BuildingInfo buildingInfo(TDM &dm, const QString &buildingNumber);
// Every building as (number, address), in the order they were entered;
// buildings without a number are left out.
QList<QPair<QString, QString>> buildingNumbers(TDM &dm);

// The stored room number: building + "#" + typed number, unless it carries
// a "#" already; and the part after the "#".
QString composeRoomNumber(const QString &building, const QString &typed);
QString roomNumberPart(const QString &code);

// Field arithmetic of the input panel: the product or sum of the typed
// texts when all of them are numbers (empty counts as 0), else nothing.
std::optional<double> productOf(const QString &a, const QString &b);
std::optional<double> sumOf(const QStringList &texts);

// The commands on the current room of a room list.
enum class RoomCommand {
    CheckIn,          // 入住登记
    CheckOut,         // 退房处理
    Settle,           // 结算租金水电及收费
    Supplementary,    // 中途补交费用
    CheckOutMark,     // 退房标识开关
    PrintContract,    // 打印合同
    PrintDeposit,     // 押金单
};
// Throws UserError with the operator's message when the room's state does
// not allow the command (no room, a vacant room for a let-room command, a
// let room for check-in).
void checkRoomCommand(RoomCommand command, const Records &rooms);

// The current room of the list as the selected room of the process.
SelectedRoom selectedRoomOf(const Records &rooms);

// 退房标识开关: the current (let) room's mark "准备退房" on or off, saved at once.
void ToggleCheckOutMark(Records &rooms);

// 房屋数据全部加锁: every room locked by op (dated today), in one transaction.
void LockAllRooms(TDM &dm, const QString &op);

// The equipment of a room as the contract lists it: "<caption><n>个" for
// every item with a quantity (quantities[0] is item 1), joined by "，".
QString equipmentText(const FieldCaptions &captions, const QList<int> &quantities);

// Opens the print rows of a let room: the contract (the current tenancy
// with its client, room and building) and the deposit slip.
void OpenContract(TDM &dm, Records &rows, qint64 roomId);
void OpenDepositSlip(TDM &dm, Records &rows, qint64 roomId);
// The named texts of the two prints for the current row of their query:
// room number, company, equipment and pay day of the contract; the deposit
// total in words and the operator of the slip.
QMap<QString, QString> contractTexts(const Records &contract, const QString &roomCode, const QString &company,
                                     const FieldCaptions &captions);
QMap<QString, QString> depositSlipTexts(const Records &slip, const QString &company, const QString &op);

// The receipt's named texts: the amount due in words (dxze1), the pay day
// (Memojf: "每月N号", "每月月底" for 0 and below), the fees charged with their captions
// (Memofy, "<caption> 12.50" separated by "　"; none: empty), the
// company (Memocz) and the operator (memo_kdr); when the first charge was
// collected at check-in, what was received (memo_hj "￥1050.00(元)", memo_dx
// in words) and how (memo_fkfs: the method, and the reference after "单号：").
QMap<QString, QString> checkInReceiptTexts(const Records &tenancy, const FieldCaptions &captions,
                                           const QString &company, const QString &op);

} // namespace tw
