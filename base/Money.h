#pragma once
// Amounts of money: yuan held as double, rounded in one place.
namespace tw {

// Rounds a computed charge. The amount is first taken to the cent, half away
// from zero on its 18-significant-digit decimal form (so what prints as
// 193.545 becomes 193.54 only when the stored double lies below it, exactly as
// formatting with "0.00" would). With wholeYuan (the setting "金额取整") that
// cent amount is then rounded half away from zero to whole yuan:
// 2.49 -> 2, 2.50 -> 3, -2.50 -> -3.
double RoundMoney(double amount, bool wholeYuan);

// An amount to the cent, as every stored amount is kept.
inline double RoundCents(double amount) { return RoundMoney(amount, false); }

// Amounts the program computes with lie below this in magnitude (a million
// times any amount a field accepts); cents of such amounts are exact.
inline constexpr double kMoneyLimit = 1e15;

// The amount in whole cents (the cent step of RoundMoney). An amount that is
// not finite, or not below kMoneyLimit in magnitude, is refused (UserError):
// it is no amount of money, and nothing may be computed or stored from it.
long long ToCents(double amount);

} // namespace tw
