#include "charging/Payments.h"

#include "base/AmountInWords.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Money.h"
#include "domain/FeeFigures.h"
#include "base/Numbers.h"
#include "charging/SingleSettlement.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"

#include <optional>

namespace tw {

namespace {

const char *const kFeeColumns[4] = {"lsfy", "rsfy", "ydfy", "mqfy"};

// A date as stored (a date or a text beginning yyyy-MM-dd).
QDate storedDateOf(const QVariant &v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

QDate dateOf(const Query &q, const char *field) { return storedDateOf(q.value(QString::fromLatin1(field))); }

QVariant storedDate(const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

// A client with (or without) a bank account, for a filter on kh_id or lxr.
QString bankAccountCondition(bool with)
{
    return QStringLiteral("coalesce(expand19,'')") + (with ? QStringLiteral("<>''") : QStringLiteral("=''"));
}


} // namespace

void OpenPaymentList(TDM &dm, Records &listRecords, const PaymentFilter &f)
{
    Query &list = asQuery(listRecords);
    QString sql = QStringLiteral("select cb.*, (select max(expand19) from baseinfo k where k.flag = 2 "
                                 "and k.id = cb.kh_id) as yhzh from cb "
                                 "where isover = 0 and istrue = 1 and %1 and %2 and %3")
                      .arg(sql::likeClause(QStringLiteral("fw_code")), sql::likeClause(QStringLiteral("fwcode")),
                           sql::likeClause(QStringLiteral("lxr")));
    if (f.bank != PaymentFilter::Bank::Any)
        sql += QStringLiteral(" and lxr in (select name from baseinfo where flag = 2 and %1)")
                   .arg(bankAccountCondition(f.bank == PaymentFilter::Bank::WithAccount));
    sql += QLatin1Char(' ') + sql::orderBy({"fw_code", "thismonth"});
    dm.OpenQuery(Statement(sql, {sql::likePattern(f.roomCode), sql::likePattern(f.internalCode),
                                 sql::likePattern(f.clientName)}),
                 list);
}

namespace {

Money totalOf(const ChargeAdjustment &a, bool wholeYuan)
{
    double sum = a.rent + a.firstFee + a.secondFee + a.lateFee + a.previousBalance;
    for (double amount : a.amounts)
        sum += amount;
    for (double c : a.custom)
        sum += c;
    return RoundMoney(sum, wholeYuan);
}

} // namespace

double ChargeAdjustment::total(bool wholeYuan) const { return totalOf(*this, wholeYuan).yuan(); }

ChargeAdjustment LoadChargeAdjustment(TDM &dm, qint64 chargeId)
{
    Query q(&dm, QStringLiteral("charge"));
    dm.OpenQuery(Statement(QStringLiteral("select * from cb where id = ? and isover = 0"), {chargeId}), q);
    if (q.isEmpty())
        throw StaleRecordError();
    ChargeAdjustment a;
    a.id = chargeId;
    a.rent = q.number(QStringLiteral("fwzj"));
    a.firstFee = q.number(QStringLiteral("dsf"));
    a.secondFee = q.number(QStringLiteral("swf"));
    for (int i = 0; i < 6; ++i)
        a.custom[size_t(i)] = q.number(QStringLiteral("field%1").arg(i + 1));
    for (size_t i = 0; i < 4; ++i)
        a.amounts[i] = q.number(QString::fromLatin1(kFeeColumns[i]));
    a.lateFee = q.number(QStringLiteral("znj"));
    a.previousBalance = q.number(QStringLiteral("up_yskye"));
    a.readingDay = q.value(QStringLiteral("jfdate1")).toInt();
    a.cycle = q.text(QStringLiteral("jzlx"));
    a.rentValidUntil = dateOf(q, "zjyxq");
    a.contractEnd = dateOf(q, "enddate");
    a.newRent = q.number(QStringLiteral("fwzj_new"));
    return a;
}

void SaveChargeAdjustment(TDM &dm, const ChargeAdjustment &a, bool wholeYuan)
{
    if (!a.cycle.isEmpty() && !paymentCycles().contains(a.cycle))
        throw UserError(QStringLiteral("收费类型不正确,请从列表中选择!"));
    CheckNumber(a.rent, NumberKind::Amount, QStringLiteral("fwzj"), QStringLiteral("租金"));
    CheckFeeAmounts(a.firstFee, a.secondFee, a.custom);
    for (double amount : a.amounts)
        CheckNumber(amount, NumberKind::Amount, {}, QStringLiteral("水电气费"));
    CheckNumber(a.lateFee, NumberKind::Payment, QStringLiteral("znj"), QStringLiteral("滞纳金"));
    CheckNumber(a.previousBalance, NumberKind::Amount, QStringLiteral("up_yskye"), QStringLiteral("上次结余"));
    CheckNumber(a.readingDay, NumberKind::PayDay, QStringLiteral("jfdate1"), QStringLiteral("抄表日"));
    CheckNumber(a.newRent, NumberKind::Payment, QStringLiteral("fwzj_new"), QStringLiteral("续租租金"));
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("adjusted"));
        dm.OpenQuery(Statement(QStringLiteral("select c.fw_id, c.fw_code, c.thismonth, c.fwzj, c.znj, c.ysje, c.up_yskye, "
                                              "c.zjyxq, r.zjyxq as room_zjyxq, "
                                              "(select count(*) from cb n where n.fw_id = c.fw_id and n.istrue = 1 "
                                              "and n.thismonth > c.thismonth) as newer from cb c "
                                              "join baseinfo r on r.flag = 4 and r.id = c.fw_id "
                                              "where c.id = ? and c.isover = 0")
                                   + sql::forUpdate(),
                               {a.id}),
                     q);
        if (q.isEmpty())
            throw StaleRecordError();
        const qint64 roomId = q.integer(QStringLiteral("fw_id"));
        // The charge's own amount is what the operator set; what the room
        // owed before it stays the room's, and a changed figure there is a
        // correction of the room's balance.
        ChargeAdjustment own = a;
        own.previousBalance = 0;
        const Money ownAmount = totalOf(own, wholeYuan);
        const Money storedPrevious = moneyOf(q.value(QStringLiteral("up_yskye")));
        const Money total = ownAmount + storedPrevious;
        QVariantList values{RoundCents(a.rent), RoundCents(a.firstFee), RoundCents(a.secondFee)};
        for (double c : a.custom)
            values << RoundCents(c);
        values << RoundCents(a.lateFee) << storedPrevious << total << total << total << AmountInWords(total)
               << a.readingDay << a.cycle << storedDate(a.rentValidUntil) << storedDate(a.contractEnd)
               << RoundCents(a.newRent) << a.id;
        const int changed = dm.Exec(Statement(
            QStringLiteral("update cb set fwzj = ?, dsf = ?, swf = ?, field1 = ?, field2 = ?, field3 = ?, field4 = ?, "
                           "field5 = ?, field6 = ?, znj = ?, up_yskye = ?, zj = ?, ysje = ?, ssje = ?, dxze = ?, "
                           "jfdate1 = ?, jzlx = ?, zjyxq = ?, enddate = ?, fwzj_new = ? where id = ? and isover = 0"),
            values));
        if (changed != 1)
            throw StaleRecordError();
        // A paid-up date changed on the room's newest charge is the room's.
        const QDate storedValidity = dateOf(q, "zjyxq");
        if (a.rentValidUntil.isValid() && a.rentValidUntil != storedValidity
            && q.value(QStringLiteral("newer")).toInt() == 0 && dateOf(q, "room_zjyxq") == storedValidity)
            dm.Exec(Statement(QStringLiteral("update baseinfo set zjyxq = ? where flag = 4 and id = ?"),
                              {storedDate(a.rentValidUntil), roomId}));
        const Money previous = RoundCents(a.previousBalance);
        const Money correction = previous - storedPrevious;
        AddToRoomBalance(dm, roomId, correction);
        if (!correction.isZero())
            LogBalanceChange(
                dm, roomId, correction, a.op,
                QStringLiteral("收费时修改上次结余：由%1改为%2").arg(storedPrevious.text(), previous.text()));
        logOperation(dm, QStringLiteral("结算修改"), q.text(QStringLiteral("fw_code")),
                     QStringLiteral("收费编号：%1；结算月份：%2；").arg(a.id).arg(q.text(QStringLiteral("thismonth")))
                         + ChangeList()
                               .add(QStringLiteral("租金"), moneyOf(q.value(QStringLiteral("fwzj"))), RoundCents(a.rent))
                               .add(QStringLiteral("滞纳金"), moneyOf(q.value(QStringLiteral("znj"))), RoundCents(a.lateFee))
                               .add(QStringLiteral("上次结余"), storedPrevious, previous)
                               .add(QStringLiteral("租金有效期"), storedValidity, a.rentValidUntil)
                               .add(QStringLiteral("应收金额"), moneyOf(q.value(QStringLiteral("ysje"))), total)
                               .text());
    });
}

