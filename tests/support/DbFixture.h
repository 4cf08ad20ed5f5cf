#pragma once
// A connected data module on a fresh database in a temporary data folder.
#include "base/AppState.h"
#include "support/AppStateGuard.h"
#include "base/Notifier.h"
#include "data/DataModule.h"
#include "support/TestDatabase.h"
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
        database = std::make_unique<TestDatabase>(dir.path());
        // Data modules made without a database of their own (the program's
        // start-up steps) find it where the program's would.
        appState().database = database->settings();
        dm = std::make_unique<TDM>();
        database->attach(*dm);
        ASSERT_NO_THROW(dm->ConnectDatabase());
    }
    void TearDown() override { dm.reset(); }

    // A second workstation (or program) on the same database, connected.
    std::unique_ptr<TDM> secondWorkstation()
    {
        auto other = std::make_unique<TDM>();
        database->attach(*other);
        other->ConnectDatabase();
        return other;
    }

    // Number of rows a statement returns.
    int count(const Statement &s)
    {
        Query q(dm.get(), QStringLiteral("count"));
        dm->OpenQuery(s, q);
        return q.recordCount();
    }

    // One column of the rows a statement returns, joined by blanks.
    QString listed(const Statement &s, const QString &column = QStringLiteral("code"))
    {
        Query q(dm.get(), QStringLiteral("listed"));
        dm->OpenQuery(s, q);
        QStringList values;
        for (int r = 0; r < q.recordCount(); ++r)
            values << q.value(r, column).toString();
        return values.join(QLatin1Char(' '));
    }

    // Captions of the configurable fields: fields.ini with these lines of
    // section Ffield, loaded.
    void configureCaptions(const QByteArray &lines)
    {
        writeFile(dir.file(QStringLiteral("fields.ini")), "[Ffield]\n" + lines);
        appState().loadConfiguration();
    }

    TempDir dir;
    AppStateGuard state;
    RecordingNotifier messages;
    ScopedNotifier guard{&messages};
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TDM> dm;
};

} // namespace tw::test
