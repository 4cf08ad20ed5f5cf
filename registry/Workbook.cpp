/*
 * Reads the first worksheet of an .xlsx/.xlsm, .xls or .csv file into rows of cell texts.
 * readFirstSheet picks the format by extension and leading bytes (formatOf), then one reader feeds
 * cells into a RowCollector. The collector keeps only rows 1 to lastRow and columns 0 to
 * columns-1, and reports progress as each wanted row starts. For xlsx, Zip opens the package, the
 * relationship parts lead to the workbook, its first sheet and the shared strings, and the sheet
 * XML is streamed cell by cell through cellText. Failures throw WorkbookError with a message for
 * the operator.
 */
#include "registry/Workbook.h"
#include "base/Log.h"

#include "base/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <freexl.h>
#include <zip.h>

namespace tw {

namespace {

// --- rows --------------------------------------------------------------------

// Collects cells by row number and column index, within the limits.
class RowCollector {
public:
    // The collector holds a reference to the options, so they must outlive it; readFirstSheet
    // keeps both alive for the whole read.
    explicit RowCollector(const SheetReadOptions &o) : o_(o) {}

    // Rows are 1-based; a lastRow of 0 or less wants none.
    bool wantsRow(int row) const { return row >= 1 && row <= o_.lastRow; }
    void startRow(int row)
    {
        // The callback may be empty; it is called once per wanted row start, not per cell.
        if (o_.progress && wantsRow(row))
            o_.progress(row);
    }
    void set(int row, int column, const QString &text)
    {
        // Empty texts are dropped, so a row is only stored once it has a non-empty cell in range.
        if (!wantsRow(row) || column < 0 || column >= o_.columns || text.isEmpty())
            return;
        // Grows the list to row entries and fills gaps with blank rows of columns empty cells, so
        // index row-1 exists: a first cell in row 5 gives 5 rows, the first four blank. Trailing
        // rows without text are never added, so the result can be shorter than lastRow.
        if (int(rows_.size()) < row)
            rows_.resize(row, blank());
        rows_[row - 1][column] = text;
    }
    // Moves the rows out; the collector is empty afterwards.
    std::vector<QStringList> take() { return std::move(rows_); }

private:
    QStringList blank() const
    {
        QStringList cells;
        for (int i = 0; i < o_.columns; ++i)
            cells << QString();
        return cells;
    }

    const SheetReadOptions &o_;
    std::vector<QStringList> rows_;
};

// --- xlsx ----------------------------------------------------------------------

class Zip {
public:
    explicit Zip(const QString &path)
    {
        int error = 0;
        // libzip's error code is put into the message.
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            throw WorkbookError(QStringLiteral("无法打开压缩文件（%1）：%2").arg(error).arg(path));
    }
    // zip_discard closes without writing anything back, matching the read-only open.
    ~Zip() { zip_discard(zip_); }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    // Lookup ignores case, the same way read does.
    bool has(const QString &name) const { return zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0; }

