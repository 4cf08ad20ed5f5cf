/*
 * Settles one room at a time on the database behind TDM. Lists let rooms and open charges, reopens
 * a stored charge and saves a single settlement. Saving checks the inputs and then runs one
 * transaction: the month check, taking back a stored charge's effect, the engine's Settle,
 * CompleteSingleSettlement and SaveSettledCharge. A meter photo is copied before that transaction,
 * and whichever photo ends up unused afterwards is discarded. The rest are small helpers for the
 * bill window: which meters are read, whether reading inputs show, checking a typed reading, and
 * the confirmation text.
 */
#include "charging/SingleSettlement.h"

#include "base/Numbers.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "charging/MeterPhotos.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"

#include <algorithm>

namespace tw {

namespace {

// Only the first ten characters are parsed, so a stored value with a time after the date still
// yields its date. Empty or non-ISO text gives a null QDate.
QDate dateOf(const Query &q, const char *field)
{
    return QDate::fromString(q.text(QString::fromLatin1(field)).left(10), Qt::ISODate);
}

// Fixed-width yyyyMM, so comparing these texts as strings orders them like the months they name.
QString yearMonth(const QDate &d) { return d.toString(QStringLiteral("yyyyMM")); }

} // namespace

std::vector<LetRoom> LetRooms(TDM &dm)
{
    Query q(&dm, QStringLiteral("letRooms"));
    dm.OpenQuery(Statement(QStringLiteral("select id, code from baseinfo where flag = 4 and expand10 = 1 ")
                           + sql::orderBy({"code"})),
                 q);
    std::vector<LetRoom> rooms;
    for (int row = 0; row < q.recordCount(); ++row)
        rooms.push_back({q.value(row, QStringLiteral("id")).toLongLong(), q.value(row, QStringLiteral("code")).toString()});
    return rooms;
}

// The two like patterns are bound as parameters in the order of the two placeholders: room number
// first, internal code second.
void OpenChargeList(TDM &dm, Records &listRecords, const QString &roomCode, const QString &internalCode)
{
    Query &list = asQuery(listRecords);
    dm.OpenQuery(
        Statement(QStringLiteral("select * from cb where isover = 0 and istrue = 1 and %1 and %2 %3")
                      .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode")),
                           sql::orderBy({sql::descending("thismonth"), "fw_code"})),
                  {sql::likePattern(roomCode), sql::likePattern(internalCode)}),
        list);
}

SettlementPolicy CurrentSettlementPolicy(TDM &dm)
{
    SettlementPolicy p;
    p.wholeYuan = dm.settings().ismoney;
    p.monthlyReading = dm.settings().iscb;
    // Without the key: the rooms whose rent is due.
    p.rentSetting = appState().login.sf_zj.trimmed().isEmpty() ? QStringLiteral("1") : appState().login.sf_zj.trimmed();
    p.captions = SettlementPolicy::captionsOf(appState().fields);
    // Each caption fields.ini leaves empty falls back, index by index, to the default caption of
    // the same utility.
    for (size_t i = 0; i < 4; ++i)
        if (p.captions[i].isEmpty())
            p.captions[i] = SettlementPolicy().captions[i];
    return p;
}

// thismonth is compared as an integer, so the month text is converted. A stored charge passes its
// own id so that saving it again does not count against itself.
bool ChargeExists(TDM &dm, qint64 roomId, const QString &month, qint64 exceptId)
{
    return dm.Scalar(Statement(QStringLiteral("select count(*) from cb where istrue = 1 and thismonth = ? "
                                              "and fw_id = ? and id <> ?"),
                               {month.toInt(), roomId, exceptId}))
               .toInt()
           > 0;
}

