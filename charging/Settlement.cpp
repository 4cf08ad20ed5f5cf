/*
 * Computes and stores settlement charges (cb rows) for let rooms. BeginSettlements loads each
 * room's newest tenancy, its last valid charge and what its older open charges still owe, and
 * PrepareReading seeds the charge from them. Settle prices rent, fees and meters, and
 * SaveSettledCharges then re-reads each room under lock, refuses a charge whose basis has changed,
 * draws ids, inserts the rows, moves the paid-up date and logs. SaveSettledChargesTogether sends
 * the same checks as a guard statement per charge through runTransactions. ApplyLateFee later
 * recomputes late fees on an open charge.
 */
#include "charging/Settlement.h"

#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "base/Money.h"
#include "domain/FeeFigures.h"
#include "base/Numbers.h"
#include "data/DataModule.h"
#include "data/Dialect.h"
#include "data/Query.h"
#include "domain/OperationLog.h"
#include "registry/RoomAccount.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace tw {

namespace {

// Reading columns in utility order. The same names serve the tenancy's initial readings and the
// charge's current readings.
const char *const kReadingColumns[4] = {"ls", "rs", "df", "mq"};

QString iso(const QDate &d) { return d.toString(Qt::ISODate); }
QVariant storedDate(const QDate &d) { return d.isValid() ? QVariant(iso(d)) : QVariant(); }
// Only the first 10 characters are parsed, so a stored date-time still yields its date.
QDate dateOf(const Query &q, const char *field)
{
    return QDate::fromString(q.text(QString::fromLatin1(field)).left(10), Qt::ISODate);
}
double numberOf(const Query &q, const char *field) { return q.number(QString::fromLatin1(field)); }

// Year and month are zero-padded: 2024 and 3 give "202403".
QString yyyymm(int year, int month) { return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')); }

// yyyymm moved by a number of months (negative: back).
QString addMonths(const QString &month, int delta)
{
    // Months are counted from year 0. For example, "202401" moved by −1 gives index 2024×12+0−1 =
    // 24287, which is year 2023 and month 11+1, so "202312".
    const int index = month.left(4).toInt() * 12 + month.mid(4, 2).toInt() - 1 + delta;
    return yyyymm(index / 12, index % 12 + 1);
}

QString readingMessage(Utility u, const QString &caption)
{
    // The cold-water text differs from the others only in having no parentheses around the
    // caption.
    if (u == ColdWater)
        return caption + QStringLiteral("刻度本月刻度不能小于上月或初始刻度,请核对!");
    return QStringLiteral("(") + caption + QStringLiteral("刻度)本月刻度不能小于上月或初始刻度,请核对!");
}

} // namespace

double ChargeRecord::periodCharges() const
{
    // The period's own items are rent, the four meter amounts, the two fixed fees and the custom
    // fees. The previous balance and the late fee are not included.
    double sum = rent + amounts[ColdWater] + amounts[HotWater] + amounts[Power] + amounts[Gas] + firstFee + secondFee;
    for (double f : custom)
        sum += f;
    return sum;
}

// For example, "202403" gives "202402".
QString PreviousMonth(const QString &month) { return addMonths(month, -1); }

// A yearly cycle steps back 12 months and a daily cycle one month. Any other cycle steps back
// CycleMonths(cycle) months.
QString PreviousPeriodMonth(const QString &month, const QString &cycle)
{
    if (cycle == kYearlyCycle)
        return addMonths(month, -12);
    if (cycle == kDailyCycle)
        return PreviousMonth(month);
    return addMonths(month, -CycleMonths(cycle));
}

// With monthly reading the previous reading is always last month's, whatever the billing cycle.
QString ReadingPreviousMonth(const QString &month, const QString &cycle, bool monthlyReading)
{
    return monthlyReading ? PreviousMonth(month) : PreviousPeriodMonth(month, cycle);
}

int PayDayIn(const QString &payDay, int year, int month)
{
    // A pay day of 0, blank or text that is not a number means the month's last day. A larger day
    // is capped at the month's length, so "31" in February 2023 gives 28.
    const int length = QDate(year, month, 1).daysInMonth();
    const int day = payDay.trimmed().toInt();
    return day <= 0 ? length : std::min(day, length);
}

// Uses the same day rule as PayDayIn, returned as a date in that month.
QDate PayDate(const QString &payDay, int year, int month)
{
    const QDate first(year, month, 1);
    const int day = payDay.trimmed().toInt();
    return QDate(year, month, day <= 0 ? first.daysInMonth() : std::min(day, first.daysInMonth()));
}

namespace {

// Indexes are year×12+month−1, so months compare and subtract across years.
int monthIndex(const QDate &d) { return d.year() * 12 + d.month() - 1; }
int monthIndex(const QString &yyyymm) { return yyyymm.left(4).toInt() * 12 + yyyymm.mid(4, 2).toInt() - 1; }

} // namespace

RentBilling RentFor(const QString &cycle, const QString &payDay, const QDate &paidUpTo, const QString &month,
                    double rent)
{
    RentBilling b;
    const int year = month.left(4).toInt(), monthOfYear = month.mid(4, 2).toInt();
    const QDate payDate = PayDate(payDay, year, monthOfYear);
    // Daily rent is billed per day from the paid-up date to this month's pay date. For example,
    // paid up to 2024-03-10 with pay day 20 in 202403 gives 10 days, to 2024-03-20, costing
    // rent×10. Nothing is billed without a paid-up date or when it is not before the pay date.
    if (cycle == kDailyCycle) {
        b.from = b.to = paidUpTo;
        if (paidUpTo.isValid() && paidUpTo < payDate) {
            b.months = int(paidUpTo.daysTo(payDate));
            b.to = payDate;
            b.amount = rent * b.months;
        }
        return b;
    }
    // A room paid up into a later month than the billing month is billed nothing this time.
    if (paidUpTo.isValid() && monthIndex(paidUpTo) > monthIndex(month)) {
        b.from = b.to = paidUpTo; // paid up beyond this month
        return b;
    }
    // Without a paid-up date, billing starts at this month's pay date. For a cycle whose
    // CycleMonths is 3, paid up to 2024-01-15 and billed for 202403: catch-up is 2 months, so 5
    // months are billed, ending at June 2024's pay date.
    const QDate from = paidUpTo.isValid() ? paidUpTo : payDate;
    b.catchUpMonths = monthIndex(month) - monthIndex(from);
    b.months = b.catchUpMonths + (cycle == kYearlyCycle ? 12 : CycleMonths(cycle));
    const int end = monthIndex(from) + b.months;
    b.from = from;
    b.to = PayDate(payDay, end / 12, end % 12 + 1);
    b.amount = rent * b.months;
    return b;
}

bool Tclass_ctr_CB::PrepareReading(ChargeRecord &charge, const QString &month, const QString &cycle,
                                   const QString &payDay, const std::optional<PreviousCharge> &previous,
                                   const SettlementTenancy &tenancy)
{
    // A blank pay day leaves the charge untouched and returns false.
    if (payDay.trimmed().isEmpty())
        return false;
    const int year = month.left(4).toInt();
    const int monthOfYear = month.mid(4, 2).toInt();
    const int day = PayDayIn(payDay, year, monthOfYear);
    // "0" is the billing month's last day, carried on as that day number.
    const QString periodDay = payDay.trimmed() == QLatin1String("0") ? QString::number(day) : payDay;

    // previousChargeMonth stays 0 without an earlier charge. takeRoomState later compares it with
    // the room's newest charge month.
    charge.previousMonth = previous && !previous->month.isEmpty() ? previous->month : PreviousPeriodMonth(month, cycle);
    charge.previousChargeMonth = previous ? previous->month.toInt() : 0;
    if (previous) {
        charge.previousReadings = previous->readings;
        charge.previousUsages = previous->usages;
        charge.previousReadingDate = previous->readingDate;
    } else {
        // A first charge starts from the tenancy's initial readings and date, with no previous
        // usage.
        charge.previousReadings = tenancy.initialReadings;
        charge.previousUsages = {};
        charge.previousReadingDate = tenancy.initialReadingDate;
    }
    // Current readings start equal to the previous ones, so an untouched meter has usage 0.
    charge.readings = charge.previousReadings;

    charge.periodFrom = QDate(year, monthOfYear, day);
    const QDate later = cycle == kYearlyCycle ? charge.periodFrom.addYears(1)
                                              : charge.periodFrom.addMonths(CycleMonths(cycle));
    // A pay day the billing month does not have keeps its day where the
    // later month has it.
    charge.periodTo = QDate(later.year(), later.month(), std::max(later.day(), PayDayIn(periodDay, later.year(), later.month())));
    return true;
}

namespace {

// The room's figures the charge is computed from, as the room window admits
// them: a rent of "nan" or 1e16 stored earlier names the room and the figure
// instead of billing nothing or an absurd amount.
void checkRoomNumbers(const SettlementRoom &room)
{
    // Each figure is run through CheckNumber with its kind and column, labelled with the room
    // code, before anything is computed from it.
    const QString r = room.code + QStringLiteral("的");
    CheckNumber(room.rent, NumberKind::Payment, QStringLiteral("expand5"), r + QStringLiteral("房屋租金"));
    CheckNumber(room.fees.first, NumberKind::Amount, QStringLiteral("expand13"), r + QStringLiteral("固定费用"));
    CheckNumber(room.fees.second, NumberKind::Amount, QStringLiteral("expand14"), r + QStringLiteral("固定费用"));
    for (double f : room.fees.custom)
        CheckNumber(f, NumberKind::Amount, {}, r + QStringLiteral("自定义费用"));
    CheckNumber(room.coldWaterPerResident, NumberKind::Amount, QStringLiteral("expand12"), r + QStringLiteral("平摊冷水费"));
    for (double p : room.prices)
        CheckNumber(p, NumberKind::Price, {}, r + QStringLiteral("单价"));
    CheckNumber(room.balance, NumberKind::Amount, QStringLiteral("yskye"), r + QStringLiteral("结余"));
}

} // namespace

ChargeRecord Tclass_ctr_CB::Settle(const ChargeRecord &input, const SettlementTenancy &tenancy,
                                   const SettlementRoom &room, const SettlementPolicy &policy)
{
    checkRoomNumbers(room);
    ChargeRecord c = input;
    // times is how many months of fixed fees one charge carries: 1 with monthly reading, otherwise
    // the cycle's month count.
    const int times = policy.monthlyReading ? 1 : CycleMonths(tenancy.cycle);
    // Every item is billed to the cent, as it is stored and printed, so the
    // items of a bill add up to its total.
    const auto cents = [](double amount) { return RoundCents(amount).yuan(); };

    c.contractEnd = tenancy.end;
    c.newRent = room.rent;
    c.clientId = tenancy.clientId;
    c.payDay = tenancy.payDay.trimmed().toInt();
    // readingDay is set to the billing month's number of days.
    c.readingDay = QDate(c.year(), c.monthOfYear(), 1).daysInMonth();
    c.residents = tenancy.residents;

    // An exempt tenancy pays nothing for that fee. Otherwise the monthly fee is multiplied by
    // times and rounded to the cent.
    c.firstFee = tenancy.noFirstFee ? 0 : cents(room.fees.first * times);
    c.secondFee = tenancy.noSecondFee ? 0 : cents(room.fees.second * times);
    for (size_t i = 0; i < c.custom.size(); ++i)
        c.custom[i] = cents(room.fees.custom[i] * times);

    // Shared cold water costs per resident × residents × times. For example, 5 × 3 residents × 1 =
    // 15.00. It is 0 when the water is not shared or the tenancy is exempt from cold water.
    const double sharedColdWater = room.sharesColdWater && !tenancy.notMetered[ColdWater]
                           ? cents(room.coldWaterPerResident * tenancy.residents * times)
                           : 0;

    // Rent for the days from the paid-up date on, once: whatever the
    // settings, never for days an earlier charge covered.
    const RentBilling rent = RentFor(tenancy.cycle, tenancy.payDay, room.rentValidUntil, c.month, room.rent);
    // The room's stored paid-up date (rentValidUntil) is RentFor's starting point. It is also kept
    // as rentFrom, which takeRoomState later compares with the stored value.
    c.rent = cents(rent.amount);
    c.rentMonths = rent.months;
    c.catchUpMonths = rent.catchUpMonths;
    c.rentFrom = room.rentValidUntil;
    c.rentValidUntil = rent.to;
    if (rent.months > 0) {
        // Shown as the days paid for: a month-end pay day starts on the next
        // day, pay day 1 ends the day before.
        const int pay = tenancy.payDay.trimmed().toInt();
        // With month-end pay day 0 and from 2024-01-31, the period is shown from 2024-02-01. With
        // pay day 1 and to 2024-04-01, it is shown to 2024-03-31. Daily cycles show the dates
        // unchanged.
        c.periodFrom = pay <= 0 && tenancy.cycle != kDailyCycle ? rent.from.addDays(1) : rent.from;
        c.periodTo = pay == 1 && tenancy.cycle != kDailyCycle ? rent.to.addDays(-1) : rent.to;
    } else if (rent.to.isValid()) {
        c.periodFrom = c.periodTo = rent.to;
    }

    c.contact = tenancy.contact;
    c.phone = tenancy.phone;
    c.idNumber = tenancy.idNumber;

    for (int i = 0; i < 4; ++i) {
        const auto u = Utility(i);
        if (tenancy.notMetered[i]) {
            // An exempt meter is zeroed entirely, readings included, so nothing of it is stored or
            // billed.
            c.previousReadings[i] = c.usages[i] = c.readings[i] = c.amounts[i] = 0;
            continue;
        }
        // Shared cold water is billed as the per-resident amount, with no usage and no unit price
        // set on the charge.
        if (u == ColdWater && sharedColdWater != 0) {
            c.usages[i] = 0;
            c.amounts[i] = sharedColdWater;
            continue;
        }
        // A replaced meter keeps the usage typed for it. Otherwise a current reading below the
        // previous one throws FieldError naming the reading column, before anything is saved.
        if (!c.meterReplaced[i]) {
            const double usage = c.readings[i] - c.previousReadings[i];
            if (usage < 0)
                throw FieldError(QString::fromLatin1(kReadingColumns[i]), readingMessage(u, policy.captions[i]));
            c.usages[i] = usage;
        }
        c.prices[i] = room.prices[i];
        // Each amount is price × usage rounded to the cent: 1.5 × 5.54 = 8.31.
        c.amounts[i] = cents(room.prices[i] * c.usages[i]);
    }

    // The charge's own amount, rounded, on top of what the room owed before.
    const Money previous = RoundCents(room.balance + room.openCharges);
    c.previousBalance = previous.yuan();
    c.total = (RoundMoney(c.periodCharges(), policy.wholeYuan) + previous).yuan();
    // amountDue and collected start equal to the total. CalcLateFee and takeRoomState overwrite
    // them later.
    c.amountDue = c.total;
    c.collected = c.total;
    return c;
}

QDate NextRentValidUntil(const QString &cycle, const QString &payDay, const QDate &readingDate)
{
    // Daily cycles, or a missing reading date, give no next paid-up date.
    if (cycle == kDailyCycle || !readingDate.isValid())
        return {};
    const QDate t = cycle == kYearlyCycle ? readingDate.addYears(1) : readingDate.addMonths(CycleMonths(cycle));
    const int length = t.daysInMonth();
    int day = payDay.trimmed().toInt();
    // Pay day "00", or a day beyond the month, becomes the month's last day, and 0 or blank does
    // too. For example, reading 2024-01-31, a one-month cycle and pay day "30" give 2024-02-29.
    if (length < day || payDay.trimmed() == QLatin1String("00"))
        day = length;
    return QDate(t.year(), t.month(), day > 0 ? day : length);
}

LateFeeRates lateFeeRates(const QString &znl, const QString &fday, const QString &khbh, const QString &start_n)
{
    auto number = [](const QString &s) { return s.trimmed().isEmpty() ? 0.0 : s.trimmed().toDouble(); };
    return {number(znl), int(number(fday)), number(khbh), int(number(start_n))};
}

void CalcLateFee(ChargeRecord &c, const LateFeeRates &rates, const QDate &today, bool wholeYuan)
{
    // Overdue days run from the reading date to today, less each grace period and never below 0.
    // For example, 40 days with a rent grace of 30 give 10 rent days. Without a reading date
    // nothing is overdue.
    const qint64 days = c.readingDate.isValid() ? c.readingDate.daysTo(today) : 0;
    const qint64 rentDays = std::max<qint64>(0, days - rates.rentGraceDays);
    const qint64 feeDays = std::max<qint64>(0, days - rates.feeGraceDays);
    c.overdueDays = int(rentDays);
    const double charges = c.periodCharges();
    // Rent and the other period items accrue at separate rates and grace periods. A negative
    // result becomes a late fee of 0.
    const double fee = rentDays * c.rent * rates.rentRate + (charges - c.rent) * feeDays * rates.feeRate;
    const Money lateFee = RoundCents(std::max(0.0, fee));
    // Whole-yuan rounding covers the period charges plus the late fee. The previous balance is
    // added after it, only rounded to the cent.
    const Money due = RoundMoney(charges + lateFee.yuan(), wholeYuan) + RoundCents(c.previousBalance);
    c.lateFee = lateFee.yuan();
    c.amountDue = c.collected = due.yuan();
    c.amountInWords = AmountInWords(due);
}

// --- reading and storing -------------------------------------------------

namespace {

// Statements take at most this many room ids, and inserts this many rows.
constexpr int kChunk = 200;

QVariantList idValues(const QList<qint64> &ids)
{
    QVariantList v;
    for (qint64 id : ids)
        v << id;
    return v;
}

// The columns of a query's rows by name, looked up once per query (a
// settlement reads some forty of them for each of hundreds of rooms).
const char *const kCustomColumns[6] = {"field1", "field2", "field3", "field4", "field5", "field6"};

// Looks up each column's index once and then reads by position. The cache is keyed by the pointer
// itself, so the same literal finds its entry, while equal text at another address adds a second
// entry.
class Columns {
public:
    explicit Columns(const Query &q) : q_(q) {}
    QVariant at(int row, const char *field)
    {
        auto it = index_.constFind(field);
        if (it == index_.cend())
            it = index_.insert(field, q_.fieldIndex(QString::fromLatin1(field)));
        return q_.valueAt(row, *it);
    }

private:
    const Query &q_;
    QHash<const char *, int> index_;
};

// Reads the client_into part of a joined row. The initial readings come from the tenancy's ls, rs,
// df and mq columns.
SettlementTenancy tenancyAt(Columns &q, int row)
{
    auto text = [&](const char *f) { return q.at(row, f).toString(); };
    auto number = [&](const char *f) { return q.at(row, f).toDouble(); };
    auto date = [&](const char *f) { return QDate::fromString(text(f).left(10), Qt::ISODate); };
    SettlementTenancy t;
    t.id = q.at(row, "tenancy_id").toLongLong();
    t.clientId = q.at(row, "kh_id").toLongLong();
    t.contact = text("client_name");
    t.phone = text("client_phone");
    t.idNumber = text("client_idno");
    t.cycle = text("jzlx");
    t.payDay = text("jfdate");
    t.residents = int(number("jznum"));
    t.start = date("startdate");
    t.end = date("enddate");
    t.noFirstFee = number("isdsf") != 0;
    t.noSecondFee = number("isswf") != 0;
    const char *notMetered[4] = {"isls", "isrs", "isdf", "ismq"};
    for (int i = 0; i < 4; ++i) {
        // A non-zero is* flag exempts the tenancy from that meter.
        t.notMetered[size_t(i)] = number(notMetered[i]) != 0;
        t.initialReadings[size_t(i)] = number(kReadingColumns[i]);
    }
    t.initialReadingDate = date("cs_cb_date");
    return t;
}

SettlementRoom roomAt(Columns &q, int row)
{
    auto text = [&](const char *f) { return q.at(row, f).toString(); };
    auto number = [&](const char *f) { return q.at(row, f).toDouble(); };
    SettlementRoom r;
    r.id = q.at(row, "room_id").toLongLong();
    r.code = text("code");
    r.internalCode = text("dxze");
    r.office = text("expand30");
    r.waterMeter = text("expand6");
    r.powerMeter = text("zdb");
    // The rent is stored as text, so it is trimmed and parsed. Text that is not a number gives 0,
    // which checkRoomNumbers then sees.
    r.rent = text("expand5").trimmed().toDouble();
    r.fees.first = number("expand13");
    r.fees.second = number("expand14");
    for (int i = 0; i < 6; ++i)
        r.fees.custom[size_t(i)] = number(kCustomColumns[i]);
    r.sharesColdWater = number("expand11") != 0;
    r.coldWaterPerResident = number("expand12");
    // An empty price charges nothing.
    r.prices = {number("z2"), number("z1"), number("z3"), number("z4")};
    r.rentValidUntil = QDate::fromString(text("zjyxq").left(10), Qt::ISODate);
    r.balance = number("yskye");
    return r;
}

} // namespace

// Returns each room's newest valid charge before the month. Rooms without one are absent from the
// result, and callers treat that as a first charge.
QHash<qint64, PreviousCharge> LastBilledReadings(TDM &dm, const QList<qint64> &roomIds, const QString &month)
{
    QHash<qint64, PreviousCharge> found;
    for (qsizetype from = 0; from < roomIds.size(); from += kChunk) {
        const QList<qint64> ids = roomIds.mid(from, kChunk);
        // The room's newest valid charge before the month, found in the
        // index of the room's charges.
        Query p(&dm, QStringLiteral("previous"));
        // The month binds first because its "?" in the subquery comes before the id list.
        QVariantList values{month.toInt()};
        values << idValues(ids);
        dm.OpenQuery(Statement(QStringLiteral("select c.fw_id, c.thismonth, c.ls, c.rs, c.df, c.mq, c.lsyl, c.rsyl, "
                                              "c.ydl, c.mqyl, c.cbdatetime from baseinfo r join cb c on c.fw_id = r.id "
                                              "and c.istrue = 1 and c.thismonth = (select c2.thismonth from cb c2 "
                                              "where c2.fw_id = r.id and c2.istrue = 1 and c2.thismonth < ? "
                                              "order by c2.thismonth desc limit 1) "
                                              "where r.flag = 4 and r.id in (%1) %2")
                                   .arg(placeholders(ids.size()), sql::orderBy({"c.id"})),
                               values),
                     p);
        const char *usages[4] = {"lsyl", "rsyl", "ydl", "mqyl"};
        // Rows come in c.id order, so when a room has several valid charges of that month, the
        // last one inserted wins.
        for (int row = 0; row < p.recordCount(); ++row) {
            PreviousCharge c;
            for (int i = 0; i < 4; ++i) {
                c.readings[size_t(i)] = p.value(row, QString::fromLatin1(kReadingColumns[i])).toDouble();
                c.usages[size_t(i)] = p.value(row, QString::fromLatin1(usages[i])).toDouble();
            }
            c.readingDate =
                QDate::fromString(p.value(row, QStringLiteral("cbdatetime")).toString().left(10), Qt::ISODate);
            c.month = p.value(row, QStringLiteral("thismonth")).toString();
            found.insert(p.value(row, QStringLiteral("fw_id")).toLongLong(), c);
        }
    }
    return found;
}

namespace {

// The month of room r's newest valid charge.
QString newestMonthOfRoom()
{
    // A month left empty is no month: without it, the newest is the last of
    // the room's index, on both engines.
    return QStringLiteral("(select c.thismonth from cb c where c.fw_id = r.id and c.istrue = 1 "
                          "and c.thismonth is not null order by c.thismonth desc limit 1)");
}

// What room r's open charges of months before the bound one still owe
// (their own amounts).
QString owedBeforeMonth()
{
    // Sums each open, valid charge's own amount (ysje − up_yskye) for months before the bound one.
    // With no such charge, sum gives null.
    return QStringLiteral("(select sum(coalesce(c.ysje, 0) - coalesce(c.up_yskye, 0)) from cb c%1 "
                          "where c.isover = 0 and c.fw_id = r.id and c.istrue = 1 and c.thismonth < ?)")
        .arg(sql::indexedBy(QStringLiteral("ix_cb_open")));
}

// The own amounts of the rooms' open charges of months before `month`,
// found room by room in the index of open charges.
QHash<qint64, double> openChargesBefore(TDM &dm, const QList<qint64> &ids, const QString &month)
{
    QHash<qint64, double> owed;
    QVariantList values{month.toInt()};
    values << idValues(ids);
    Query q(&dm, QStringLiteral("openBefore"));
    dm.OpenQuery(Statement(QStringLiteral("select r.id as fw_id, %1 as own from baseinfo r where r.flag = 4 and r.id in (%2)")
                               .arg(owedBeforeMonth(), placeholders(ids.size())),
                           values),
                 q);
    // A null sum leaves the room out of the result, and callers then take 0 through value().
    for (int row = 0; row < q.recordCount(); ++row)
        if (const QVariant own = q.value(row, QStringLiteral("own")); !own.isNull())
            owed.insert(q.value(row, QStringLiteral("fw_id")).toLongLong(), moneyOf(own).yuan());
    return owed;
}

} // namespace

// Builds one settlement start per let room, skipping rooms without a current tenancy and ids
// already seen. Passing `known` reuses previous charges the caller has read instead of querying
// them again.
std::vector<SettlementStart> BeginSettlements(TDM &dm, const QList<qint64> &roomIds, const QString &month,
                                              const QHash<qint64, PreviousCharge> *known)
{
    std::vector<SettlementStart> starts;
    QHash<qint64, size_t> at;
    for (qsizetype from = 0; from < roomIds.size(); from += kChunk) {
        const QList<qint64> ids = roomIds.mid(from, kChunk);
        Query q(&dm, QStringLiteral("tenancies"));
        dm.OpenQuery(
            Statement(QStringLiteral("select a.id as tenancy_id, a.kh_id, a.jzlx, a.jfdate, a.jznum, a.startdate, "
                                     "a.enddate, a.isdsf, a.isswf, a.isls, a.isrs, a.isdf, a.ismq, a.ls, a.rs, a.df, "
                                     "a.mq, a.cs_cb_date, b.id as room_id, b.code, b.dxze, b.expand30, b.expand6, "
                                     "b.zdb, b.expand5, b.expand13, b.expand14, b.field1, b.field2, b.field3, "
                                     "b.field4, b.field5, b.field6, b.expand11, b.expand12, b.z1, b.z2, b.z3, b.z4, "
                                     "b.zjyxq, b.yskye, c.name as client_name, c.expand4 as client_phone, "
                                     "c.expand2 as client_idno from client_into a "
                                     "join baseinfo b on b.flag = 4 and b.id = a.fw_id "
                                     "left join baseinfo c on c.flag = 2 and c.istrue = 1 and c.id = a.kh_id "
                                     "where a.istrue = 1 and a.fw_id in (%1) %2")
                          .arg(placeholders(ids.size()), sql::orderBy({"a.id"})),
                      idValues(ids)),
            q);
        Columns columns(q);
        // Rows are ordered by a.id, so the last row kept for a room is its highest-id current
        // tenancy.
        QHash<qint64, int> tenancyRow; // the newest current tenancy of each room
        for (int row = 0; row < q.recordCount(); ++row)
            tenancyRow.insert(q.value(row, QStringLiteral("room_id")).toLongLong(), row);
        // Previous charges and open amounts are read per chunk, with the same id list as the
        // tenancy query.
        const QHash<qint64, PreviousCharge> previousOf = known ? *known : LastBilledReadings(dm, ids, month);
        const QHash<qint64, double> openOf = openChargesBefore(dm, ids, month);
        for (qint64 id : ids) {
            if (!tenancyRow.contains(id) || at.contains(id))
                continue;
            const int row = tenancyRow.value(id);
            SettlementStart s{{}, tenancyAt(columns, row), roomAt(columns, row)};
            // NewCharge copies the room's and tenancy's identity. PrepareReading then brings in
            // the previous readings and period dates.
            s.charge = NewCharge(s.room, s.tenancy, month);
            s.room.openCharges = openOf.value(id);
            std::optional<PreviousCharge> previous;
            if (previousOf.contains(id))
                previous = previousOf.value(id);
            s.hasPreviousCharge = previous.has_value();
            Tclass_ctr_CB::PrepareReading(s.charge, month, s.tenancy.cycle, s.tenancy.payDay, previous,
                                                     s.tenancy);
            at.insert(id, starts.size());
            starts.push_back(std::move(s));
        }
    }
    return starts;
}

ChargeRecord NewCharge(const SettlementRoom &room, const SettlementTenancy &tenancy, const QString &month)
{
    ChargeRecord c;
    c.roomId = room.id;
    c.roomCode = room.code;
    c.internalCode = room.internalCode;
    c.office = room.office;
    c.waterMeter = room.waterMeter;
    c.powerMeter = room.powerMeter;
    c.month = month;
    c.clientId = tenancy.clientId;
    c.payDay = tenancy.payDay.trimmed().toInt();
    c.contractStart = tenancy.start;
    c.cycle = tenancy.cycle;
    return c;
}

SettlementStart BeginSettlement(TDM &dm, qint64 roomId, const QString &month)
{
    // A room with no current tenancy yields no start, which is reported as not yet let.
    std::vector<SettlementStart> starts = BeginSettlements(dm, {roomId}, month);
    if (starts.empty())
        throw UserError(QStringLiteral("该房间还未出租,不能进行结算处理!"));
    return std::move(starts.front());
}

const QStringList &chargeColumns()
{
    // The column order must match chargeValues value for value, and the insert's placeholder count
    // is taken from this list.
    static const QStringList columns = QStringLiteral(
        "id, fw_id, fw_code, fwcode, glc, zsb, zdb, kh_id, lxr, lxdh, sfzh, mans, cb_year, cb_month, thismonth, "
        "upthismonth, cbdatetime, up_cbdatetime, jfdate, jfdate1, cb_update, cb_thisdate, zfdate, enddate, jzlx, "
        "fwzj_new, zjyxq, ls, rs, df, mq, upls, uprs, upydl, upmqyl, isls, isrs, isdb, ismq, lsyl, rsyl, ydl, mqyl, "
        "up_ls1, up_rs1, up_db1, up_mq1, sfprice, rsprice, dfprice, mqprice, lsfy, rsfy, ydfy, mqfy, fwzj, dsf, swf, "
        "dsf1, swf1, field1, field2, field3, field4, field5, field6, up_yskye, zj, ysje, ssje, znj, qfday, dxze, iscb, "
        "oprman_cb, istrue, isover, clientflag, photo, rent_from, rent_months").split(QStringLiteral(", "));
    return columns;
}

QVariantList chargeValues(const ChargeRecord &c)
{
    // Dates are stored as ISO text, or null when invalid. previousMonth is stored as a number, or
    // null when empty.
    QVariantList v{c.id, c.roomId, c.roomCode, c.internalCode, c.office, c.waterMeter, c.powerMeter, c.clientId,
                   c.contact, c.phone, c.idNumber, c.residents, c.month.left(4), c.month.mid(4, 2), c.month.toInt(),
                   c.previousMonth.isEmpty() ? QVariant() : QVariant(c.previousMonth.toInt()),
                   storedDate(c.readingDate), storedDate(c.previousReadingDate), c.payDay, c.readingDay,
                   storedDate(c.periodFrom), storedDate(c.periodTo), storedDate(c.contractStart),
                   storedDate(c.contractEnd), c.cycle, RoundCents(c.newRent), storedDate(c.rentValidUntil)};
    for (const PerUtility *values : {&c.readings, &c.previousReadings})
        for (double d : *values)
            v << d;
    for (bool b : c.meterReplaced)
        v << int(b);
    for (const PerUtility *values : {&c.usages, &c.previousUsages, &c.prices})
        for (double d : *values)
            v << d;
    for (double amount : c.amounts)
        v << RoundCents(amount);
    const Money firstFee = RoundCents(c.firstFee), secondFee = RoundCents(c.secondFee);
    // The first and second fees are written twice, to dsf/swf and to dsf1/swf1.
    v << RoundCents(c.rent) << firstFee << secondFee << firstFee << secondFee;
    for (double f : c.custom)
        v << RoundCents(f);
    v << RoundCents(c.previousBalance) << RoundCents(c.total) << RoundCents(c.amountDue) << RoundCents(c.collected)
      << RoundCents(c.lateFee) << c.overdueDays << c.amountInWords
      << int(c.byReading) << c.settledBy << 1 << 0 << QStringLiteral("6666666666")
      << (c.photo.isEmpty() ? QVariant() : QVariant(c.photo)) << storedDate(c.rentFrom) << c.rentMonths;
    return v;
}

Statement chargeInsertStatement(const ChargeRecord &c)
{
    // The statement text is built once, and each call binds only the charge's values.
    static const QString text = QStringLiteral("insert into cb(%1) values(%2)")
                                    .arg(chargeColumns().join(QStringLiteral(", ")), placeholders(chargeColumns().size()));
    return {text, chargeValues(c)};
}

void InsertCharge(TDM &dm, const ChargeRecord &c)
{
    // A unique-key violation here is reported as MonthAlreadySettled. Any other DbError is
    // rethrown unchanged.
    try {
        dm.Exec(chargeInsertStatement(c));
    } catch (const DbError &e) {
        // The charge ids come from the id counter and never meet a stored
        // one: the rule refusing the row is the room's and month's, broken
        // by a charge another workstation stored after this one's check.
        if (e.isUniqueViolation())
            throw MonthAlreadySettled();
        throw;
    }
}

// Checks every stored figure of a charge with its kind, labelled with the room code when there is
// one, so no row is written with an out-of-range number.
void CheckChargeNumbers(const ChargeRecord &c)
{
    const QString room = c.roomCode.isEmpty() ? QString() : c.roomCode + QStringLiteral("的");
    const char *utilities[] = {"冷水", "热水", "电", "燃气"};
    for (size_t u = 0; u < 4; ++u) {
        const QString what = room + QString::fromUtf8(utilities[u]);
        CheckNumber(c.readings[u], NumberKind::Reading, QString::fromLatin1(kReadingColumns[u]), what + QStringLiteral("本次刻度"));
        CheckNumber(c.previousReadings[u], NumberKind::Reading, {}, what + QStringLiteral("上次刻度"));
        CheckNumber(c.usages[u], NumberKind::Reading, {}, what + QStringLiteral("用量"));
        CheckNumber(c.prices[u], NumberKind::Price, {}, what + QStringLiteral("单价"));
        CheckNumber(c.amounts[u], NumberKind::Amount, {}, what + QStringLiteral("费"));
    }
    CheckNumber(c.rent, NumberKind::Amount, QStringLiteral("fwzj"), room + QStringLiteral("租金"));
    CheckNumber(c.newRent, NumberKind::Amount, QStringLiteral("fwzj_new"), room + QStringLiteral("续租租金"));
    CheckFeeAmounts(c.firstFee, c.secondFee, c.custom, room);
    CheckNumber(c.previousBalance, NumberKind::Amount, QStringLiteral("up_yskye"), room + QStringLiteral("上次结余"));
    CheckNumber(c.lateFee, NumberKind::Amount, QStringLiteral("znj"), room + QStringLiteral("滞纳金"));
    CheckNumber(c.total, NumberKind::Amount, QStringLiteral("zj"), room + QStringLiteral("合计"));
}

namespace {

// What the writer reads of a charge's room, in this order: its balance, its
// paid-up date, its newest valid charge's month and what its open charges
// of months before `month` still owe. `rooms` is the condition on r.
QString roomStateSelect(const QString &rooms)
{
    // The select columns sit at fixed positions that takeRoomState reads by index.
    // owedBeforeMonth's "?" comes before any placeholder in `rooms`, so the month binds first.
    return QStringLiteral("select coalesce(r.yskye, 0) as balance, r.zjyxq as paid_up, %1 as newest, %2 as owed, "
                          "r.id as room_id from baseinfo r where r.flag = 4 and %3")
        .arg(newestMonthOfRoom(), owedBeforeMonth(), rooms);
}

// Checks the charge against its room as it stands (roomStateSelect's
// values) and carries what the room owes into its total; throws as
// SaveSettledCharges says.
void takeRoomState(ChargeRecord &c, const QVariantList &room)
{
    // A room without a valid charge has a null newest month, which toInt turns into 0.
    const int newest = room[2].toInt();
    if (newest == c.month.toInt())
        throw MonthAlreadySettled();
    if (newest > c.month.toInt())
        throw UserError(QStringLiteral("该房已经结算到%1,不能再结算更早的月份%2!").arg(newest).arg(c.month));
    // The previous readings are those of the room's newest charge: one
    // settled meanwhile (at another workstation) would have its use billed
    // again.
    if (newest != c.previousChargeMonth)
        throw UserError(QStringLiteral("该房刚结算了%1月,前刻度已经变化,请重新取前刻度后再结算!").arg(newest));
    // A different stored paid-up date means another save or edit moved it, so the rent computed
    // from the old date would be wrong.
    if (QDate::fromString(room[1].toString().left(10), Qt::ISODate) != c.rentFrom)
        throw UserError(QStringLiteral("该房的租金有效期已经变化(可能刚在其他电脑结算或修改过),请重新结算!"));
    // The total is moved from the stale owed figure to the current one. For example, total 350
    // with previous balance 50, now balance 80 and owed 20, becomes 350 − 50 + 100 = 400.
    const Money owed = moneyOf(room[0]) + moneyOf(room[3]);
    const Money total = RoundCents(c.total) - RoundCents(c.previousBalance) + owed;
    c.previousBalance = owed.yuan();
    c.total = c.amountDue = c.collected = total.yuan();
    CheckNumber(c.total, NumberKind::Amount, QStringLiteral("zj"), c.roomCode + QStringLiteral("的合计"));
    c.amountInWords = AmountInWords(total);
}

// The room's paid-up date moved by the charge, if it moves.
std::optional<Statement> paidUpMove(const ChargeRecord &c)
{
    // An unchanged paid-up date writes no update.
    if (c.rentValidUntil == c.rentFrom)
        return std::nullopt;
    return Statement(QStringLiteral("update baseinfo set zjyxq = ? where flag = 4 and id = ?"),
                     {storedDate(c.rentValidUntil), c.roomId});
}

QString settlementChanges(const ChargeRecord &c)
{
    return ChangeList()
        .value(QStringLiteral("收费编号"), c.id)
        .value(QStringLiteral("结算月份"), c.month)
        .value(QStringLiteral("上次结余"), RoundCents(c.previousBalance))
        .value(QStringLiteral("应收金额"), RoundCents(c.amountDue))
        .add(QStringLiteral("租金有效期"), c.rentFrom, c.rentValidUntil)
        .text();
}

const QString kSettled = QStringLiteral("结算");

} // namespace

void SaveSettledCharges(TDM &dm, std::vector<ChargeRecord> &charges, bool /*wholeYuan*/)
{
    // Every charge is checked before the transaction starts, so one bad figure writes nothing.
    for (const ChargeRecord &c : charges)
        CheckChargeNumbers(c);
    // The work is done on a copy. If the transaction throws, the caller's records keep their
    // previous ids and totals.
    std::vector<ChargeRecord> saved = charges;
    dm.inTransaction([&] {
        for (ChargeRecord &c : saved) {
            // The room row is read with forUpdate, so its balance and dates cannot change before
            // the insert. The month binds first, then the room id.
            const QVariantList room = dm.FirstRow(
                Statement(roomStateSelect(QStringLiteral("r.id = ?")) + sql::forUpdate(), {c.month.toInt(), c.roomId}));
            if (room.isEmpty())
                throw UserError(QStringLiteral("该房间不存在!"));
            takeRoomState(c, room);
        }
        // The new charges' ids, drawn from the counter together.
        std::vector<ChargeRecord *> fresh;
        for (ChargeRecord &c : saved)
            if (c.id == 0)
                fresh.push_back(&c);
        if (!fresh.empty()) {
            // Ids are consecutive from the first one drawn: three new charges with first 1001 get
            // 1001, 1002 and 1003.
            const qint64 first = dm.NextIds(QStringLiteral("cb"), int(fresh.size()));
            for (size_t i = 0; i < fresh.size(); ++i)
                fresh[i]->id = first + qint64(i);
        }
        for (const ChargeRecord &c : saved) {
            InsertCharge(dm, c);
            if (const std::optional<Statement> move = paidUpMove(c))
                dm.Exec(*move);
            logOperation(dm, kSettled, c.roomCode, settlementChanges(c));
        }
    });
    charges = std::move(saved);
}

// Reads the same room state as SaveSettledCharges, but for many rooms at once and without locking.
// SaveSettledChargesTogether uses it as the expected state. An empty id list runs no query.
QHash<qint64, QVariantList> ReadRoomStates(TDM &dm, const QList<qint64> &roomIds, const QString &month)
{
    QHash<qint64, QVariantList> states;
    if (roomIds.isEmpty())
        return states;
    QVariantList values{month.toInt()};
    for (qint64 id : roomIds)
        values << id;
    Query q(&dm, QStringLiteral("roomStates"));
    dm.OpenQuery(Statement(roomStateSelect(QStringLiteral("r.id in (%1)").arg(placeholders(roomIds.size()))), values),
                 q);
    for (int r = 0; r < q.recordCount(); ++r) {
        QVariantList row;
        for (const char *column : {"balance", "paid_up", "newest", "owed", "room_id"})
            row << q.value(r, QString::fromLatin1(column));
        states.insert(row[4].toLongLong(), row);
    }
    return states;
}

size_t SaveSettledChargesTogether(TDM &dm, std::vector<ChargeRecord> &charges, const std::vector<qint64> &tenancyIds,
                                  const QHash<qint64, QVariantList> &states)
{
    LogAppender log(dm);
    std::vector<SentTransaction> sent;
    for (size_t i = 0; i < charges.size(); ++i) {
        ChargeRecord &c = charges[i];
        const auto state = states.constFind(c.roomId);
        // The loop stops at the first charge with no id, no tenancy id or no read state, and later
        // charges are not sent.
        if (c.id == 0 || i >= tenancyIds.size() || state == states.cend())
            break;
        const QVariantList &room = state.value();
        try {
            CheckChargeNumbers(c);
            takeRoomState(c, room);
        } catch (const std::exception &) {
            // Told by the charge's own save.
            break;
        }
        // The room as it was read, its tenancy still current: checked and
        // locked where the rows are, before anything of the charge is
        // written.
        SentTransaction t{
            {Statement(QStringLiteral("select 1 from baseinfo r where r.flag = 4 and r.id = ? and r.expand10 = 1 "
                                      "and exists (select 1 from client_into a where a.id = ? and a.fw_id = r.id "
                                      "and a.istrue = 1) and coalesce(r.yskye, 0) = ? and %1 and %2 "
                                      "and abs(coalesce(%3, 0) - ?) < 0.000001")
                               .arg(sql::sameValue(QStringLiteral("r.zjyxq")), sql::sameValue(newestMonthOfRoom()),
                                    owedBeforeMonth())
                           + sql::forUpdate(),
                       {c.roomId, tenancyIds[i], room[0], room[1], room[2], c.month.toInt(),
                        room[3].isNull() ? QVariant(0.0) : room[3]}),
             true},
            {chargeInsertStatement(c), false}};
        if (const std::optional<Statement> move = paidUpMove(c))
            t.push_back({*move, false});
        // The log's statements ride in the charge's own transaction, so a charge and its log entry
        // land together.
        for (SentStatement &s : log.append(kSettled, c.roomCode, settlementChanges(c)))
            t.push_back(std::move(s));
        sent.push_back(std::move(t));
    }
    // failures holds one text per sent transaction, empty for success. Only the leading run of
    // successes counts, and the log is told that many landed.
    const QStringList failures = dm.runTransactions(sent);
    size_t landed = 0;
    while (landed < size_t(failures.size()) && failures[int(landed)].isEmpty())
        ++landed;
    log.landed(landed);
    if (landed < size_t(failures.size()))
        LogDetail(QStringLiteral("charges saved together, room %1").arg(charges[landed].roomId), failures[int(landed)]);
    // The charges saved are always a prefix of `charges`, and the first failure's text is written
    // to the detail log.
    return landed;
}

qint64 SaveSettledCharge(TDM &dm, ChargeRecord &c, bool wholeYuan)
{
    // The single charge goes through the same path as a batch, and the saved copy, with its new id
    // and totals, replaces the caller's record.
    std::vector<ChargeRecord> one{c};
    SaveSettledCharges(dm, one, wholeYuan);
    c = one.front();
    return c.id;
}

namespace {

// The caller's part of a settlement without reading inputs: the reading
// date and the operator (the paid-up date is the engine's).
void complete(ChargeRecord &c, const QDate &readingDate, const QString &op)
{
    c.readingDate = readingDate;
    c.byReading = true;
    c.settledBy = op;
}

} // namespace

// Settles one room from its stored state: begin, price, then record the reading date and operator,
// then save with the room's state re-checked.
ChargeRecord SettleRoom(TDM &dm, qint64 roomId, const QString &month, const QDate &readingDate,
                        const SettlementPolicy &policy, const QString &op)
{
    SettlementStart s = BeginSettlement(dm, roomId, month);
    ChargeRecord c = Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, policy);
    complete(c, readingDate, op);
    SaveSettledCharge(dm, c, policy.wholeYuan);
    return c;
}

