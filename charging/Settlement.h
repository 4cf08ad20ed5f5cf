#pragma once
// The settlement engine: one charge record (cb) of one let room for one
// billing month, from the meter readings, the tenancy and the room's prices.
//
// The computations take every value they need as parameters and return the
// charge's values; they neither read the database nor show anything. The
// loaders below read what they need, and SaveSettledCharge stores a charge.
// Utilities are always taken in the order cold water, hot water,
// electricity, gas (the columns ls, rs, df, mq).
#include "base/AppState.h"
#include "data/Sql.h"
#include "tenancy/FirstCharge.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <QList>
#include <optional>
#include <vector>

namespace tw {

class TDM;

enum Utility { ColdWater = 0, HotWater = 1, Power = 2, Gas = 3 };
using PerUtility = std::array<double, 4>;

// One charge record (table cb) as the engine and its callers fill it.
struct ChargeRecord {
    qint64 id = 0;              // from NextId("cb") when stored
    qint64 roomId = 0;          // fw_id
    QString roomCode;           // fw_code
    QString internalCode;       // fwcode
    QString office;             // glc
    QString waterMeter;         // zsb: the room's main water meter (expand6)
    QString powerMeter;         // zdb
    qint64 clientId = 0;        // kh_id
    QString contact, phone, idNumber; // lxr, lxdh, sfzh
    int residents = 0;          // mans
    QString month;              // thismonth, yyyymm
    QString previousMonth;      // upthismonth
    QDate readingDate;          // cbdatetime
    QDate previousReadingDate;  // up_cbdatetime
    int payDay = 0;             // jfdate (0: month end)
    int readingDay = 0;         // jfdate1: days of the billing month
    QDate periodFrom, periodTo; // cb_update, cb_thisdate
    QDate contractStart;        // zfdate
    QDate contractEnd;          // enddate
    QString cycle;              // jzlx
    double newRent = 0;         // fwzj_new
    QDate rentValidUntil;       // zjyxq after this settlement
    PerUtility readings{};         // ls, rs, df, mq
    PerUtility previousReadings{}; // upls, uprs, upydl, upmqyl
    std::array<bool, 4> meterReplaced{}; // isls, isrs, isdb, ismq: usage typed
    PerUtility usages{};           // lsyl, rsyl, ydl, mqyl
    PerUtility previousUsages{};   // up_ls1, up_rs1, up_db1, up_mq1
    PerUtility prices{};           // sfprice, rsprice, dfprice, mqprice
    PerUtility amounts{};          // lsfy, rsfy, ydfy, mqfy
    double rent = 0;            // fwzj
    double firstFee = 0;        // dsf (and dsf1)
    double secondFee = 0;       // swf (and swf1)
    std::array<double, 6> custom{}; // field1..field6
    double previousBalance = 0; // up_yskye
    double total = 0;           // zj
    double amountDue = 0;       // ysje
    double collected = 0;       // ssje
    double lateFee = 0;         // znj
    int overdueDays = 0;        // qfday
    QString amountInWords;      // dxze
    bool byReading = true;      // iscb
    QString settledBy;          // oprman_cb
    QString photo;              // photo: the meter photo's file in meter_photos
    QDate rentFrom;             // rent_from: the paid-up date the rent is billed from
    int rentMonths = 0;         // rent_months: months of rent billed (days for the daily cycle)
    int catchUpMonths = 0;      // of them, months before the billing month's own period
    int previousChargeMonth = 0; // the month of the charge the previous readings come from (0: none)

