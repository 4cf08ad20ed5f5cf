#include "base/Errors.h"
#include "base/Money.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tw;

TEST(RoundMoney, CentsAndWholeYuan)
{
    struct Case {
        double amount;
        double cents;     // without whole-yuan rounding
        double wholeYuan; // with it
    } cases[] = {
        {2.49, 2.49, 2},       {2.50, 2.50, 3},     {0.49, 0.49, 0},   {-2.50, -2.50, -3},
        {1.005, 1.00, 1},      {193.545, 193.54, 194}, {0, 0, 0},      {-0.0, 0, 0},
        {1000.0 * 6 / 31, 193.55, 194}, {2.675, 2.67, 3}, {0.125, 0.13, 0}, {-0.125, -0.13, 0},
        {1.499, 1.50, 2},      {99999999.995, 100000000.00, 100000000}, {-1.5, -1.5, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(RoundMoney(c.amount, false), c.cents);
        EXPECT_EQ(RoundMoney(c.amount, true), c.wholeYuan);
    }
    // The cent amount is the double nearest to it, as if typed.
    EXPECT_EQ(RoundCents(0.1 + 0.2), 0.3);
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
    }
}
