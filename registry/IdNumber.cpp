/*
 * Validates and decodes resident identity numbers and names their regions. DecodeIdNumber checks
 * length and characters, builds the birth date from digits, takes the sex from a parity digit and,
 * for 18 characters, compares the result of CheckChar. RegionTable keeps code/name pairs sorted by
 * code, and name composes a place from three look-ups. The free functions all use the one shared
 * table, which names nothing until it is loaded.
 */
#include "registry/IdNumber.h"

#include "base/IniFile.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

namespace tw {

namespace {

// Names that stand for "no city" or "no county" at their level.
bool isPlaceholder(const QString &name)
{
    static const QStringList names = {QStringLiteral("city"), QStringLiteral("county"), QStringLiteral("市辖区"),
                                      QStringLiteral("县"), QStringLiteral("省直辖县级行政区划"),
                                      QStringLiteral("自治区直辖县级行政区划")};
    return names.contains(name);
}

} // namespace

bool IsDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QChar CheckChar(const QString &number)
{
    // Only the first 17 characters must be digits, so a number ending in X still gets its check
    // character.
    if (number.size() != 18 || !IsDigits(number.left(17)))
        return QLatin1Char(' ');
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (number[i].unicode() - '0') * weights[i];
    // The weighted sum mod 11 indexes this string: remainder 0 gives '1', 2 gives 'X' and 10 gives
    // '2'.
    return QLatin1Char("10X98765432"[sum % 11]);
}

bool DecodeIdNumber(const QString &number, TIDNumInfo &info, const QDate &today)
{
    // Reset first so a failed decode holds only what this call found, never fields of an earlier
    // number.
    info = TIDNumInfo();
    const bool short15 = number.size() == 15;
    if (short15) {
        if (!IsDigits(number))
            return false;
    } else if (number.size() == 18) {
        const QChar last = number[17];
        if (!IsDigits(number.left(17)) || !(last.isDigit() || last == QLatin1Char('X') || last == QLatin1Char('x')))
            return false;
        info.kind = 1;
    } else {
        return false;
    }
    info.regionCode = number.left(6);
    // A 15-digit number has a two-digit year read as 19xx, so digits 85 at positions 6 and 7 give
    // 1985; a month or day out of range makes the QDate invalid.
    const QDate birth = short15 ? QDate(1900 + number.mid(6, 2).toInt(), number.mid(8, 2).toInt(), number.mid(10, 2).toInt())
                                : QDate(number.mid(6, 4).toInt(), number.mid(10, 2).toInt(), number.mid(12, 2).toInt());
    // A day that does not exist, or one that has not come yet, is no birth date.
    if (!birth.isValid() || (today.isValid() && birth > today))
        return false;
    info.birthDate = birth;
    // The sex digit is the last one of a 15-digit number and the 17th of an 18-character one; odd
    // gives 1, even gives 2.
    const int sexDigit = number[short15 ? 14 : 16].unicode() - '0';
    info.sex = sexDigit % 2 == 1 ? 1 : 2;
    // A 15-digit number has no check character, so it is valid here with checkState left at 0.
    if (short15)
        return true;
    // Compared upper-cased so a lowercase x matches; a mismatch returns false after the birth date
    // and sex were already filled.
    if (CheckChar(number).toUpper() != number[17].toUpper())
        return false;
    info.checkState = 2;
    return true;
}

bool RegionTable::load(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened empties the table instead of keeping an earlier load.
    if (!f.open(QIODevice::ReadOnly)) {
        entries_.clear();
        return false;
    }
    loadText(IniFile::decode(f.readAll()));
    return !entries_.empty();
}

void RegionTable::loadText(const QString &text)
{
    entries_.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        // Bad lines are skipped silently; a name containing a comma fails the two-part count.
        if (parts.size() != 2 || parts[0].size() != 6 || !IsDigits(parts[0]) || parts[1].trimmed().isEmpty())
            continue;
        entries_.push_back({parts[0].toInt(), parts[1].trimmed()});
    }
    // The look-up halves the table: keep it ordered whatever the file did.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) { return a.code < b.code; });
}

QString RegionTable::entry(const QString &code) const
{
    if (code.size() != 6 || !IsDigits(code))
        return {};
    const int key = code.toInt();
    // After the stable sort, duplicates sit in file order, so lower_bound returns the first line
    // listed for a code.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry &e, int k) { return e.code < k; });
    return it != entries_.end() && it->code == key ? it->name : QString();
}

QString RegionTable::name(const QString &code) const
{
    if (entries_.empty() || code.size() != 6 || !IsDigits(code))
        return {};
    const QString p = code.left(2), t = code.mid(2, 2), d = code.mid(4, 2);
    // For example, codes starting 10 or 01 never get a name.
    if (p.toInt() <= 10)
        return {};
    const QString province = entry(p + QStringLiteral("0000"));
    if (province.isEmpty())
        return {};
    QString result = province;
    // A missing city entry ends the name at the province, and the county is not looked up.
    const QString city = entry(p + t + QStringLiteral("00"));
    if (city.isEmpty())
        return result;
    // A placeholder city, or one equal to the province, is dropped, but the county is still tried.
    if (!isPlaceholder(city) && city != province)
        result += city;
    if (d != QLatin1String("00")) {
        const QString county = entry(code);
        if (!county.isEmpty() && !isPlaceholder(county) && county != city)
            result += county;
    }
    return result;
}

RegionTable &RegionTable::shared()
{
    static RegionTable table;
    return table;
}

bool LoadRegionTable(const QString &path) { return RegionTable::shared().load(path); }
QString RegionName(const QString &code) { return RegionTable::shared().name(code); }

bool FillRegionName(TIDNumInfo &info)
{
    // False when the table is empty or the code unknown; regionName is then empty.
    info.regionName = RegionName(info.regionCode);
    return !info.regionName.isEmpty();
}

} // namespace tw