    // The entry's bytes; a missing entry gives an empty array, a damaged one throws.
    QByteArray read(const QString &name) const
    {
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return {};
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t *f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
        // If either the open or the stat fails, the opened handle is closed before throwing.
        if (!f || zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0) {
            if (f)
                zip_fclose(f);
            throw WorkbookError(QStringLiteral("无法读取压缩文件中的 ") + name);
        }
        QByteArray bytes;
        char buffer[65536];
        zip_int64_t n = 0;
        // Reads 64 KiB chunks until zip_fread returns 0 at the end or a negative value on error; n
        // tells the two apart after the loop.
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        zip_fclose(f);
        if (n < 0)
            throw WorkbookError(QStringLiteral("压缩文件已损坏：") + name);
        return bytes;
    }

private:
    zip_t *zip_ = nullptr;
};

// The target of a relationship, as a path inside the package.
QString resolveTarget(const QString &baseFolder, const QString &target)
{
    // A leading slash means the package root: "/xl/workbook.xml" gives "xl/workbook.xml".
    // Otherwise the target is relative to the base folder and cleanPath folds "..": "xl" with
    // "../docProps/a.xml" gives "docProps/a.xml".
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + QLatin1Char('/') + target);
}

// "xl/workbook.xml" gives "xl"; a top-level member gives an empty folder.
QString folderOf(const QString &member)
{
    const int slash = member.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : member.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty member gives "_rels/.rels", the
// package's root relationships.
QString relsOf(const QString &member)
{
    const QString folder = folderOf(member);
    const QString name = member.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + name
        + QStringLiteral(".rels");
}

struct Relationship {
    QString id;
    QString type; // last segment of the type, "worksheet", "sharedStrings", ...
    QString target;
};

std::vector<Relationship> readRelationships(const Zip &zip, const QString &member)
{
    std::vector<Relationship> out;
    // A missing rels part reads as empty bytes and so yields an empty list; parse errors are not
    // checked, so whatever was read before one is returned.
    QXmlStreamReader xml(zip.read(relsOf(member)));
    const QString folder = folderOf(member);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            const QString type = a.value(QLatin1String("Type")).toString();
            // Only the part of the type after the last slash is kept,
            // ".../relationships/worksheet" becoming "worksheet"; the target is resolved against
            // the member's own folder.
            out.push_back({a.value(QLatin1String("Id")).toString(), type.mid(type.lastIndexOf(QLatin1Char('/')) + 1),
                           resolveTarget(folder, a.value(QLatin1String("Target")).toString())});
        }
    }
    return out;
}

// Text of an <si> or <is> element: its <t> pieces, without phonetic runs.
QString readRichText(QXmlStreamReader &xml)
{
    // The element's own name is remembered so the loop stops at its matching end tag, whether it
    // is si or is. The rPh depth counter skips t pieces inside phonetic runs, and readElementText
    // consumes each t up to its end tag.
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

QStringList readSharedStrings(const QByteArray &bytes)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        // Each si adds exactly one entry in document order, so a list index equals the
        // shared-string index that "s" cells carry.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << readRichText(xml);
    }
    // An XML error after a partial read still throws rather than returning a short table.
    if (xml.hasError())
        {
        LogDetail(QStringLiteral("workbook shared strings"), xml.errorString());
        throw WorkbookError(QStringLiteral("共享字符串表无法读取：文件已损坏或不是Excel工作簿"));
    }
    return strings;
}

// "BC12" -> column 54 (0-based) and row 12; -1 where the reference has none.
void splitReference(QStringView ref, int *column, int *row)
{
    // Letters are read base 26 with A as 1, lowercase uppercased: "BC" gives 2*26+3 = 55, minus 1
    // is 54. The rest must be an integer for the row; "B" alone gives row -1.
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    *column = i == 0 ? -1 : c - 1;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    *row = ok ? r : -1;
}

QString cellText(const QString &type, const QString &value, const QString &inlineText, const QStringList &shared)
{
    // The value is an index into the shared strings; a non-number or an index out of range gives
    // an empty cell.
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        return ok && index >= 0 && index < shared.size() ? shared[index] : QString();
    }
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    // Boolean cells store 1 or 0; anything other than 1 reads as FALSE.
    if (type == QLatin1String("b"))
        return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
        return value;
    bool ok = false;
    // Numbers and untyped cells parse with the C locale, so "." is the decimal point whatever the
    // system locale: "3.0" becomes "3" through numberText. Text that does not parse, including an
    // empty value, is kept as it stands.
    const double number = QLocale::c().toDouble(value.trimmed(), &ok);
    return ok ? numberText(number) : value;
}

