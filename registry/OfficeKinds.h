#pragma once
// The registers around the rented property and the records of the office,
// kept with the second base-information window: decoration deposits, service
// companies, announcements, work requests, consignors, safety inspections,
// weekly reports (entry and review), leader tasks, work contact sheets and
// client changes. Those of them with long texts live in `baseinfo1`. Also
// the lists of the two decision windows (work-request approval, task
// execution). Their editing cycle is the base-information editor's
// (Tclass_ctr_Baseinfo).
#include "domain/BaseinfoKinds.h"

namespace tw {

namespace formcode {
inline constexpr int DecorationDeposits = 19;
inline constexpr int ServiceCompanies = 100;
inline constexpr int Announcements = 160;
inline constexpr int WorkRequests = 176;
inline constexpr int WorkApproval = 177;
inline constexpr int Consignors = 190;
inline constexpr int SafetyInspections = 191;
inline constexpr int WeeklyReports = 192;
inline constexpr int WeeklyReportReview = 193;
inline constexpr int LeaderTasks = 196;
inline constexpr int TaskExecution = 197;
inline constexpr int ContactSheets = 199;
inline constexpr int ClientChanges = 204;
} // namespace formcode

// The first text of a new weekly report: its headings, lines ended by CR LF.
QString weeklyReportTemplate();

// Every kind of the second editor window, in form-code order.
const QList<BaseinfoKind> &officeKinds();
// The kind of a form code; nullptr when the second window does not serve it.
const BaseinfoKind *officeKind(int formCode);

// The list and the boxes of a decision window: the record shown read-only
// in the input panel, the decision in a box of its own.
struct DecisionKind {
    BaseinfoKind kind;
    QString decideCaption;   // "审批" / "确定"
    QString withdrawCaption; // "取消审批" / "取消执行"
    QString nothingToDecide;   // on an empty list
    QString decided;           // after recording
    QString nothingToWithdraw; // on an empty list
    QString withdrawn;         // after withdrawing
};
// Work-request approval (177) and task execution (197); nullptr for other codes.
const DecisionKind *decisionKind(int formCode);

} // namespace tw
