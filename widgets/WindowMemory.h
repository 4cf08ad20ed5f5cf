#pragma once
// Window sizes and splitter positions remembered per operator, in
// windows.ini of the data folder.
class QWidget;

namespace tw {

// Gives a window about to be shown the size the operator last left it at
// (else the size it asked for, else its size hint), never larger than the
// screen it opens on, and its splitters their remembered positions.
void restoreWindowLayout(QWidget *window);

// Remembers the window's size and splitter positions for the operator.
void rememberWindowLayout(QWidget *window);

// Bounds a window to the available area of its screen (keeping at least
// its minimum size where the screen allows).
void fitWindowToScreen(QWidget *window);

} // namespace tw
