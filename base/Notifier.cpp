/*
 * Keeps the installed notifier as a plain unowned pointer; while none is installed, messages go to
 * qWarning and every question is answered no.
 */
#include "base/Notifier.h"

#include <QDebug>

namespace tw {
namespace {
class LogNotifier : public Notifier {
public:
    void inform(const QString &text, const QString &title) override { qWarning().noquote() << title << text; }
    bool ask(const QString &text, const QString &title) override {
        qWarning().noquote() << title << text << "(answered no)";
        return false;
    }
};
LogNotifier g_logNotifier;
Notifier *g_notifier = nullptr;
} // namespace

Notifier &notifier() { return g_notifier ? *g_notifier : g_logNotifier; }
void setNotifier(Notifier *n) { g_notifier = n; }

} // namespace tw