void DeleteOpenCharge(TDM &dm, qint64 chargeId) { DeleteCharge(dm, chargeId); }

LateFeeRates CurrentLateFeeRates(const TDM &dm)
{
    const auto &s = dm.settings();
    return lateFeeRates(s.znl, s.fday, s.khbh, s.start_n);
}

std::vector<LateFeeFailure> ApplyLateFees(TDM &dm, const std::vector<std::pair<qint64, QString>> &charges,
                                          const LateFeeRates &rates, const QDate &today, bool wholeYuan,
                                          const BatchProgress &progress)
{
    std::vector<LateFeeFailure> failures;
    const int total = int(charges.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total))
            break;
        const auto &[id, room] = charges[size_t(i)];
        try {
            ApplyLateFee(dm, id, rates, today, wholeYuan);
        } catch (const Error &e) {
            failures.push_back({id, room, e.message()});
        }
    }
    if (progress)
        progress(total, total);
    return failures;
}

double BalanceAfter(double due, double received) { return RoundCents(due - received).yuan(); }

namespace {

// The first charge of a check-in collected (Collection::tenancyId).
CollectionResult collectFirstCharge(TDM &dm, const Collection &c, const QString &reference)
{
    CollectionResult result;
    result.method = c.method;
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("tenancy"));
        dm.OpenQuery(Statement(QStringLiteral("select fw_id, fw_code, coalesce(ysje, 0) as ysje from client_into "
                                              "where id = ? and istrue = 1 and pay_method is null "
                                              "and coalesce(hj, 0) = 0")
                                   + sql::forUpdate(),
                               {c.tenancyId}),
                     q);
        // Collected at another workstation, corrected or ended since the
        // cashier was shown it.
        if (q.isEmpty() || moneyOf(q.value(QStringLiteral("ysje"))) != RoundCents(c.due))
            throw StaleRecordError();
        const qint64 roomId = q.integer(QStringLiteral("fw_id"));
        const Money due = moneyOf(q.value(QStringLiteral("ysje")));
        const Money received = RoundCents(c.received);
        dm.Exec(Statement(QStringLiteral("update client_into set hj = ?, yskye = ?, dxze = ?, pay_method = ?, "
                                         "pay_ref = ? where id = ?"),
                          {received, due - received, AmountInWords(received), paymentMethodName(c.method),
                           reference.isEmpty() ? QVariant() : QVariant(reference), c.tenancyId}));
        const Money balanceBefore = RoomBalance(dm, roomId);
        const Money balance = AddToRoomBalance(dm, roomId, -received);
        result.balance = balance.yuan();
        result.received = received;
        result.roomCode = q.text(QStringLiteral("fw_code"));
        logOperation(dm, QStringLiteral("收款"), result.roomCode,
                     ChangeList()
                         .value(QStringLiteral("入住编号"), c.tenancyId)
                         .value(QStringLiteral("收款项目"), QStringLiteral("首期费用"))
                         .value(QStringLiteral("应收金额"), due)
                         .value(QStringLiteral("实收金额"), received)
                         .value(QStringLiteral("付款方式"), paymentMethodName(c.method))
                         .value(QStringLiteral("付款单号"), reference)
                         .value(QStringLiteral("收款日期"), c.date)
                         .add(QStringLiteral("结余"), balanceBefore, balance)
                         .text());
    });
    return result;
}

} // namespace

