/*
 * Reads and writes the program's single settings row, row 1 of table cs. load() turns the row into
 * editable texts, with empty number fields when the row is missing. save() first checks every
 * entry and throws SettingsEntryError naming the offending column, then copies any newly chosen
 * payment-code image into the data folder. In one transaction it creates the row if needed,
 * updates it and logs each column's before and after values under readable captions. A copied
 * image is removed again when the transaction fails; the image it replaced is removed after
 * success, and the run-time parameters are then reloaded.
 */
#include "shell/BasicSettings.h"

#include "base/Numbers.h"

#include "base/AppState.h"
#include "base/Clock.h"
#include "data/DataModule.h"
#include "domain/OperationLog.h"
#include "print/PaymentCode.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

namespace tw {

namespace {

// Every read and update of cs adds this clause, so only row 1 is ever touched.
const QString kRowOne = QStringLiteral("where id = 1");

// Null or invalid values show as empty text; a number is printed with up to 15 significant digits,
// so a stored 12.50 shows as "12.5", and anything that is not a number keeps its text.
QString shown(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v.toString();
}

// Copies a chosen image of the payment code into the data folder under a
// name of its own and returns that name. Throws SettingsEntryError.
QString copyPayImage(const QString &source)
{
    // refuse always throws, so nothing after a refusal runs.
    const auto refuse = [](const QString &text) { throw SettingsEntryError(QStringLiteral("skm_image"), text); };
    QImageReader reader(source);
    // Decoding the image, and not just finding a file, is what counts as a usable payment code.
    if (!QFileInfo(source).isFile() || reader.read().isNull())
        refuse(QStringLiteral("所选文件不是可用的收款码图片：") + source);
    QString suffix = QFileInfo(source).suffix().toLower();
    // A file without a suffix is named by the format the reader detected.
    if (suffix.isEmpty())
        suffix = QString::fromLatin1(reader.format());
    const QString stem = QStringLiteral("paycode-") + now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = stem + QLatin1Char('.') + suffix;
    // Names taken in the data folder get a counter: stem.png, then stem-2.png, stem-3.png, until
    // one is free.
    for (int i = 2; QFileInfo::exists(appState().dataFile(name)); ++i)
        name = stem + QStringLiteral("-%1.").arg(i) + suffix;
    if (!QFile::copy(source, appState().dataFile(name)))
        refuse(QStringLiteral("收款码图片无法复制到数据文件夹：") + appState().dataFile(name));
    return name;
}

// Accepts low to 99 inclusive; for example a week count of 0 passes, but a day count of 0 throws
// with the range in the message.
int checkedCount(const char *field, int value, int low, const QString &label)
{
    if (value < low || value > 99)
        throw SettingsEntryError(QString::fromLatin1(field),
                                 QStringLiteral("%1应在%2到99之间!").arg(label).arg(low));
    return value;
}

// The caption of a settings column in the record of operations.
QString settingCaption(const QString &field)
{
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("comp"), QStringLiteral("企业名称")},
        {QStringLiteral("lxdh"), QStringLiteral("联系电话")},
        {QStringLiteral("mrjz"), QStringLiteral("默认每月结算时间")},
        {QStringLiteral("ismoney"), QStringLiteral("金额取整")},
        {QStringLiteral("iscb"), QStringLiteral("每月必须抄表")},
        {QStringLiteral("xskd"), QStringLiteral("结算时显示抄刻度")},
        {QStringLiteral("znl"), QStringLiteral("每天房租滞纳率")},
        {QStringLiteral("fday"), QStringLiteral("房租免滞纳金天数")},
        {QStringLiteral("khbh"), QStringLiteral("每天非房租滞纳率")},
        {QStringLiteral("start_n"), QStringLiteral("非房租免滞纳金天数")},
        {QStringLiteral("bak_days"), QStringLiteral("每日备份保留份数")},
        {QStringLiteral("bak_weeks"), QStringLiteral("每周备份保留份数")},
        {QStringLiteral("skm_link"), QStringLiteral("收款链接")},
        {QStringLiteral("skm_image"), QStringLiteral("收款码图片")},
    };
    if (fixed.contains(field))
        return fixed.value(field);
    // Unit prices of homes (rs), of shops (rs2) and the usage limits (rs3).
    const FieldCaptions &c = appState().fields;
    // The first two letters choose the meter caption, so "df3" reads c.db; an unknown prefix falls
    // back to the field name itself.
    const QHash<QString, QString> meters = {{QStringLiteral("rs"), c.rs}, {QStringLiteral("ls"), c.ls},
                                            {QStringLiteral("df"), c.db}, {QStringLiteral("mq"), c.mq}};
    const QString meter = meters.value(field.left(2), field);
    // A trailing 2 marks a shop price and a trailing 3 a usage threshold; anything else is a home
    // price, so "ls2" becomes 商铺 + c.ls + 单价.
    if (field.endsWith(QLatin1Char('2')))
        return QStringLiteral("商铺") + meter + QStringLiteral("单价");
    if (field.endsWith(QLatin1Char('3')))
        return meter + QStringLiteral("用量异常差额");
    return QStringLiteral("住房") + meter + QStringLiteral("单价");
}

} // namespace

