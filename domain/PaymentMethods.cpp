/*
 * Names the five payment methods, maps stored names back to methods, checks a payment reference
 * and sums amounts per method. Stored names are trimmed and matched against paymentMethodName, so
 * anything unmatched goes to the unrecorded label in shownPaymentMethod and to the unrecorded sum
 * in MethodTotals::add.
 */
#include "domain/PaymentMethods.h"

#include "base/Errors.h"

#include <QStringList>

namespace tw {

const std::array<PaymentMethod, kPaymentMethodCount> &paymentMethods()
{
    static const std::array<PaymentMethod, kPaymentMethodCount> all{
        PaymentMethod::Cash, PaymentMethod::WeChat, PaymentMethod::Alipay, PaymentMethod::BankTransfer,
        PaymentMethod::Other};
    return all;
}

QString paymentMethodName(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::Cash: return QStringLiteral("现金");
    case PaymentMethod::WeChat: return QStringLiteral("微信");
    case PaymentMethod::Alipay: return QStringLiteral("支付宝");
    case PaymentMethod::BankTransfer: return QStringLiteral("银行转账");
    case PaymentMethod::Other: return QStringLiteral("其他");
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer; it
    // yields an empty name.
    return {};
}

std::optional<PaymentMethod> paymentMethodNamed(const QString &name)
{
    // Trimming lets a stored name with stray spaces still match; an empty name matches no method.
    const QString wanted = name.trimmed();
    for (PaymentMethod m : paymentMethods())
        if (paymentMethodName(m) == wanted)
            return m;
    return std::nullopt;
}

QString shownPaymentMethod(const QString &stored)
{
    const std::optional<PaymentMethod> m = paymentMethodNamed(stored);
    return m ? paymentMethodName(*m) : kUnrecordedMethod;
}

QString CheckedPaymentReference(const QString &reference)
{
    const QString r = reference.trimmed();
    // Length is counted after trimming, so surrounding spaces don't count toward the limit of 60.
    if (r.size() > kPaymentReferenceLength)
        throw FieldError(QStringLiteral("pay_ref"),
                         QStringLiteral("付款单号不能超过%1个字!").arg(kPaymentReferenceLength));
    if (r.contains(QLatin1Char('\n')) || r.contains(QLatin1Char('\r')))
        throw FieldError(QStringLiteral("pay_ref"), QStringLiteral("付款单号只能填写一行!"));
    return r;
}

void MethodTotals::add(const QString &storedMethod, Money amount)
{
    if (const std::optional<PaymentMethod> m = paymentMethodNamed(storedMethod))
        byMethod[size_t(*m)] += amount;
    else
        unrecorded += amount;
}

Money MethodTotals::total() const
{
    Money sum = unrecorded;
    for (Money m : byMethod)
        sum += m;
    return sum;
}

QString MethodTotals::text() const
{
    QStringList parts;
    for (PaymentMethod m : paymentMethods())
        parts << paymentMethodName(m) + QLatin1Char(' ') + of(m).shown(true);
    // All five methods are always listed, zeros included; the unrecorded part appears only when it
    // is nonzero.
    if (!unrecorded.isZero())
        parts << kUnrecordedMethod + QLatin1Char(' ') + unrecorded.shown(true);
    parts << QStringLiteral("合计 ") + total().shown(true);
    return parts.join(QStringLiteral("，"));
}

} // namespace tw
