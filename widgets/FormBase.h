#pragma once
// Opening forms, and the base of the generic forms that the dispatcher opens.
#include "base/AmountInWords.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <utility>

class QMainWindow;

namespace tw {

// "没有该功能,请于供应商联系!": shown for actions without a form and by
// windows that cannot work without a database.
inline const QString kNoFunctionMessage = QStringLiteral("没有该功能,请于供应商联系!");

// Loads the program's icons and images (":/icons/..."), which live in the
// window library. Safe to call more than once; the main window calls it.
void initialiseFormResources();

// The program's main window: forms are centred on it and multiple-document
// children are placed in it. Set by the main window itself.
void setFormsMainWindow(QMainWindow *window);
QMainWindow *formsMainWindow();
// The window a new modal form should sit above: the innermost open modal
// form, else the main window (nullptr when there is none).
QWidget *formsParentWindow();

// Makes Enter and Return move the focus to the next control of a window, as
// Tab does. On a push button Enter still presses it (or the default button),
// and multi-line editors keep their Enter. Installed on the window; owned by it.
class EnterMovesFocus : public QObject {
public:
    explicit EnterMovesFocus(QWidget *window);
    static void install(QWidget *window) { new EnterMovesFocus(window); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
};

// Base of the forms the dispatcher opens. Enter moves to the next control,
// Esc closes the form, and when the form is destroyed the previous form code
// becomes current again, so that a form that opened this one through the
// dispatcher sees its own code once more.
class TwDialog : public QDialog {
    Q_OBJECT
public:
    explicit TwDialog(QWidget *parent = nullptr);
    ~TwDialog() override;
};

// Properties of the windows ShowForm shows:
// - "formCode": the form code the window was opened under;
// - "showsOnly": set by whoever opens a list or report that needs no answer
//   (see ShowForm);
// - "keepsFormCode": the window is not part of the nesting of form codes
//   and leaves them alone when it goes.
inline constexpr char kFormCodeProperty[] = "formCode";
inline constexpr char kShowsOnlyProperty[] = "showsOnly";
inline constexpr char kKeepsFormCodeProperty[] = "keepsFormCode";

class TclassFormBase {
public:
    // Shows a form the caller has just created (and hands over). A dialog gets
    // the caption when it is not empty, is centred on the main window, shown
    // modally and destroyed when it closes; the result of its exec() is
    // returned. A dialog marked "showsOnly" and opened from the main window
    // (not from another window, nor on a read-only page) is shown beside the
    // main window instead, without waiting (result 0), and destroyed when it
    // closes; asked for again while open, it comes to the front. Any other widget is a multiple-document child: it is placed in
    // the main window and shown there (result 0).
    static int ShowForm(QWidget *form, const QString &caption);

    template <class Form, class... Args>
    static int ShowForm(const QString &caption, Args &&...args)
    {
        return ShowForm(new Form(std::forward<Args>(args)...), caption);
    }

    // Amount in Chinese capital numerals, as printed on receipts.
    static QString AmountInWords(const QString &amount) { return tw::AmountInWords(amount); }
};

} // namespace tw
