#include "base/AmountInWords.h"

namespace tw {

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kZero = QStringLiteral("零");
const QString kTen = QStringLiteral("拾");
const QString kHundred = QStringLiteral("佰");
const QString kThousand = QStringLiteral("仟");
const QString kWan = QStringLiteral("万");
const QString kYi = QStringLiteral("亿");

bool onlyDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString digitChar(QChar c)
{
    return QString(kDigits.at(c.unicode() - u'0'));
}

// The unit written after a non-zero digit at position j (1 = units digit).
// The ten-thousands of the second group get their 万 only once.
QString unitFor(int j, const QString &soFar)
{
    switch (j) {
    case 2: case 10: return kTen;
    case 3: case 11: return kHundred;
    case 4: case 12: return kThousand;
    case 5: case 13: return kWan;
    case 6: case 7: case 8: {
        const QString unit = j == 6 ? kTen : j == 7 ? kHundred : kThousand;
        return soFar.contains(kWan) ? unit : unit + kWan;
    }
    default: return {};
    }
}

void removeFirst(QString &text, const QString &part)
{
    const qsizetype at = text.indexOf(part);
    if (at >= 0)
        text.remove(at, part.size());
}

} // namespace

QString AmountInWords(const QString &amount)
{
    QString s = amount.trimmed();
    QString sign;
    if (s.startsWith(u'-')) {
        sign = QStringLiteral("负");
        s.remove(0, 1);
    }

    const qsizetype point = s.indexOf(u'.');
    const QString whole = point < 0 ? s : s.left(point);
    const QString fraction = point < 0 ? QString() : s.mid(point + 1);
    if (!onlyDigits(whole) || !onlyDigits(fraction))
        return {};

    // Integer part, from the units digit leftwards.
    QString r;
    const qsizetype n = whole.size();
    for (int j = 1; j <= n; ++j) {
        const QChar c = whole.at(n - j);
        const bool zero = c == u'0';
        if (zero && j == n)
            r = kZero;
        const QString unit = zero ? QString() : unitFor(j, r);
        r = digitChar(c) + unit + r;
        if (j == 9)
            r.insert(1, kYi);
    }

    const QString doubleZero = kZero + kZero;
    while (r.contains(doubleZero))
        r.replace(doubleZero, kZero);
    if (r.endsWith(kZero))
        r.chop(1);
    const qsizetype zeroYi = r.indexOf(kZero + kYi);
    if (zeroYi >= 0)
        r.remove(zeroYi, 1);

    // Fraction: jiao and fen; further digits are ignored.
    if (fraction.isEmpty()) {
        r += QStringLiteral("元整");
    } else {
        r += QStringLiteral("元") + digitChar(fraction.at(0)) + QStringLiteral("角");
        if (fraction.size() > 1)
            r += digitChar(fraction.at(1)) + QStringLiteral("分");
        const QString noCents = QStringLiteral("零角零分");
        if (r.contains(noCents)) {
            removeFirst(r, noCents);
            r += QStringLiteral("整");
        }
        removeFirst(r, QStringLiteral("零角"));
        removeFirst(r, QStringLiteral("零分"));
    }
    return sign + r;
}

QString AmountInWords(double amount)
{
    QString text = QString::asprintf("%.2f", amount);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return AmountInWords(text);
}

} // namespace tw
