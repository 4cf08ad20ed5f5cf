#pragma once
// The database the data-module tests run on. By default the SQLite file
// fw.db of the test's data folder. With TENWICK_TEST_DATABASE set to a
// PostgreSQL address (postgresql://host:port/database) every test gets a
// schema of its own on that server, dropped when the test ends.
#include "base/AppState.h"

#include <QString>
#include <gtest/gtest.h>

namespace tw {
class TDM;
}

namespace tw::test {

// True when the tests run on PostgreSQL.
bool onPostgres();

// Makes the database refuse a write, as a full disk or a broken connection
// would: a trigger named name fails every `event` ("insert", "update" or
// "delete") on table whose row meets condition (an expression over new.* or
// old.*; every row when empty). dropFailure takes it away again.
void injectFailure(TDM &dm, const QString &name, const QString &event, const QString &table,
                   const QString &condition = {});
void dropFailure(TDM &dm, const QString &name, const QString &table);
// Makes the commit of a transaction fail that inserted a row of table
// meeting condition (an expression over new.*): the statement itself
// succeeds, the rule it breaks is checked only when the transaction commits.
void injectCommitFailure(TDM &dm, const QString &name, const QString &table, const QString &condition);

// Another workstation's write at the moment of this one's: before each
// insert into table of a row meeting condition, statement (which may use
// new.*) runs in the same statement on this workstation's connection, as
// if another workstation had just committed it.
void injectCompetingWrite(TDM &dm, const QString &name, const QString &table, const QString &condition,
                          const QString &statement);

class TestDatabase {
public:
    // dataDir: the test's data folder, where the SQLite file lives.
    explicit TestDatabase(const QString &dataDir);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Points a data module at this database (another workstation on the
    // same data when called for a second one).
    void attach(TDM &dm) const;
    // What the program's own start-up would read from login.ini.
    const DatabaseSettings &settings() const { return settings_; }
    QString schema() const { return schema_; }

private:
    QString dataDir_;
    QString schema_;
    DatabaseSettings settings_;
};

} // namespace tw::test

// Tests about SQLite files (file copies, the engine's own checks).
#define TW_SQLITE_ONLY()                                                                                     \
    do {                                                                                                     \
        if (::tw::test::onPostgres())                                                                        \
            GTEST_SKIP() << "about SQLite database files";                                                  \
    } while (0)
// Tests about the shared PostgreSQL database.
#define TW_POSTGRES_ONLY()                                                                                   \
    do {                                                                                                     \
        if (!::tw::test::onPostgres())                                                                       \
            GTEST_SKIP() << "needs TENWICK_TEST_DATABASE=postgresql://...";                                  \
    } while (0)
