#pragma once
// Grid export of a list view: the view's model as shown, to the spreadsheet.
#include "print/GridExport.h"

class QDate;
class QHeaderView;
class QTableView;
class QTreeView;

namespace tw {

// The columns a header shows, in their visual order, hidden ones left out,
// captioned as the header shows them.
QList<GridColumn> VisibleColumns(const QHeaderView *header);

// The folder exports are suggested in: exports/ of the data folder (made
// when missing).
QString exportsFolder();
// The name an export is suggested under: the list's caption and the day,
// "客户资料-20261214.xlsx" (characters no file name may hold replaced).
QString suggestedExportName(const QString &caption, const QDate &day);

// Exports every row of the view's model with the view's visible columns:
// asks where to save (suggesting the window's caption and today under
// exportsFolder(); the dialog asks before replacing a file), writes the
// workbook, then says where the file went with buttons to open it or its
// folder. False when the operator cancels or the file cannot be written
// (said as a warning). `caption` names the export when the window's caption
// does not.
bool ExportGrid(QTableView *view, const QString &caption = {});
// The same for a tree (grouped) list; every group comes out expanded.
bool ExportGrid(QTreeView *view, const QString &caption = {});

} // namespace tw
