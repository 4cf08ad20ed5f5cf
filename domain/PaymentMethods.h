#pragma once
// How money was paid: the methods the cashier picks from, and what was taken
// by each of them. A collection stores its method's name (现金, 微信, ...) and
// the optional reference of the payment (a transfer's number) beside the
// amount it received. Payments stored before methods were recorded carry
// none and are shown as 未记录: they were never said to be cash.
#include "base/Money.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tw {

enum class PaymentMethod { Cash, WeChat, Alipay, BankTransfer, Other };

inline constexpr int kPaymentMethodCount = 5;

// Every method in the order the cashier and the reports list them.
const std::array<PaymentMethod, kPaymentMethodCount> &paymentMethods();

// 现金, 微信, 支付宝, 银行转账, 其他: the name shown and stored.
QString paymentMethodName(PaymentMethod method);

// The method of a stored or chosen name; nothing for an empty or unknown one.
std::optional<PaymentMethod> paymentMethodNamed(const QString &name);

// What a payment without a method is shown as.
inline const QString kUnrecordedMethod = QStringLiteral("未记录");

// The name a stored method column is shown with: the method's name, or
// 未记录 for none.
QString shownPaymentMethod(const QString &stored);

// The longest reference kept (characters).
inline constexpr int kPaymentReferenceLength = 60;

// The reference as stored: trimmed. Throws FieldError("pay_ref") when it is
// longer than kPaymentReferenceLength or spans lines.
QString CheckedPaymentReference(const QString &reference);

// Money received per method, and what was received without one.
struct MethodTotals {
    std::array<Money, kPaymentMethodCount> byMethod{};
    Money unrecorded;

    // Adds an amount under a stored method name (未记录 for none or one
    // this program does not know).
    void add(const QString &storedMethod, Money amount);
    Money of(PaymentMethod method) const { return byMethod[size_t(method)]; }
    Money total() const;
    // One line: "现金 ¥1,200.00，微信 ¥0.00，支付宝 ¥0.00，银行转账 ¥0.00，其他 ¥0.00，
    // 合计 ¥1,200.00"; 未记录 is named before 合计 only when it holds money.
    QString text() const;
};

} // namespace tw
