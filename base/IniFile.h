#pragma once
// A small INI reader/writer. Files are read as UTF-8; a file that is not valid
// UTF-8 is taken to be GB18030 (GBK), as older installations wrote them.
// Files are always written back as UTF-8, keeping other sections, keys and
// comments in their order.
#include <QString>
#include <QStringList>
#include <vector>

namespace tw {

class IniFile {
public:
    IniFile() = default;
    // Loads a file; a missing or unreadable file gives an empty document.
    static IniFile load(const QString &path);
    static IniFile parse(const QByteArray &bytes);
    static QString decode(const QByteArray &bytes);

    // A missing section or key gives an empty text.
    QString value(const QString &section, const QString &key) const;
    bool contains(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    QByteArray serialize() const;
    // Writes atomically; false when the file cannot be written.
    bool save(const QString &path) const;

private:
    struct Line {
        QString section; // section the line belongs to
        QString key;     // empty for headers, comments and blank lines
        QString text;    // raw text or value
        bool header = false;
    };
    std::vector<Line> lines_;
};

// Reads one value of an INI file ("" when the file, section or key is missing).
QString readIni(const QString &path, const QString &section, const QString &key);
// Writes one value, creating the file when needed; false on failure.
bool writeIni(const QString &path, const QString &section, const QString &key, const QString &value);

} // namespace tw
