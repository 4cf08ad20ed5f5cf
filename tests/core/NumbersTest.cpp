/*
 * Tests how typed text becomes a number of a given NumberKind and how numbers are shown.
 * ParseNumber returns a value only when the text fits the kind's range and decimals, and returns 0
 * for empty input. CheckNumber and RequireNumber raise a FieldError naming the field, and
 * IsValidNumber checks values that were computed rather than typed. A randomized case checks that
 * typed cent amounts pass through ParseNumber and ToCents to the exact cent. The display cases
 * cover numberShown, moneyShown, formatOfCaption and isMoneyCaption.
 */
#include "base/Errors.h"
#include "base/Money.h"
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

using namespace tw;

namespace {

// The hostile texts no numeric field takes, whatever its kind.
const char *const kNeverNumbers[] = {
    "nan", "NaN", "inf", "-inf", "infinity", "1e16", "1e18", "1e308", "1E3", "0x10", "1,234.5", "1 234",
    "12a", "1.2.3", "--5", "+-5", ".", "-", "一二", "１２e3",
};

} // namespace

TEST(ParseNumber, RefusesHostileTextsInEveryKind)
{
    for (NumberKind kind : {NumberKind::Amount, NumberKind::Payment, NumberKind::Reading, NumberKind::Price,
                            NumberKind::Area, NumberKind::Count, NumberKind::PayDay, NumberKind::Rate,
                            NumberKind::Number}) {
        for (const char *text : kNeverNumbers) {
            SCOPED_TRACE(text);
            // Exponents, hex, grouping marks, doubled signs, a lone point or sign, and non-digit
            // characters are refused in every kind.
            EXPECT_FALSE(ParseNumber(QString::fromUtf8(text), kind).has_value());
        }
        // An embedded NUL character makes the text invalid.
        EXPECT_FALSE(ParseNumber(QStringLiteral("12") + QChar(0) + QStringLiteral("3"), kind).has_value());
        const QString huge(1 << 20, QLatin1Char('9'));
        EXPECT_FALSE(ParseNumber(huge, kind).has_value());
        // 17 digits are refused even by the widest kind.
        EXPECT_FALSE(ParseNumber(QStringLiteral("12345678901234567"), kind).has_value());
        // An empty or all-blank field gives 0, not an absent value.
        EXPECT_EQ(ParseNumber(QString(), kind), 0.0) << "an empty field counts as 0";
        EXPECT_EQ(ParseNumber(QStringLiteral("   "), kind), 0.0);
    }
}

TEST(ParseNumber, RangesAndDecimalsPerKind)
{
    struct Case {
        NumberKind kind;
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {NumberKind::Amount, " 1081.65 ", 1081.65},
        {NumberKind::Amount, "-50", -50.0},
        {NumberKind::Amount, "+50", 50.0},
        {NumberKind::Amount, "9999999999.99", 9999999999.99},
        {NumberKind::Amount, "10000000000", std::nullopt},
        {NumberKind::Amount, "1.005", std::nullopt},
        {NumberKind::Amount, "1.500", 1.5},
        {NumberKind::Amount, "１２．５", 12.5},
        {NumberKind::Amount, "－３", -3.0},
        {NumberKind::Amount, ".5", 0.5},
        {NumberKind::Amount, "-0", 0.0},
        {NumberKind::Payment, "-50", std::nullopt},
        {NumberKind::Payment, "0", 0.0},
        {NumberKind::Reading, "371.5", 371.5},
        {NumberKind::Reading, "-1", std::nullopt},
        {NumberKind::Reading, "1000000000", std::nullopt},
        {NumberKind::Price, "0.5678", 0.5678},
        {NumberKind::Price, "0.56789", std::nullopt},
        {NumberKind::Area, "35.5", 35.5},
        {NumberKind::Count, "3", 3.0},
        {NumberKind::Count, "2.5", std::nullopt},
        {NumberKind::PayDay, "0", 0.0},
        {NumberKind::PayDay, "31", 31.0},
        {NumberKind::PayDay, "32", std::nullopt},
        {NumberKind::PayDay, "99", std::nullopt},
        {NumberKind::PayDay, "-5", std::nullopt},
        {NumberKind::PayDay, "10.5", std::nullopt},
        {NumberKind::Rate, "0.0005", 0.0005},
        {NumberKind::Rate, "1.5", std::nullopt},
    };
    // Amounts allow at most two significant decimals, but extra trailing zeros are fine ("1.500"
    // passes, "1.005" fails). Full-width digits, point and minus are accepted. Payments and
    // readings refuse negatives, a PayDay is a whole number from 0 to 31, and a price may have
    // four decimals.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumber(QString::fromUtf8(c.text), c.kind), c.value);
    }
}

TEST(CheckNumber, BusinessValuesFollowTheSameRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double v : {nan, inf, -inf, 1e16, 1e18, 1e308, -50.0, -0.001}) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(IsValidNumber(v, NumberKind::Payment));
    }
    // 0.6 * 33.33 = 19.998 has three decimals yet passes, since validity checks range, not
    // decimals.
    EXPECT_TRUE(IsValidNumber(0.6 * 33.33, NumberKind::Payment)) << "a computed amount is rounded later, not refused";
    EXPECT_TRUE(IsValidNumber(9999999999.99, NumberKind::Amount));
    // The message starts with the caption, while field() carries the column name.
    try {
        CheckNumber(nan, NumberKind::Payment, QStringLiteral("ssje"), QStringLiteral("实收金额"));
        FAIL() << "nan accepted";
    } catch (const FieldError &e) {
        EXPECT_EQ(e.field(), QStringLiteral("ssje"));
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("实收金额：请输入正确的金额"))) << e.message().toStdString();
    }
    EXPECT_THROW(RequireNumber(QStringLiteral("99"), NumberKind::PayDay, QStringLiteral("jfdate")), FieldError);
    // Without a field name, RequireNumber simply returns the parsed value.
    EXPECT_EQ(RequireNumber(QStringLiteral("10"), NumberKind::PayDay), 10.0);
}

