#pragma once
// Numbers typed, imported or passed on the command line. Every number that
// reaches money goes through one parser, which knows the kind of field it
// fills: finite, within the field's range, with no more decimals than the
// field keeps. Business functions check the same rules again on the values
// they are given, so that a value that slipped past a window (an import, a
// batch, the command line, an old record) is refused with the same message.
#include "base/Money.h"

#include <QString>

#include <optional>

namespace tw {

// The kinds of numeric field. Ranges (inclusive) and decimals:
//   Amount     money that may be negative (balances, credits, corrections)
//              -9,999,999,999.99 .. 9,999,999,999.99, 2 decimals
//   Payment    money that is never negative (rent, fees, deposits, amounts
//              received)              0 .. 9,999,999,999.99, 2 decimals
//   Reading    meter readings and uses          0 .. 999,999,999.99, 2
//   Price      unit prices of the meters             0 .. 99,999.9999, 4
//   Area       floor areas                          0 .. 9,999,999.99, 2
//   Count      residents, quantities, days, months: whole numbers 0 .. 999,999
//   PayDay     day of the month rent is due (0 = the last day)   0 .. 31, 0
//   Rate       daily late-fee rates (0.02 = 2% a day)            0 .. 1, 6
//   Number     any other number              -9,999,999,999.99 .. same, 4
enum class NumberKind { Amount, Payment, Reading, Price, Area, Count, PayDay, Rate, Number };

struct NumberRule {
    double min;
    double max;
    int decimals;
};

const NumberRule &RuleOf(NumberKind kind);

// The operator's message for a refused entry of this kind, naming the range.
QString NumberMessage(NumberKind kind);

// Reads a typed number: blanks around it are ignored, full-width digits,
// point and signs count as their plain forms, an empty text is 0. Refused
// (nullopt): thousands separators, exponents, hexadecimal, "nan", "inf",
// any other character, more decimals than the kind keeps (beyond trailing
// zeros), values outside the kind's range.
std::optional<double> ParseNumber(const QString &text, NumberKind kind);

// What an entry that must be a number says when it is none.
inline const QString kNotNumericMessage = QStringLiteral("输入不正确,请输入数值型!");

// Whether a typed text is a plain number (NumberKind::Number), as an entry
// checks it while the operator types.
inline bool IsNumberText(const QString &text) { return ParseNumber(text, NumberKind::Number).has_value(); }

// ParseNumber, or a FieldError on `column` with `label` + the kind's message.
double RequireNumber(const QString &text, NumberKind kind, const QString &column = {}, const QString &label = {});

// RequireNumber for a typed amount of money (kind Amount or Payment): the
// figure in cents. These kinds keep two decimals, so the cent step of
// RoundMoney takes exactly the amount typed.
Money RequireMoney(const QString &text, NumberKind kind, const QString &column = {}, const QString &label = {});

// True when a value computed or passed in is finite and within the kind's
// range. (Decimals are the typed text's rule: a computed amount may carry
// more until it is rounded.)
bool IsValidNumber(double value, NumberKind kind);

// The value, or a FieldError on `column` with `label` + the kind's message.
double CheckNumber(double value, NumberKind kind, const QString &column = {}, const QString &label = {});

// How numbers read on screen and on paper (typed entries keep the plain
// form the parser reads).
//   Money    two decimals and thousands separators: "14,196.75", "-12.00"
//   Reading  meter readings, uses and areas: up to two decimals, no
//            trailing zeros, no separators: "371", "371.5"
//   Price    unit prices: two to four decimals: "3.50", "0.5635"
enum class ValueFormat { Money, Reading, Price };

// The item-data role by which a list says how a column's numbers read
// (an int of ValueFormat); a list that does not say shows money.
inline constexpr int kValueFormatRole = 0x0100 + 40; // Qt::UserRole + 40

QString moneyShown(double yuan, bool currency = false);
QString readingText(double value);
QString priceText(double value);
QString numberShown(double value, ValueFormat format);

// The format a column's caption implies: readings (刻度, 用量, 读数, 度数,
// 面积) and prices (单价) by their words, anything else money.
ValueFormat formatOfCaption(const QString &caption);

// Whether a column's caption names an amount of money (金额, 租金, 押金, 费,
// 余额, 合计, 收入, 支出, …) and not a count, a day or a date of one (天数,
// 次数, 月份, 日期, 有效期, 时间), a kind or a number (类型, 方式, 号).
bool isMoneyCaption(const QString &caption);

} // namespace tw