    int year() const { return month.left(4).toInt(); }
    int monthOfYear() const { return month.mid(4, 2).toInt(); }
    // The period's charges without the previous balance and the late fee.
    double periodCharges() const;
};

// The current tenancy of a room (client_into with istrue) and its client.
struct SettlementTenancy {
    qint64 id = 0;
    qint64 clientId = 0;     // kh_id
    QString contact, phone, idNumber; // the client's name, expand4, expand2
    QString cycle;           // jzlx
    QString payDay;          // jfdate as text
    int residents = 0;       // jznum
    QDate start, end;        // startdate, enddate
    bool noFirstFee = false;  // isdsf
    bool noSecondFee = false; // isswf
    std::array<bool, 4> notMetered{}; // isls, isrs, isdf, ismq
    PerUtility initialReadings{};     // ls, rs, df, mq at check-in
    QDate initialReadingDate;         // cs_cb_date
};

// The room's terms a settlement charges by (baseinfo, flag 4).
struct SettlementRoom {
    qint64 id = 0;
    QString code, internalCode, office, waterMeter, powerMeter;
    double rent = 0;             // expand5 (monthly)
    RoomFees fees;               // expand13, expand14, field1..field6
    bool sharesColdWater = false; // expand11
    double coldWaterPerResident = 0; // expand12
    PerUtility prices{};         // z2, z1, z3, z4 (in utility order); empty is 0
    QDate rentValidUntil;        // zjyxq: the rent is billed up to this date
    double balance = 0;          // yskye, positive when owed
    double openCharges = 0;      // own amounts of the open charges of earlier months
};

// The latest valid charge of the previous period (readings and usages).
struct PreviousCharge {
    PerUtility readings{};
    PerUtility usages{};
    QDate readingDate;
    QString month; // its billing month
};

// The rent a settlement of a billing month bills. Rent is billed from the
// date the room's rent is paid up to, never for days already covered: when
// that date lies in the billing month or before it, from there to the pay
// day one period after the billing month's pay day, the months in between
// included ("catch-up" months that were never settled); when it lies after
// the billing month, none. The daily cycle bills the days from the paid-up
// date to the billing month's pay day. Without a paid-up date one period
// from the billing month's pay day.
struct RentBilling {
    int months = 0;        // months billed (days for the daily cycle); 0: none
    int catchUpMonths = 0; // of them, months before the billing month's period
    QDate from, to;        // from the paid-up date to the new paid-up date
    double amount = 0;
};
RentBilling RentFor(const QString &cycle, const QString &payDay, const QDate &paidUpTo, const QString &month,
                    double rent);

// The pay date of a pay day in a month: "0" (or "00") the last day, a day
// past the month's end its last day.
QDate PayDate(const QString &payDay, int year, int month);

// The settings a settlement depends on.
struct SettlementPolicy {
    bool wholeYuan = false;    // cs.ismoney
    bool monthlyReading = false; // cs.iscb: fixed fees not multiplied by the cycle
    QString rentSetting = QStringLiteral("0"); // sf_zj of login.ini
    // Captions of cold water, hot water, electricity and gas for the messages.
    std::array<QString, 4> captions{QStringLiteral("冷水"), QStringLiteral("热水"), QStringLiteral("电表"),
                                    QStringLiteral("煤气")};
    // "0": every let room is settled each month; otherwise the batch lists
    // only the rooms whose rent is due (paid up to the billing month or
    // before it). Rent itself is billed by the paid-up date either way.
    bool rentEveryPeriod() const { return rentSetting == QLatin1String("0"); }
    // The meter captions of fields.ini in utility order.
    static std::array<QString, 4> captionsOf(const FieldCaptions &f) { return {f.ls, f.rs, f.db, f.mq}; }
};

// The late-fee settings (cs: znl, fday, khbh, start_n).
struct LateFeeRates {
    double rentRate = 0;  // znl, per day on the rent
    int rentGraceDays = 0; // fday
    double feeRate = 0;   // khbh, per day on the other charges
    int feeGraceDays = 0; // start_n
};

// The month before yyyymm, and the month one period before it ("年交租" the
// same month a year earlier; monthly and daily cycles the month before).
QString PreviousMonth(const QString &month);
QString PreviousPeriodMonth(const QString &month, const QString &cycle);
// The month whose charge holds the readings a settlement of `month` starts
// from: the month before when every month is read (cs.iscb), else one
// payment period back.
QString ReadingPreviousMonth(const QString &month, const QString &cycle, bool monthlyReading);

// The day a pay day stands for in a month: "0" the month's last day, a day
// the month does not have (29 to 31) its last day.
int PayDayIn(const QString &payDay, int year, int month);

// The settlement controller. Its working values are those of the last
// settlement: the previous billing month and the shared cold-water charge.
// The settlement engine: functions of their inputs alone, with no state
// between calls (two workstations, or two threads, may settle side by side).
class Tclass_ctr_CB {
public:
    Tclass_ctr_CB() = delete;

