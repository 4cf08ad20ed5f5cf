/*
 * Builds the reading sheet of a month's due rooms, checks the readings typed for each row, and
 * settles the rows one room per transaction. BuildReadingSheet starts from BuildBatchList and
 * looks up each room's building and display order in chunks. It keeps the rooms of the chosen
 * building, loads their settlement starts with BeginSettlements, and marks which meters each room
 * is read by. CheckReading is the shared gate: SettleReadings runs it on every row, and only rows
 * that are neither blank nor refused reach SaveSingleSettlement. Change notices are held back
 * during the run and sent once if anything was written.
 */
#include "charging/ReadingSheet.h"

#include "base/Errors.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "registry/Rooms.h"

#include <QHash>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// This is the most room ids bound into one "in (...)" list. A longer id list is queried 200 ids at
// a time.
constexpr int kChunk = 200;

// Whether the room of a settlement is read by meter u.
bool readBy(const SettlementStart &s, size_t u)
{
    // A meter is not read when the tenancy is exempt from it or its unit price is zero. Cold water
    // is also not read when the room shares it, because Settle then bills it per resident instead
    // of by usage.
    if (s.tenancy.notMetered[u] || s.room.prices[u] == 0)
        return false;
    return u != ColdWater || !s.room.sharesColdWater;
}

// A row refused before anything was written; the text is its whole line.
class RowRefusal : public UserError {
public:
    using UserError::UserError;
};

} // namespace

ReadingSheet BuildReadingSheet(TDM &dm, const QString &month, const QString &building, const SettlementPolicy &policy)
{
    ReadingSheet sheet;
    sheet.month = month;
    sheet.building = building.trimmed();
    sheet.captions = policy.captions;
    if (!sheet.building.isEmpty())
        sheet.buildingAddress = buildingInfo(dm, sheet.building).address;

    // Tenant names are taken from the batch list here, keyed by room id, so the sheet does not
    // look them up again.
    const std::vector<BatchRow> due = BuildBatchList(dm, month, policy);
    QList<qint64> ids;
    QHash<qint64, QString> tenants;
    for (const BatchRow &r : due) {
        ids << r.roomId;
        tenants.insert(r.roomId, r.clientName);
    }
    // The rooms' building and display order.
    QHash<qint64, QPair<QString, int>> placeOf;
    // A room that the baseinfo query does not return gets an empty building and order 0 through
    // value()'s default. Such a room stays on the sheet only when no building is chosen.
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QList<qint64> chunk = ids.mid(from, kChunk);
        QVariantList values;
        for (qint64 id : chunk)
            values << id;
        Query q(&dm, QStringLiteral("sheetRooms"));
        dm.OpenQuery(Statement(QStringLiteral("select id, expand7, bm_id from baseinfo where flag = 4 and id in (%1)")
                                   .arg(placeholders(values.size())),
                               values),
                     q);
        for (int r = 0; r < q.recordCount(); ++r)
            placeOf.insert(q.value(r, QStringLiteral("id")).toLongLong(),
                           {q.value(r, QStringLiteral("expand7")).toString().trimmed(),
                            q.value(r, QStringLiteral("bm_id")).toInt()});
    }
    QList<qint64> wanted;
    for (qint64 id : ids)
        if (sheet.building.isEmpty() || placeOf.value(id).first == sheet.building)
            wanted << id;
    // BeginSettlements skips rooms that have no current tenancy, so the sheet can have fewer rows
    // than the wanted list.
    for (SettlementStart &s : BeginSettlements(dm, wanted, month)) {
        DueReading row;
        const qint64 id = s.room.id;
        row.start = std::move(s);
        row.building = placeOf.value(id).first;
        row.order = placeOf.value(id).second;
        row.tenant = tenants.value(id);
        // sheet.meters ends up as the OR over all rows. A column is shown when at least one room
        // is read by that meter.
        for (size_t u = 0; u < 4; ++u) {
            row.metered[u] = readBy(row.start, u);
            sheet.meters[u] = sheet.meters[u] || row.metered[u];
        }
        sheet.rows.push_back(std::move(row));
    }
    // The sort is by display order, then by room code. The stable sort keeps BuildBatchList's
    // order for rows whose keys are equal.
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const DueReading &a, const DueReading &b) {
        return a.order != b.order ? a.order < b.order : a.start.room.code < b.start.room.code;
    });
    return sheet;
}

bool ReadingCheck::refused() const
{
    // A row is refused when any utility lacks a reading, or has a reading below the previous one
    // without a meter change.
    return std::any_of(flags.begin(), flags.end(), [](unsigned f) { return f & (NotTyped | BelowPrevious); });
}

bool ReadingCheck::toLookAt() const
{
    // These findings are warnings only. SettleReadings does not consult toLookAt, so rows with
    // zero or abnormal use are still settled.
    return std::any_of(flags.begin(), flags.end(), [](unsigned f) { return f & (ZeroUse | AbnormalUse); });
}

QStringList ReadingCheck::notes(const std::array<QString, 4> &captions) const
{
    // Notes come in utility order, and within one utility in the order the flags are tested below.
    QStringList out;
    for (size_t u = 0; u < 4; ++u) {
        if (flags[u] & NotTyped)
            out << captions[u] + QStringLiteral("现刻度未录入");
        if (flags[u] & BelowPrevious)
            out << captions[u] + QStringLiteral("现刻度小于前刻度，如果是换表，请勾选换表并录入用量");
        if (flags[u] & ZeroUse)
            out << captions[u] + QStringLiteral("用量为零");
        if (flags[u] & AbnormalUse)
            out << captions[u] + QStringLiteral("用量%1与上期用量相差过大").arg(usages[u]);
    }
    return out;
}