namespace {

const QString kCollected = QStringLiteral("收款");

// The room's current tenancy takes the collected charge's payment type
// (`cycle`, jzlx) and contract end; a value the charge does not carry
// leaves the tenancy's own.
Statement tenancyFollowsCharge(const QString &cycle, const QDate &contractEnd, qint64 roomId)
{
    const QString trimmed = cycle.trimmed();
    return Statement(QStringLiteral("update client_into set jzlx = coalesce(?, jzlx), enddate = coalesce(?, enddate) "
                                    "where istrue = 1 and fw_id = ?"),
                     {trimmed.isEmpty() ? QVariant() : QVariant(trimmed), storedDate(contractEnd), roomId});
}

// The record of a collection of the charge of `month`.
QString collectionChanges(const Collection &c, const QString &month, const QString &reference, Money received,
                          Money balanceBefore, Money balance)
{
    return ChangeList()
        .value(QStringLiteral("收费编号"), c.chargeId)
        .value(QStringLiteral("结算月份"), month)
        .value(QStringLiteral("应收金额"), RoundCents(c.due))
        .value(QStringLiteral("实收金额"), received)
        .value(QStringLiteral("付款方式"), paymentMethodName(c.method))
        .value(QStringLiteral("付款单号"), reference)
        .value(QStringLiteral("收款日期"), c.date)
        .add(QStringLiteral("结余"), balanceBefore, balance)
        .text();
}

// The charge with its room's balance and open charges, as a collection sent
// together checks them; none when the charge is not open or the room has
// open charges after it.
std::optional<ShownCharge> readShownCharge(TDM &dm, qint64 chargeId)
{
    // The charge with its room's balance, on each of the room's open
    // charges (in the order OpenChargesOf gives them).
    Query q(&dm, QStringLiteral("chargeToCollect"));
    dm.OpenQuery(Statement(QStringLiteral("select c.fw_id, c.fw_code, c.thismonth, c.ssje, c.fwzj_new, c.jzlx, "
                                          "c.enddate, coalesce(b.yskye, 0) as balance, o.id as open_id, "
                                          "coalesce(o.ysje, 0) as open_ysje, coalesce(o.up_yskye, 0) as open_up_yskye, "
                                          "h.records as log_records, h.hash as log_hash "
                                          "from cb c join baseinfo b on b.flag = 4 and b.id = c.fw_id "
                                          "join cb o on o.fw_id = c.fw_id and o.isover = 0 and o.istrue = 1 "
                                          "left join oplog_head h on h.slot = 1 "
                                          "where c.id = ? and c.isover = 0 and c.istrue = 1 %1")
                               .arg(sql::orderBy({"o.thismonth", "o.id"})),
                           {chargeId}),
                 q);
    if (q.isEmpty())
        return std::nullopt;
    ShownCharge s;
    s.chargeId = chargeId;
    s.roomId = q.integer(QStringLiteral("fw_id"));
    s.roomCode = q.text(QStringLiteral("fw_code"));
    s.month = q.value(QStringLiteral("thismonth"));
    s.due = q.value(QStringLiteral("ssje"));
    s.newRent = q.value(QStringLiteral("fwzj_new"));
    s.cycle = q.value(QStringLiteral("jzlx"));
    s.contractEnd = q.value(QStringLiteral("enddate"));
    s.balance = q.value(QStringLiteral("balance"));
    if (!q.value(QStringLiteral("log_records")).isNull())
        s.logHead = ChainHead{{}, q.integer(QStringLiteral("log_records")), q.text(QStringLiteral("log_hash"))};
    for (int row = 0; row < q.recordCount(); ++row) {
        OpenCharge o;
        o.id = q.value(row, QStringLiteral("open_id")).toLongLong();
        o.due = moneyOf(q.value(row, QStringLiteral("open_ysje")));
        o.previous = moneyOf(q.value(row, QStringLiteral("open_up_yskye")));
        o.own = o.due - o.previous;
        s.open.push_back(o);
    }
    if (s.open.back().id != chargeId)
        return std::nullopt;
    return s;
}

// A collection on a server, in one round of statements sent together (its
// transaction whole or not at all), from the charge, the room's open
// charges and its balance as `shown`: each is checked again, locked, where
// the rows are before anything is written. None when it cannot be done so
// (anything changed since it was read, a failure): the caller collects as
// usual then, where each case has its message. `sent` tells whether a round
// went to the server (and did not land, when none is returned).
std::optional<CollectionResult> collectTogether(TDM &dm, const Collection &c, const QString &reference,
                                                const ShownCharge &s, bool *sent)
{
    *sent = false;
    if (s.chargeId != c.chargeId || s.open.empty() || s.open.back().id != c.chargeId
        || moneyOf(s.due) != RoundCents(c.due))
        return std::nullopt;
    const qint64 roomId = s.roomId;
    const std::vector<OpenCharge> &open = s.open;
    const Money received = RoundCents(c.received);
    Money settled;
    for (const OpenCharge &o : open)
        settled += o.own;
    const Money balanceBefore = moneyOf(s.balance);
    const Money balance = balanceBefore + settled - received;
    CollectionResult result;
    result.method = c.method;
    result.balance = balance.yuan();
    result.received = received;
    result.roomCode = s.roomCode;
    const QVariant newRent = s.newRent.isNull() ? QVariant() : QVariant(moneyOf(s.newRent).text());
    // The charge, the room and its open charges as they were read; locked.
    SentTransaction t{
        {Statement(QStringLiteral("select 1 from cb where id = ? and isover = 0 and istrue = 1 and fw_id = ? and ")
                       + sql::sameValue(QStringLiteral("ssje")) + QStringLiteral(" and ")
                       + sql::sameValue(QStringLiteral("thismonth")) + QStringLiteral(" and ")
                       + sql::sameValue(QStringLiteral("fwzj_new")) + QStringLiteral(" and ")
                       + sql::sameValue(QStringLiteral("jzlx")) + QStringLiteral(" and ")
                       + sql::sameValue(QStringLiteral("enddate")) + sql::forUpdate(),
                   {c.chargeId, roomId, s.due, s.month, s.newRent, s.cycle, s.contractEnd}),
         true}};
    // The older open charges close as carried into this one, each as it was
    // read (its own amount unchanged).
    for (const OpenCharge &o : open) {
        if (o.id == c.chargeId)
            break;
        t.push_back({Statement(QStringLiteral("update cb set isover = 1, ssje = 0, yskye = ysje, cldate = ?, "
                                              "oprman_sf = ?, dxze = ?, carried_to = ? where id = ? and isover = 0 "
                                              "and istrue = 1 and fw_id = ? and round(coalesce(ysje, 0) * 100) = ? "
                                              "and round(coalesce(up_yskye, 0) * 100) = ? returning 1"),
                               {storedDate(c.date), c.op, AmountInWords(Money()), c.chargeId, o.id, roomId,
                                o.due.cents(), o.previous.cents()}),
                     true});
    }
    // This charge with its own amount as read, and no other open charge of
    // the room left (one stored meanwhile is carried by the usual
    // collection); the room with its balance as read.
    t.push_back({Statement(QStringLiteral("update cb set isover = 1, ssje = ?, yskye = ?, cldate = ?, oprman_sf = ?, "
                                          "dxze = ?, pay_method = ?, pay_ref = ? where id = ? "
                                          "and round(coalesce(ysje, 0) * 100) = ? and round(coalesce(up_yskye, 0) * 100) = ? "
                                          "and not exists (select 1 from cb o where o.fw_id = ? and o.isover = 0 "
                                          "and o.istrue = 1 and o.id <> ?) returning 1"),
                           {received, balance, storedDate(c.date), c.op, AmountInWords(received),
                            paymentMethodName(c.method), reference.isEmpty() ? QVariant() : QVariant(reference),
                            c.chargeId, open.back().due.cents(), open.back().previous.cents(), roomId, c.chargeId}),
                 true});
    t.push_back({Statement(QStringLiteral("update baseinfo set yskye = ?, expand5 = coalesce(?, expand5) "
                                          "where flag = 4 and id = ? and coalesce(yskye, 0) = ? returning 1"),
                           {balance, newRent, roomId, s.balance}),
                 true});
    t.push_back({tenancyFollowsCharge(s.cycle.toString(), storedDateOf(s.contractEnd), roomId), false});
    LogAppender log(dm, s.logHead);
    for (SentStatement &st : log.append(kCollected, result.roomCode,
                                        collectionChanges(c, s.month.toString(), reference, received, balanceBefore,
                                                          balance)))
        t.push_back(std::move(st));
    *sent = true;
    const QStringList failures = dm.runTransactions({t});
    const bool landed = failures.size() == 1 && failures[0].isEmpty();
    log.landed(landed ? 1 : 0);
    if (!landed) {
        LogDetail(QStringLiteral("collection of charge %1 sent together").arg(c.chargeId), failures.value(0));
        return std::nullopt;
    }
    Q_EMIT dm.committed({QStringLiteral("cb"), QStringLiteral("baseinfo"), QStringLiteral("client_into"),
                         QStringLiteral("oplog_head"), QStringLiteral("oplog")});
    return result;
}

} // namespace

