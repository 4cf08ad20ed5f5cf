#pragma once
// Resident identity numbers: their check character, decoding into region,
// birth date and sex, and the names of the administrative regions from the
// region table (regioncode.dat: "code,name" lines in ascending code order).
#include <QDate>
#include <QString>
#include <vector>

namespace tw {

// A decoded identity number; cleared before every decode.
struct TIDNumInfo {
    int kind = 0;        // 0: 15 digits, 1: 18 characters
    QString regionCode;  // the first six characters
    QString regionName;  // filled by FillRegionName
    QDate birthDate;
    int sex = 0;         // 1 male, 2 female, 0 not decoded
    int checkState = 0;  // 2: the check character of an 18-character number was verified
};

// At least one character and only the digits 0 to 9.
bool IsDigits(const QString &text);

// The check character of an 18-character number (ISO 7064 MOD 11-2 over
// the first 17 digits); a blank for a number of any other length.
QChar CheckChar(const QString &number);

// True when the number is valid: 15 digits, or 17 digits and a digit or
// "X"/"x" with the right check character; its birth date must exist and not
// lie after `today`. Fills info as far as it got.
bool DecodeIdNumber(const QString &number, TIDNumInfo &info, const QDate &today);

// The region table, held for the whole run.
class RegionTable {
public:
    // Reads the file (UTF-8, or GBK as older installations wrote it): empty
    // lines and lines starting with "#" are skipped; a line counts only with
    // exactly two comma-separated parts, six digits and a name. True when at
    // least one entry was read; the table is replaced either way.
    bool load(const QString &path);
    void loadText(const QString &text);
    bool isEmpty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }

    // The name of one code as listed ("" when not listed).
    QString entry(const QString &code) const;
    // The composed name of a six-digit code: province, city, county; the
    // placeholder names of the city and county levels ("市辖区", "县",
    // "省直辖县级行政区划", ...) and a level repeating the one above are
    // left out. Empty when the province is unknown or its number is 10 or less.
    QString name(const QString &code) const;

    // The table of the program.
    static RegionTable &shared();

private:
    struct Entry {
        int code;
        QString name;
    };
    std::vector<Entry> entries_;
};

// The program's table: LoadRegionTable fills it, RegionName and
// FillRegionName read it.
bool LoadRegionTable(const QString &path);
QString RegionName(const QString &code);
bool FillRegionName(TIDNumInfo &info);

} // namespace tw
