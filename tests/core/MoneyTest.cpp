#include "base/AmountInWords.h"
#include "base/Errors.h"
#include "base/Money.h"
#include "data/Query.h"
#include "support/DbFixture.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace tw;

namespace {

// The cent step as documented, worked on the digits: the amount written with
// 18 significant digits, cut after the thousandth of a yuan, then half up on
// that digit.
long long centsOfTheDigits(double amount)
{
    char buf[64];
    char *end = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::scientific, 17).ptr;
    const std::string text(buf, end); // d.ddddddddddddddddde±xx
    const size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    const int keep = std::stoi(text.substr(e + 1)) + 4; // digits down to the thousandth
    if (keep <= 0)
        return 0;
    if (digits.size() < size_t(keep))
        digits.resize(size_t(keep), '0');
    const long long cents = (std::stoll(digits.substr(0, size_t(keep))) + 5) / 10;
    return amount < 0 ? -cents : cents;
}

} // namespace

TEST(RoundMoney, CentsAndWholeYuan)
{
    struct Case {
        double amount;
        qint64 cents;     // without whole-yuan rounding
        qint64 wholeYuan; // with it, in cents
    } cases[] = {
        {2.49, 249, 200},       {2.50, 250, 300},     {0.49, 49, 0},   {-2.50, -250, -300},
        {1.005, 100, 100},      {193.545, 19354, 19400}, {0, 0, 0},    {-0.0, 0, 0},
        {1000.0 * 6 / 31, 19355, 19400}, {2.675, 267, 300}, {0.125, 13, 0}, {-0.125, -13, 0},
        {1.499, 150, 200},      {99999999.995, 10000000000, 10000000000}, {-1.5, -150, -200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(RoundMoney(c.amount, false).cents(), c.cents);
        EXPECT_EQ(RoundMoney(c.amount, true).cents(), c.wholeYuan);
        // Whole yuan of the cent amount is the same step.
        EXPECT_EQ(RoundMoney(RoundMoney(c.amount, false), true).cents(), c.wholeYuan);
        EXPECT_EQ(RoundCents(c.amount), RoundMoney(c.amount, false));
    }
    // The yuan of a cent amount is the double nearest to it, as if typed.
    EXPECT_EQ(RoundCents(0.1 + 0.2).yuan(), 0.3);
    EXPECT_EQ(ToCents(-19.99), -1999);
}

TEST(ToCents, RefusesWhatIsNoAmount)
{
    EXPECT_EQ(ToCents(999999999999999.0), 99999999999999900LL);
    EXPECT_EQ(ToCents(-12345678901234.56), -1234567890123456LL);
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e15, -1e15, 1e18, 1e308}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(ToCents(v), UserError);
        EXPECT_THROW(RoundMoney(v, true), UserError);
        EXPECT_THROW(moneyOf(v), UserError);
    }
}

// The shortcut for amounts well inside a cent never answers otherwise than
// the digits would: cent amounts, thousandths (half a cent), the doubles
// right beside them, prices times uses, and amounts of every size.
TEST(ToCents, AgreesWithTheDigitsForAnyAmount)
{
    std::mt19937_64 random(20240611);
    const auto below = [&](unsigned long long n) { return double(random() % n); };
    for (int i = 0; i < 200000; ++i) {
        double amount = 0;
        switch (i % 5) {
        case 0: amount = below(100000000000ULL) / 100; break;
        case 1: amount = below(100000000000ULL) / 1000; break;
        case 2:
            amount = below(1000000000ULL) / 1000;
            for (int step = int(random() % 9) - 4; step != 0; step += step > 0 ? -1 : 1)
                amount = std::nextafter(amount, step > 0 ? 1e300 : 0.0);
            break;
        case 3: amount = below(1000000) / 10000 * (below(100000000) / 100); break;
        default: amount = std::ldexp(double(random() >> 11), int(random() % 100) - 90); break;
        }
        if (std::fabs(amount) >= kMoneyLimit)
            continue;
        if (random() % 2)
            amount = -amount;
        ASSERT_EQ(ToCents(amount), centsOfTheDigits(amount)) << std::to_string(amount);
    }
}