void readSheetXml(const QByteArray &bytes, const QStringList &shared, RowCollector &rows, int lastRow)
{
    QXmlStreamReader xml(bytes);
    // Without r attributes, a row follows the previous row plus one and a cell sits one column
    // right of the previous cell.
    int row = 0;
    int column = -1;
    bool seenSheetData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("sheetData")) {
            seenSheetData = true;
        } else if (name == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            row = ok ? r : row + 1;
            column = -1;
            // Returning here also skips the error and sheetData checks at the end.
            if (row > lastRow)
                return; // rows come in order: nothing further is wanted
            rows.startRow(row);
        } else if (name == QLatin1String("c")) {
            const auto a = xml.attributes();
            int c = -1, r = -1;
            splitReference(a.value(QLatin1String("r")), &c, &r);
            column = c >= 0 ? c : column + 1;
            // A cell's own reference row wins over the enclosing row's number.
            const int at = r > 0 ? r : row;
            const QString type = a.value(QLatin1String("t")).toString();
            QString value, inlineText;
            // Consumes the cell's content up to its end tag; skipping formulas means the stored
            // value v is what is shown.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                    inlineText = readRichText(xml);
                else if (xml.isStartElement())
                    xml.skipCurrentElement(); // formula, extensions
                else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
            }
            rows.set(at, column, cellText(type, value, inlineText, shared));
        }
    }
    if (xml.hasError())
        {
        LogDetail(QStringLiteral("workbook sheet"), xml.errorString());
        throw WorkbookError(QStringLiteral("工作表无法读取：文件已损坏或不是Excel工作簿"));
    }
    // A part parsed without any sheetData element is refused.
    if (!seenSheetData)
        throw WorkbookError(QStringLiteral("不是工作表"));
}

void readXlsx(const QString &path, RowCollector &rows, const SheetReadOptions &o)
{
    const Zip zip(path);
    // The usual workbook path is used when the root relationships name no officeDocument.
    QString workbook = QStringLiteral("xl/workbook.xml");
    for (const Relationship &r : readRelationships(zip, QString()))
        if (r.type == QLatin1String("officeDocument"))
            workbook = r.target;
    if (!zip.has(workbook))
        throw WorkbookError(QStringLiteral("不是Excel工作簿：") + path);

    // The first <sheet> of the workbook is the first worksheet, whatever its
    // member is called.
    QString firstId;
    {
        // Only the first sheet element is used, because the loop stops once firstId is set. The
        // namespaced id attribute is the relationship id; the plain sheetId attribute has another
        // name and is not matched.
        QXmlStreamReader xml(zip.read(workbook));
        while (!xml.atEnd() && firstId.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                        firstId = a.value().toString();
        }
    }
    QString sheet, strings;
    // The relationship with the first sheet's id gives the sheet part; any other sharedStrings
    // relationship gives the string table.
    for (const Relationship &r : readRelationships(zip, workbook)) {
        if (r.id == firstId && !firstId.isEmpty())
            sheet = r.target;
        else if (r.type == QLatin1String("sharedStrings"))
            strings = r.target;
    }
    // Without a matching relationship, the conventional member names beside the workbook part are
    // tried.
    if (sheet.isEmpty())
        sheet = folderOf(workbook) + QStringLiteral("/worksheets/sheet1.xml");
    if (strings.isEmpty())
        strings = folderOf(workbook) + QStringLiteral("/sharedStrings.xml");
    if (!zip.has(sheet))
        throw WorkbookError(QStringLiteral("工作簿中没有工作表：") + path);

    // A workbook without a string table reads its "s" cells as empty.
    const QStringList shared = zip.has(strings) ? readSharedStrings(zip.read(strings)) : QStringList();
    readSheetXml(zip.read(sheet), shared, rows, o.lastRow);
}

// --- xls -------------------------------------------------------------------------

