#pragma once
// The basic settings: the settings row `cs` as the basic-settings window edits
// it (company, default pay day, late-fee rates, rounding; the unit prices and
// reading limits ride along). Widget-free: a refused save throws.
#include "base/Errors.h"
#include "base/RuntimeSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace tw {

class TDM;

// The choices of the reading inputs as the settings window lists them:
// 有单价的房间显示, 总是显示, 不显示（不抄表）.
QString readingInputsText(ReadingInputs inputs);

// The settings as the operator sees and types them.
struct BasicSettingsTexts {
    QString comp;          // company name
    QString lxdh;          // company telephone
    int mrjz = 0;          // default pay day; -1: the check-in day, 0: month end
    bool ismoney = false;  // computed charges rounded to whole yuan
    bool iscb = false;     // every month is read and settled
    ReadingInputs xskd = ReadingInputs::ByPrices; // the reading inputs where bills are made
    // The text of every number field (BasicSettings::numberFields()); a field
    // not in the map counts as empty.
    QMap<QString, QString> numbers;
    // The payment code printed on bills: a payment link, or an image. load()
    // gives the stored image's name in the data folder (payImage); a save
    // keeps that name, clears the image when it is empty, or takes a new one
    // from the file payImageSource, which it copies into the data folder.
    QString payLink;
    QString payImage;
    QString payImageSource;
    // Automatic backups kept: daily copies (1 to 99) and weekly ones (0 to 99).
    int backupDays = 7;
    int backupWeeks = 4;

    QString number(const QString &field) const { return numbers.value(field); }
};

// An entry that stops a save: message() is the operator's text and field()
// the column of the entry ("comp", "lxdh", "znl", "rs", ...).
class SettingsEntryError : public FieldError {
public:
    using FieldError::FieldError;
};

class BasicSettings {
public:
    explicit BasicSettings(TDM &dm) : dm_(dm) {}

    // Columns entered as numbers, in the order they are checked; the prices
    // among them are saved as 0 when empty, the others as no value.
    static const QStringList &numberFields();
    static const QStringList &priceFields();

    // The settings row (id 1): numbers as their shortest text, no value as
    // "". Empty texts when the row is missing. Throws DbError.
    BasicSettingsTexts load();

    // Checks the typed texts and stores them in the settings row (created
    // when missing) in one transaction; company and telephone are stored
    // trimmed, the other columns of the row stay as they are. Then the data
    // module's run-time settings are read again. Throws SettingsEntryError,
    // with nothing written, for an empty company ("公司名称不能为空!") or
    // telephone ("联系电话不能为空!", checked in this order), or a number
    // field that is not a number ("输入不正确,请输入数值型!", the first in
    // numberFields() order). Then the payment code and the backup counts:
    // both a link and an image ("收款码只能设置图片或收款链接其中之一!",
    // field "skm_link"), a link no QR code can hold (field "skm_link"), a new
    // image that cannot be read as one or copied (field "skm_image"), a count
    // out of range (fields "bak_days", "bak_weeks"). A new image is copied
    // under a name of its own before the row is written and removed again
    // when the row is not; the image it replaces is removed once the row is
    // stored. Throws DbError when the row cannot be written.
    void save(const BasicSettingsTexts &typed);

private:
    TDM &dm_;
};

} // namespace tw