std::optional<ShownCharge> ShowChargeToCollect(TDM &dm, qint64 chargeId)
{
    if (!dm.sendsTransactionsTogether())
        return std::nullopt;
    try {
        return readShownCharge(dm, chargeId);
    } catch (const DbError &e) {
        LogDetail(QStringLiteral("charge %1 shown to collect").arg(chargeId), e.technical());
        return std::nullopt;
    }
}

CollectionResult CollectCharge(TDM &dm, const Collection &c)
{
    // What the cashier took: never negative (a refund is paid out at
    // check-out or booked as a supplementary credit).
    CheckNumber(c.received, NumberKind::Payment, QStringLiteral("ssje"), QStringLiteral("实收金额"));
    CheckNumber(c.due, NumberKind::Amount, QStringLiteral("ysje"), QStringLiteral("应收金额"));
    const QString reference = CheckedPaymentReference(c.reference);
    if (c.tenancyId != 0)
        return collectFirstCharge(dm, c, reference);
    // On a server the collection goes in one round where it can: from what
    // the window showed, else from the charge read first (with the head of
    // the operation log, which another workstation may have moved). A round
    // that does not land (the room changed since it was read, or another
    // workstation wrote to the log meanwhile) is sent once more from the
    // charge and the head read afresh; after that the usual collection reads
    // everything inside its own transaction, where each case has its message.
    if (dm.sendsTransactionsTogether() && !dm.inTransaction())
        try {
            for (int round = 0; round < 2; ++round) {
                const std::optional<ShownCharge> shown =
                    round == 0 && c.shown ? c.shown : readShownCharge(dm, c.chargeId);
                bool sent = false;
                if (shown)
                    if (std::optional<CollectionResult> together = collectTogether(dm, c, reference, *shown, &sent))
                        return *together;
                if (!sent)
                    break;
            }
        } catch (const DbError &e) {
            LogDetail(QStringLiteral("collection of charge %1 sent together").arg(c.chargeId), e.technical());
        }
    CollectionResult result;
    result.method = c.method;
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("charge"));
        dm.OpenQuery(Statement(QStringLiteral("select fw_id, fw_code, thismonth, ssje, fwzj_new, jzlx, enddate from cb "
                                              "where id = ? and isover = 0 and istrue = 1")
                                   + sql::forUpdate(),
                               {c.chargeId}),
                     q);
        // Another workstation collected, deleted or changed the amount since
        // the cashier was shown it.
        if (q.isEmpty() || moneyOf(q.value(QStringLiteral("ssje"))) != RoundCents(c.due))
            throw StaleRecordError();
        const qint64 roomId = q.integer(QStringLiteral("fw_id"));
        const Money received = RoundCents(c.received);
        // The charge's due holds the own amounts of the room's older open
        // charges: they close as carried into it, nothing received on them.
        // The room then owes the balance plus every own amount settled here,
        // less what was received.
        Money settled;
        bool found = false;
        // Open charges of later months, whose carried balances follow the
        // room's new one.
        bool laterOpen = false;
        const std::vector<OpenCharge> open = OpenChargesOf(dm, roomId);
        for (const OpenCharge &o : open) {
            settled += o.own;
            if (o.id == c.chargeId) {
                found = true;
                laterOpen = &o != &open.back();
                break;
            }
            dm.Exec(Statement(QStringLiteral("update cb set isover = 1, ssje = 0, yskye = ysje, cldate = ?, "
                                             "oprman_sf = ?, dxze = ?, carried_to = ? where id = ? and isover = 0"),
                              {storedDate(c.date), c.op, AmountInWords(Money()), c.chargeId, o.id}));
        }
        if (!found)
            throw StaleRecordError();
        const Money balanceBefore = RoomBalance(dm, roomId);
        const Money balance = balanceBefore + settled - received;
        result.balance = balance.yuan();
        result.received = received;
        result.roomCode = q.text(QStringLiteral("fw_code"));
        // One method per collection: the charge collected carries it; the
        // older ones carried into it received nothing and carry none.
        dm.Exec(Statement(QStringLiteral("update cb set isover = 1, ssje = ?, yskye = ?, cldate = ?, oprman_sf = ?, "
                                         "dxze = ?, pay_method = ?, pay_ref = ? where id = ?"),
                          {received, balance, storedDate(c.date), c.op, AmountInWords(received),
                           paymentMethodName(c.method), reference.isEmpty() ? QVariant() : QVariant(reference),
                           c.chargeId}));
        // The rent stays paid up to where the settlements moved it; the
        // charge's renewal rent becomes the room's. A value the charge does
        // not carry leaves the room's or tenancy's own.
        const QVariant newRent = q.value(QStringLiteral("fwzj_new")).isNull()
                                     ? QVariant()
                                     : QVariant(moneyOf(q.value(QStringLiteral("fwzj_new"))).text());
        const int rooms = dm.Exec(Statement(
            QStringLiteral("update baseinfo set yskye = ?, expand5 = coalesce(?, expand5) where flag = 4 and id = ?"),
            {balance, newRent, roomId}));
        if (rooms != 1)
            throw UserError(QStringLiteral("该房号已不存在,不能收费!"));
        if (laterOpen)
            RefreshOpenCharges(dm, roomId);
        dm.Exec(tenancyFollowsCharge(q.text(QStringLiteral("jzlx")), dateOf(q, "enddate"), roomId));
        logOperation(dm, kCollected, result.roomCode,
                     collectionChanges(c, q.text(QStringLiteral("thismonth")), reference, received, balanceBefore,
                                       balance));
    });
    return result;
}

