#pragma once
// Reading sheets and typed readings: the let rooms due in a month (the rooms
// the batch reading settles), in the rooms' display order, with each
// meter's previous reading; the check of the current readings typed for
// them; and settling them room by room exactly as the single settlement
// settles one room.
#include "charging/BatchSettlement.h"
#include "charging/SingleSettlement.h"

#include <array>
#include <optional>
#include <vector>

namespace tw {

class TDM;

// One due room of a sheet.
struct DueReading {
    SettlementStart start; // the room's settlement with the previous period brought in
    QString building;      // expand7 of the room
    QString tenant;        // the tenancy's client name
    int order = 0;         // bm_id: the room's display order
    // The meters the room is read by: a unit price set, the tenancy not
    // exempt from it and, for cold water, the water not shared.
    std::array<bool, 4> metered{};

    const PerUtility &previousReadings() const { return start.charge.previousReadings; }
    const PerUtility &previousUsages() const { return start.charge.previousUsages; }
};

// A reading sheet: a building (empty: every building) and a month.
struct ReadingSheet {
    QString month;           // yyyymm
    QString building;        // building number; empty for all
    QString buildingAddress; // the building's address (its code)
    std::array<QString, 4> captions; // meter captions in utility order
    // The meters the sheet has columns for: those some room of it is read by.
    std::array<bool, 4> meters{};
    std::vector<DueReading> rows;
};

// The sheet of a building and month: the rooms BuildBatchList lists for the
// month, of that building, by display order (bm_id) and room number, with
// the previous readings the settlement engine starts from. Throws UserError
// for a month that is not yyyymm, DbError.
ReadingSheet BuildReadingSheet(TDM &dm, const QString &month, const QString &building,
                               const SettlementPolicy &policy);

// What was typed for one room.
struct ReadingEntry {
    std::array<std::optional<double>, 4> readings; // current readings; none: not typed
    std::array<bool, 4> replaced{};                 // 换表: the usage is typed
    PerUtility usages{};                            // the usage of a replaced meter
    QString photo;                                  // a meter photo to keep with the charge
};

// Findings of the check of one utility of one row.
enum ReadingFlag : unsigned {
    NotTyped = 1u,      // refused: no reading typed
    BelowPrevious = 2u, // refused: below the previous reading, meter not replaced
    ZeroUse = 4u,       // to look at: nothing used
    AbnormalUse = 8u,   // to look at: use differs from the previous period's by the limit or more
};

struct ReadingCheck {
    bool blank = false;                // nothing typed: the room waits for a later entry
    std::array<unsigned, 4> flags{};   // ReadingFlag bits in utility order
    PerUtility usages{};               // the usages the entry gives
    bool refused() const;
    bool toLookAt() const;
    // One text per finding, e.g. "电表现刻度小于前刻度".
    QStringList notes(const std::array<QString, 4> &captions) const;
};

// Checks one row: the sheet's meters the room is read by are checked; an
// entry with none of them typed is blank. `limits` are the abnormal-usage
// limits (cs ls3, rs3, df3, mq3 in utility order; 0 no limit), compared
// only with the usage of an earlier charge.
ReadingCheck CheckReading(const DueReading &row, const ReadingEntry &entry, const std::array<bool, 4> &meters,
                          const std::array<double, 4> &limits);

// Settles the rows with their entries (same order) through the single
// settlement, each room in a transaction of its own; refused and blank rows
// and rooms that can no longer be settled get a line "第n条数据：" + room +
// why, as the batch reading reports its rows. Committed-change notices are
// given once at the end.
BatchOutcome SettleReadings(TDM &dm, const ReadingSheet &sheet, const std::vector<ReadingEntry> &entries,
                            const std::array<double, 4> &limits, const SettlementPolicy &policy, const QString &op,
                            const ReadingProgress &progress = {});

} // namespace tw
