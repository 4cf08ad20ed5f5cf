#pragma once
// Operator rights: the boolean columns of an operator record and the control
// each one enables. The one table here serves the login (which applies the
// rights) and the operator editor (which shows them with their captions).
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

// Sets the enabled state of every control of the scope.
void applyRights(const QHash<QString, bool> &rights, RightScope scope, RightsTarget &target);

} // namespace tw
