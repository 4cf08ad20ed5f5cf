#pragma once
// The PostgreSQL side of the engine comparisons: a schema of its own on the
// server that TENWICK_BENCH_DATABASE (or else TENWICK_TEST_DATABASE) names,
// filled by copying a SQLite database of the program into it as an office
// moving onto the server does (--copy-database), and dropped afterwards.
// Without either variable the comparisons are skipped.
#include "base/AppState.h"
#include "data/DataModule.h"
#include "data/DatabaseCopy.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tw::bench {

// The server's address, or empty when there is none to compare with.
inline QString serverAddress()
{
    QString url = qEnvironmentVariable("TENWICK_BENCH_DATABASE");
    if (url.isEmpty())
        url = qEnvironmentVariable("TENWICK_TEST_DATABASE");
    return url.startsWith(QLatin1String("postgres")) ? url : QString();
}

// Registers a comparison with the server when there is one; otherwise says
// that it is skipped and registers nothing (null).
inline benchmark::internal::Benchmark *onServer(const char *name, void (*run)(benchmark::State &))
{
    if (serverAddress().isEmpty()) {
        std::fprintf(stderr,
                     "%s skipped: no PostgreSQL server (set TENWICK_BENCH_DATABASE or run through "
                     "tools/test-postgres.sh --durable)\n",
                     name);
        return nullptr;
    }
    return benchmark::RegisterBenchmark(name, run);
}

class ServerSchema {
public:
    ServerSchema() : base_(DatabaseSettings::fromUrl(serverAddress()))
    {
        schema_ = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
        administer(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
        settings_ = base_;
        settings_.options = QStringLiteral("-c search_path=%1").arg(schema_);
    }
    ~ServerSchema()
    {
        try {
            administer(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
        } catch (const std::exception &) {
        }
    }
    ServerSchema(const ServerSchema &) = delete;
    ServerSchema &operator=(const ServerSchema &) = delete;

    const DatabaseSettings &settings() const { return settings_; }

    // Copies the SQLite file into the schema through the program's copy;
    // returns the rows copied per second.
    double copyFrom(const QString &sqliteFile) const
    {
        QElapsedTimer timer;
        timer.start();
        const dbcopy::Outcome o = dbcopy::copyDatabase(sqliteFile, settings_.url());
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!o.copied)
            throw std::runtime_error(("copy to the server failed: " + o.error).toStdString());
        return double(o.rows) / seconds;
    }

private:
    // One statement on a short connection of its own.
    void administer(const QString &statement) const
    {
        const QString name = QStringLiteral("tw-bench-admin-") + QUuid::createUuid().toString(QUuid::Id128);
        QString failure;
        {
            QSqlDatabase db = openDatabase(base_, QString(), name);
            QSqlQuery q(db);
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            if (!q.exec(statement))
                failure = q.lastError().text();
        }
        QSqlDatabase::removeDatabase(name);
        if (!failure.isEmpty())
            throw std::runtime_error((statement + QStringLiteral(": ") + failure).toStdString());
    }

    DatabaseSettings base_;
    DatabaseSettings settings_;
    QString schema_;
};

// A data module on the schema, connected as a workstation connects. The
// program speaks to one engine at a time: a comparison sets the engine
// (sql::setEngine) before it works on the other one.
inline void connectTo(TDM &dm, const ServerSchema &server)
{
    dm.setConnectionSettings(server.settings());
    dm.openConnection();
}

} // namespace tw::bench
