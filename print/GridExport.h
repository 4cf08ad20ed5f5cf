#pragma once
// Export of any list to a spreadsheet workbook that is then opened in the
// desktop's spreadsheet application.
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
    // Reports a failure through the notifier and returns false.
    static bool WriteWorkbook(QAbstractItemModel &model, const QList<GridColumn> &columns,
                              const QString &path);

    // The export command: writes the workbook to the data folder's
    // book1.xlsx (or `path` when given) and opens it with `opener` (the
    // desktop's default application when empty). When the file cannot be
    // written nothing is opened; when it cannot be opened the operator is
    // told "未发现安装了 Excel !" and the file stays. True when opened.
    static bool ExportGrid(QAbstractItemModel &model, const QList<GridColumn> &columns,
                           const FileOpener &opener = {}, const QString &path = {});

    // Opens a file with the desktop's default application.
    static bool OpenWithDesktop(const QString &path);
};

} // namespace tw
