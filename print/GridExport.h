#pragma once
// Export of any list to a spreadsheet workbook that is then opened in the
// desktop's spreadsheet application. Nothing here talks to the operator: a
// failure throws UserError with the operator's message.
#include "base/Errors.h"

#include <QList>
#include <QString>

#include <functional>

class QAbstractItemModel;

namespace tw {

// One column of the exported sheet: the model column and its caption.
struct GridColumn {
    int column = 0;
    QString caption;
};

// Opens a written file in the spreadsheet application; true when it started.
using FileOpener = std::function<bool(const QString &path)>;

// The file every export writes, overwriting the previous one.
inline const QString kExportFileName = QStringLiteral("book1.xlsx");
inline const QString kNoSpreadsheetMessage = QStringLiteral("未发现安装了 Excel !");

// The workbook was written but no application opened it
// ("未发现安装了 Excel !"). Only an information, unlike a write failure.
class NoSpreadsheetApplication : public UserError {
public:
    NoSpreadsheetApplication() : UserError(kNoSpreadsheetMessage) {}
};

class TclassForm {
public:
    // Every column of the model in model order, captioned with its horizontal
    // header text.
    static QList<GridColumn> ModelColumns(const QAbstractItemModel &model);

    // Writes the model to an xlsx workbook at `path`, replacing it: a bold
    // header row of captions, then every row (child rows follow their parent,
    // so grouped rows come out expanded). Doubles are written as numbers
    // shown "0.00", integers as numbers, texts "yyyy-mm-dd" and
    // "yyyy-mm-dd hh:mm[:ss]" as spreadsheet dates, any other text as text.
    // Throws UserError ("导出文件…写入失败：<reason>…") when the file cannot
    // be written.
    static void WriteWorkbook(QAbstractItemModel &model, const QList<GridColumn> &columns,
                              const QString &path);

    // The export command: writes the workbook to the data folder's
    // book1.xlsx (or `path` when given) and opens it with `opener` (the
    // desktop's default application when empty). When the file cannot be
    // written nothing is opened (UserError from WriteWorkbook); when it
    // cannot be opened the file stays and NoSpreadsheetApplication is thrown.
    static void ExportGrid(QAbstractItemModel &model, const QList<GridColumn> &columns,
                           const FileOpener &opener = {}, const QString &path = {});

    // Opens a file with the desktop's default application.
    static bool OpenWithDesktop(const QString &path);
};

} // namespace tw