TEST(Money, TextHasTwoDecimalsAndNoGrouping)
{
    const struct {
        qint64 cents;
        const char *text;
    } cases[] = {
        {0, "0.00"},           {5, "0.05"},           {-5, "-0.05"},
        {100, "1.00"},         {123450, "1234.50"},   {-123456, "-1234.56"},
        {100000000000, "1000000000.00"}, {99999999999999999, "999999999999999.99"},
        {std::numeric_limits<qint64>::min(), "-92233720368547758.08"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(Money::fromCents(c.cents).text(), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(AmountInWords(Money::fromCents(-123456)), AmountInWords(-1234.56));
}

TEST(Money, ShownWithThousandsSeparatorsAndTheCurrencySign)
{
    const struct {
        qint64 cents;
        const char *plain, *currency;
    } cases[] = {
        {0, "0.00", "¥0.00"},           {99999, "999.99", "¥999.99"},       {100000, "1,000.00", "¥1,000.00"},
        {-123456, "-1,234.56", "-¥1,234.56"}, {123456789012, "1,234,567,890.12", "¥1,234,567,890.12"},
        {-5, "-0.05", "-¥0.05"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Money::fromCents(c.cents).shown(), QString::fromUtf8(c.plain));
        EXPECT_EQ(Money::fromCents(c.cents).shown(true), QString::fromUtf8(c.currency));
    }
}

// What the data layer does with amounts: a Money is stored as the REAL it
// always was, reads back to the same cents, and a column of them adds up to
// the exact sum whether added here or by the database.
class MoneyStored : public test::DbFixture {};

TEST_F(MoneyStored, AmountsReadBackToTheCentAndAddUpExactly)
{
    EXPECT_TRUE(moneyOf(QVariant()).isZero());
    EXPECT_EQ(moneyOf(QVariant::fromValue(Money::fromCents(-7))), Money::fromCents(-7));
    EXPECT_EQ(moneyOf(QStringLiteral("12.5")), Money::fromCents(1250));

    std::mt19937_64 random(99);
    std::vector<qint64> cents;
    qint64 exact = 0;
    dm->inTransaction([&] {
        for (int i = 0; i < 300; ++i) {
            // Up to ten million yuan each, of either sign, small ones often.
            qint64 c = qint64(random() % 1000000001ULL);
            if (random() % 3 == 0)
                c %= 10000;
            if (random() % 2)
                c = -c;
            cents.push_back(c);
            exact += c;
            dm->Exec(Statement("insert into log(oprman, oprdate, memo, amount) values('张三', '2024-01-01', ?, ?)",
                               {QString::number(i), Money::fromCents(c)}));
        }
    });
    Query q(dm.get(), "stored");
    dm->OpenQuery("select memo, amount from log where memo is not null order by id", q);
    ASSERT_EQ(q.recordCount(), int(cents.size()));
    Money sum;
    for (int row = 0; row < q.recordCount(); ++row) {
        const QVariant v = q.value(row, "amount");
        ASSERT_EQ(v.toDouble(), Money::fromCents(cents[size_t(row)]).yuan()) << "row " << row;
        ASSERT_EQ(moneyOf(v).cents(), cents[size_t(row)]) << "row " << row;
        sum += moneyOf(v);
    }
    EXPECT_EQ(sum.cents(), exact);
    EXPECT_EQ(moneyOf(dm->Scalar("select sum(amount) from log where memo is not null")).cents(), exact);
    if (!test::onPostgres()) {
        EXPECT_EQ(dm->Scalar("select count(*) from log where typeof(amount) not in ('real', 'null')").toInt(), 0);
    }
}
