#pragma once
// Helpers the edit windows share.
#include "base/Records.h"
#include <QMenu>
#include <QWidget>
#include <functional>

class QDialog;
class QHBoxLayout;
class QSplitter;

namespace tw {

class TDM;

// The tag of a control: the form code it belongs to (property "tag").
inline void setTag(QWidget *w, int formCode) { w->setProperty("tag", formCode); }

// Inverts the enabled state of every button, grid and group box of a form;
// with taggedOnly, only of those whose tag is the current form code. Used to
// switch a window between its browse and its edit state.
void ToggleEditMode(QWidget *form, bool taggedOnly);

// Enables or disables every item of a pop-up menu.
void SetMenuEnabled(QMenu *menu, bool enabled);

// The right-aligned row of a dialog's 确定 (named "confirm", runs confirm)
// and 返回 (rejects the dialog); Enter presses neither.
QHBoxLayout *confirmButtons(QDialog *dialog, const std::function<void()> &confirm);

// Asks "是否要删除该" + noun; true on Yes.
// Asks "是否要删除该" + noun; with what (the record: room, tenant, month,
// amounts) the question names it and says a deletion is for good.
bool AskDelete(const QString &noun, const QString &what = {});
// The current record as a question names it: room, tenant, month and the
// amounts it holds ("房号 A#101，张三，2026年12月，应收 ¥1,200.00，实收 ¥1,200.00").
QString recordSummary(const Records &q);

// Locks (or unlocks) the current record of the list for the current
// operator; a refusal is shown.
void ChangeRowLock(Records &q, bool lock);

// Asks "是否要删除该" + noun; on Yes deletes the current record of the list.
// True when a record was deleted. On an empty list the question is asked but
// nothing is deleted. A refused delete (changed by someone else, database
// error) is shown and gives false.
bool ConfirmDelete(Records &q, const QString &noun);

// A list over the entries that edit it, split so the operator can give
// either more room (the split is remembered with the window's size). The
// entries scroll within their part, so the window's commands below stay in
// sight on a small screen.
QSplitter *listOverEntries(QWidget *list, const QList<QWidget *> &entries, QWidget *parent);

} // namespace tw