ReadingCheck CheckReading(const DueReading &row, const ReadingEntry &entry, const std::array<bool, 4> &meters,
                          const std::array<double, 4> &limits)
{
    ReadingCheck check;
    // First pass: a row is blank only when it has at least one checked meter and none of those
    // meters is typed or replaced. A row with no checked meters is not blank and comes back with
    // no flags.
    bool typed = false, any = false;
    for (size_t u = 0; u < 4; ++u) {
        if (!meters[u] || !row.metered[u])
            continue;
        any = true;
        typed = typed || entry.readings[u].has_value() || entry.replaced[u];
    }
    check.blank = any && !typed;
    if (check.blank)
        return check;
    for (size_t u = 0; u < 4; ++u) {
        if (!meters[u] || !row.metered[u])
            continue;
        unsigned &f = check.flags[u];
        // For a replaced meter the typed usage is taken as it is, and the below-previous check is
        // skipped.
        if (entry.replaced[u]) {
            check.usages[u] = entry.usages[u];
        } else if (!entry.readings[u]) {
            f |= NotTyped;
            continue;
        } else {
            // The difference as the engine takes it, read to the cent of a reading.
            check.usages[u] = std::round((*entry.readings[u] - row.previousReadings()[u]) * 100) / 100;
            if (check.usages[u] < 0) {
                f |= BelowPrevious;
                continue;
            }
        }
        if (check.usages[u] == 0)
            f |= ZeroUse;
        // AbnormalUse is set only when a limit is configured and an earlier charge exists, because
        // first-period usages have no real comparison. The 1e-9 slack makes an exact hit count:
        // with usage 12.5, previous usage 2.5 and limit 10, the difference of 10 is flagged.
        if (limits[u] > 0 && row.start.hasPreviousCharge
            && std::abs(check.usages[u] - row.previousUsages()[u]) >= limits[u] - 1e-9)
            f |= AbnormalUse;
    }
    return check;
}

BatchOutcome SettleReadings(TDM &dm, const ReadingSheet &sheet, const std::vector<ReadingEntry> &entries,
                            const std::array<double, 4> &limits, const SettlementPolicy &policy, const QString &op,
                            const ReadingProgress &progress)
{
    BatchOutcome outcome;
    outcome.due = int(sheet.rows.size());
    // Progress is reported as 0 of due before the loop, then after every row, failed ones
    // included.
    if (progress)
        progress(0, outcome.due);
    bool wrote = false;
    {
        // Lists refresh once when the run is over, not after every room.
        const QSignalBlocker quiet(&dm);
        for (size_t i = 0; i < sheet.rows.size(); ++i) {
            const DueReading &row = sheet.rows[i];
            // When entries is shorter than rows, each missing entry is an empty ReadingEntry, so a
            // metered row counts as blank.
            const ReadingEntry entry = i < entries.size() ? entries[i] : ReadingEntry();
            const QString line = BatchLinePrefix(int(i) + 1) + row.start.room.code;
            const ReadingCheck check = CheckReading(row, entry, sheet.meters, limits);
            if (check.blank) {
                outcome.failures << line + QStringLiteral("未录入刻度，未结算");
            } else if (check.refused()) {
                outcome.failures << line + QStringLiteral("的") + check.notes(sheet.captions).join(QStringLiteral("；"))
                                        + QStringLiteral("，处理失败");
            } else {
                // A copy of the prepared start is filled in. Meters outside the sheet's columns,
                // or that the room is not read by, keep their previous readings, so their usage is
                // 0.
                SettlementStart s = row.start;
                for (size_t u = 0; u < 4; ++u) {
                    if (!sheet.meters[u] || !row.metered[u])
                        continue;
                    s.charge.meterReplaced[u] = entry.replaced[u];
                    if (entry.replaced[u])
                        s.charge.usages[u] = entry.usages[u];
                    if (entry.readings[u])
                        s.charge.readings[u] = *entry.readings[u];
                }
                try {
                    dm.inTransaction([&] {
                        // The tenancy is checked again inside the room's transaction. A room whose
                        // letting ended after the sheet was built is reported, not settled.
                        if (!StillLet(dm, s.room.id, s.tenancy.id))
                            throw RowRefusal(line + QStringLiteral("无法识别"));
                        SaveSingleSettlement(dm, s, 0, policy, op, entry.photo);
                    });
                    // A room is counted as settled only once its transaction has returned.
                    ++outcome.settled;
                    wrote = true;
                } catch (const RowRefusal &e) {
                    outcome.failures << e.message();
                } catch (const Error &e) {
                    outcome.failures << line + QStringLiteral("处理失败：") + e.message();
                }
            }
            if (progress)
                progress(int(i) + 1, outcome.due);
        }
    }
    // The notice names the cb and maxvalue tables and is sent only when at least one room was
    // settled.
    if (wrote)
        Q_EMIT dm.committed({QStringLiteral("cb"), QStringLiteral("maxvalue")});
    return outcome;
}

} // namespace tw
