#pragma once
// The database schema: tables, columns, indexes, the delivered rows and the
// migrations that later versions add.
#include "data/Dialect.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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

// ensure() inside a transaction the caller opened (and commits or rolls back).
void upgrade(QSqlDatabase &db);

// Version recorded in the database; 0 when it is not a Tenwick database.
int storedVersion(QSqlDatabase &db);

// Names of all tables of the schema.
QStringList tableNames();
// Column names of one table, in their order.
QStringList columnNames(const QString &table);
// The columns of a table that hold amounts, prices and readings (REAL).
QStringList numberColumns(const QString &table);
// Names of the tables (of the connection's schema) in the database; for
// telling an empty database from one in use.
QStringList storedTables(QSqlDatabase &db);
// A statement that creates, for this connection only, an empty table `name`
// with the columns (and defaults) of the schema's table `like`; nothing when
// it exists already. Work tables of the reports are made this way, so that
// two workstations never share one. In the engine's column types.
QString temporaryTableStatement(const QString &like, const QString &name, sql::Engine e);

// --- layout ---------------------------------------------------------------

// What a database holds besides its rows, as read back from its catalogue:
// its tables with their full definitions, its indexes, triggers and views.
// The engine's own objects (sqlite_*) are left out, except the indexes a
// table's UNIQUE and PRIMARY KEY rules make (in keys).
struct Layout {
    struct Table {
        QString name;
        // "name TYPE [NOT NULL] [DEFAULT value] [PRIMARY KEY] [HIDDEN n]", in
        // their order, as the engine reports them.
        QStringList columns;
        // The CREATE TABLE text in a canonical form (words in capitals, no
        // spacing or comments): what stands before the column list, each
        // column definition and table rule, and what follows the list. A
        // column added later is appended to the text by the engine just as
        // it would have been written there.
        QStringList definition;
        // "(columns) REFERENCES table (columns) ON UPDATE .. ON DELETE .. MATCH ..",
        // sorted.
        QStringList foreignKeys;
        // The UNIQUE and PRIMARY KEY rules that have an index of their own:
        // "UNIQUE (column [DESC] COLLATE name, ...)", sorted.
        QStringList keys;
        // The CHECK rules, each after the column it is written with (none for
        // a rule of the table), and the collations named in the definition.
        QStringList checks;
        QStringList collations;
        bool strict = false;
        bool withoutRowid = false;

        bool operator==(const Table &) const = default;
    };
    std::vector<Table> tables;       // ordered by name
    QMap<QString, QString> indexes;  // name -> "table: CREATE INDEX ..."
    QMap<QString, QString> triggers; // name -> "table: CREATE TRIGGER ..."
    QMap<QString, QString> views;    // name -> "CREATE VIEW ..."
};

// Runs one statement and appends its rows, each as the texts of its
// columns; false when the statement fails.
using RowReader = std::function<bool(const QString &sql, QList<QStringList> *rows)>;

// Reads the layout of a database through reader; false when its catalogue
// cannot be read. A table whose columns cannot be read gets none.
bool readLayout(const RowReader &reader, Layout *layout);

// The layout the program's own migrations give a database of version
// (1 to currentVersion()): built once per version by running the migrations
// up to it on an in-memory database, so that an older version keeps its
// layout when later migrations are added. Safe on any thread. Throws DbError
// when the migrations fail or the version is out of range.
Layout layoutOfVersion(int version);

// How actual departs from expected: one line for the operator per kind of
// difference (missing or foreign tables, a table whose definition differs
// with what differs in it, indexes, triggers, views). Empty when they match.
QStringList layoutDifferences(const Layout &expected, const Layout &actual);

// Ids at or below this belong to the delivered base-information rows.
constexpr int kDeliveredMaxId = 15;

} // namespace schema
} // namespace tw
