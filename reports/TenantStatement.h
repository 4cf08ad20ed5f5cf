#pragma once
// 对账单: what the tenant of a room was billed and paid over a period, line by
// line with the running balance, from the room's records of the current
// tenancy:
//  - the first charge at check-in (deposit included) and what was received
//    on it;
//  - each valid charge of the tenancy, billed on its reading date with its
//    own amount (ysje less up_yskye), its late fee on a line of its own, and
//    what was received when it was collected (a charge carried into a newer
//    one is paid with that one);
//  - supplementary charges (中途补费) and what was received on them;
//  - corrections of the balance (a changed previous balance, a forced
//    change) on the day they were made.
// These are exactly the parts of the room account (see registry/RoomAccount.h),
// so the balance after the last line is what the room owes now: its stored
// balance plus the own amounts of its open charges. A positive balance is
// owed, a negative one paid ahead.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace tw {

class TDM;

struct StatementLine {
    // In this order within a day.
    enum class Kind { FirstCharge, Charge, LateFee, Supplementary, Payment, Correction };
    QDate day;
    Kind kind = Kind::Charge;
    QString item;      // 入住首期, 2026年09月费用, 滞纳金, 中途补费, 调整, 收款
    QString detail;    // what it holds: rent, utilities, the method paid by, a correction's reason
    Money billed;      // added to what is owed (negative for a credit)
    Money paid;        // received from the tenant
    Money balance;     // owed after this line; negative: paid ahead
    qint64 sourceId = 0;
};

struct TenantStatement {
    qint64 roomId = 0;
    QString room, office, tenant, phone;
    QDate tenancyStart, contractEnd;
    QDate from, to;            // the period, both days included
    Money opening;             // owed before `from`
    Money billed, paid;        // the sums of the period's lines
    Money closing;             // owed after `to`
    Money depositHeld;         // the deposits taken at check-in and held
    std::vector<StatementLine> lines; // the period's, in date order
};

// The statement of the room's current tenancy over from..to (both
// included). Lines before the tenancy count nothing; a `from` before its
// start opens at nothing. Throws UserError when the room is not let or the
// range is reversed, DbError when the database fails.
TenantStatement BuildTenantStatement(TDM &dm, qint64 roomId, const QDate &from, const QDate &to);

// The let rooms whose number or current tenant contains `typed` (all let
// rooms for an empty text), by room number: the rooms a statement can be
// made for.
struct StatementRoom {
    qint64 roomId = 0;
    QString room, tenant, office;
    QDate tenancyStart;
};
std::vector<StatementRoom> StatementRooms(TDM &dm, const QString &typed);

// The statement as the lines of a list or a print: one row per line with
// the columns day, item, detail, billed, paid, balance (amounts as numbers,
// empty where a line has none), and the named texts of the head and foot
// (room, office, tenant, phone, tenancy, period, opening, sum_billed, sum_paid, closing,
// deposit, state: 欠款 or 预存 or 已结清).
QStringList statementColumns();
QList<QVariantList> statementRows(const TenantStatement &s);
QMap<QString, QString> statementTexts(const TenantStatement &s);

} // namespace tw
