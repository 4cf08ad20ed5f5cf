#pragma once
// SQL pieces whose spelling differs between database engines. Everything
// outside the data layer builds statements from these instead of writing
// engine-specific SQL itself.
#include <QString>

namespace tw::sql {

// Month count year*12+month of a date column (ISO text).
QString monthNumber(const QString &column);
// Difference in calendar months from date a to date b (ISO date texts).
QString monthDiff(const QString &a, const QString &b);
// The "yyyy-mm-dd" text of a date or date-time column.
QString dateText(const QString &column);
// Text "yyyymm" of a date column.
QString monthKey(const QString &column);
// Text "yyyymmdd" of a date column.
QString dayKey(const QString &column);
// "coalesce(column,'') like ? escape '\'" for a contains-filter; bind
// likePattern(typed text) to the placeholder.
QString likeClause(const QString &column);
// "%text%" with %, _ and the escape character escaped.
QString likePattern(const QString &typed);
// Concatenation of two text expressions.
QString concat(const QString &a, const QString &b);
// "column equals ?" where two nulls are equal too.
QString sameValue(const QString &column);
// The id the engine gave the last row inserted into the table.
QString lastInsertId(const QString &table);
// Appended to a select that reads values the transaction will write back.
QString forUpdate();

} // namespace tw::sql
