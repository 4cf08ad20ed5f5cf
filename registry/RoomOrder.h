#pragma once
// The display order of rooms (bm_id): the room window's list and the room
// boards sort by it, 0 first; 9999 marks a room whose place was cleared.
#include "base/Records.h"
#include "data/Sql.h"
#include "domain/BaseinfoKinds.h"

#include <QVariant>

namespace tw {

class Query;
class TDM;

inline constexpr int kClearedRoomOrder = 9999;

// The list of the display-order window: management office, room number and
// internal code (shown), the order "顺序序号" (typed).
const BaseinfoKind &roomOrderKind();
// Every room, in display order.
Statement roomOrderStatement();

// Puts the typed order into the current record of the list; throws
// UserError("顺序序号请输入0或正整数!") for anything but a whole number from 0.
void SetRoomOrder(Records &rooms, int row, const QVariant &typed);
// Stores the typed orders of the list in one transaction. Throws DbError or
// StaleRecordError; nothing is written then and the orders stay typed.
void SaveRoomOrder(Records &rooms);
// Every room's place cleared (9999), in one transaction; throws DbError.
void ClearRoomOrder(TDM &dm);

} // namespace tw
