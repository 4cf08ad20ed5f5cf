#pragma once
// Helpers the edit windows share.
#include <QMenu>
#include <QWidget>

namespace tw {

// The tag of a control: the form code it belongs to (property "tag").
inline void setTag(QWidget *w, int formCode) { w->setProperty("tag", formCode); }

// Inverts the enabled state of every button, grid and group box of a form;
// with taggedOnly, only of those whose tag is the current form code. Used to
// switch a window between its browse and its edit state.
void ToggleEditMode(QWidget *form, bool taggedOnly);

// Enables or disables every item of a pop-up menu.
void SetMenuEnabled(QMenu *menu, bool enabled);

} // namespace tw
