#pragma once
#include <QString>
#include <QVariant>
#include <array>

namespace tw {

// Whether the windows that make a bill (单个结算, 结算租金水电及收费) show the
// meter readings (cs.xskd): for rooms with a unit price of water,
// electricity or gas (empty, the default), always (1), or never (0: the
// office bills without reading meters there).
enum class ReadingInputs { ByPrices, Always, Never };

// The choice as stored in cs.xskd, and back.
inline ReadingInputs readingInputsOf(const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid() || stored.toString().trimmed().isEmpty())
        return ReadingInputs::ByPrices;
    return stored.toInt() != 0 || stored.toString() == QLatin1String("true") ? ReadingInputs::Always
                                                                               : ReadingInputs::Never;
}
inline QVariant storedReadingInputs(ReadingInputs inputs)
{
    switch (inputs) {
    case ReadingInputs::Always: return 1;
    case ReadingInputs::Never: return 0;
    case ReadingInputs::ByPrices: break;
    }
    return QVariant(QMetaType::fromType<int>());
}

// The settings row `cs` as the rest of the program uses it.
struct RuntimeSettings {
    QString comp;    // company name
    QString lxdh;    // company telephone
    QString znl;     // daily late-fee rate on rent
    QString fday;    // days free of late fee on rent
    QString khbh;    // daily late-fee rate on other fees
    QString start_n; // days free of late fee on other fees
    QString mrjz;    // default pay day of new tenancies; "-1": the check-in day
    bool ismoney = false; // computed charges rounded to whole yuan
    bool iscb = false;    // every month is read and settled
    // The landlord's payment code printed on bills: a payment link (drawn as
    // a QR code) or the name of an image file in the data folder; at most one
    // of them is set.
    QString payLink;
    QString payImage;
    // Automatic backups kept: the newest daily copies and, before them, the
    // newest copy of each of the latest weeks.
    int backupDays = 7;
    int backupWeeks = 4;
    ReadingInputs xskd = ReadingInputs::ByPrices; // the reading inputs where bills are made
    // Abnormal-usage limits of cold water, hot water, electricity and gas
    // (ls3, rs3, df3, mq3): a usage differing from the previous period's by
    // at least this much wants a second look; 0 means no limit.
    std::array<double, 4> usageLimits{};
    // The office's unit prices of hot water, cold water, electricity and gas
    // for homes (rs, ls, df, mq): what a new room starts with.
    std::array<double, 4> defaultPrices{};

    double rentLateRate() const { return znl.toDouble(); }
    int rentGraceDays() const { return int(fday.toDouble()); }
    double feeLateRate() const { return khbh.toDouble(); }
    int feeGraceDays() const { return int(start_n.toDouble()); }
};

} // namespace tw