FirstChargeDue CurrentFirstCharge(TDM &dm, qint64 roomId)
{
    Query q(&dm, QStringLiteral("firstCharge"));
    dm.OpenQuery(Statement(QStringLiteral("select id, fw_code, zkhname, coalesce(ysje, 0) as ysje, coalesce(hj, 0) as hj, "
                                          "pay_method from client_into where istrue = 1 and fw_id = ? ")
                               + sql::orderBy({sql::descending("id")}),
                           {roomId}),
                 q);
    if (q.isEmpty())
        throw UserError(QStringLiteral("该房间还未出租!"));
    FirstChargeDue d;
    d.tenancyId = q.integer(QStringLiteral("id"));
    d.roomCode = q.text(QStringLiteral("fw_code"));
    d.client = q.text(QStringLiteral("zkhname"));
    d.due = moneyOf(q.value(QStringLiteral("ysje"))).yuan();
    d.collected = !q.value(QStringLiteral("pay_method")).isNull() || !moneyOf(q.value(QStringLiteral("hj"))).isZero();
    return d;
}

QString CollectionMessage(const CollectionResult &r)
{
    const Money balance = RoundCents(r.balance);
    const QString state = balance.isZero()            ? QStringLiteral("已结清")
                          : balance > Money()          ? QStringLiteral("仍欠 %1").arg(balance.shown(true))
                                                       : QStringLiteral("预交 %1").arg((-balance).shown(true));
    return QStringLiteral("收款成功！\n房号：%1\n实收金额：%2（%3）\n房间结余：%4（%5）")
        .arg(r.roomCode, r.received.shown(true), paymentMethodName(r.method), balance.shown(true), state);
}

