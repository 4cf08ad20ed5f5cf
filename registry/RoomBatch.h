#pragma once
// Batch creation of rooms: many rooms of one building from a list of room
// numbers, all with the same type, area, rent, fees, deposits and equipment
// quantities. Widget-free; the batch window fills BatchRoomsInput and shows
// the result or what is thrown.
#include "base/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tw {

class TDM;

struct BatchRoomsInput {
    QString building;   // building number (expand4 of a building)
    QString numbers;    // room numbers separated by commas: "101,102,103,"
    QString office = QStringLiteral("管理处");
    qint64 roomType = 0; // id of a room type (kind 13); 0: none chosen
    QString area = QStringLiteral("0");
    std::array<QString, 4> deposits{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    QString rent = QStringLiteral("0");
    // expand13, expand14, field1..field6
    std::array<QString, 8> fees{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    std::array<int, 20> quantities{}; // sbsl1..sbsl20
    // Unit prices of cold water, hot water, electricity and gas (z2, z1, z3,
    // z4); empty is 0, which charges nothing.
    std::array<QString, 4> prices{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
};

// The columns the fee texts go to, in the order of BatchRoomsInput::fees.
const std::array<QString, 8> &batchFeeColumns();
// The columns the unit prices go to, in the order of BatchRoomsInput::prices
// (cold water, hot water, electricity, gas), and the fields.ini keys of
// their captions ("ls", "rs", "db", "mq").
const std::array<QString, 4> &batchPriceColumns();
const std::array<QString, 4> &batchPriceCaptionKeys();

// Where the operator sets up what no room can be made without, for a room
// refused for its building ("expand7", or the rental kind "expand18" the
// building gives) or its type ("expand8"): names the buildings and the room
// types the property has none of yet; empty when it has both, and for
// other columns.
QString roomSetupHint(TDM &dm, const QString &column);
// The message with that hint on a line of its own (the message alone when
// there is no hint).
QString withRoomSetupHint(TDM &dm, const QString &column, const QString &message);

// The pieces of the room-number text: the text between commas (a full-width
// "，" separates as well), trimmed; nothing after a last comma. "101,,102"
// gives an empty piece in the middle.
QStringList batchRoomPieces(const QString &numbers);

// The deposit total as the window shows it: the sum of the four texts (an
// empty text is 0) to the cent, in its shortest form ("650", "650.5");
// nothing when a text is not a number.
std::optional<QString> depositTotalText(const std::array<QString, 4> &deposits);

struct SkippedPiece {
    enum Reason { Empty, CodeTaken, InternalCodeTaken };
    int position = 0; // 1 for the first piece
    QString piece;
    Reason reason = Empty;
};

struct BatchRoomsResult {
    QStringList created; // room numbers (code) of the rooms created, in order
    QList<SkippedPiece> skipped;
};

// Creates a vacant room for every piece of the numbers, in one transaction:
// code = building + "#" + piece, internal code = building + piece, the
// building's rental kind, the type's id and name, the entries' values, the
// master meters "总水表" and "总电表", no display order. A piece that is
// empty, or whose room number or internal code some room has already (also
// one created earlier in the batch), is skipped.
// Throws FieldError, in this order: the area is the text "0" ("请填写房屋面积！"),
// no building ("楼栋号不能为空!"), no room numbers ("房号不能为空!"), no room
// type ("房屋类型不能为空!"; both with roomSetupHint when the property has
// none yet), a figure outside its field's range (area, deposits, rent, fees,
// unit prices: the parser's message). Throws DbError when the database
// refuses; nothing is created then.
BatchRoomsResult CreateBatchRooms(TDM &dm, const BatchRoomsInput &in);

// The figures of the entries, checked by the number parser as
// CreateBatchRooms checks them (FieldError on the entry's column).
struct RoomFigures {
    QString area;
    QString rent;
    QString depositTotal;
    std::array<Money, 4> deposits{};
    std::array<Money, 8> fees{};
    std::array<double, 4> prices{}; // in the order of batchPriceColumns()
};
RoomFigures CheckedRoomFigures(const BatchRoomsInput &in);

// One new vacant room as the batch makes it (code = building + "#" + piece,
// internal code = building + piece), written in the caller's transaction
// (one of its own without) and logged as `operation`. Checks nothing but
// the type: FieldError "房屋类型不能为空!" when there is no such type; the
// database refuses a room number or internal code that is taken. Returns
// the room's id.
qint64 InsertBatchRoom(TDM &dm, const BatchRoomsInput &in, const RoomFigures &figures, const QString &piece,
                       const QString &operation);

// What the operator is told: "批量增加完毕!" with the number created when at
// least one room was created, else that none was; then every skipped piece
// with its reason.
QString batchRoomsReport(const BatchRoomsResult &result);

} // namespace tw