std::vector<ChargeRecord> SettleRooms(TDM &dm, const QList<qint64> &roomIds, const QString &month,
                                      const QDate &readingDate, const SettlementPolicy &policy, const QString &op)
{
    std::vector<ChargeRecord> charges;
    // Starts, pricing and saving run in one inTransaction call, and a throw from any room leaves
    // that call.
    dm.inTransaction([&] {
        const std::vector<SettlementStart> starts = BeginSettlements(dm, roomIds, month);
        charges.reserve(starts.size());
        for (const SettlementStart &s : starts) {
            charges.push_back(Tclass_ctr_CB::Settle(s.charge, s.tenancy, s.room, policy));
            complete(charges.back(), readingDate, op);
        }
        SaveSettledCharges(dm, charges, policy.wholeYuan);
    });
    return charges;
}

void ApplyLateFee(TDM &dm, qint64 chargeId, const LateFeeRates &rates, const QDate &today, bool wholeYuan)
{
    dm.inTransaction([&] {
        Query q(&dm, QStringLiteral("charge"));
        dm.OpenQuery(Statement(QStringLiteral("select fw_id, fw_code, thismonth, znj, ysje, cbdatetime, fwzj, lsfy, rsfy, "
                                              "ydfy, mqfy, dsf, swf, field1, field2, field3, field4, field5, field6, up_yskye from cb "
                                              "where id = ? and isover = 0"),
                               {chargeId}),
                     q);
        // Only an open charge (isover = 0) is recomputed. A missing or closed one throws
        // StaleRecordError.
        if (q.isEmpty())
            throw StaleRecordError();
        // Only the figures CalcLateFee reads are loaded: reading date, items and previous balance.
        ChargeRecord c;
        c.readingDate = dateOf(q, "cbdatetime");
        c.rent = numberOf(q, "fwzj");
        c.amounts = {numberOf(q, "lsfy"), numberOf(q, "rsfy"), numberOf(q, "ydfy"), numberOf(q, "mqfy")};
        c.firstFee = numberOf(q, "dsf");
        c.secondFee = numberOf(q, "swf");
        for (int i = 0; i < 6; ++i)
            c.custom[size_t(i)] = q.number(QStringLiteral("field%1").arg(i + 1));
        c.previousBalance = numberOf(q, "up_yskye");
        CalcLateFee(c, rates, today, wholeYuan);
        // qfday, znj, ysje and ssje are overwritten with the new figures, and dxze with the amount
        // in words.
        dm.Exec(Statement(QStringLiteral("update cb set qfday = ?, znj = ?, ysje = ?, ssje = ?, dxze = ? where id = ?"),
                          {c.overdueDays, RoundCents(c.lateFee), RoundCents(c.amountDue), RoundCents(c.collected),
                           c.amountInWords, chargeId}));
        // Newer open charges carry this one's own amount.
        RefreshOpenCharges(dm, q.integer(QStringLiteral("fw_id")));
        // The stored late fee and amount due are compared with the new ones, and a log entry is
        // written only when something changed.
        const ChangeList changes = ChangeList()
                                       .add(QStringLiteral("滞纳金"), moneyOf(q.value(QStringLiteral("znj"))), RoundCents(c.lateFee))
                                       .add(QStringLiteral("应收金额"), moneyOf(q.value(QStringLiteral("ysje"))),
                                            RoundCents(c.amountDue));
        if (!changes.isEmpty())
            logOperation(dm, QStringLiteral("计算滞纳金"), q.text(QStringLiteral("fw_code")),
                         QStringLiteral("收费编号：%1；结算月份：%2；").arg(chargeId).arg(q.text(QStringLiteral("thismonth")))
                             + changes.text());
    });
}

} // namespace tw