void OpenBill(TDM &dm, Records &rows, qint64 chargeId, const QString &op)
{
    dm.OpenQuery(openBillStatement(chargeId, op, now()), asQuery(rows));
}

void OpenBatchBills(TDM &dm, Records &rows, const QList<qint64> &chargeIds, const QString &op)
{
    dm.OpenQuery(openBillsStatement(chargeIds, op, now()), asQuery(rows));
}

void OpenReceipt(TDM &dm, Records &rows, qint64 chargeId, const QString &op)
{
    dm.OpenQuery(receiptStatement(chargeId, op, now()), asQuery(rows));
}

void OpenReceiptCopy(TDM &dm, Records &rows, qint64 chargeId, const QString &op)
{
    dm.OpenQuery(receiptCopyStatement(chargeId, op, now()), asQuery(rows));
}

void OpenBillCandidates(TDM &dm, Records &listRecords, const BillFilter &f)
{
    Query &list = asQuery(listRecords);
    QString sql = QStringLiteral("select * from cb where isover = 0 and istrue = 1 and %1 and %2")
                      .arg(sql::likeClause(QStringLiteral("glc")), sql::likeClause(QStringLiteral("fw_code")));
    if (f.special != BillFilter::Special::All)
        sql += QStringLiteral(" and kh_id in (select id from baseinfo where flag = 2 and %1)")
                   .arg(bankAccountCondition(f.special == BillFilter::Special::BankAccount));
    sql += QLatin1Char(' ') + sql::orderBy({"fw_code"});
    dm.OpenQuery(Statement(sql, {sql::likePattern(f.office), sql::likePattern(f.building)}), list);
}

