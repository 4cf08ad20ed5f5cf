/*
 * Serves the clock a test installed, or else the system clock.
 */
#include "base/Clock.h"

namespace tw {
namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
const SystemClock g_system;
const Clock *g_clock = nullptr;
} // namespace

const Clock &clock() { return g_clock ? *g_clock : g_system; }
// Storing the system clock as nullptr keeps a single fallback in clock().
void setClock(const Clock *c) { g_clock = (c == &g_system) ? nullptr : c; }

} // namespace tw
