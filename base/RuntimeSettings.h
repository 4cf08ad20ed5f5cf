#pragma once
#include <QString>
#include <array>

namespace tw {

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
    bool xskd = false;    // the single settlement shows its reading inputs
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