namespace {

// Whether the room has a charge not yet collected or one of `month` or later.
bool hasOpenOrLaterCharge(TDM &dm, qint64 roomId, const QString &month)
{
    return dm.Scalar(Statement(QStringLiteral("select count(*) from cb where fw_id = ? and istrue = 1 "
                                              "and (isover = 0 or thismonth >= ?)"),
                               {roomId, month.toInt()}))
               .toInt()
           > 0;
}

// This month, or the month the rent is paid up to when that lies ahead.
QString monthToSettle(TDM &dm, qint64 roomId, const QDate &today)
{
    // This month, or the month the rent is paid up to when that lies ahead
    // (the next rent, billed in advance).
    const QDate paidUpTo = QDate::fromString(
        dm.Scalar(Statement(QStringLiteral("select zjyxq from baseinfo where flag = 4 and id = ?"), {roomId}))
            .toString()
            .left(10),
        Qt::ISODate);
    QString month = today.toString(QStringLiteral("yyyyMM"));
    if (paidUpTo.isValid() && paidUpTo.toString(QStringLiteral("yyyyMM")) > month)
        month = paidUpTo.toString(QStringLiteral("yyyyMM"));
    return month;
}

} // namespace

std::optional<QString> MonthToSettleNow(TDM &dm, qint64 roomId, const QDate &today)
{
    // A bill not yet collected is collected first; a month settled already
    // is not settled again.
    const QString month = monthToSettle(dm, roomId, today);
    if (hasOpenOrLaterCharge(dm, roomId, month))
        return std::nullopt;
    return month;
}

