/*
 * Implements the notifier's four messages as Qt message boxes parented to whichever window is
 * active. Each box goes through one helper that runs it on the application's thread and hands the
 * button pressed back to the calling thread.
 */
#include "shell/forms/MessageBoxNotifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace tw {

namespace {
template <class F>
auto onUiThread(F f) -> decltype(f())
{
    if (QThread::currentThread() == qApp->thread())
        return f();
    // Value-initialised first, so it has a defined value before the UI thread writes the answer.
    decltype(f()) result{};
    // From another thread the caller blocks until the UI thread has run f, so capturing result and
    // f by reference stays valid for the whole call.
    QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

void MessageBoxNotifier::inform(const QString &text, const QString &title)
{
    onUiThread([&] { return QMessageBox::information(QApplication::activeWindow(), title, text); });
}

void MessageBoxNotifier::warn(const QString &text, const QString &title)
{
    onUiThread([&] { return QMessageBox::warning(QApplication::activeWindow(), title, text); });
}

bool MessageBoxNotifier::ask(const QString &text, const QString &title)
{
    return onUiThread([&] {
        return QMessageBox::question(QApplication::activeWindow(), title, text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    });
}

bool MessageBoxNotifier::confirm(const QString &text, const QString &title)
{
    return onUiThread([&] {
        // Cancel is the default button, so pressing Enter without a choice declines.
        return QMessageBox::question(QApplication::activeWindow(), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
               == QMessageBox::Ok;
    });
}

} // namespace tw