const QStringList &BasicSettings::priceFields()
{
    // Four meters times three uses: home price, shop price (suffix 2) and usage threshold (suffix
    // 3).
    static const QStringList f = {"rs", "ls", "df", "mq", "rs2", "ls2", "df2", "mq2", "rs3", "ls3", "df3", "mq3"};
    return f;
}

const QStringList &BasicSettings::numberFields()
{
    // This order sets the order of the columns in the update and in the logged changes.
    static const QStringList f = QStringList{"znl", "fday", "khbh", "start_n"} + priceFields();
    return f;
}

BasicSettingsTexts BasicSettings::load()
{
    Query cs(&dm_, QStringLiteral("cs"));
    dm_.OpenQuery(Statement(QStringLiteral("select * from cs ") + kRowOne), cs);
    BasicSettingsTexts t;
    // Each number field gets an entry even when row 1 is missing, so callers can look any of them
    // up.
    for (const QString &field : numberFields())
        t.numbers.insert(field, QString());
    if (cs.isEmpty())
        return t;
    cs.setCurrentRow(0);
    t.comp = cs.text(QStringLiteral("comp"));
    t.lxdh = cs.text(QStringLiteral("lxdh"));
    t.mrjz = cs.value(QStringLiteral("mrjz")).toInt();
    t.ismoney = cs.boolean(QStringLiteral("ismoney"));
    t.iscb = cs.boolean(QStringLiteral("iscb"));
    t.xskd = readingInputsOf(cs.value(QStringLiteral("xskd")));
    for (const QString &field : numberFields())
        t.numbers.insert(field, shown(cs.value(field)));
    t.payLink = cs.text(QStringLiteral("skm_link"));
    t.payImage = cs.text(QStringLiteral("skm_image"));
    // A null count leaves the BasicSettingsTexts default in place.
    if (!cs.value(QStringLiteral("bak_days")).isNull())
        t.backupDays = cs.value(QStringLiteral("bak_days")).toInt();
    if (!cs.value(QStringLiteral("bak_weeks")).isNull())
        t.backupWeeks = cs.value(QStringLiteral("bak_weeks")).toInt();
    return t;
}