std::optional<ChargeRecord> SettleCurrentRentMonth(TDM &dm, qint64 roomId, const SettlementPolicy &policy,
                                                   const QString &op, const QDate &today)
{
    // A room no longer let is refused before anything else.
    const SettlementStart start = BeginSettlement(dm, roomId, monthToSettle(dm, roomId, today));
    return SettleCurrentRentMonth(dm, start, policy, op, today);
}

std::optional<ChargeRecord> SettleCurrentRentMonth(TDM &dm, const SettlementStart &start, const SettlementPolicy &policy,
                                                   const QString &op, const QDate &today)
{
    const qint64 roomId = start.charge.roomId;
    std::optional<ChargeRecord> saved;
    try {
        dm.inTransaction([&] {
            // Checked again inside: another workstation may have settled or
            // billed the room since.
            if (hasOpenOrLaterCharge(dm, roomId, start.charge.month))
                return;
            ChargeRecord c = Tclass_ctr_CB::Settle(start.charge, start.tenancy, start.room, policy);
            CompleteSingleSettlement(c, start.tenancy.payDay, op);
            SaveSettledCharge(dm, c, policy.wholeYuan);
            dm.Exec(Statement(QStringLiteral("update cb set cldate = ? where id = ?"), {storedDate(today), c.id}));
            saved = c;
        });
    } catch (const MonthAlreadySettled &) {
        // Settled at another workstation meanwhile: as if before. Inside an
        // operation of the caller's the refusal is the caller's to handle.
        if (dm.inTransaction())
            throw;
        return std::nullopt;
    }
    return saved;
}

} // namespace tw
