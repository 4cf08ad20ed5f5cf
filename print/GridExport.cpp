/*
 * Writes the rows of an item model to a single-sheet spreadsheet file with libxlsxwriter and then
 * opens it. Each value is classified into blank, integer, real, date, date-time or text, written
 * with a matching number format, and measured to size its column. Rows are gathered depth-first
 * with children after their parent, after fetching everything the model can still load. Cell write
 * errors are held until the workbook is closed so the file is still finished, and every failure
 * surfaces as a UserError naming the path.
 */
#include "print/GridExport.h"

#include "base/AppState.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw {

namespace {

// Longest text a spreadsheet cell holds.
constexpr int kMaxCellText = 32767;

enum class CellKind { Blank, Integer, Real, Date, DateTime, Text };

struct Cell {
    CellKind kind = CellKind::Blank;
    double number = 0;
    lxw_datetime when{};
    QString text;
};

// The date must fall in years 1900 to 9999 and both parts be valid; milliseconds become a
// fraction, so 12:30:05.250 gives sec 5.25.
bool toExcelDate(const QDate &d, const QTime &t, lxw_datetime &out)
{
    // The spreadsheet's calendar starts in 1900.
    if (!d.isValid() || d.year() < 1900 || d.year() > 9999 || !t.isValid())
        return false;
    out.year = d.year();
    out.month = d.month();
    out.day = d.day();
    out.hour = t.hour();
    out.min = t.minute();
    out.sec = t.second() + t.msec() / 1000.0;
    return true;
}

// Recognises the data layer's date texts "yyyy-mm-dd" and
// "yyyy-mm-dd hh:mm[:ss]" (a "T" separator is accepted too).
bool parseDateText(const QString &s, Cell &cell)
{
    // Digits past the third after a decimal point are matched but dropped.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3})\\d*)?)?)?$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return false;
    // An impossible date such as 2023-02-30 gives an invalid QDate and ends up as text via
    // toExcelDate.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const bool hasTime = m.capturedLength(4) > 0;
    QTime t(0, 0);
    if (hasTime) {
        // Milliseconds are padded on the right, so ".5" means 500 ms; with no seconds captured,
        // toInt gives 0.
        const QString ms = m.captured(7).leftJustified(3, QLatin1Char('0'));
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    }
    if (!toExcelDate(d, t, cell.when))
        return false;
    cell.kind = hasTime ? CellKind::DateTime : CellKind::Date;
    return true;
}

Cell classify(const QVariant &v)
{
    Cell cell;
    // Null and invalid values leave an empty cell.
    if (!v.isValid() || v.isNull())
        return cell;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN and infinity leave the cell blank rather than writing a number.
        if (std::isfinite(d)) {
            cell.kind = CellKind::Real;
            cell.number = d;
        }
        return cell;
    }
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Booleans land here too and are written as 1 or 0.
        cell.kind = CellKind::Integer;
        cell.number = v.toDouble();
        return cell;
    case QMetaType::QDate:
        // Dates the spreadsheet cannot hold are kept as text in the same layout.
        if (toExcelDate(v.toDate(), QTime(0, 0), cell.when)) {
            cell.kind = CellKind::Date;
        } else {
            cell.kind = CellKind::Text;
            cell.text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        }
        return cell;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (toExcelDate(dt.date(), dt.time(), cell.when)) {
            cell.kind = CellKind::DateTime;
        } else {
            cell.kind = CellKind::Text;
            cell.text = dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        return cell;
    }
    default:
        break;
    }
    // Any other type is taken by its text; empty text stays blank, date texts become real dates,
    // and the rest is cut to the cell limit.
    const QString s = v.toString();
    if (s.isEmpty())
        return cell;
    if (parseDateText(s, cell))
        return cell;
    cell.kind = CellKind::Text;
    cell.text = s.left(kMaxCellText);
    return cell;
}

