#pragma once
// The first charge of a check-in and the date up to which the rent is then
// paid. Widget-free, no database.
#include "domain/PaymentCycles.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace tw {

// The room's fixed monthly fees: expand13, expand14, field1..field6.
struct RoomFees {
    double first = 0;  // expand13, charged as rzds
    double second = 0; // expand14, charged as rzqt
    std::array<double, 6> custom{};
};

struct FirstChargeInput {
    QString cycle;
    double rent = 0;    // fwzj: monthly rent, or daily rent for the daily cycle
    QDate start;        // startdate
    QDate end;          // enddate
    QString payDay;     // jfdate as text; "0" is the last day of the month
    double deposit = 0; // sbyj
    RoomFees fees;
    bool wholeYuan = false; // the setting "金额取整"
    int previousDays = 0;   // rzfzts before the computation
};

struct FirstCharge {
    double firstRent = 0; // yjfy
    int days = 0;         // rzfzts
    double firstFee = 0;  // rzds
    double secondFee = 0; // rzqt
    std::array<double, 6> custom{};
    double total = 0;     // hj and ysje
};

// The deposits, the rent of the first period and the room's fees for it:
// a month-based cycle charges the part of the month up to the pay day (N of
// A days) plus the further months of the cycle; the daily cycle the days
// from start to end. Fees to the cent, rent and total through RoundMoney.
FirstCharge CalcFirstCharge(const FirstChargeInput &in);

// The total again after an amount was changed by hand.
double FirstChargeTotal(const FirstCharge &charge, double deposit, bool wholeYuan);

// The date up to which the first charge pays the rent, the day its period
// ends: the pay day (clamped to the month's length; "0" or "00" the month's
// last day) K - 1 months after the start month when the start is before the
// pay day, K months after it otherwise (K the cycle's months, 12 a year).
// Not used for the daily cycle.
QDate CalcRentValidUntil(const QString &cycle, const QString &payDay, const QDate &start);

// The pay day of a new tenancy: the default pay day of the settings, or for
// "-1" the day before the check-in (0, month end, when checking in on the
// 1st, 30th or 31st).
int DefaultPayDay(const QString &settingsPayDay, const QDate &today);

// The contract end of a new tenancy: one year after the start, less a day.
QDate DefaultContractEnd(const QDate &start);

} // namespace tw
