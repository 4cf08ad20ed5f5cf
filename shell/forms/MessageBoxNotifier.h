#pragma once
#include "base/Notifier.h"

#include <QPointer>
#include <QWidget>

namespace tw {

// Shows the program's messages as message boxes over the active window.
// Safe to call from a worker thread: the box is shown on the UI thread.
class MessageBoxNotifier : public Notifier {
public:
    void inform(const QString &text, const QString &title = kMessageTitle) override;
    void warn(const QString &text, const QString &title = kMessageTitle) override;
    bool ask(const QString &text, const QString &title = kMessageTitle) override;
    bool confirm(const QString &text, const QString &title = kMessageTitle) override;
};

} // namespace tw
