/*
 * Tests `AmountInWords`, which writes an amount, given as text or as a double, in Chinese capital
 * money words. Texts that are not plain decimal amounts yield an empty string. Doubles are first
 * rounded to cents.
 */
#include <gtest/gtest.h>

#include "base/AmountInWords.h"

#include <limits>
#include <vector>

using namespace tw;

namespace {

struct Case {
    const char *input;
    const char *expected;
};

} // namespace

TEST(AmountInWords, WritesAmountTexts)
{
    // A zero integer part writes no digits, so "0.5" gives 元伍角. Digits past cents are dropped:
    // "33.333" gives 叁分. A run of zeros inside the number writes one 零: 101000 reads 壹拾万, 零, 壹仟,
    // 元整. Spaces around the text, leading zeros and the empty text are accepted.
    const std::vector<Case> cases = {
        {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
        {"100.00", "壹佰元整"},
        {"100", "壹佰元整"},
        {"100.5", "壹佰元伍角"},
        {"100.50", "壹佰元伍角"},
        {"100.05", "壹佰元伍分"},
        {"101000", "壹拾万零壹仟元整"},
        {"10000001", "壹仟万零壹元整"},
        {"100000000", "壹亿元整"},
        {"-20", "负贰拾元整"},
        {"0", "元整"},
        {"0.00", "元整"},
        {"0.5", "元伍角"},
        {"0.05", "元伍分"},
        {"33.333", "叁拾叁元叁角叁分"},
        {"  1005.3 ", "壹仟零伍元叁角"},
        {"10", "壹拾元整"},
        {"110000", "壹拾壹万元整"},
        {"1000000", "壹佰万元整"},
        {"12345678", "壹仟贰佰叁拾肆万伍仟陆佰柒拾捌元整"},
        {"100010000", "壹亿零壹万元整"},
        {"123456789.12", "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {"1000000000", "壹拾亿元整"},
        {"1200000000.00", "壹拾贰亿元整"},
        {"1000000000000", "壹万亿元整"},
        {"-0.5", "负元伍角"},
        {"", "元整"},
        // Beyond 1万亿: the part above 亿 is read with its own 万.
        {"10000000000000", "壹拾万亿元整"},
        {"100000000000000", "壹佰万亿元整"},
        {"1000000000000000", "壹仟万亿元整"},
        {"1050000000000", "壹万零伍佰亿元整"},
        {"1000000000001", "壹万亿零壹元整"},
        {"74039008728.44", "柒佰肆拾亿叁仟玖佰万零捌仟柒佰贰拾捌元肆角肆分"},
        {"9999999999999999.99", "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"000100", "壹佰元整"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(AmountInWords(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(AmountInWords, RejectsTextsThatAreNotAmounts)
{
    // Refused: letters, two points, any sign but one leading minus, grouping commas, exponents,
    // full-width digits, nan, inf, and a 17-digit integer, one digit more than the 16-digit case
    // accepted above.
    for (const char *input : {"12a", "1.2.3", "--5", "1,000.00", "+5", "1e3", "12.3x", "１２",
                              "10000000000000000", "nan", "inf"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(AmountInWords(QString::fromUtf8(input)), QString());
    }
}

TEST(AmountInWords, MoneyValuesAreRoundedToTheFigureShown)
{
    EXPECT_EQ(AmountInWords(1234.56), QStringLiteral("壹仟贰佰叁拾肆元伍角陆分"));
    EXPECT_EQ(AmountInWords(100.0), QStringLiteral("壹佰元整"));
    // In double arithmetic 0.1 + 0.2 is slightly above 0.3; rounding to cents gives 0.30, hence
    // 叁角.
    EXPECT_EQ(AmountInWords(0.1 + 0.2), QStringLiteral("元叁角"));
    // 99.999 rounds up to 100.00. -0.001 rounds to zero and loses its sign, unlike the "-0.5" text
    // case.
    EXPECT_EQ(AmountInWords(99.999), QStringLiteral("壹佰元整"));
    EXPECT_EQ(AmountInWords(-20.0), QStringLiteral("负贰拾元整"));
    EXPECT_EQ(AmountInWords(-0.001), QStringLiteral("元整"));
    EXPECT_EQ(AmountInWords(std::numeric_limits<double>::infinity()), QString());
    EXPECT_EQ(AmountInWords(std::numeric_limits<double>::quiet_NaN()), QString());
    EXPECT_EQ(AmountInWords(1e13), QStringLiteral("壹拾万亿元整"));
    EXPECT_EQ(AmountInWords(999999999999999.0), QStringLiteral("玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整"));
    EXPECT_EQ(AmountInWords(1e15), QString()); // beyond what the program computes with
}