    // Brings the previous period into the charge: upthismonth, the previous
    // readings and usages (from `previous`, or without one the tenancy's
    // initial readings with usages 0), up_cbdatetime, the current readings
    // preset to the previous ones, and the rent period from the pay day of
    // the billing month to one period later. Does nothing for an empty pay
    // day and returns false then.
    static bool PrepareReading(ChargeRecord &charge, const QString &month, const QString &cycle, const QString &payDay,
                               const std::optional<PreviousCharge> &previous, const SettlementTenancy &tenancy);

    // Computes usages, prices, rent, fees, balance carried in and the total
    // of charge.month. Throws FieldError (field ls, rs, df or mq) with the
    // utility's message at the first reading below its previous reading;
    // `charge` is left as it was then.
    static ChargeRecord Settle(const ChargeRecord &charge, const SettlementTenancy &tenancy, const SettlementRoom &room,
                               const SettlementPolicy &policy);
};

// The rent-valid-until date after a settlement read on `readingDate`: one
// period later on the pay day ("0", "00" and days past the month's end: the
// last day). Null for the daily cycle.
QDate NextRentValidUntil(const QString &cycle, const QString &payDay, const QDate &readingDate);

// The late fee of an open charge on `today`: overdue days past each grace
// period (none before it), the fee on the rent and on the other charges
// (never below 0), the amount due with the previous balance, through
// RoundMoney, and its words. Sets overdueDays, lateFee, amountDue,
// collected and amountInWords.
void CalcLateFee(ChargeRecord &charge, const LateFeeRates &rates, const QDate &today, bool wholeYuan);
LateFeeRates lateFeeRates(const QString &znl, const QString &fday, const QString &khbh, const QString &start_n);

// --- reading and storing -------------------------------------------------

// A new charge of `month` for the room: the room columns, and the client,
// pay day, start and cycle of the tenancy.
ChargeRecord NewCharge(const SettlementRoom &room, const SettlementTenancy &tenancy, const QString &month);

// What a settlement of one room works on.
struct SettlementStart {
    ChargeRecord charge;
    SettlementTenancy tenancy;
    SettlementRoom room;
    // Whether the previous readings come from an earlier charge (not from
    // the tenancy's initial readings), so that previous usages exist.
    bool hasPreviousCharge = false;
};

// Room selection of a settlement: the room's current tenancy and terms, a
// new charge of `month` for it with the previous period brought in
// (PrepareReading). Throws UserError("该房间还未出租,不能进行结算处理!") when the
// room is not let.
SettlementStart BeginSettlement(TDM &dm, qint64 roomId, const QString &month);

// The readings of each room's newest valid charge before `month` (the last
// readings billed), keyed by room id; rooms without one are left out.
QHash<qint64, PreviousCharge> LastBilledReadings(TDM &dm, const QList<qint64> &roomIds, const QString &month);

// The same for several rooms at once, in their order; rooms that are not
// let are left out. The previous charge of a room is the newest valid one
// of its previous period month, else of the month before the billing month.
// `known`: the rooms' last readings billed, when the caller read them already.
std::vector<SettlementStart> BeginSettlements(TDM &dm, const QList<qint64> &roomIds, const QString &month,
                                              const QHash<qint64, PreviousCharge> *known = nullptr);

// The room has a valid charge of the month already; nothing was written.
// Also what a save tells when another workstation stored that charge after
// this one's check (the database holds the rule of one valid charge per
// room and month).
class MonthAlreadySettled : public UserError {
public:
    MonthAlreadySettled()
        : UserError(QStringLiteral("一个房号,一个月只能结算一次，如果是退房，请在退房的地方直接退房处理！")) {}
};

// Refuses (FieldError naming the room and the figure) a charge with a
// reading, price or amount outside its field's range: what a room's data or
// a typed reading would otherwise store as an infinite or absurd bill. Both
// saves below check every charge with it before anything is written.
void CheckChargeNumbers(const ChargeRecord &c);

// Stores a new charge in one transaction: what the room owes before it is
// read again inside it (another workstation may have changed it since the
// settlement was computed) and the total follows it; the record gets its id
// (unless it has one) and is inserted valid and unpaid, and the room's rent
// is then paid up to the charge's new paid-up date. Returns the id. Throws
// MonthAlreadySettled when the room has a valid charge of the month by then,
// UserError when it has one of a later month or its paid-up date moved since
// the charge was computed.
qint64 SaveSettledCharge(TDM &dm, ChargeRecord &charge, bool wholeYuan);
// The same for many charges, all in one transaction.
void SaveSettledCharges(TDM &dm, std::vector<ChargeRecord> &charges, bool wholeYuan);

// What SaveSettledChargesTogether checks the charges against: for each of
// the rooms, as it stands now, its balance, paid-up date, newest valid
// charge's month and what its open charges of months before `month` owe.
QHash<qint64, QVariantList> ReadRoomStates(TDM &dm, const QList<qint64> &roomIds, const QString &month);
// Saves settled charges as SaveSettledCharge does, each in a transaction of
// its own, all sent to the database together (a monthly batch): each
// charge's room must still stand as `states` read it and its tenancy
// (tenancyIds, in the order of the charges) must still be current, which is
// checked, with the room locked, before anything of it is written. Ids must
// be drawn. Returns how many of the charges, from the first, landed; nothing
// of the next one or of any after it was written (its checks failed, its
// room changed since it was read, or the database refused it): the caller
// saves it on its own, where its message is found, and the rest again.
size_t SaveSettledChargesTogether(TDM &dm, std::vector<ChargeRecord> &charges, const std::vector<qint64> &tenancyIds,
                                  const QHash<qint64, QVariantList> &states);

// The columns of a stored charge and its values in their order (the
// record valid, unpaid).
const QStringList &chargeColumns();
QVariantList chargeValues(const ChargeRecord &charge);
// The insert of one charge record with all its columns.
Statement chargeInsertStatement(const ChargeRecord &charge);
// Inserts the charge record (valid, unpaid, with its id). Throws
// MonthAlreadySettled when the room has a valid charge of the month.
void InsertCharge(TDM &dm, const ChargeRecord &charge);

// Settles one let room for `month` read on `readingDate` with the current
// readings as preset (a room without reading inputs), completes the dates
// and stores the charge. Throws UserError as BeginSettlement and Settle do.
ChargeRecord SettleRoom(TDM &dm, qint64 roomId, const QString &month, const QDate &readingDate,
                        const SettlementPolicy &policy, const QString &op);

// SettleRoom for every let room of roomIds (the others are left out), all
// stored in one transaction. Returns the stored charges.
std::vector<ChargeRecord> SettleRooms(TDM &dm, const QList<qint64> &roomIds, const QString &month,
                                      const QDate &readingDate, const SettlementPolicy &policy, const QString &op);

// Recomputes the late fee of a stored open charge on `today` and saves it.
void ApplyLateFee(TDM &dm, qint64 chargeId, const LateFeeRates &rates, const QDate &today, bool wholeYuan);

} // namespace tw
