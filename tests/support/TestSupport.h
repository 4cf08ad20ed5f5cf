#pragma once
#include "base/Errors.h"

#include <QString>
#include <QTemporaryDir>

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

} // namespace tw::test
