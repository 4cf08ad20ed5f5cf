#include "widgets/FormBase.h"

#include "base/AppState.h"
#include "widgets/WindowMemory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

// Outside any namespace, as the resource macro requires.
static void loadResources() { Q_INIT_RESOURCE(resources); }

namespace tw {

void initialiseFormResources() { loadResources(); }

namespace {
QPointer<QMainWindow> g_mainWindow;
} // namespace

void setFormsMainWindow(QMainWindow *window) { g_mainWindow = window; }
QMainWindow *formsMainWindow() { return g_mainWindow.data(); }

QWidget *formsParentWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return g_mainWindow.data();
}

EnterMovesFocus::EnterMovesFocus(QWidget *window) : QObject(window), window_(window)
{
    window->installEventFilter(this);
}

bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget *focus = window_->focusWidget();
    // Push buttons keep Enter; check boxes and radio buttons move on like edits.
    if (!focus || qobject_cast<QPushButton *>(focus) || qobject_cast<QToolButton *>(focus)
        || qobject_cast<QTextEdit *>(focus)
        || qobject_cast<QPlainTextEdit *>(focus))
        return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &tab);
    // Entering a group of radio buttons lands on its chosen button.
    if (auto *radio = qobject_cast<QRadioButton *>(window_->focusWidget()); radio && !radio->isChecked()) {
        if (QButtonGroup *group = radio->group(); group && group->exclusive() && group->checkedButton())
            group->checkedButton()->setFocus(Qt::TabFocusReason);
    }
    return true;
}

TwDialog::TwDialog(QWidget *parent) : QDialog(parent) { EnterMovesFocus::install(this); }

TwDialog::~TwDialog()
{
    // A window open beside the work was not part of the codes' nesting.
    if (!property(kKeepsFormCodeProperty).toBool())
        appState().restorePreviousFormCode();
}

namespace {

void centreOn(QWidget *form, QWidget *anchor)
{
    restoreWindowLayout(form);
    QRect area;
    if (anchor && anchor->isVisible())
        area = anchor->frameGeometry();
    else if (QScreen *screen = form->screen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    QRect r = form->frameGeometry();
    r.moveCenter(area.center());
    if (QScreen *screen = form->screen()) {
        // Keep the title bar reachable on small screens.
        const QRect avail = screen->availableGeometry();
        r.moveLeft(qBound(avail.left(), r.left(), qMax(avail.left(), avail.right() - r.width())));
        r.moveTop(qBound(avail.top(), r.top(), qMax(avail.top(), avail.bottom() - r.height())));
    }
    form->move(r.topLeft());
}

} // namespace

int TclassFormBase::ShowForm(QWidget *form, const QString &caption)
{
    if (!form)
        return 0;
    auto *dialog = qobject_cast<QDialog *>(form);
    if (!dialog) {
        // A multiple-document child shows itself in the main window.
        QMainWindow *main = formsMainWindow();
        auto *mdi = main ? qobject_cast<QMdiArea *>(main->centralWidget()) : nullptr;
        if (!mdi && main)
            mdi = main->centralWidget() ? main->centralWidget()->findChild<QMdiArea *>() : nullptr;
        if (!caption.isEmpty())
            form->setWindowTitle(caption);
        if (mdi) {
            QMdiSubWindow *sub = mdi->addSubWindow(form);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
        } else {
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->show();
        }
        return 0;
    }

    // Sit above the main window or the form that opened this one.
    QWidget *owner = formsParentWindow();
    if (owner && owner != dialog && dialog->parentWidget() != owner)
        dialog->setParent(owner, dialog->windowFlags() | Qt::Dialog);
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    // The window keeps the code it was opened under (its help page, its
    // remembered size).
    if (!dialog->property(kFormCodeProperty).isValid())
        dialog->setProperty(kFormCodeProperty, appState().currentFormCode);

    // A window that only shows (a list, a report) opened from the main
    // window stays open beside the work; one that needs an answer, one opened
    // from another window and any on a read-only page are modal.
    QMainWindow *main = formsMainWindow();
    if (dialog->property(kShowsOnlyProperty).toBool() && main && main->isVisible() && owner == main
        && !appState().readOnly()) {
        dialog->setProperty(kKeepsFormCodeProperty, true);
        // The same list asked for again comes to the front.
        const QVariant code = dialog->property(kFormCodeProperty);
        for (QDialog *open : main->findChildren<QDialog *>(Qt::FindDirectChildrenOnly)) {
            if (open != dialog && open->isVisible() && open->property(kShowsOnlyProperty).toBool()
                && open->property(kFormCodeProperty) == code) {
                delete dialog;
                open->raise();
                open->activateWindow();
                return 0;
            }
        }
        dialog->setWindowModality(Qt::NonModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose, true);
        centreOn(dialog, main);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { rememberWindowLayout(dialog); });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
        return 0;
    }

    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    centreOn(dialog, formsMainWindow());

    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    if (guard)
        rememberWindowLayout(guard.data());
    delete guard.data();
    return result;
}

} // namespace tw