void BasicSettings::save(const BasicSettingsTexts &typed)
{
    // CheckRequired's UserError is turned into a SettingsEntryError tied to the field; the value
    // is stored trimmed.
    const auto require = [](const QString &field, const QString &value, const QString &label) {
        try {
            TDM::CheckRequired(value, label);
        } catch (const UserError &e) {
            throw SettingsEntryError(field, e.message());
        }
        return value.trimmed();
    };
    const QString comp = require(QStringLiteral("comp"), typed.comp, QStringLiteral("公司名称"));
    const QString lxdh = require(QStringLiteral("lxdh"), typed.lxdh, QStringLiteral("联系电话"));

    // A rate, day count or price that is not a number is never saved.
    QStringList assignments = {QStringLiteral("comp = ?"), QStringLiteral("lxdh = ?"), QStringLiteral("mrjz = ?"),
                               QStringLiteral("ismoney = ?"), QStringLiteral("iscb = ?"), QStringLiteral("xskd = ?")};
    QVariantList values = {comp, lxdh, typed.mrjz, typed.ismoney, typed.iscb, storedReadingInputs(typed.xskd)};
    for (const QString &field : numberFields()) {
        const QString text = typed.number(field).trimmed();
        // An empty price is stored as 0, while an empty rate or day count is stored as NULL.
        QVariant value = priceFields().contains(field) ? QVariant(0.0) : QVariant();
        if (!text.isEmpty()) {
            // Daily late-fee rates, days of grace, unit prices and the
            // usage thresholds of the stepped prices.
            const NumberKind kind = field == QLatin1String("znl") || field == QLatin1String("khbh") ? NumberKind::Rate
                                    : field == QLatin1String("fday") || field == QLatin1String("start_n")
                                        ? NumberKind::Count
                                    : field.endsWith(QLatin1Char('3')) ? NumberKind::Reading
                                                                       : NumberKind::Price;
            // The kind follows the field: znl and khbh are rates, fday and start_n are counts,
            // names ending in 3 are readings and the rest are prices; "mq3", for example, is
            // parsed as a reading.
            const std::optional<double> parsed = ParseNumber(text, kind);
            if (!parsed)
                throw SettingsEntryError(field, NumberMessage(kind));
            value = *parsed;
        }
        assignments << field + QStringLiteral(" = ?");
        values << value;
    }
    const QString link = typed.payLink.trimmed();
    const QString source = typed.payImageSource.trimmed();
    // A newly chosen file replaces the stored image, so the old name only counts when no file was
    // chosen.
    QString image = source.isEmpty() ? typed.payImage.trimmed() : QString();
    // A link together with either a new or a kept image is refused.
    if (!link.isEmpty() && !(source.isEmpty() && image.isEmpty()))
        throw SettingsEntryError(QStringLiteral("skm_link"), QStringLiteral("收款码只能设置图片或收款链接其中之一!"));
    if (!link.isEmpty()) {
        try {
            // Only run to make sure the link can be turned into a QR code; its image is not kept.
            qrCodeImage(link);
        } catch (const UserError &e) {
            throw SettingsEntryError(QStringLiteral("skm_link"), e.message());
        }
    }
    assignments << QStringLiteral("bak_days = ?") << QStringLiteral("bak_weeks = ?");
    values << checkedCount("bak_days", typed.backupDays, 1, QStringLiteral("自动备份保留天数"))
           << checkedCount("bak_weeks", typed.backupWeeks, 0, QStringLiteral("自动备份保留周数"));
    // Rows written by this program carry its mark.
    assignments << QStringLiteral("clientflag = coalesce(nullif(clientflag, ''), '6666666666')");

    // Read before the update, so that the file it names can be removed once the new settings are
    // stored.
    const QString previousImage = load().payImage.trimmed();
    // The copy is made before the transaction, so a copy failure stops save before anything is
    // written.
    if (!source.isEmpty())
        image = copyPayImage(source);
    assignments << QStringLiteral("skm_link = ?") << QStringLiteral("skm_image = ?");
    values << (link.isEmpty() ? QVariant() : QVariant(link)) << (image.isEmpty() ? QVariant() : QVariant(image));

    try {
        dm_.inTransaction([&] {
            // Row 1 is created when missing, so the update below always has a row to change.
            if (dm_.Scalar(Statement(QStringLiteral("select count(*) from cs ") + kRowOne)).toInt() == 0)
                dm_.Exec(Statement(QStringLiteral("insert into cs(id) values(?)"), {1}));
            // The values before and after, for the record of operations.
            QStringList fields;
            // Only assignments with a placeholder name a column to compare; the clientflag
            // expression is left out, and the column name is the text before the first space.
            for (const QString &a : std::as_const(assignments))
                if (a.endsWith(QLatin1String(" = ?")))
                    fields << a.section(QLatin1Char(' '), 0, 0);
            const QString read = QStringLiteral("select %1 from cs ").arg(fields.join(QStringLiteral(", "))) + kRowOne;
            const QVariantList before = dm_.FirstRow(Statement(read));
            dm_.Exec(Statement(QStringLiteral("update cs set ") + assignments.join(QStringLiteral(", "))
                                   + QLatin1Char(' ') + kRowOne,
                               values));
            const QVariantList after = dm_.FirstRow(Statement(read));
            ChangeList changes;
            // Bounded by all three sizes, so a short row read cannot index past its end.
            for (int i = 0; i < fields.size() && i < before.size() && i < after.size(); ++i) {
                // Checkbox columns are logged as booleans, so a stored 1 and a stored true compare
                // alike.
                const bool box = fields[i] == QLatin1String("ismoney") || fields[i] == QLatin1String("iscb");
                if (fields[i] == QLatin1String("xskd")) {
                    changes.add(settingCaption(fields[i]), readingInputsText(readingInputsOf(before[i])),
                                readingInputsText(readingInputsOf(after[i])));
                    continue;
                }
                changes.add(settingCaption(fields[i]), box && !before[i].isNull() ? QVariant(before[i].toInt() != 0) : before[i],
                            box && !after[i].isNull() ? QVariant(after[i].toInt() != 0) : after[i]);
            }
            logOperation(dm_, QStringLiteral("设置修改"), QStringLiteral("基本设置"), changes.text());
        });
    } catch (...) {
        // Only an image copied by this call is removed; a kept name is left alone.
        if (!source.isEmpty())
            QFile::remove(appState().dataFile(image));
        throw;
    }
    // The replaced image is no longer named by the settings. Only a plain
    // name in the data folder is ever removed.
    if (!previousImage.isEmpty() && previousImage != image && !previousImage.contains(QLatin1Char('/'))
        && !previousImage.contains(QLatin1Char('\\')))
        QFile::remove(appState().dataFile(previousImage));

    try {
        // A failed reload leaves the stored row as it is and is not reported.
        dm_.ReopenQuery(*dm_.cdsCs);
        dm_.LoadSystemParameters();
    } catch (const DbError &) {
        // The row is stored; the run-time settings follow at the next start.
    }
}

QString readingInputsText(ReadingInputs inputs)
{
    // ByPrices breaks out to the final return, which also covers any value outside the listed
    // cases.
    switch (inputs) {
    case ReadingInputs::Always: return QStringLiteral("总是显示");
    case ReadingInputs::Never: return QStringLiteral("不显示（不抄表）");
    case ReadingInputs::ByPrices: break;
    }
    return QStringLiteral("有单价的房间显示");
}

} // namespace tw
