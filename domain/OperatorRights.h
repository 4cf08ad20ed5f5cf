#pragma once
// Operator rights: the boolean columns of an operator record and the control
// each one enables. The one table here serves the login (which applies the
// rights) and the operator editor (which shows them with their captions).
#include "base/AppState.h"
#include "base/Records.h"
#include <QHash>
#include <QList>
#include <QString>

namespace tw {


enum class RightScope {
    None,     // shown in the editor only; no control depends on it
    Toolbar,  // a toolbar button; control = the action name of the button
    HomePage, // a button of the administrator home page; control = its caption
};

struct OperatorRight {
    QString column;        // boolean column of the operator record
    QString editorCaption; // caption in the operator editor
    RightScope scope = RightScope::None;
    QString control;       // action name (toolbar) or button caption (home page)
};

// Every rights column in editor order.
const QList<OperatorRight> &operatorRights();
// The rights of one scope.
QList<OperatorRight> operatorRights(RightScope scope);

// Something whose controls are enabled by rights: the main window for the
// toolbar, the administrator home page for its buttons.
class RightsTarget {
public:
    virtual ~RightsTarget() = default;
    virtual void setRightEnabled(const QString &control, bool enabled) = 0;
};

// The rights of the current record of a query holding operator rows; a
// missing or null column counts as no right.
QHash<QString, bool> rightsOf(const Records &q, int row);

// What an operator without the right of a command is told; nothing opens.
inline const QString kNoRightMessage = QStringLiteral("您没有该功能的操作权限");
// A right no operator record has: what a command without an entry needs.
inline const QString kUnknownRight = QStringLiteral("?");

// The right the window of a form code needs; empty when anyone logged in may
// open it; kUnknownRight for a code the table does not know.
QString rightOfForm(int code);

// Commands that are not windows of a form code: the room window's and the
// board's commands, and the dangerous operations.
enum class Command {
    CheckIn,
    CheckOut,
    SettleAndCollect,
    Supplementary,
    Booking,
    CheckInCorrection,
    ForcedChange,
    RoomChange, // adding, editing, deleting, marking and locking rooms
    BatchRooms,
    LedgerDetail,
    Settlement, // settling a month's readings (also from the command line)
    Backup,
    Restore,
    Clearing,
};
QString rightOfCommand(Command command);

// Whether the logged-in operator holds the right (always before any operator
// logged in, and on a database without operators).
bool operatorHolds(const QString &right);
// Throws UserError(kNoRightMessage) unless the operator holds the right: the
// business functions of the dangerous operations check again.
void requireRight(const QString &right);
// Makes the rights the logged-in operator's; from now on they are enforced.
void grantRights(const QHash<QString, bool> &rights);

// The roles an operator record may be entered as.
struct RoleColumn {
    Role role;
    QString column;
    QString caption;
};
const QList<RoleColumn> &roleColumns();
bool mayEnterRole(const Records &q, int row, Role role);

// Sets the enabled state of every control of the scope.
void applyRights(const QHash<QString, bool> &rights, RightScope scope, RightsTarget &target);

} // namespace tw
