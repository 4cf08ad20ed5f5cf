#pragma once
// Reads the cells of the first worksheet of a workbook as text: Excel 2007
// and later (.xlsx), Excel 97-2003 (.xls) and comma-separated text (.csv,
// UTF-8 or GBK). Numbers come out as the operator typed them: a whole number
// with all its digits ("13800000000"), not in exponent form.
#include "base/Errors.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tw {

// The file could not be read as a workbook; message() says why (for the log,
// not for the operator).
class WorkbookError : public Error {
public:
    using Error::Error;
};

struct SheetReadOptions {
    int lastRow = 1000; // rows after this one are not read (rows count from 1)
    int columns = 3;    // columns A, B, ... read of each row
    // Told the number of each row as it is read; may keep the screen alive.
    std::function<void(int row)> progress;
};

// The rows 1 .. lastRow of the first worksheet; element i is row i + 1 with
// exactly `columns` cells (empty text for a cell without a value). Rows after
// the last one holding a value are left out. The format is taken from the
// file's content where it tells (zip container, Office compound file), else
// from the extension; an unknown extension, a missing or broken file throw
// WorkbookError.
std::vector<QStringList> readFirstSheet(const QString &path, const SheetReadOptions &options = {});

// Parses comma-separated text (fields in double quotes may hold commas, line
// breaks and doubled quotes). Exposed for the reader's own checks.
std::vector<QStringList> parseCsv(const QString &text);

// A number as the operator would type it: whole numbers without exponent or
// decimals, others with up to 15 significant digits.
QString numberText(double value);

} // namespace tw
