#pragma once
// The database schema: tables, columns, indexes, the delivered rows and the
// migrations that later versions add.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tw {

namespace schema {

// Version written by the newest migration.
int currentVersion();

// Sets the connection options every connection of the program uses (journal,
// sync, foreign keys). Throws DbError.
void configure(QSqlDatabase &db);

// Brings the database to the current version: creates every table with its
// delivered rows on an empty database, runs pending migrations otherwise.
// All of it in one transaction. Throws DbError on failure.
void ensure(QSqlDatabase &db);

// Version recorded in the database; 0 when it is not a Tenwick database.
int storedVersion(QSqlDatabase &db);

// Names of all tables of the schema.
QStringList tableNames();
// Column names of one table, in their order.
QStringList columnNames(const QString &table);

// Ids at or below this belong to the delivered base-information rows.
constexpr int kDeliveredMaxId = 15;

} // namespace schema
} // namespace tw
