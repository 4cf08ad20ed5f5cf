#include "print/forms/GridExportView.h"

#include "base/Notifier.h"
#include "widgets/Services.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace tw {

QList<GridColumn> VisibleColumns(const QHeaderView *header)
{
    QList<GridColumn> cols;
    if (!header || !header->model())
        return cols;
    const QAbstractItemModel *model = header->model();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        cols.append({logical, model->headerData(logical, header->orientation(), Qt::DisplayRole).toString()});
    }
    return cols;
}

static bool exportView(QAbstractItemModel *model, const QHeaderView *header)
{
    if (!model)
        return false;
    try {
        TclassForm::ExportGrid(*model, VisibleColumns(header), [](const QString &path) { return files().open(path); });
    } catch (const NoSpreadsheetApplication &e) {
        notifier().inform(e.message());
        return false;
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    return true;
}

bool ExportGrid(QTableView *view)
{
    return view && exportView(view->model(), view->horizontalHeader());
}

bool ExportGrid(QTreeView *view)
{
    return view && exportView(view->model(), view->header());
}

} // namespace tw