void readXls(const QString &path, RowCollector &rows, const SheetReadOptions &o)
{
    const void *handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (opened != FREEXL_OK) {
        // freexl may leave a handle even when opening fails, so it is closed before throwing.
        if (handle)
            freexl_close(handle);
        throw WorkbookError(QStringLiteral("无法读取Excel 97-2003工作簿（%1）：%2").arg(opened).arg(path));
    }
    // From here on the handle is closed on every exit, including the throws below.
    struct Closer {
        const void *h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        throw WorkbookError(QStringLiteral("工作簿中没有工作表：") + path);

    // Negative limits clamp to 0, and the sheet's own size caps both: a 500-row sheet with lastRow
    // 100 reads sheet rows 0 to 99 as rows 1 to 100.
    const unsigned int lastRow = std::min<unsigned int>(rowCount, unsigned(std::max(0, o.lastRow)));
    const unsigned short lastColumn = std::min<unsigned short>(columnCount, (unsigned short)(std::max(0, o.columns)));
    for (unsigned int r = 0; r < lastRow; ++r) {
        rows.startRow(int(r) + 1);
        for (unsigned short c = 0; c < lastColumn; ++c) {
            FreeXL_CellValue cell;
            // An unreadable cell is skipped and stays blank.
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                continue;
            QString text;
            // Integers print in decimal, doubles through numberText, and text and date kinds as
            // the text freexl supplies; other kinds stay empty, so set drops them.
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            default:
                break;
            }
            rows.set(int(r) + 1, c, text);
        }
    }
}

// --- csv --------------------------------------------------------------------------

void readCsv(const QString &path, RowCollector &rows, const SheetReadOptions &o)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("无法打开文件：") + path);
    // The whole file is read and parsed before the row limit applies; columns past the limit are
    // dropped by set.
    const std::vector<QStringList> records = parseCsv(IniFile::decode(f.readAll()));
    const int last = std::min(int(records.size()), o.lastRow);
    for (int r = 0; r < last; ++r) {
        rows.startRow(r + 1);
        for (int c = 0; c < records[r].size(); ++c)
            rows.set(r + 1, c, records[r][c]);
    }
}

enum class Format { Xlsx, Xls, Csv };

Format formatOf(const QString &path)
{
    QFile f(path);
    // The path must be a regular file that opens for reading before anything else is decided.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("无法打开文件：") + path);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv"))
        return Format::Csv;
    if (ext != QLatin1String("xlsx") && ext != QLatin1String("xls") && ext != QLatin1String("xlsm"))
        throw WorkbookError(QStringLiteral("不是Excel工作簿：") + path);
    // CSV goes by its extension alone; the three Excel extensions are told apart by content, a ZIP
    // local header meaning xlsx and the older binary format's eight signature bytes meaning xls,
    // so a binary workbook named .xlsx still reads through freexl.
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        return Format::Xlsx;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Format::Xls;
    throw WorkbookError(QStringLiteral("不是Excel工作簿：") + path);
}

} // namespace

QString numberText(double value)
{
    // Whole finite values below 1e15 in size print as integers, 42.0 giving "42"; others print
    // with up to 15 significant digits, 0.1+0.2 giving "0.3".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

std::vector<QStringList> parseCsv(const QString &text)
{
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;     // inside quotes
    bool fieldStarted = false;
    // fieldStarted marks a field that began even if its text is empty, so input of just "" still
    // yields one record with one empty field.
    auto endField = [&] {
        record << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        records.push_back(record);
        record.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        // Inside quotes a doubled quote adds one quote and a single quote closes the field; commas
        // and line breaks are kept as text.
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear(); // spaces before an opening quote do not count
            quoted = true;
            fieldStarted = true;
        } else if (ch == QLatin1Char(',')) {
            endField();
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CR, LF or CRLF each end one record; a blank line gives a record with one empty
            // field, and "a,b\n" gives a single record [a, b].
            if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    // A last record without a closing line break is still kept; a trailing line break adds no
    // extra record.
    if (fieldStarted || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

std::vector<QStringList> readFirstSheet(const QString &path, const SheetReadOptions &options)
{
    RowCollector rows(options);
    // formatOf runs first, so a missing file or wrong type throws before any reading or progress.
    switch (formatOf(path)) {
    case Format::Xlsx:
        readXlsx(path, rows, options);
        break;
    case Format::Xls:
        readXls(path, rows, options);
        break;
    case Format::Csv:
        readCsv(path, rows, options);
        break;
    }
    return rows.take();
}

} // namespace tw
