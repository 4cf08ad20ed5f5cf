#pragma once
// Grid export of a list view: the view's model as shown, to the spreadsheet.
#include "print/GridExport.h"

class QHeaderView;
class QTableView;
class QTreeView;

namespace tw {

// The columns a header shows, in their visual order, hidden ones left out,
// captioned as the header shows them.
QList<GridColumn> VisibleColumns(const QHeaderView *header);

// Exports every row of the view's model with the view's visible columns to
// the data folder's book1.xlsx and opens it with files() (see
// TclassForm::ExportGrid).
// True when the spreadsheet application was started; a failure is shown to
// the operator ("未发现安装了 Excel !" as an information, a file that cannot
// be written as a warning).
bool ExportGrid(QTableView *view);
// The same for a tree (grouped) list; every group comes out expanded.
bool ExportGrid(QTreeView *view);

} // namespace tw
