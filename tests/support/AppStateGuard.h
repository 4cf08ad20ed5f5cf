#pragma once
// Restores the whole process state when a test is done with it.
#include "base/AppState.h"

namespace tw::test {

class AppStateGuard {
public:
    AppStateGuard() : saved_(appState()) {}
    AppStateGuard(const QString &programDir, const QString &dataDir) : AppStateGuard()
    {
        appState().programDir = programDir;
        appState().dataDir = dataDir;
    }
    ~AppStateGuard() { appState() = saved_; }
    AppStateGuard(const AppStateGuard &) = delete;
    AppStateGuard &operator=(const AppStateGuard &) = delete;

private:
    AppState saved_;
};

} // namespace tw::test
