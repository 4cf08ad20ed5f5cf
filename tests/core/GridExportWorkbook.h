/*
 * Opens an xlsx file with libzip, copies out the sheet1.xml worksheet part together with the
 * shared-strings and styles parts, and parses each with QXmlStreamReader. XlsxSheet::read is the
 * entry point: it builds the shared-string list and a per-style format list first, then walks the
 * worksheet's c elements and resolves each cell's text and number format against them. The cells
 * land in a map keyed by reference such as "B12". ok tells whether the worksheet part was found
 * and parsed without an XML error, and maxRow keeps the highest row number seen.
 */
#pragma once
// Reads back the cells of the first sheet of an xlsx workbook for tests.
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

#include <zip.h>

namespace tw::test {

// One cell as read back, holding the raw attributes and value plus text and format resolved
// against the workbook. A default-constructed one, with all strings empty, is what at returns for
// a reference that has no cell.
struct XlsxCell {
    QString type;   // the cell's t attribute: "s" shared string, "" number, ...
    QString value;  // the <v> text (a shared-string index for strings)
    QString text;   // shared strings resolved
    QString format; // number format code of the cell's style ("General" when none)
};

class XlsxSheet {
public:
    // Stays false when the file can't be opened, the worksheet part is missing or empty, or the
    // XML reader reported an error. Callers should check it before relying on cells.
    bool ok = false;
    QMap<QString, XlsxCell> cells; // by reference, "A1"
    // Largest row number among the stored references, and 0 when no cell was read; cells A1, B7
    // and C3 give 7.
    int maxRow = 0;

    bool has(const QString &ref) const { return cells.contains(ref); }
    // An absent reference yields an empty XlsxCell, so use has to tell a missing cell from an
    // empty one.
    XlsxCell at(const QString &ref) const { return cells.value(ref); }

    static XlsxSheet read(const QString &path)
    {
        XlsxSheet sheet;
        int err = 0;
        // The path is converted to local 8-bit for the C API; err receives libzip's code but is
        // not examined.
        zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
        if (!z)
            return sheet;
        // All three parts are copied out while the archive is open, because the handle is closed
        // right after. A missing shared-strings or styles part gives an empty array, which the
        // parsers turn into empty lists.
        const QByteArray sheetXml = entry(z, "xl/worksheets/sheet1.xml");
        const QByteArray stringsXml = entry(z, "xl/sharedStrings.xml");
        const QByteArray stylesXml = entry(z, "xl/styles.xml");
        zip_close(z);
        // Only a missing or empty worksheet part stops the read, leaving ok false.
        if (sheetXml.isEmpty())
            return sheet;

        const QStringList strings = sharedStrings(stringsXml);
        const QList<QString> styleFormats = cellFormats(stylesXml);

        QXmlStreamReader x(sheetXml);
        XlsxCell cell;
        QString ref;
        while (!x.atEnd()) {
            x.readNext();
            // Flat event loop in which cell and ref carry state between iterations: a c start
            // resets them, a v inside sets the value, and the c end stores the cell.
            if (x.isStartElement() && x.name() == QLatin1String("c")) {
                cell = XlsxCell();
                ref = x.attributes().value(QLatin1String("r")).toString();
                cell.type = x.attributes().value(QLatin1String("t")).toString();
                // A missing s attribute reads as 0, the first cellXfs entry; an index beyond the
                // list falls back to General.
                const int s = x.attributes().value(QLatin1String("s")).toInt();
                cell.format = s < styleFormats.size() ? styleFormats[s] : QStringLiteral("General");
            } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
                cell.value = x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                // A shared-string cell uses its v text as an index, and strings.value gives an
                // empty string when that index is out of range. Any other type keeps the raw v
                // text, so a number cell with v 42 gets text 42.
                cell.text = cell.type == QLatin1String("s") ? strings.value(cell.value.toInt()) : cell.value;
                sheet.cells.insert(ref, cell);
                QString digits = ref;
                // Removing the upper-case column letters leaves the row number: "B12" becomes
                // "12".
                digits.remove(QRegularExpression(QStringLiteral("[A-Z]")));
                sheet.maxRow = std::max(sheet.maxRow, digits.toInt());
            }
        }
        // hasError also covers a document that ends early, so a truncated worksheet yields ok
        // false even though some cells were stored.
        sheet.ok = !x.hasError();
        return sheet;
    }

private:
    // Returns a part's bytes, or an empty array when the name is absent, the part can't be opened,
    // or zip_fread returns a count other than the size zip_stat reported.
    static QByteArray entry(zip_t *z, const char *name)
    {
        zip_stat_t st;
        if (zip_stat(z, name, 0, &st) != 0)
            return {};
        zip_file_t *f = zip_fopen(z, name, 0);
        if (!f)
            return {};
        // Left uninitialized because a successful read fills all st.size bytes, and a short read
        // discards the buffer.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        return n == zip_int64_t(st.size) ? data : QByteArray();
    }

    // Builds the list indexed by shared-string number. Each si adds one entry that concatenates
    // all the t elements inside it, so rich-text runs "Ab" and "cd" give "Abcd".
    static QStringList sharedStrings(const QByteArray &xml)
    {
        QStringList out;
        QXmlStreamReader x(xml);
        QString current;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                current.clear();
            else if (x.isStartElement() && x.name() == QLatin1String("t"))
                current += x.readElementText();
            else if (x.isEndElement() && x.name() == QLatin1String("si"))
                out << current;
        }
        return out;
    }

    // Number format code of every cell style (index = the cell's s attribute).
    static QList<QString> cellFormats(const QByteArray &xml)
    {
        // Built-in format ids preloaded for a few common codes. numFmt elements in the file add
        // ids or replace these, and resolution waits until the whole file is read, so a numFmt
        // counts wherever it appears.
        QHash<int, QString> codes{{0, QStringLiteral("General")}, {1, QStringLiteral("0")},
                                  {2, QStringLiteral("0.00")}, {14, QStringLiteral("m/d/yyyy")},
                                  {22, QStringLiteral("m/d/yyyy h:mm")}};
        QList<QString> out;
        QXmlStreamReader x(xml);
        // Only xf elements inside cellXfs are counted. cellStyleXfs also holds xf elements, and
        // counting those would shift every index.
        bool inCellXfs = false;
        QList<int> ids;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt")) {
                codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                             x.attributes().value(QLatin1String("formatCode")).toString());
            } else if (x.isStartElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            } else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                // A missing numFmtId reads as 0 and so resolves to General.
                ids << x.attributes().value(QLatin1String("numFmtId")).toInt();
            }
        }
        // An id that is neither built in here nor defined in the file becomes "#" plus the id,
        // e.g. "#49", so a test can see which unknown id a cell had.
        for (int id : ids)
            out << codes.value(id, QStringLiteral("#%1").arg(id));
        return out;
    }
};

} // namespace tw::test
