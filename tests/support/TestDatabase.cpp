/*
 * Chooses the database a test runs on and plants triggers that make it misbehave on cue. Every
 * branch turns on onPostgres, read from TENWICK_TEST_DATABASE. On PostgreSQL each TestDatabase
 * makes a schema of its own through administer, and attach hands data modules settings that place
 * their connections in it; otherwise attach points them at the SQLite file. The inject functions
 * write one effect in each dialect's trigger syntax through the data module's own connection.
 */
#include "support/TestDatabase.h"

#include "data/DataModule.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace tw::test {

namespace {

QString serverAddress() { return qEnvironmentVariable("TENWICK_TEST_DATABASE"); }

// Runs one statement on a short connection of its own to the test server.
void administer(const DatabaseSettings &s, const QString &statement)
{
    // A new connection name for each call keeps this connection apart from any the data module
    // holds.
    const QString name = QStringLiteral("tw-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        if (!s.port.isEmpty())
            db.setPort(s.port.toInt());
        db.setDatabaseName(s.name);
        db.setUserName(s.role);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // Holds back the server's notices, such as those DROP SCHEMA ... CASCADE sends.
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            if (!q.exec(statement))
                failure = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Failures are recorded on the running test rather than thrown, so the destructor can use this
    // too.
    if (!failure.isEmpty())
        ADD_FAILURE() << qPrintable(statement) << ": " << qPrintable(failure);
}

} // namespace

bool onPostgres() { return serverAddress().startsWith(QLatin1String("postgres")); }

void injectFailure(TDM &dm, const QString &name, const QString &event, const QString &table, const QString &condition)
{
    if (onPostgres()) {
        dm.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$"));
        dm.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION injected_failure()")
                    .arg(name, event, table,
                         condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(condition)));
        return;
    }
    // Example: name f, event insert, table cb, condition new.id = 3 gives CREATE TRIGGER f BEFORE
    // insert ON cb WHEN new.id = 3 BEGIN ...; PostgreSQL needs the condition in parentheses,
    // SQLite does not.
    dm.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT raise(abort, 'injected failure'); END")
                .arg(name, event, table, condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition));
}

void injectCommitFailure(TDM &dm, const QString &name, const QString &table, const QString &condition)
{
    if (onPostgres()) {
        dm.Exec(QStringLiteral("CREATE OR REPLACE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$"));
        // A deferred constraint trigger fires at commit rather than at the insert; condition goes
        // into WHEN as given, so it must not be empty.
        dm.Exec(QStringLiteral("CREATE CONSTRAINT TRIGGER %1 AFTER INSERT ON %2 DEFERRABLE INITIALLY DEFERRED "
                               "FOR EACH ROW WHEN (%3) EXECUTE FUNCTION injected_failure()")
                    .arg(name, table, condition));
        return;
    }
    // A deferred foreign key that the trigger's row breaks.
    if (!dm.ExecSql(QStringLiteral("PRAGMA foreign_keys = ON")))
        throw std::runtime_error("foreign keys cannot be switched on");
    // Foreign keys must be on, or SQLite would let the dangling child row through; IF NOT EXISTS
    // lets a second injection reuse both tables.
    dm.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS injected_parent(id integer primary key)"));
    dm.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS injected_child(id integer references injected_parent(id) "
                           "deferrable initially deferred)"));
    // The child row -1 has no parent, so the deferred key fails only when the transaction commits.
    dm.Exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3 BEGIN "
                           "INSERT INTO injected_child(id) VALUES(-1); END")
                .arg(name, table, condition));
}

void injectCompetingWrite(TDM &dm, const QString &name, const QString &table, const QString &condition,
                          const QString &statement)
{
    if (onPostgres()) {
        // Plain CREATE, not OR REPLACE, so each competing write needs a name of its own; RETURN
        // NEW lets the insert go on after statement has run.
        dm.Exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN %3; "
                               "END IF; RETURN NEW; END $$")
                    .arg(name, condition, statement));
        dm.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table));
        return;
    }
    // A trigger of this connection only.
    dm.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON main.%2 WHEN %3 BEGIN %4; END")
                .arg(name, table, condition, statement));
}

void dropFailure(TDM &dm, const QString &name, const QString &table)
{
    // PostgreSQL names triggers per table, SQLite per database.
    dm.Exec(onPostgres() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                         : QStringLiteral("DROP TRIGGER %1").arg(name));
}

TestDatabase::TestDatabase(const QString &dataDir) : dataDir_(dataDir)
{
    if (!onPostgres())
        return;
    try {
        settings_ = DatabaseSettings::fromUrl(serverAddress());
    } catch (const Error &e) {
        // A bad address is reported and leaves schema_ empty, so nothing is created here or
        // dropped later.
        ADD_FAILURE() << qPrintable(e.message());
        return;
    }
    // "t_" plus 32 hex digits: a new name for each test that is also a valid unquoted identifier.
    schema_ = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    administer(settings_, QStringLiteral("CREATE SCHEMA %1").arg(schema_));
    // Every connection made from these settings, the data module's included, looks up its tables
    // in this schema.
    settings_.options = QStringLiteral("-c search_path=%1").arg(schema_);
}

TestDatabase::~TestDatabase()
{
    if (!schema_.isEmpty())
        administer(settings_, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
}

void TestDatabase::attach(TDM &dm) const
{
    if (onPostgres())
        dm.setConnectionSettings(settings_);
    else
        dm.setDatabasePath(QDir(dataDir_).filePath(QStringLiteral("fw.db")));
}

} // namespace tw::test