SettlementStart ReopenCharge(TDM &dm, qint64 chargeId)
{
    Query q(&dm, QStringLiteral("charge"));
    dm.OpenQuery(Statement(QStringLiteral("select * from cb where id = ?"), {chargeId}), q);
    if (q.isEmpty())
        throw StaleRecordError();
    // BeginSettlement brings in the previous period from the room as it stands now. The stored
    // record then overrides the operator's inputs.
    SettlementStart s = BeginSettlement(dm, q.integer(QStringLiteral("fw_id")), q.text(QStringLiteral("thismonth")));
    ChargeRecord &c = s.charge;
    c.id = chargeId;
    const char *const readings[4] = {"ls", "rs", "df", "mq"};
    const char *const replaced[4] = {"isls", "isrs", "isdb", "ismq"};
    const char *const usages[4] = {"lsyl", "rsyl", "ydl", "mqyl"};
    for (size_t i = 0; i < 4; ++i) {
        c.readings[i] = q.number(QString::fromLatin1(readings[i]));
        c.meterReplaced[i] = q.boolean(QString::fromLatin1(replaced[i]));
        // A usage is read back only for a replaced meter, because otherwise Settle derives it from
        // the readings.
        if (c.meterReplaced[i])
            c.usages[i] = q.number(QString::fromLatin1(usages[i]));
    }
    c.readingDay = q.value(QStringLiteral("jfdate1")).toInt();
    c.readingDate = dateOf(q, "cbdatetime");
    c.periodFrom = dateOf(q, "cb_update");
    c.periodTo = dateOf(q, "cb_thisdate");
    c.rentValidUntil = dateOf(q, "zjyxq");
    c.settledBy = q.text(QStringLiteral("oprman_cb"));
    c.photo = q.text(QStringLiteral("photo"));
    return s;
}

void CompleteSingleSettlement(ChargeRecord &c, const QString &payDay, const QString &op)
{
    // Pay day "15" sets readingDay to 15. Pay day "0" on a first save (no operator yet) sets it to
    // the month's length, e.g. 30. Pay day "0" on a re-save keeps the day the charge was saved
    // with.
    const int pay = payDay.trimmed().toInt();
    const int year = c.year(), month = c.monthOfYear();
    const int daysInMonth = QDate(year, month, 1).daysInMonth();
    if (pay != 0)
        c.readingDay = pay;
    else if (c.settledBy.isEmpty())
        c.readingDay = daysInMonth;
    // The clamp turns reading day 31 into 30 in a 30-day month, and 0 into 1.
    c.readingDate = QDate(year, month, std::clamp(c.readingDay, 1, daysInMonth));
    c.byReading = true;
    // Overwritten only after the month-end branch above has read it, so this order must stay.
    c.settledBy = op;
    // Uses collected, so Settle must have filled it before this call.
    c.amountInWords = AmountInWords(c.collected);
}

namespace {

// Takes a stored open charge's effect on its room back, inside the caller's
// transaction: the record is removed and the room's rent is paid up to where
// it was before the charge, when the charge was the one that moved it.
// Refuses a charge the room has newer valid charges after, a paid one and
// one that is gone.
void withdrawOpenCharge(TDM &dm, qint64 chargeId)
{
    Query q(&dm, QStringLiteral("withdrawn"));
    // The left join leaves room_zjyxq null when no flag-4 room matches. Newer counts only valid
    // charges of later months.
    dm.OpenQuery(Statement(QStringLiteral("select c.fw_id, c.thismonth, c.isover, c.istrue, c.zjyxq, c.rent_from, "
                                          "c.rent_months, r.zjyxq as room_zjyxq, (select count(*) from cb n "
                                          "where n.fw_id = c.fw_id and n.istrue = 1 and n.thismonth > c.thismonth) "
                                          "as newer from cb c left join baseinfo r on r.flag = 4 and r.id = c.fw_id "
                                          "where c.id = ?"),
                           {chargeId}),
                 q);
    // A paid or missing charge is refused as stale.
    if (q.isEmpty() || q.boolean(QStringLiteral("isover")))
        throw StaleRecordError();
    const bool valid = q.boolean(QStringLiteral("istrue"));
    // Only a valid charge is blocked by later charges; an invalid one is simply removed.
    if (valid && q.value(QStringLiteral("newer")).toInt() > 0)
        throw UserError(QStringLiteral("该房还有以后月份的结算记录,请先删除以后月份的结算,再处理本月!"));
    const qint64 roomId = q.integer(QStringLiteral("fw_id"));
    dm.Exec(Statement(QStringLiteral("delete from cb where id = ? and isover = 0"), {chargeId}));
    const QString moved = q.text(QStringLiteral("zjyxq")).left(10);
    // The paid-up date goes back only when the charge billed rent and the room still stands at the
    // date this charge moved it to. An empty rent_from stores null.
    if (valid && q.value(QStringLiteral("rent_months")).toInt() > 0 && !moved.isEmpty()
        && q.text(QStringLiteral("room_zjyxq")).left(10) == moved) {
        const QString from = q.text(QStringLiteral("rent_from")).left(10);
        dm.Exec(Statement(QStringLiteral("update baseinfo set zjyxq = ? where flag = 4 and id = ?"),
                          {from.isEmpty() ? QVariant() : QVariant(from), roomId}));
    }
    // Runs after the delete, so the room's open charges are recomputed without the withdrawn one.
    RefreshOpenCharges(dm, roomId);
}

} // namespace

