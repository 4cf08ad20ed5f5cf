#include "base/AmountInWords.h"

#include "base/Money.h"

#include <cmath>

namespace tw {

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kZero = QStringLiteral("零");
const QString kWan = QStringLiteral("万");
const QString kYi = QStringLiteral("亿");

// The most digits of whole yuan that are written out (below 1亿亿).
constexpr int kMaxDigits = 16;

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

// The units of the four digits of a group, thousands first.
const QString kGroupUnits[4] = {QStringLiteral("仟"), QStringLiteral("佰"), QStringLiteral("拾"), QString()};

// The whole yuan of at most kMaxDigits digits (leading zeros allowed), read in
// groups of four from the left: 万 after the second group, 亿 after the third
// (also when that group is zero but a higher one is not), 万 after the fourth
// (so 1,0500,0000,0000 reads 壹万零伍佰亿). A zero inside the number is read
// once for each run of zeros followed by a non-zero digit; zero itself reads
// as nothing.
QString wholeYuan(const QString &digits)
{
    QString padded = digits;
    while (padded.size() % 4 != 0)
        padded.prepend(u'0');
    const int groups = int(padded.size() / 4);
    QString r;
    bool started = false, zeroPending = false;
    for (int g = 0; g < groups; ++g) {
        const int fromRight = groups - 1 - g; // 0 = units, 1 = 万, 2 = 亿, 3 = 万亿
        const QStringView group = QStringView(padded).mid(g * 4, 4);
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const QChar c = group.at(k);
            if (c == u'0') {
                if (started)
                    zeroPending = true;
                continue;
            }
            if (zeroPending)
                r += kZero;
            zeroPending = false;
            r += digitChar(c) + kGroupUnits[k];
            started = any = true;
        }
        // Zeros closing the groups before 亿 are read in the unit
        // (柒佰肆拾亿叁仟万); those closing the 万 group are written
        // (捌拾万零柒仟), as receipts always have.
        if (any && fromRight >= 2)
            zeroPending = false;
        if (any && (fromRight == 1 || fromRight == 3))
            r += kWan;
        if (started && fromRight == 2)
            r += kYi;
    }
    return r;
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

    // Integer part.
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead) == u'0')
        ++lead;
    if (whole.size() - lead > kMaxDigits)
        return {};
    QString r = wholeYuan(whole.mid(lead));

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
    if (!std::isfinite(amount) || std::fabs(amount) >= kMoneyLimit)
        return {};
    QString text = QString::asprintf("%.2f", amount);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return AmountInWords(text);
}

QString AmountInWords(Money amount) { return AmountInWords(amount.text()); }

} // namespace tw
