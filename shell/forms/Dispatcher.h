#pragma once
// The dispatcher: every action of the main window, the home pages and the
// other forms ends here. It looks the action up in the registry, makes its
// form code current, shows its caption in the status bar and opens its form.
#include "domain/OperatorRights.h"

#include <QString>

class QAction;
class QWidget;

namespace tw {

// What the dispatcher needs of the main window; the main window registers
// itself as the host while it exists.
class FormHost {
public:
    virtual ~FormHost() = default;
    // Status bar panel 0 := "当前窗体：" + caption.
    virtual void setFormCaption(const QString &caption) = 0;
    // Closes every child window, then the main window.
    virtual void CloseAllWindows() = 0;
    // Brings the home page of the role to the front.
    virtual void ShowHomePage() = 0;
};
void setFormHost(FormHost *host);
FormHost *formHost();

// The one gate of every command: whether the logged-in operator holds the
// right; when not, tells "您没有该功能的操作权限" and answers false, and the
// caller opens and runs nothing.
bool passGate(const QString &right);
bool passGate(Command command);
bool passGateOfForm(int code);

// Opens the form of a code that no action names (a window opened only by a
// button), modally with the caption; tells kNoFunctionMessage when no form
// of that code is registered and shows a refusal of the window.
void OpenFormOfCode(int code, const QString &caption, QWidget *parent);

class Tclass_ctr_form {
public:
    // The shared dispatcher, created on first use.
    static Tclass_ctr_form &instance();

    // Runs an action by its name (the QAction's object name).
    void Execute(const QString &actionName);
    void Execute(QAction *action);

private:
    Tclass_ctr_form() = default;
};

} // namespace tw