bool StillLet(TDM &dm, qint64 roomId, qint64 tenancyId)
{
    return dm.Scalar(Statement(QStringLiteral("select count(*) from client_into a join baseinfo b on b.id = a.fw_id "
                                              "where a.id = ? and a.fw_id = ? and a.istrue = 1 and b.flag = 4 "
                                              "and b.expand10 = 1"),
                               {tenancyId, roomId}))
               .toInt()
           > 0;
}

ChargeRecord SaveSingleSettlement(TDM &dm, const SettlementStart &s, qint64 storedId, const SettlementPolicy &policy,
                                  const QString &op, const QString &photoSource)
{
    if (s.charge.roomId == 0)
        throw UserError(QStringLiteral("请选择房号!"));
    if (s.charge.month.size() != 6)
        throw UserError(QStringLiteral("请输入处理日期!"));
    // Text comparison of yyyyMM months. Only new charges are held against the tenancy's start
    // month.
    if (storedId == 0 && s.tenancy.start.isValid() && s.charge.month < yearMonth(s.tenancy.start))
        throw UserError(QStringLiteral("结算月份不能小于入住开始月份!"));
    // The typed readings (and uses of replaced meters), before anything is
    // computed from them.
    const char *columns[] = {"ls", "rs", "df", "mq"};
    for (size_t u = 0; u < 4; ++u) {
        // Readings are range-checked against their columns, and usages only where the operator
        // typed them.
        CheckNumber(s.charge.readings[u], NumberKind::Reading, QString::fromLatin1(columns[u]), QStringLiteral("本次刻度"));
        if (s.charge.meterReplaced[u])
            CheckNumber(s.charge.usages[u], NumberKind::Reading, {}, QStringLiteral("用量"));
    }
    const QString earlierPhoto = s.charge.photo;
    // With no new photo, photo equals earlierPhoto, and neither discard below runs.
    const QString photo = photoSource.isEmpty() ? earlierPhoto : StoreMeterPhoto(photoSource, s.charge.roomId, s.charge.month);
    ChargeRecord c;
    try {
        // The month's check and the write hold the database together, so that
        // two workstations cannot both store a charge of one room and month.
        dm.inTransaction([&] {
            // Checked inside the transaction so the check and the insert cannot be split by
            // another workstation's save.
            if (ChargeExists(dm, s.charge.roomId, s.charge.month, storedId))
                throw MonthAlreadySettled();
            SettlementStart start = s;
            if (storedId != 0) {
                // The stored charge's effect is taken back, and the charge is
                // settled again from where the room then stands, with what
                // the operator entered.
                withdrawOpenCharge(dm, storedId);
                start = BeginSettlement(dm, s.charge.roomId, s.charge.month);
                start.charge.id = storedId;
                start.charge.readings = s.charge.readings;
                start.charge.meterReplaced = s.charge.meterReplaced;
                start.charge.usages = s.charge.usages;
                start.charge.readingDay = s.charge.readingDay;
                // Carried over so CompleteSingleSettlement can tell the charge was saved before.
                start.charge.settledBy = s.charge.settledBy;
            }
            c = Tclass_ctr_CB::Settle(start.charge, start.tenancy, start.room, policy);
            CompleteSingleSettlement(c, start.tenancy.payDay, op);
            c.photo = photo;
            SaveSettledCharge(dm, c, policy.wholeYuan);
        });
    } catch (...) {
        // On any failure only the newly copied photo is removed; the record keeps its earlier one.
        if (photo != earlierPhoto)
            DiscardMeterPhoto(photo);
        throw;
    }
    // After a successful save the replaced earlier photo is no longer named by any record.
    if (photo != earlierPhoto)
        DiscardMeterPhoto(earlierPhoto);
    return c;
}

