#pragma once
// Settling one room at a time: the let rooms to choose from, the list of open
// charges, and saving one charge per room and billing month with the dates a
// single settlement completes.
#include "base/Records.h"
#include "base/RuntimeSettings.h"
#include "charging/Settlement.h"

#include <optional>
#include <vector>

namespace tw {

class Query;
class TDM;

struct LetRoom {
    qint64 id = 0;
    QString code;
};
// The let rooms (baseinfo flag 4, expand10), by room number.
std::vector<LetRoom> LetRooms(TDM &dm);

// Opens the open valid charges (isover false) into `list`, those whose room
// number and internal code contain the given texts, newest month first.
void OpenChargeList(TDM &dm, Records &list, const QString &roomCode = {}, const QString &internalCode = {});

// The policy the settings of the data module and the INI files give.
SettlementPolicy CurrentSettlementPolicy(TDM &dm);

// Whether another valid charge (not exceptId) of the room and month exists.
bool ChargeExists(TDM &dm, qint64 roomId, const QString &month, qint64 exceptId = 0);

// A stored charge as the settlement of its room and month starts again,
// with its readings, dates and operator. Throws StaleRecordError when gone.
SettlementStart ReopenCharge(TDM &dm, qint64 chargeId);

// What the single settlement completes a computed charge with: the reading
// day (the pay day; for a month-end tenancy on the first save the billing
// month's days, else the day it was saved with), the reading date on that
// day of the billing month (clamped to its last day), the operator and the
// amount in words. The rent period and the paid-up date are the engine's
// (RentFor).
void CompleteSingleSettlement(ChargeRecord &charge, const QString &payDay, const QString &op);

// Saves a single settlement: checks the room, month, the tenancy's start
// month and that the room has no other charge of the month, computes the
// charge and completes it, and inserts it (storedId 0) or replaces the
// stored one (whose effect on the room is taken back first, the charge then
// settled again from where the room stands). Throws UserError with the
// refusal. Returns the saved charge. A meter photo (`photoSource`, a picture file) is copied into the photo
// folder and named in the record, replacing the record's earlier one; the
// copy is removed again when the charge is not saved.
ChargeRecord SaveSingleSettlement(TDM &dm, const SettlementStart &start, qint64 storedId,
                                  const SettlementPolicy &policy, const QString &op,
                                  const QString &photoSource = {});

// Whether the tenancy a settlement was computed from is still the room's
// current one and the room still let.
bool StillLet(TDM &dm, qint64 roomId, qint64 tenancyId);

// Deletes an open charge in one transaction and takes its effect back: the
// room's rent is paid up to where it was before it, the newer open charges
// owe again what they owed. Refused (UserError) while the room has a valid
// charge of a later month, StaleRecordError for a paid or missing charge.
void DeleteCharge(TDM &dm, qint64 chargeId);

// Opens the rows of the payment notices, printed by op now: every open, read
// charge of a current tenancy in the rooms' display order, or (chargeId not
// 0) that one charge.
void OpenChargeNotices(TDM &dm, Records &rows, const QString &op, qint64 chargeId = 0);

// --- the readings where a bill is made ----------------------------------------

// The meters a settlement charges by reading: those with a unit price for
// the room, unless the tenancy is exempt from it or (cold water) the
// residents share the building's cold water.
std::vector<Utility> MeteredUtilities(const SettlementStart &start);

// Whether a window that makes the bill shows the reading inputs: as the
// office chose (always, never), else when the room has a metered utility.
bool ShowsReadingInputs(ReadingInputs setting, const SettlementStart &start);

// A current reading as typed, checked as the operator types it: the value,
// or the message telling what is wrong (not a number of a reading; below
// the previous reading unless the meter was replaced).
struct TypedReading {
    std::optional<double> value;
    QString problem;
};
TypedReading CheckTypedReading(const QString &text, double previous, bool replaced, const QString &caption);

// What the operator confirms before a computed charge is saved:
// "确认为 A#101 结算 2026年12月 共 ¥1,234.50?".
QString SettlementQuestion(const ChargeRecord &charge);

} // namespace tw
