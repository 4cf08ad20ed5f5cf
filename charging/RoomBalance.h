#pragma once
// The balance a room owes (baseinfo.yskye, positive when owed). Every change
// of it goes through here: the balance is read inside the writing
// transaction, never taken from a list opened earlier, so two workstations
// that both add to one room end with both amounts counted.
#include <QtGlobal>

namespace tw {

class TDM;

// Adds delta (negative to reduce) to the room's balance, to the cent, in the
// caller's transaction or in one of its own. Returns the new balance. Throws
// UserError when there is no such room, DbError when the database fails.
double AddToRoomBalance(TDM &dm, qint64 roomId, double delta);

// The room's balance as stored now.
double RoomBalance(TDM &dm, qint64 roomId);

} // namespace tw
