#include "charging/SingleSettlement.h"

#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "charging/MeterPhotos.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"

#include <algorithm>

namespace tw {

namespace {

QDate dateOf(const Query &q, const char *field)
{
    return QDate::fromString(q.text(QString::fromLatin1(field)).left(10), Qt::ISODate);
}

QString yearMonth(const QDate &d) { return d.toString(QStringLiteral("yyyyMM")); }

} // namespace

std::vector<LetRoom> LetRooms(TDM &dm)
{
    Query q(&dm, QStringLiteral("letRooms"));
    dm.OpenQuery(Statement(QStringLiteral("select id, code from baseinfo where flag = 4 and expand10 = 1 order by code")),
                 q);
    std::vector<LetRoom> rooms;
    for (int row = 0; row < q.recordCount(); ++row)
        rooms.push_back({q.value(row, QStringLiteral("id")).toLongLong(), q.value(row, QStringLiteral("code")).toString()});
    return rooms;
}

void OpenChargeList(TDM &dm, Query &list, const QString &roomCode, const QString &internalCode)
{
    dm.OpenQuery(Statement(QStringLiteral("select * from cb where isover = 0 and istrue = 1 and %1 and %2 "
                                          "order by thismonth desc, fw_code")
                               .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode"))),
                           {sql::likePattern(roomCode), sql::likePattern(internalCode)}),
                 list);
}

SettlementPolicy CurrentSettlementPolicy(TDM &dm)
{
    SettlementPolicy p;
    p.wholeYuan = dm.settings().ismoney;
    p.monthlyReading = dm.settings().iscb;
    p.rentSetting = appState().login.sf_zj.isEmpty() ? QStringLiteral("0") : appState().login.sf_zj;
    p.captions = SettlementPolicy::captionsOf(appState().fields);
    for (size_t i = 0; i < 4; ++i)
        if (p.captions[i].isEmpty())
            p.captions[i] = SettlementPolicy().captions[i];
    return p;
}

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
    SettlementStart s = BeginSettlement(dm, q.integer(QStringLiteral("fw_id")), q.text(QStringLiteral("thismonth")));
    ChargeRecord &c = s.charge;
    c.id = chargeId;
    const char *const readings[4] = {"ls", "rs", "df", "mq"};
    const char *const replaced[4] = {"isls", "isrs", "isdb", "ismq"};
    const char *const usages[4] = {"lsyl", "rsyl", "ydl", "mqyl"};
    for (size_t i = 0; i < 4; ++i) {
        c.readings[i] = q.number(QString::fromLatin1(readings[i]));
        c.meterReplaced[i] = q.boolean(QString::fromLatin1(replaced[i]));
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

void CompleteSingleSettlement(ChargeRecord &c, const QString &payDay, const QDate &storedValidity, const QString &op)
{
    const bool firstSave = c.settledBy.isEmpty();
    const int pay = payDay.trimmed().toInt();
    const int year = c.year(), month = c.monthOfYear();
    const int daysInMonth = QDate(year, month, 1).daysInMonth();
    int day = 0;
    if (pay != 0) {
        day = pay;
    } else if (firstSave) {
        c.periodFrom = c.periodFrom.addDays(1);
        c.periodTo = QDate(c.periodTo.year(), c.periodTo.month(), c.periodTo.daysInMonth());
        day = daysInMonth;
    }
    if (pay == 1 && firstSave)
        c.periodTo = c.periodTo.addDays(-1);
    if (day != 0)
        c.readingDay = day;
    c.readingDate = QDate(year, month, std::clamp(c.readingDay, 1, daysInMonth));
    c.byReading = true;
    c.settledBy = op;
    c.amountInWords = AmountInWords(c.collected);
    const QDate next = NextRentValidUntil(c.cycle, payDay, c.readingDate);
    if (next > storedValidity)
        c.rentValidUntil = next;
    else if (storedValidity.isValid() && yearMonth(storedValidity) > c.month)
        c.rentValidUntil = storedValidity;
    else
        c.rentValidUntil = next;
}

namespace {

// Stores a completed single settlement: inserted (storedId 0) or in place
// of the stored record.
void storeSingleSettlement(TDM &dm, ChargeRecord &c, qint64 storedId, const SettlementPolicy &policy)
{
    // The month's check and the write hold the database together, so that two
    // workstations cannot both store a charge of one room and month.
    dm.inTransaction([&] {
        if (ChargeExists(dm, c.roomId, c.month, storedId))
            throw MonthAlreadySettled();
        if (storedId == 0) {
            SaveSettledCharge(dm, c, policy.wholeYuan);
            return;
        }
        c.id = storedId;
        dm.Exec(Statement(QStringLiteral("delete from cb where id = ?"), {storedId}));
        InsertCharge(dm, c);
    });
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
    if (storedId == 0 && s.tenancy.start.isValid() && s.charge.month < yearMonth(s.tenancy.start))
        throw UserError(QStringLiteral("结算月份不能小于入住开始月份!"));
    ChargeRecord c = Tclass_ctr_CB::instance().Settle(s.charge, s.tenancy, s.room, policy);
    CompleteSingleSettlement(c, s.tenancy.payDay, s.room.rentValidUntil, op);
    const QString earlierPhoto = c.photo;
    if (!photoSource.isEmpty())
        c.photo = StoreMeterPhoto(photoSource, c.roomId, c.month);
    try {
        storeSingleSettlement(dm, c, storedId, policy);
    } catch (...) {
        if (c.photo != earlierPhoto)
            DiscardMeterPhoto(c.photo);
        throw;
    }
    if (c.photo != earlierPhoto)
        DiscardMeterPhoto(earlierPhoto);
    return c;
}

void DeleteCharge(TDM &dm, qint64 chargeId)
{
    dm.Exec(Statement(QStringLiteral("delete from cb where id = ?"), {chargeId}));
}

Statement ChargeNoticeStatement(const TDM &dm, qint64 chargeId)
{
    if (chargeId != 0)
        return dm.GetStatement(24, QString::number(chargeId));
    return dm.BillStatement({}, {}, QStringLiteral("c.bm_id,a.id"));
}

} // namespace tw
