#pragma once
// Money amounts written in Chinese capital numerals, as printed on receipts and
// stored in the dxze columns.
#include <QString>

namespace tw {

class Money;

// Writes an amount text ("1234.56", "-20", "0.5") in capital numerals:
// "1234.56" gives 壹仟贰佰叁拾肆元伍角陆分, "100.00" gives 壹佰元整.
// Leading and trailing blanks are ignored; only the first two fraction digits
// count. A text without any digit ("", ".") reads as zero and gives 元整.
// A text with any character other than digits, one point and one leading "-"
// is not an amount, and so is one of more than 16 digits of whole yuan
// (1亿亿 and more): the result is then the empty text, which callers must
// treat as failure (nothing is shown to the operator).
QString AmountInWords(const QString &amount);

// The same for a figure in yuan: the value is first written with two decimals
// ("%.2f"), so the words always match the printed figure. A value that rounds
// to zero never gets the sign. Infinite or NaN values, and values beyond
// kMoneyLimit (Money.h), give the empty text.
QString AmountInWords(double amount);
// The same for an amount in cents, written as Money::text().
QString AmountInWords(Money amount);

} // namespace tw
