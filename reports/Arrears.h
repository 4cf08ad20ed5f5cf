#pragma once
// 欠费明细: who owes how much and since when, on a given day.
//
// What a room owes is its room account: the stored balance (baseinfo.yskye,
// what is owed outside the open charges, negative for a credit) plus the own
// amount (ysje - up_yskye) of every open valid charge (cb with isover = 0
// and istrue = 1). Nothing is received on an open charge: collecting closes
// it and carries what is left into the balance. This is the amount the
// cashier asks for on the room's newest open charge and what the room's
// balance shows when it has none. A let room owing more than nothing is in
// arrears; one owing less has paid ahead.
//
// Each part is due from its own date: an open charge from its reading date
// (cbdatetime, where the late fee counts from; the pay date of its month
// without one), the balance from the reading date of the room's newest
// collected charge of the current tenancy (the tenancy's start without
// one). A credit pays the oldest parts first; what is left is aged in
// buckets of 0-30, 31-60, 61-90 and over 90 days past due.
//
// The administrator's home page counts something else as 欠费房数: let rooms
// whose rent is paid only up to a day before today (zjyxq), whatever they
// owe. That count is kept beside the figures as rentRunOut.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tw {

class TDM;

// One part of what a room owes, due from `due`; `month` is its billing
// month (yyyymm, 0 for the balance when no charge gives one).
struct DebtPart {
    Money amount; // negative: a credit or a correction in the tenant's favour
    QDate due;
    int month = 0;
};

struct AgeingBuckets {
    Money upTo30, upTo60, upTo90, over90;
    Money total() const { return upTo30 + upTo60 + upTo90 + over90; }
    AgeingBuckets &operator+=(const AgeingBuckets &o);
};

// What is left of the parts after the credits pay the oldest ones first,
// aged on `day` (a part not yet due counts in the first bucket). The
// oldest part left unpaid is given in oldest (amount, due date, month);
// nothing is aged when the parts add up to nothing or less.
struct Ageing {
    AgeingBuckets buckets;
    DebtPart oldest;
    int daysOverdue = 0; // days from the oldest unpaid part's due date, 0 when not yet due
};
Ageing AgeDebts(std::vector<DebtPart> parts, const QDate &day);

struct ArrearsRow {
    qint64 roomId = 0;
    QString office;   // 管理处 (expand30)
    QString building; // 楼栋号 (expand7)
    QString room;     // 房号
    QString tenant;   // the current tenancy's client
    QString phone;
    Money owed;       // negative: paid ahead
    int oldestMonth = 0; // yyyymm of the oldest unpaid part, 0 when it has none
    QDate oldestDue;
    int daysOverdue = 0;
    AgeingBuckets ageing;
    QDate rentPaidUpTo; // zjyxq
};

struct ArrearsTotal {
    QString office, building; // building empty for an office's total
    int rooms = 0;
    Money owed;
    AgeingBuckets ageing;
};

struct ArrearsReport {
    QDate day;
    std::vector<ArrearsRow> owing;     // largest amount first
    std::vector<ArrearsRow> paidAhead; // largest credit first; owed negative
    std::vector<ArrearsTotal> byBuilding; // by office, then building
    std::vector<ArrearsTotal> byOffice;
    ArrearsTotal overall;
    Money paidAheadTotal; // negative
    int rentRunOut = 0;   // the home page's 欠费房数
};

// The arrears of every let room on `day`, read in a fixed number of
// statements. Throws DbError when a statement fails.
ArrearsReport BuildArrears(TDM &dm, const QDate &day);

} // namespace tw
