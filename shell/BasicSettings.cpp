#include "shell/BasicSettings.h"

#include "data/DataModule.h"

#include <QLocale>

namespace tw {

namespace {

const QString kRowOne = QStringLiteral("where id = 1");

QString shown(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v.toString();
}

} // namespace

const QStringList &BasicSettings::priceFields()
{
    static const QStringList f = {"rs", "ls", "df", "mq", "rs2", "ls2", "df2", "mq2", "rs3", "ls3", "df3", "mq3"};
    return f;
}

const QStringList &BasicSettings::numberFields()
{
    static const QStringList f = QStringList{"znl", "fday", "khbh", "start_n"} + priceFields();
    return f;
}

BasicSettingsTexts BasicSettings::load()
{
    Query cs(&dm_, QStringLiteral("cs"));
    dm_.OpenQuery(Statement(QStringLiteral("select * from cs ") + kRowOne), cs);
    BasicSettingsTexts t;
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
    t.xskd = cs.boolean(QStringLiteral("xskd"));
    for (const QString &field : numberFields())
        t.numbers.insert(field, shown(cs.value(field)));
    return t;
}

void BasicSettings::save(const BasicSettingsTexts &typed)
{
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
    QVariantList values = {comp, lxdh, typed.mrjz, typed.ismoney, typed.iscb, typed.xskd};
    for (const QString &field : numberFields()) {
        const QString text = typed.number(field).trimmed();
        QVariant value = priceFields().contains(field) ? QVariant(0.0) : QVariant();
        if (!text.isEmpty()) {
            bool ok = false;
            value = QLocale::c().toDouble(text, &ok);
            if (!ok)
                throw SettingsEntryError(field, kNotNumericMessage);
        }
        assignments << field + QStringLiteral(" = ?");
        values << value;
    }
    // Rows written by this program carry its mark.
    assignments << QStringLiteral("clientflag = coalesce(nullif(clientflag, ''), '6666666666')");

    dm_.inTransaction([&] {
        if (dm_.Scalar(Statement(QStringLiteral("select count(*) from cs ") + kRowOne)).toInt() == 0)
            dm_.Exec(Statement(QStringLiteral("insert into cs(id) values(?)"), {1}));
        dm_.Exec(Statement(QStringLiteral("update cs set ") + assignments.join(QStringLiteral(", "))
                               + QLatin1Char(' ') + kRowOne,
                           values));
    });

    try {
        dm_.ReopenQuery(*dm_.cdsCs);
        dm_.LoadSystemParameters();
    } catch (const DbError &) {
        // The row is stored; the run-time settings follow at the next start.
    }
}

} // namespace tw
