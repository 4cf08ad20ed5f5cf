#pragma once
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
QByteArray readFile(const QString &path);

} // namespace tw::test
