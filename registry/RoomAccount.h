#pragma once
// The room account. A room's stored balance (baseinfo.yskye, positive when
// owed, negative for a credit) is what the tenant owes outside the room's
// open charges after all money received so far. Every change of it goes
// through here as a difference applied inside the writing transaction, never
// as a figure computed from an older read, so two workstations that both
// add to one room end with both amounts counted.
//
// An open charge owes its own amount (ysje less up_yskye: the period's
// charges and late fee) on top of what the room owed before it: the balance
// plus the own amounts of the room's older open charges. That figure is its
// up_yskye, kept current here whenever the balance or an older open charge
// changes, so that its ysje (and ssje until collection) is always what the
// tenant owes now up to and including this charge.
#include "base/Money.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace tw {

class TDM;

// Adds delta (negative to reduce) to the room's balance, to the cent, in the
// caller's transaction or in one of its own, and brings the room's open
// charges up to date. Returns the new balance. Throws UserError when there
// is no such room, DbError when the database fails.
Money AddToRoomBalance(TDM &dm, qint64 roomId, Money delta);

// The room's balance as stored now (read for update inside a transaction).
Money RoomBalance(TDM &dm, qint64 roomId);

// One open valid charge of a room, oldest first.
struct OpenCharge {
    qint64 id = 0;
    int month = 0;          // thismonth
    Money own;              // ysje - up_yskye
    Money previous;         // up_yskye as stored
    Money due;              // ysje as stored
    Money total;            // zj as stored
};
std::vector<OpenCharge> OpenChargesOf(TDM &dm, qint64 roomId);

// Sets every open charge's previous balance to the balance plus the own
// amounts of the open charges before it, and its amount due (and to
// collect), total and words along with it. Joins the caller's transaction.
void RefreshOpenCharges(TDM &dm, qint64 roomId);

// What a room owes now, as an SQL expression over the room's baseinfo row
// named `room`: its balance plus the own amounts of its open valid charges.
// More than nothing is owed (the room is in arrears), less is paid ahead.
// The one definition of owing that the counts, lists and colours follow.
QString roomOwedSql(const QString &room);

// What every let room owes now (roomOwedSql), by room id.
QHash<qint64, Money> RoomsOwed(TDM &dm);

// Writes one line of the operation log, with the room and the amount when
// it records a change of a room's balance.
void LogBalanceChange(TDM &dm, qint64 roomId, Money amount, const QString &op, const QString &memo);

// --- checking the stored balances against their history --------------------

// A room whose stored balance differs from what its records add up to: for
// a let room the first charge of its current tenancy less what was received
// on it at check-in, plus each closed
// charge's own amount less what was received on it, plus each supplementary
// charge's amounts less what was received, plus the logged changes, since
// the tenancy started; for a vacant room nothing. Both figures in yuan, to
// the cent, as the repair window shows them.
struct BalanceDifference {
    qint64 roomId = 0;
    QString roomCode;
    double stored = 0;
    double fromHistory = 0;
};
std::vector<BalanceDifference> RoomBalanceDifferences(TDM &dm);

// Sets the listed rooms' balances to their history, each room in its own
// transaction and only while its stored balance is still the listed one
// (a room changed meanwhile is left and named). Each change is logged.
// Returns the room numbers left alone.
QStringList RepairRoomBalances(TDM &dm, const std::vector<BalanceDifference> &rooms, const QString &op);

} // namespace tw