void DeleteCharge(TDM &dm, qint64 chargeId)
{
    dm.inTransaction([&] {
        // Read before the withdrawal, which deletes the record, so the log can still name the
        // room, month and amount.
        const QVariantList charge =
            dm.FirstRow(Statement(QStringLiteral("select fw_code, thismonth, ysje from cb where id = ?"), {chargeId}));
        withdrawOpenCharge(dm, chargeId);
        logOperation(dm, QStringLiteral("删除结算"), charge.value(0).toString(),
                     ChangeList()
                         .value(QStringLiteral("收费编号"), chargeId)
                         .value(QStringLiteral("结算月份"), charge.value(1))
                         .value(QStringLiteral("应收金额"), moneyOf(charge.value(2)))
                         .text());
    });
}

void OpenChargeNotices(TDM &dm, Records &rowsRecords, const QString &op, qint64 chargeId)
{
    Query &rows = asQuery(rowsRecords);
    // One timestamp for every row, so all notices of a print carry the same time.
    const QDateTime printedAt = now();
    dm.OpenQuery(chargeId != 0 ? openBillStatement(chargeId, op, printedAt) : allOpenBillsStatement(op, printedAt),
                 rows);
}

std::vector<Utility> MeteredUtilities(const SettlementStart &start)
{
    std::vector<Utility> metered;
    for (Utility u : {ColdWater, HotWater, Power, Gas}) {
        // A zero unit price or a tenancy exemption drops the meter. Results stay in utility order.
        if (start.room.prices[u] == 0 || start.tenancy.notMetered[u])
            continue;
        if (u == ColdWater && start.room.sharesColdWater)
            continue;
        metered.push_back(u);
    }
    return metered;
}

bool ShowsReadingInputs(ReadingInputs setting, const SettlementStart &start)
{
    switch (setting) {
    case ReadingInputs::Always: return true;
    case ReadingInputs::Never: return false;
    case ReadingInputs::ByPrices: break;
    }
    // ByPrices: inputs show exactly when at least one meter is charged by reading.
    return !MeteredUtilities(start).empty();
}

TypedReading CheckTypedReading(const QString &text, double previous, bool replaced, const QString &caption)
{
    TypedReading r;
    const std::optional<double> value = ParseNumber(text, NumberKind::Reading);
    if (!value) {
        r.problem = caption + QStringLiteral("现刻度：") + NumberMessage(NumberKind::Reading);
        return r;
    }
    // Equal readings are accepted. With previous 120 and 118 typed, a meter that was not replaced
    // gets the message, while a replaced one yields 118.
    if (!replaced && *value < previous) {
        r.problem = QStringLiteral("%1现刻度%2小于前刻度%3，请核对!")
                        .arg(caption, QString::number(*value), QString::number(previous));
        return r;
    }
    r.value = value;
    return r;
}

QString SettlementQuestion(const ChargeRecord &charge)
{
    // The total is rounded to cents before it is shown.
    return QStringLiteral("确认为 %1 结算 %2年%3月 共 %4?")
        .arg(charge.roomCode)
        .arg(charge.year())
        .arg(charge.monthOfYear())
        .arg(RoundCents(charge.total).shown(true));
}

} // namespace tw
