#pragma once
// The database as windows hold it: a handle they pass to the rules, the
// settings row, and empty lists for the rules to fill. Windows see no more
// of it than this.
#include "base/Records.h"
#include "base/RuntimeSettings.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace tw {

class TDM;

// The database given, or the program's when none is.
TDM &database(TDM *given = nullptr);
TDM *databaseOrNull(TDM *given = nullptr);
// The settings row as last read.
const RuntimeSettings &settingsOf(const TDM &dm);
// The database the program works on, for the operator: "SQLite 文件 <path>",
// or "PostgreSQL 数据库 <name>（服务器 <host:port>，用户 <role>）". The data
// module given, else the program's, else the process settings.
QString databaseInUse(const TDM *given = nullptr);
// An empty list of the database, named for the log and for captions; a
// rule fills it.
std::unique_ptr<Records> newList(TDM &dm, const QString &name);
// The same where the window may have no database (the list then opens to
// a DbError).
std::unique_ptr<Records> newList(TDM *dm, const QString &name);

// The edits of a list that a window stores as they are (the list's own
// table): written in one transaction; throws DbError or StaleRecordError.
void storeRecords(Records &list);
// Deletes the current record of such a list (StaleRecordError when someone
// changed it meanwhile).
void deleteCurrentRecord(Records &list);
// The row lock of the current record: throws UserError when someone other
// than op holds it (checkRecordLock), or when it cannot be set or lifted.
void checkRecordLock(const Records &list, const QString &op);
void setRecordLock(Records &list, bool lock, const QString &op, const QDateTime &at);

} // namespace tw
