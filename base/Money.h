#pragma once
// Amounts of money. Every amount the program stores or adds up is a Money:
// whole cents in an integer, so that sums are exact. A figure computed in
// yuan (a rate times days, a price times a use, a share of a month) becomes
// Money only through RoundMoney (RoundCents is its cent step); a typed
// amount through RequireMoney (base/Numbers.h) and a stored one through
// moneyOf, both of which take that step too. fromCents takes cents that are
// whole already (counted, or a test's figures).
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <compare>

namespace tw {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents)
    {
        Money m;
        m.cents_ = cents;
        return m;
    }

    constexpr qint64 cents() const { return cents_; }
    // The amount in yuan, the double nearest to it: for showing, and for
    // computing with rates (the result goes through RoundMoney again).
    constexpr double yuan() const { return double(cents_) / 100.0; }
    constexpr bool isZero() const { return cents_ == 0; }
    // With two decimals and no grouping: "1234.50", "-0.05", "0.00".
    QString text() const;
    // As a person reads it: two decimals and thousands separators,
    // "1,234.50", "-12.00"; with the currency sign "¥1,234.50", "-¥12.00".
    QString shown(bool currency = false) const;

    constexpr Money operator-() const { return fromCents(-cents_); }
    constexpr Money &operator+=(Money other)
    {
        cents_ += other.cents_;
        return *this;
    }
    constexpr Money &operator-=(Money other)
    {
        cents_ -= other.cents_;
        return *this;
    }
    friend constexpr Money operator+(Money a, Money b) { return a += b; }
    friend constexpr Money operator-(Money a, Money b) { return a -= b; }
    friend constexpr auto operator<=>(const Money &, const Money &) = default;
    friend constexpr bool operator==(const Money &, const Money &) = default;

    // A bound value of a statement or a query: stored as its yuan (toStored
    // in data/DataModule.h), so the REAL columns hold what they always held.
    operator QVariant() const { return QVariant::fromValue(*this); }

private:
    qint64 cents_ = 0;
};

// Rounds a computed charge. The amount is first taken to the cent, half away
// from zero on its 18-significant-digit decimal form (so what prints as
// 193.545 becomes 193.54 only when the stored double lies below it, exactly as
// formatting with "0.00" would). With wholeYuan (the setting "金额取整") that
// cent amount is then rounded half away from zero to whole yuan:
// 2.49 -> 2, 2.50 -> 3, -2.50 -> -3. Throws UserError as ToCents does.
Money RoundMoney(double amount, bool wholeYuan);
// An amount already in cents, to whole yuan when wholeYuan is set (the same
// half-away-from-zero step), else as it is.
Money RoundMoney(Money amount, bool wholeYuan);

// An amount to the cent, as every stored amount is kept: RoundMoney(amount, false).
inline Money RoundCents(double amount) { return RoundMoney(amount, false); }

// Amounts the program computes with lie below this in magnitude (a million
// times any amount a field accepts); cents of such amounts are exact.
inline constexpr double kMoneyLimit = 1e15;

// The amount in whole cents (the cent step of RoundMoney). An amount that is
// not finite, or not below kMoneyLimit in magnitude, is refused (UserError):
// it is no amount of money, and nothing may be computed or stored from it.
long long ToCents(double amount);

// A stored amount as read from a query or a statement: null is 0, a Money is
// itself, anything else is taken as yuan and goes through the cent step (a
// stored REAL is the double nearest to its cents, so it reads back exactly).
// Throws UserError for a stored figure that is no amount (NaN, infinite,
// beyond kMoneyLimit).
Money moneyOf(const QVariant &stored);


} // namespace tw

Q_DECLARE_METATYPE(tw::Money)
