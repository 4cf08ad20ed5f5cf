/*
 * Exports the model of a table or tree view to an .xlsx workbook. ExportGrid hands the view's
 * model and header to exportView. exportView builds a suggested path from exportsFolder and
 * suggestedExportName, lets the operator choose the file, writes it through WriteWorkbook with
 * VisibleColumns, and then shows where it went.
 */
#include "print/forms/GridExportView.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Notifier.h"
#include "widgets/Services.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

namespace tw {

// Walks visual positions so columns come out in the order the operator arranged them, mapping each
// to its model column. Hidden or unmapped sections are skipped, and a null header or model gives
// an empty list.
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

QString exportsFolder()
{
    const QString folder = appState().dataFile(QStringLiteral("exports"));
    QDir().mkpath(folder);
    return folder;
}

// Example: " 客户/资料 " trims to "客户/资料" and its slash becomes "_", giving "客户_资料-20261214.xlsx" for
// that day. A run of unsafe characters becomes a single underscore, and only a caption that is
// empty after trimming falls back to 导出数据.
QString suggestedExportName(const QString &caption, const QDate &day)
{
    QString name = caption.trimmed();
    // Characters no file name may hold on the desktops the program runs on.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]+"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("导出数据");
    return name + QLatin1Char('-') + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

static bool exportView(QAbstractItemModel *model, const QHeaderView *header, QWidget *from, QString caption)
{
    if (!model)
        return false;
    QWidget *window = from ? from->window() : nullptr;
    // The window title is used only when the caller passed no caption.
    if (caption.isEmpty() && window)
        caption = window->windowTitle();
    const QString suggested = QDir(exportsFolder()).filePath(suggestedExportName(caption, today()));
    QString path = files().chooseExport(window, suggested);
    if (path.isEmpty())
        return false;
    // Only a path that lacked the extension is checked again for replacement, because the suffix
    // changed the name the dialog had already approved.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".xlsx");
        // The dialog asked about the name typed, not about this one.
        if (QFileInfo::exists(path)
            && !notifier().ask(QStringLiteral("%1 已经存在，要替换它吗？").arg(QDir::toNativeSeparators(path))))
            return false;
    }
    try {
        TclassForm::WriteWorkbook(*model, VisibleColumns(header), path);
    } catch (const Error &e) {
        notifier().warn(e.message());
        return false;
    }
    files().showExported(window, path);
    return true;
}

bool ExportGrid(QTableView *view, const QString &caption)
{
    return view && exportView(view->model(), view->horizontalHeader(), view, caption);
}

bool ExportGrid(QTreeView *view, const QString &caption)
{
    return view && exportView(view->model(), view->header(), view, caption);
}

} // namespace tw
