#pragma once
#include "base/Errors.h"
#include "base/Money.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <ostream>
#include <utility>
#include <vector>

class QObject;
class QStandardItemModel;

namespace tw {
// Amounts in failure messages as the program writes them ("-12.50").
inline void PrintTo(Money amount, std::ostream *os) { *os << amount.text().toStdString(); }
} // namespace tw

namespace tw::test {

// The project's source folder (templates, delivered files).
QString sourceDir();

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Writes bytes to a file, creating folders as needed.
void writeFile(const QString &path, const QByteArray &bytes);

// The operator's message of the UserError that f throws; "" when it throws none.
template <class F>
QString refusal(F f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}
QByteArray readFile(const QString &path);

// The statements that take a SQLite database of the current schema back
// to version 7, the one before the room account: what versions 8 and later
// added is taken away.
QStringList withoutRoomAccounts();

// Printed documents read back.
// The text of a PDF file as pdftotext reads it; "<pdftotext failed: …>" when
// it cannot be read.
QString pdfText(const QString &pdf);
// The pages of a PDF file as pdfinfo counts them; -1 when unknown.
int pdfPages(const QString &pdf);
// A text without its blanks: pdftotext puts blanks between the cells of a table.
QString withoutBlanks(const QString &s);
// The texts of `wanted` that `text` lacks, blanks aside.
QStringList missingIn(const QString &text, const QStringList &wanted);

// Query rows for a template: `copies` records of one row (column name, value),
// a column "id" counting up from the row's value.
using Row = std::vector<std::pair<const char *, QVariant>>;
QStandardItemModel *rowsOf(const Row &row, int copies, QObject *parent);

} // namespace tw::test