// Any amount to the cent, typed as a person might (blanks, full-width digits,
// a plus sign, trailing zeros), reads back as exactly that many cents.
TEST(ParseNumber, EveryTypedCentAmountReadsBackToTheCent)
{
    std::mt19937_64 random(20261213);
    // Ten billion yuan less one cent, the largest Amount the range test accepts.
    const long long most = 999999999999LL; // 9,999,999,999.99 in cents
    for (int i = 0; i < 20000; ++i) {
        long long cents = (long long)(random() % (unsigned long long)(most + 1));
        if (random() % 4 == 0)
            cents %= 100000; // small amounts too
        const bool negative = random() % 2 == 0;
        QString text = QString::number(cents / 100);
        // Whole amounts sometimes get ".00", so integers and two-decimal forms are both covered.
        // For example, 1250 cents becomes "12.50" and may grow to "12.500".
        if (cents % 100 != 0 || random() % 2 == 0)
            text += QStringLiteral(".%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
        if (text.contains(QLatin1Char('.')) && random() % 3 == 0)
            text += QStringLiteral("0"); // "12.50" as "12.500"
        // 0xFF10 is the full-width zero, so each ASCII digit moves to its full-width form. The
        // point stays ASCII.
        if (random() % 3 == 0)
            for (QChar &c : text)
                if (c.isDigit())
                    c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
        text = (negative ? QStringLiteral("-") : (random() % 2 ? QStringLiteral("+") : QString())) + text;
        if (random() % 2)
            text = QStringLiteral("  ") + text + QStringLiteral(" ");
        SCOPED_TRACE(text.toStdString());
        const std::optional<double> amount = ParseNumber(text, NumberKind::Amount);
        ASSERT_TRUE(amount.has_value());
        EXPECT_EQ(ToCents(*amount), negative ? -cents : cents);
        EXPECT_EQ(RequireMoney(text, NumberKind::Amount).cents(), negative ? -cents : cents);
        // Payment refuses negatives, but "-0" amounts still parse.
        EXPECT_EQ(ParseNumber(text, NumberKind::Payment).has_value(), !negative || cents == 0);
    }
}

TEST(NumbersShown, EachKindOfNumberReadsOneWay)
{
    const struct {
        double value;
        ValueFormat format;
        const char *shown;
    } cases[] = {
        {14196.75, ValueFormat::Money, "14,196.75"}, {1000, ValueFormat::Money, "1,000.00"},
        {-12, ValueFormat::Money, "-12.00"},         {-0.004, ValueFormat::Money, "0.00"},
        {1234567.891, ValueFormat::Money, "1,234,567.89"},
        {371, ValueFormat::Reading, "371"},          {371.5, ValueFormat::Reading, "371.5"},
        {371.25, ValueFormat::Reading, "371.25"},    {-0.001, ValueFormat::Reading, "0"},
        {12345.6, ValueFormat::Reading, "12345.6"},
        {3.5, ValueFormat::Price, "3.50"},           {0.5635, ValueFormat::Price, "0.5635"},
        {2, ValueFormat::Price, "2.00"},
    };
    // Money always has two decimals with grouping, and -0.004 shows no minus sign. Readings drop
    // trailing zeros and have no grouping. Prices show two to four decimals.
    for (const auto &c : cases)
        EXPECT_EQ(numberShown(c.value, c.format).toStdString(), c.shown) << c.value;
    EXPECT_EQ(moneyShown(-1234.5, true), QStringLiteral("-¥1,234.50"));
    // NaN shows as an empty string.
    EXPECT_TRUE(moneyShown(std::nan("")).isEmpty());
}

TEST(NumbersShown, ACaptionTellsMoneyFromReadingsPricesAndCounts)
{
    const struct {
        const char *caption;
        ValueFormat format;
        bool money;
    } cases[] = {
        {"应收金额", ValueFormat::Money, true},    {"上次结余", ValueFormat::Money, true},
        {"首期租金", ValueFormat::Money, true},    {"管理费", ValueFormat::Money, true},
        {"滞纳金", ValueFormat::Money, true},      {"电用量", ValueFormat::Reading, false},
        {"冷水刻度", ValueFormat::Reading, false}, {"面积", ValueFormat::Reading, false},
        {"热水单价", ValueFormat::Price, false},   {"欠费天数", ValueFormat::Money, false},
        {"通知次数", ValueFormat::Money, false},   {"收费类型", ValueFormat::Money, false},
        {"租金有效期", ValueFormat::Money, false}, {"联系电话", ValueFormat::Money, false},
        {"空调", ValueFormat::Money, false},
    };
    // The last six captions fall back to the Money format while isMoneyCaption says they are not
    // money, so the format alone does not mark an amount.
    for (const auto &c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(formatOfCaption(caption), c.format) << c.caption;
        EXPECT_EQ(isMoneyCaption(caption), c.money) << c.caption;
    }
}
