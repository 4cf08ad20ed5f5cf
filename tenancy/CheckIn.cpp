/*
 * Builds, recomputes and stores a check-in. NewCheckIn fills a CheckInRecord from a vacant room's
 * prices and the room's latest check-out readings. The window shows it through one in-memory
 * record that PutCheckIn fills and TakeCheckIn reads back, and it calls Recalculate after edits.
 * ConfirmCheckIn checks the record, then in one transaction re-checks that the room is vacant,
 * lets it, adds the charge to the room balance, binds the client, inserts the tenancy row and logs
 * it. checkInColumns names the column groups that those put and take loops index.
 */
#include "tenancy/CheckIn.h"

#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"

#include <cmath>

namespace tw {

namespace {

// An invalid date gives an empty string, and that is what the insert receives for it.
QString iso(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// These bind to the function-local static inside checkInColumns, which the first call constructs.
// They can therefore be used here although that function is defined further down, and they stay
// valid for the whole run.
const QStringList &kDepositColumns = checkInColumns().deposits;
const QStringList &kFeeColumns = checkInColumns().fees;
const QStringList &kReadingColumns = checkInColumns().readings;

// An invalid date becomes a null QVariant, so the entry's date column is left empty rather than
// holding an invalid date.
QVariant dateValue(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }
// Only the first ten characters are parsed, so both plain yyyy-MM-dd text and yyyy-MM-ddThh:mm:ss
// text give the date. Empty or other text gives an invalid QDate.
QDate dateOf(const Records &q, const QString &column)
{
    return QDate::fromString(q.text(column).left(10), Qt::ISODate);
}

} // namespace

CheckInRecord NewCheckIn(TDM &dm, qint64 roomId, const QDate &today)
{
    Query room(&dm, QStringLiteral("room"));
    dm.OpenQuery(Statement(QStringLiteral("select * from baseinfo where flag=4 and id = ?"), {roomId}), room);
    if (room.isEmpty())
        throw UserError(QStringLiteral("请选择房号!"));
    // ConfirmCheckIn sets expand10 to 1; any true value here refuses the room before an id is
    // drawn.
    if (room.boolean(QStringLiteral("expand10")))
        throw UserError(room.text(QStringLiteral("code")) + QStringLiteral("房号已出租,请核对!"));

    CheckInRecord r;
    // ConfirmCheckIn inserts the tenancy under this same id, so the window can show it before
    // confirmation.
    r.id = dm.NextId(QStringLiteral("client_into"));
    r.roomId = roomId;
    r.internalCode = room.text(QStringLiteral("dxze"));
    r.roomCode = room.text(QStringLiteral("code"));
    r.office = room.text(QStringLiteral("expand30"));
    r.start = today;
    r.registered = today;
    r.end = DefaultContractEnd(today);
    r.payDay = QString::number(DefaultPayDay(dm.settings().mrjz, today));
    r.cycle = paymentCycles().first();
    r.rent = room.text(QStringLiteral("expand5")).toDouble();
    r.depositTotal = room.text(QStringLiteral("expand4")).toDouble();
    for (int i = 0; i < 4; ++i)
        r.deposits[size_t(i)] = room.number(QStringLiteral("yj%1").arg(i + 1));
    r.fees.first = room.number(QStringLiteral("expand13"));
    r.fees.second = room.number(QStringLiteral("expand14"));
    for (int i = 0; i < 6; ++i)
        r.fees.custom[size_t(i)] = room.number(QStringLiteral("field%1").arg(i + 1));

    // The meters start where the last tenant's check-out left them.
    Query out(&dm, QStringLiteral("checkout"));
    // Newest tfdate first, and on equal dates the highest id first, so the row read below is the
    // room's latest check-out.
    dm.OpenQuery(Statement(QStringLiteral("select lskd, rskd, dbkd, mqkd from tf where fw_id = ? ")
                               + sql::orderBy({sql::descending("tfdate"), sql::descending("id")}),
                           {roomId}),
                 out);
    // When the room has no earlier check-out, the four readings stay at 0.
    if (!out.isEmpty()) {
        r.readings[0] = out.number(QStringLiteral("lskd"));
        r.readings[1] = out.number(QStringLiteral("rskd"));
        r.readings[2] = out.number(QStringLiteral("dbkd"));
        r.readings[3] = out.number(QStringLiteral("mqkd"));
    }
    Recalculate(r, dm.settings().ismoney);
    return r;
}

void Recalculate(CheckInRecord &r, bool wholeYuan)
{
    // "-1" is not a pay day: it stands for the day before the check-in.
    if (r.payDay.trimmed() == QLatin1String("-1") && r.start.isValid())
        r.payDay = QString::number(DefaultPayDay(QStringLiteral("-1"), r.start));
    FirstChargeInput in;
    in.cycle = r.cycle;
    in.rent = r.rent;
    in.start = r.start;
    in.end = r.end;
    in.payDay = r.payDay;
    in.deposit = r.depositTotal;
    in.fees = r.fees;
    in.wholeYuan = wholeYuan;
    // This must be read before r.charge is replaced on the next line; it hands the last computed
    // day count to the new calculation.
    in.previousDays = r.charge.days;
    r.charge = CalcFirstCharge(in);
    // Each recalculation resets the amount due to the computed total, which drops any amount the
    // operator typed.
    r.amountDue = r.charge.total;
    // For the daily cycle, rent is valid up to the contract end; every other cycle derives the
    // date from the cycle, pay day and start.
    r.validUntil = r.cycle == kDailyCycle ? r.end : CalcRentValidUntil(r.cycle, r.payDay, r.start);
}

void ConfirmCheckIn(TDM &dm, CheckInRecord &r, const QString &op)
{
    // Every check runs before the transaction opens, so a refusal writes nothing. Each number
    // check passes its column and label for the error report.
    if (r.clientId == 0)
        throw UserError(QStringLiteral("请选择客户或读取身份证!"));
    TDM::CheckRequiredList({r.clientName, r.cycle, r.payDay},
                           {QStringLiteral("客户名称"), QStringLiteral("收费类型"), QStringLiteral("收费时间")});
    if (r.start > r.end)
        throw UserError(QStringLiteral("开始日期不能大于结束日期"));
    RequireNumber(r.payDay, NumberKind::PayDay, QStringLiteral("jfdate"), QStringLiteral("收费时间"));
    CheckNumber(r.rent, NumberKind::Payment, QStringLiteral("fwzj"), QStringLiteral("租金"));
    for (size_t i = 0; i < r.deposits.size(); ++i)
        CheckNumber(r.deposits[i], NumberKind::Payment, QStringLiteral("yj%1").arg(i + 1), QStringLiteral("押金"));
    CheckNumber(r.depositTotal, NumberKind::Payment, QStringLiteral("sbyj"), QStringLiteral("押金合计"));
    CheckNumber(r.amountDue, NumberKind::Amount, QStringLiteral("ysje"), QStringLiteral("应收金额"));
    // Column names for the error report, in the same order as the readings array.
    const char *readingColumns[] = {"ls", "rs", "df", "mq"};
    for (int u = 0; u < 4; ++u)
        CheckNumber(r.readings[u], NumberKind::Reading, QString::fromLatin1(readingColumns[u]), QStringLiteral("初始刻度"));
    // Recalculate leaves this invalid when it cannot derive a date, for example when the start is
    // invalid on a non-daily cycle.
    if (!r.validUntil.isValid())
        throw UserError(QStringLiteral("租金有效期无法计算，请检查开始日期、收费时间和收费类型!"));
    dm.inTransaction([&] {
        // Read inside the transaction: another workstation may have let the
        // room since the window opened.
        const QVariant let = dm.Scalar(Statement(QStringLiteral("select expand10 from baseinfo where flag=4 and id=?")
                                                     + sql::forUpdate(),
                                                 {r.roomId}));
        // A null result means the room row no longer exists; a nonzero flag means another
        // workstation let the room in the meantime.
        if (let.isNull())
            throw UserError(QStringLiteral("请选择房号!"));
        if (let.toInt() != 0)
            throw UserError(r.roomCode + QStringLiteral("房号已出租,请核对!"));
        // Rounded once and reused for the room balance, ysje, yskye and the log, so all four hold
        // the same cents.
        const Money due = RoundCents(r.amountDue);
        dm.Exec(Statement(QStringLiteral("update baseinfo set expand10=1, expand5=?, zjyxq=? where flag=4 and id=?"),
                          {RoundCents(r.rent).text(), iso(r.validUntil), r.roomId}));
        // The first charge is owed until it is collected.
        AddToRoomBalance(dm, r.roomId, due);
        // Fetches the code of the flag-16 row whose expand4 matches the room's expand7. With no
        // match the null result turns into an empty string, which the next update stores in the
        // client's expand6.
        const QString address = dm.Scalar(Statement(QStringLiteral("select b.code from baseinfo a, baseinfo b where a.flag=4 "
                                                                   "and b.flag=16 and a.expand7=b.expand4 and a.id=?"),
                                                    {r.roomId}))
                                    .toString();
        if (r.clientId != 0)
            dm.Exec(Statement(QStringLiteral("update baseinfo set expand8=?, zdb=?, expand6=? where flag=2 and id=?"),
                              {r.roomId, r.roomCode, address, r.clientId}));
        // The order must follow the column list exactly. With four deposits and six custom fees, v
        // holds 18 + 4 + 2 + 6 + 9 + 4 + 8 = 51 values for the 51 placeholders; clientflag is a
        // literal, which gives 52 columns. The cycle fills both jzlx and jzlx_old, and validUntil
        // fills both zjyxq and zjyxq_zx.
        QVariantList v{r.id,          r.roomId,        r.internalCode, r.roomCode,       r.office,
                       r.clientId,    r.clientName,    r.phone,        r.idNumber,       iso(r.start),
                       iso(r.end),    r.payDay.toInt(), r.cycle,       r.cycle,          RoundCents(r.rent),
                       RoundCents(r.charge.firstRent), r.charge.days, RoundCents(r.depositTotal)};
        for (double d : r.deposits)
            v << RoundCents(d);
        v << RoundCents(r.charge.firstFee) << RoundCents(r.charge.secondFee);
        for (double f : r.charge.custom)
            v << RoundCents(f);
        v << Money() << due << due << QStringLiteral("0") << AmountInWords(Money()) << iso(r.validUntil)
          << iso(r.validUntil) << (r.rentIncrease.isValid() ? QVariant(iso(r.rentIncrease)) : QVariant()) << r.memo
          << r.readings[0] << r.readings[1] << r.readings[2] << r.readings[3] << iso(r.start) << 1 << 0 << Money() << 1
          << iso(r.registered) << op << op;
        dm.Exec(Statement(
            QStringLiteral("insert into client_into(id, fw_id, fwcode, fw_code, glc, kh_id, zkhname, lxdh, sfzh, startdate, "
                           "enddate, jfdate, jzlx, jzlx_old, fwzj, yjfy, rzfzts, sbyj, yj1, yj2, yj3, yj4, rzds, rzqt, "
                           "field1, field2, field3, field4, field5, field6, hj, ysje, yskye, rzzf, dxze, zjyxq, zjyxq_zx, "
                           "zjdzrq, memo, ls, rs, df, mq, cs_cb_date, jznum, zpq, czje, yjfz, kdrq, kdr, oprname, "
                           "clientflag) values(%1, '6666666666')")
                .arg(placeholders(v.size())),
            v));
        logOperation(dm, QStringLiteral("入住登记"), r.roomCode,
                     ChangeList()
                         .value(QStringLiteral("入住编号"), r.id)
                         .value(QStringLiteral("客户"), r.clientName)
                         .value(QStringLiteral("收费类型"), r.cycle)
                         .value(QStringLiteral("开始日期"), r.start)
                         .value(QStringLiteral("结束日期"), r.end)
                         .value(QStringLiteral("租金"), RoundCents(r.rent))
                         .value(QStringLiteral("押金合计"), RoundCents(r.depositTotal))
                         .value(QStringLiteral("应收金额"), due)
                         .value(QStringLiteral("租金有效期"), r.validUntil)
                         .text());
    });
}

Statement checkInReceiptStatement(qint64 tenancyId)
{
    return {QStringLiteral("select * from client_into where id = ?"), {tenancyId}};
}

} // namespace tw

namespace tw {

const CheckInColumns &checkInColumns()
{
    // The fees list starts with rzds and rzqt, which is why PutCheckIn and TakeCheckIn index it
    // from 2 for the six custom fees.
    static const CheckInColumns columns{
        {QStringLiteral("yj1"), QStringLiteral("yj2"), QStringLiteral("yj3"), QStringLiteral("yj4")},
        {QStringLiteral("rzds"), QStringLiteral("rzqt"), QStringLiteral("field1"), QStringLiteral("field2"),
         QStringLiteral("field3"), QStringLiteral("field4"), QStringLiteral("field5"), QStringLiteral("field6")},
        {QStringLiteral("ls"), QStringLiteral("rs"), QStringLiteral("df"), QStringLiteral("mq")},
    };
    return columns;
}

std::unique_ptr<Records> NewCheckInEntry(TDM &dm)
{
    // setBaseTable names the table and appendRecord supplies the single record that PutCheckIn and
    // TakeCheckIn work on; the caller owns the result.
    auto entry = std::make_unique<Query>(&dm, QStringLiteral("checkin"));
    entry->setBaseTable(QStringLiteral("client_into"));
    entry->appendRecord();
    return entry;
}

void PutCheckIn(const CheckInRecord &r, Records &q)
{
    q.setValue(QStringLiteral("fw_code"), r.roomCode);
    q.setValue(QStringLiteral("zkhname"), r.clientName);
    q.setValue(QStringLiteral("lxdh"), r.phone);
    q.setValue(QStringLiteral("jzlx"), r.cycle);
    q.setValue(QStringLiteral("startdate"), dateValue(r.start));
    q.setValue(QStringLiteral("enddate"), dateValue(r.end));
    q.setValue(QStringLiteral("fwzj"), r.rent);
    q.setValue(QStringLiteral("jfdate"), r.payDay);
    q.setValue(QStringLiteral("yjfy"), r.charge.firstRent);
    q.setValue(QStringLiteral("rzds"), r.charge.firstFee);
    q.setValue(QStringLiteral("rzqt"), r.charge.secondFee);
    for (int i = 0; i < 6; ++i)
        q.setValue(kFeeColumns[i + 2], r.charge.custom[size_t(i)]);
    for (int i = 0; i < 4; ++i)
        q.setValue(kDepositColumns[i], r.deposits[size_t(i)]);
    // Only the deposit total goes in as fixed two-decimal text, so 1500 becomes "1500.00"; the
    // other amounts are set as doubles.
    q.setValue(QStringLiteral("sbyj"), QString::number(r.depositTotal, 'f', 2));
    q.setValue(QStringLiteral("ysje"), r.amountDue);
    q.setValue(QStringLiteral("zjyxq"), dateValue(r.validUntil));
    q.setValue(QStringLiteral("zjdzrq"), dateValue(r.rentIncrease));
    q.setValue(QStringLiteral("memo"), r.memo);
    for (int i = 0; i < 4; ++i)
        q.setValue(kReadingColumns[i], r.readings[i]);
}

void TakeCheckIn(const Records &q, CheckInRecord &r)
{
    auto number = [&q](const QString &column) { return q.text(column).trimmed().toDouble(); };
    // Room, client name, id number and deposit total are not read back, so they keep the record's
    // values. A date the operator clears reads back as invalid.
    r.phone = q.text(QStringLiteral("lxdh")).trimmed();
    r.cycle = q.text(QStringLiteral("jzlx"));
    r.start = dateOf(q, QStringLiteral("startdate"));
    r.end = dateOf(q, QStringLiteral("enddate"));
    r.rent = number(QStringLiteral("fwzj"));
    r.payDay = q.text(QStringLiteral("jfdate")).trimmed();
    r.charge.firstRent = number(QStringLiteral("yjfy"));
    r.charge.firstFee = number(QStringLiteral("rzds"));
    r.charge.secondFee = number(QStringLiteral("rzqt"));
    for (int i = 0; i < 6; ++i)
        r.charge.custom[size_t(i)] = number(kFeeColumns[i + 2]);
    for (int i = 0; i < 4; ++i)
        r.deposits[size_t(i)] = number(kDepositColumns[i]);
    r.amountDue = number(QStringLiteral("ysje"));
    r.validUntil = dateOf(q, QStringLiteral("zjyxq"));
    r.rentIncrease = dateOf(q, QStringLiteral("zjdzrq"));
    r.memo = q.text(QStringLiteral("memo"));
    for (int i = 0; i < 4; ++i)
        r.readings[i] = number(kReadingColumns[i]);
}

void OpenCheckInReceipt(TDM &dm, Records &rows, qint64 tenancyId)
{
    dm.OpenQuery(checkInReceiptStatement(tenancyId), asQuery(rows));
}

} // namespace tw
