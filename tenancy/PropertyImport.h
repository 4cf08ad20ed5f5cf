#pragma once
// Importing a property from a workbook (.xlsx, .xls or .csv): its rooms with
// rent, deposits, fees and unit prices, and for a let room the current
// tenant, the tenancy, the meters' start readings and the opening balance.
// Row 1 names the columns (any order; columns of other names are not read),
// every later row that is not blank is one room.
//
// The import is all or nothing. Every row is checked first, with the same
// number parser and ranges as the windows; when any row is wrong nothing is
// written and every wrong row is named with its row number and reasons.
// Otherwise one transaction writes everything, each room, client, check-in
// and opening balance logged as the windows log them, and one record for
// the import as a whole. Widget-free.
#include "base/AppState.h"
#include "base/Errors.h"
#include "base/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// One column of the workbook. `key` names it for the program; `header` is
// what row 1 says (the template writes it), `aliases` other names row 1 may
// use for it.
struct PropertyColumn {
    QString key;
    QString header;
    QStringList aliases;
    bool required = false; // row 1 must have it, and every room a value in it
};
// The columns, in the template's order: building, room number, room type,
// area, rent, the two deposits, the eight fees (by their captions), the four
// unit prices and start readings (by the meters' captions), the tenant's
// name, phone and identity number, start, end, pay day, payment cycle, the
// date the rent is paid up to, and the opening balance.
QList<PropertyColumn> propertyImportColumns(const FieldCaptions &captions);

// Writes the template: row 1 the column headers, row 2 a let room as an
// example (the first building and room type of the database where there
// are any). Throws UserError when the file cannot be written.
void WritePropertyTemplate(TDM &dm, const QString &path, const FieldCaptions &captions, const QDate &today);

// A date as a workbook holds it: yyyy-MM-dd, yyyy/M/d, yyyy.M.d, yyyy年M月d日,
// yyyyMMdd, or a spreadsheet's day number (a date cell read as its number);
// a time after it is ignored. Invalid when it is none of them.
QDate importedDate(const QString &text);

// A wrong row (row 0: the workbook as a whole) and what is wrong with it.
struct ImportProblem {
    int row = 0;
    QStringList reasons;
    QString text() const;
};

// What the import is told.
struct PropertyImportOptions {
    QString office = QStringLiteral("管理处"); // 管理处 of the new rooms
    QString op;                                // the operator
    FieldCaptions captions;                    // the column names
    QDate today;
};

// The import was refused: nothing was written. message() says how many rows
// are wrong and lists them, problems() one by one.
class PropertyImportRefused : public UserError {
public:
    explicit PropertyImportRefused(QList<ImportProblem> problems);
    const QList<ImportProblem> &problems() const { return problems_; }

private:
    QList<ImportProblem> problems_;
};

struct PropertyImportResult {
    QStringList rooms;       // room numbers made, in the workbook's order
    int tenants = 0;         // of them let, with a tenancy
    Money openingBalances;   // their opening balances added up
    QString summary() const; // "已导入N间房屋，其中M间已出租……"
};

// The rows are read here; an unreadable file throws UserError("请选择EXCEL数据表格！").
// CheckPropertyWorkbook only checks (against the database as it is now)
// and returns the problems, none when the import would go through.
// ImportPropertyWorkbook checks again inside its transaction and writes;
// throws PropertyImportRefused when a row is wrong, UserError or DbError
// when a write is refused. Nothing is written in either case.
QList<ImportProblem> CheckPropertyWorkbook(TDM &dm, const QString &path, const PropertyImportOptions &options);
PropertyImportResult ImportPropertyWorkbook(TDM &dm, const QString &path, const PropertyImportOptions &options);

} // namespace tw
