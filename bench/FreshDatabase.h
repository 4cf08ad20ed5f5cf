#pragma once
// A connected data module on a new database in a temporary data folder, for
// one run of a benchmark.
#include "base/AppState.h"
#include "data/DataModule.h"

#include <QTemporaryDir>

namespace tw::bench {

class FreshDatabase {
public:
    FreshDatabase()
    {
        appState().dataDir = dir_.path();
        dm.openConnection();
    }
    ~FreshDatabase() { dm.Disconnect(); }
    FreshDatabase(const FreshDatabase &) = delete;
    FreshDatabase &operator=(const FreshDatabase &) = delete;

private:
    QTemporaryDir dir_; // made before the data module, removed after it

public:
    TDM dm;
};

} // namespace tw::bench
