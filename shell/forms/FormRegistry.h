#pragma once
// The forms the dispatcher opens, by form code. Each window registers a
// factory for its codes; several codes may share one window class, which
// then picks its page by the current form code.
#include <QDialog>
#include <functional>

namespace tw {

using FormFactory = std::function<QDialog *(QWidget *parent)>;

// Registers (or replaces) the factory of a form code.
void registerForm(int code, FormFactory factory);
void unregisterForm(int code);
bool hasForm(int code);
// Every code with a registered form, in ascending order.
QList<int> registeredFormCodes();
// A new form of the code, or nullptr when none is registered.
QDialog *createForm(int code, QWidget *parent);

// Registers every window of the program with the dispatcher, the home pages
// and the main window's closing step. Called once at start-up, before the
// main window is created.
void registerProgramForms();

} // namespace tw
