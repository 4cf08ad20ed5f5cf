#pragma once
// A connected data module on a fresh database in a temporary data folder.
#include "base/AppState.h"
#include "support/AppStateGuard.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace tw::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        appState().dataDir = dir.path();
        appState().currentOperator = QStringLiteral("张三");
        dm = std::make_unique<TDM>();
        ASSERT_NO_THROW(dm->ConnectDatabase());
    }
    void TearDown() override { dm.reset(); }

    // Number of rows a statement returns.
    int count(const Statement &s)
    {
        Query q(dm.get(), QStringLiteral("count"));
        dm->OpenQuery(s, q);
        return q.recordCount();
    }

    TempDir dir;
    AppStateGuard state;
    RecordingNotifier messages;
    ScopedNotifier guard{&messages};
    std::unique_ptr<TDM> dm;
};

} // namespace tw::test