// Rough display width in character cells; CJK characters take two.
int displayWidth(const QString &s)
{
    int w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

int cellWidth(const Cell &c)
{
    switch (c.kind) {
    case CellKind::Blank:
        return 0;
    case CellKind::Integer:
        // Widths follow the shown formats: a real 1234.5 reads "1234.50", seven columns.
        return int(QString::number(c.number, 'f', 0).size());
    case CellKind::Real:
        return int(QString::number(c.number, 'f', 2).size());
    case CellKind::Date:
        return 10;
    case CellKind::DateTime:
        return 19;
    case CellKind::Text:
        // Only the first line of a multi-line text counts toward the width.
        return displayWidth(c.text.section(QLatin1Char('\n'), 0, 0));
    }
    return 0;
}

// Every row of the model, children after their parent, fetching rows the
// model has not loaded yet.
void collectRows(QAbstractItemModel &model, const QModelIndex &parent, std::vector<QModelIndex> &rows)
{
    // Lazily loading models are fetched fully first, or only their loaded rows would be exported.
    while (model.canFetchMore(parent))
        model.fetchMore(parent);
    const int n = model.rowCount(parent);
    for (int r = 0; r < n; ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        rows.push_back(first);
        if (model.hasChildren(first))
            collectRows(model, first, rows);
    }
}

QString failureText(const QString &path, const QString &reason)
{
    return QStringLiteral("导出文件“%1”写入失败：%2\n请关闭正在使用该文件的程序后重试。").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QList<GridColumn> TclassForm::ModelColumns(const QAbstractItemModel &model)
{
    QList<GridColumn> cols;
    // Every model column in order, captioned with its horizontal header text.
    for (int c = 0; c < model.columnCount(); ++c)
        cols.append({c, model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()});
    return cols;
}

void TclassForm::WriteWorkbook(QAbstractItemModel &model, const QList<GridColumn> &columns,
                               const QString &path)
{
    const QFileInfo info(path);
    // These checks give a clear message up front; libxlsxwriter would only fail when closing.
    if (!info.absoluteDir().exists())
        throw UserError(failureText(path, QStringLiteral("文件夹不存在")));
    if (info.isDir())
        throw UserError(failureText(path, QStringLiteral("同名文件夹已存在")));
    // A file held open or read-only would otherwise only fail at the very end.
    if (info.exists() && !info.isWritable())
        throw UserError(failureText(path, QStringLiteral("文件不可写")));

    const QByteArray nativePath = QFile::encodeName(info.absoluteFilePath());
    const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    // tmpDir lives until the function ends, so the pointer stays valid through workbook_close.
    options.tmpdir = const_cast<char *>(tmpDir.constData());
    lxw_workbook *wb = workbook_new_opt(nativePath.constData(), &options);
    if (!wb)
        throw UserError(failureText(path, QStringLiteral("无法创建工作簿")));
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");

    lxw_format *header = workbook_add_format(wb);
    format_set_bold(header);
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    lxw_error err = LXW_NO_ERROR;
    // Only the first cell error is kept and writing goes on, so close still runs and the workbook
    // is freed.
    auto keep = [&err](lxw_error e) {
        if (err == LXW_NO_ERROR && e != LXW_NO_ERROR)
            err = e;
    };

    std::vector<int> widths(columns.size(), 0);
    for (int i = 0; i < columns.size(); ++i) {
        const QByteArray caption = columns[i].caption.left(kMaxCellText).toUtf8();
        keep(worksheet_write_string(ws, 0, lxw_col_t(i), caption.constData(), header));
        // Column widths start from the caption's width and grow with each cell below.
        widths[i] = displayWidth(columns[i].caption);
    }

    std::vector<QModelIndex> rows;
    collectRows(model, QModelIndex(), rows);
    // Row 0 holds the captions, so data starts at row 1.
    lxw_row_t xlRow = 1;
    for (const QModelIndex &first : rows) {
        for (int i = 0; i < columns.size(); ++i) {
            // Each output column reads its model column from the row's first-column index, so
            // columns may be chosen or reordered.
            const QModelIndex idx = first.siblingAtColumn(columns[i].column);
            const Cell cell = classify(model.data(idx, Qt::DisplayRole));
            const auto col = lxw_col_t(i);
            switch (cell.kind) {
            case CellKind::Blank:
                break;
            case CellKind::Integer:
                keep(worksheet_write_number(ws, xlRow, col, cell.number, nullptr));
                break;
            case CellKind::Real:
                keep(worksheet_write_number(ws, xlRow, col, cell.number, money));
                break;
            case CellKind::Date: {
                lxw_datetime when = cell.when;
                keep(worksheet_write_datetime(ws, xlRow, col, &when, date));
                break;
            }
            case CellKind::DateTime: {
                lxw_datetime when = cell.when;
                keep(worksheet_write_datetime(ws, xlRow, col, &when, dateTime));
                break;
            }
            case CellKind::Text: {
                const QByteArray utf8 = cell.text.toUtf8();
                keep(worksheet_write_string(ws, xlRow, col, utf8.constData(), nullptr));
                break;
            }
            }
            widths[i] = std::max(widths[i], cellWidth(cell));
        }
        ++xlRow;
    }

    for (int i = 0; i < columns.size(); ++i)
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), std::clamp(widths[i] + 2, 6, 60), nullptr);
    worksheet_freeze_panes(ws, 1, 0);

    // Closing writes the file, even after a cell error, and frees the workbook.
    const lxw_error closed = workbook_close(wb);
    // A close error is reported before any cell error, as then the file itself was not written.
    if (closed != LXW_NO_ERROR)
        throw UserError(failureText(path, QString::fromUtf8(lxw_strerror(closed))));
    if (err != LXW_NO_ERROR)
        throw UserError(failureText(path, QString::fromUtf8(lxw_strerror(err))));
}

bool TclassForm::OpenWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void TclassForm::ExportGrid(QAbstractItemModel &model, const QList<GridColumn> &columns,
                            const FileOpener &opener, const QString &path)
{
    const QString file = path.isEmpty() ? appState().dataFile(kExportFileName) : path;
    WriteWorkbook(model, columns, file);
    // A supplied opener replaces the desktop launch; when nothing opens the file,
    // NoSpreadsheetApplication is thrown after the file has been written.
    const bool opened = opener ? opener(file) : OpenWithDesktop(file);
    if (!opened)
        throw NoSpreadsheetApplication();
}

} // namespace tw
