/*
 * Reads, edits and rewrites INI files while keeping every line. parse splits the decoded text into
 * Line entries, each a header, a key=value pair or other text, and each tagged with its section.
 * value and contains look entries up, setValue changes or inserts one, and serialize writes all of
 * them back with CRLF endings. readIni does a load and lookup, and writeIni a load, change and
 * save, so each write rewrites the whole file.
 */
#include "base/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace tw {

QString IniFile::decode(const QByteArray &bytes)
{
    QByteArray body = bytes;
    // The UTF-8 byte-order mark is dropped so that it does not become part of the first line.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    // Text that is not valid UTF-8 is read as GB18030, a superset of GBK, so files in the Chinese
    // code page still load.
    QStringDecoder gbk("GB18030");
    if (gbk.isValid())
        return gbk(body);
    return QString::fromLatin1(body);
}

IniFile IniFile::parse(const QByteArray &bytes)
{
    IniFile ini;
    QString section;
    const QString text = decode(bytes);
    const QStringList rows = text.split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        if (i == rows.size() - 1 && row.isEmpty())
            break; // trailing newline
        const QString t = row.trimmed();
        Line line;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed();
            line.section = section;
            line.header = true;
            line.text = row;
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))
                   && t.contains(QLatin1Char('='))) {
            // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
            const int eq = t.indexOf(QLatin1Char('='));
            line.section = section;
            line.key = t.left(eq).trimmed();
            line.text = t.mid(eq + 1).trimmed();
        } else {
            line.section = section;
            line.text = row;
        }
        ini.lines_.push_back(line);
    }
    return ini;
}

IniFile IniFile::load(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty IniFile, so writeIni then creates the file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

// Section and key names compare without regard to case, as Windows INI files do.
static bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString IniFile::value(const QString &section, const QString &key) const
{
    // When a key is repeated, the first occurrence wins.
    for (const Line &l : lines_)
        if (!l.header && !l.key.isEmpty() && same(l.section, section) && same(l.key, key))
            return l.text;
    return {};
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    for (const Line &l : lines_)
        if (!l.header && !l.key.isEmpty() && same(l.section, section) && same(l.key, key))
            return true;
    return false;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    int lastOfSection = -1;
    for (int i = 0; i < int(lines_.size()); ++i) {
        Line &l = lines_[i];
        if (!same(l.section, section))
            continue;
        // An existing key is updated in place, keeping its position in the file.
        if (!l.header && same(l.key, key)) {
            l.text = value;
            return;
        }
        // Remembers the last header or key of the section, so a new key goes after it and before
        // trailing comments or blank lines.
        if (l.header || !l.key.isEmpty())
            lastOfSection = i;
    }
    Line line;
    line.section = section;
    line.key = key;
    line.text = value;
    // An unknown section is appended at the end with its own header.
    if (lastOfSection < 0) {
        Line header;
        header.section = section;
        header.header = true;
        header.text = QLatin1Char('[') + section + QLatin1Char(']');
        lines_.push_back(header);
        lines_.push_back(line);
    } else {
        lines_.insert(lines_.begin() + lastOfSection + 1, line);
    }
}

QByteArray IniFile::serialize() const
{
    QString out;
    for (const Line &l : lines_) {
        if (l.header || l.key.isEmpty())
            out += l.text;
        else
            out += l.key + QLatin1Char('=') + l.text;
        out += QLatin1String("\r\n");
    }
    // The output is always UTF-8 without a byte-order mark, so a GB18030 file is converted on its
    // first write. Key lines lose their original spacing around '='.
    return out.toUtf8();
}

bool IniFile::save(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(serialize()) < 0)
        return false;
    return f.commit();
}

QString readIni(const QString &path, const QString &section, const QString &key)
{
    return IniFile::load(path).value(section, key);
}

bool writeIni(const QString &path, const QString &section, const QString &key, const QString &value)
{
    IniFile ini = IniFile::load(path);
    ini.setValue(section, key, value);
    return ini.save(path);
}

} // namespace tw
