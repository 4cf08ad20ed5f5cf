/*
 * Tests the static date helpers of TclassDatetimeBase: finding a month's last day, month
 * arithmetic that clamps the day, shifting an eight-digit date text by years, months or days,
 * reformatting a digit text with dashes, and left padding. Refusals are checked through refusal(),
 * which returns the message a call stops with, and compared against the three constant texts
 * below. Each table test wraps its case in SCOPED_TRACE, so a failing row reports its own inputs.
 */
#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include "base/DatetimeBase.h"

#include <vector>

using namespace tw;
using tw::test::refusal;

namespace {

// Expected when the kind is outside 0 to 2; the cases below use 3 and -1.
const QString kBadKind = QStringLiteral("输入的时间标识超出范围，表示为0，1，2！");
// Given by ShiftDate both for a text it cannot read and for a result it cannot write.
const QString kBadShiftText = QStringLiteral("时间处理出错，请查看传入的时间格式是否20001102这格式！");
// Given by FormatDateText. It differs from kBadShiftText only in its sample date, so a test cannot
// pass on the wrong helper's message.
const QString kBadFormatText = QStringLiteral("时间处理出错，请查看传入的时间格式是否20001112这格式！");

} // namespace

TEST(DatetimeBase, LastDayOfMonth)
{
    EXPECT_EQ(TclassDatetimeBase::LastDayOfMonth(QDate(2012, 12, 5)), QDate(2012, 12, 31));
    EXPECT_EQ(TclassDatetimeBase::LastDayOfMonth(QDate(2012, 2, 1)), QDate(2012, 2, 29));
    EXPECT_EQ(TclassDatetimeBase::LastDayOfMonth(QDate(2013, 2, 28)), QDate(2013, 2, 28));
    // An invalid input date gives an invalid result, not a fallback date.
    EXPECT_FALSE(TclassDatetimeBase::LastDayOfMonth(QDate()).isValid());
}

TEST(DatetimeBase, AddMonthsClampedCarriesAcrossYearsAndClampsTheDay)
{
    // The fields follow AddMonthsClamped's argument order, with day before month. So {-3, 2012,
    // 15, 3} means 2012-03-15 minus three months, which is 2011-12-15.
    struct Case {
        int months, year, day, month;
        QDate expected;
    };
    // Month overflow carries into the year: 3 - 15 gives December two years back. The day clamps
    // to the target month's length: January 31 plus one month is February 29 in 2012 but February
    // 28 in 2013. Month 0 plus one is January, where day 31 fits.
    const std::vector<Case> cases = {
        {-3, 2012, 15, 3, QDate(2011, 12, 15)},
        {-15, 2012, 15, 3, QDate(2010, 12, 15)},
        {-2, 2012, 15, 3, QDate(2012, 1, 15)},
        {-14, 2012, 15, 3, QDate(2011, 1, 15)},
        {10, 2012, 15, 3, QDate(2013, 1, 15)},
        {9, 2012, 15, 3, QDate(2012, 12, 15)},
        {24, 2012, 15, 3, QDate(2014, 3, 15)},
        {0, 2012, 15, 3, QDate(2012, 3, 15)},
        {1, 2012, 31, 1, QDate(2012, 2, 29)},
        {1, 2013, 31, 1, QDate(2013, 2, 28)},
        {1, 2012, 31, 3, QDate(2012, 4, 30)},
        {-1, 2012, 31, 3, QDate(2012, 2, 29)},
        {1, 2012, 31, 0, QDate(2012, 1, 31)}, // day beyond every month still clamps
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.months << " months from " << c.year << "-" << c.month);
        EXPECT_EQ(TclassDatetimeBase::AddMonthsClamped(c.months, c.year, c.day, c.month), c.expected);
    }
    // Day 0 is not raised to 1; the result is invalid.
    EXPECT_FALSE(TclassDatetimeBase::AddMonthsClamped(1, 2012, 0, 1).isValid());
}

TEST(DatetimeBase, ShiftDate)
{
    struct Case {
        const char *text;
        int amount, kind;
        const char *expected;
    };
    // From these cases, kind 0 shifts years, 1 months and 2 days. A year shift from 2012-02-29
    // clamps to February 28 in a common year. 365 days from 2012-03-01 gives 2013-03-01, because
    // that leap day is already behind it. Blanks around the text are accepted.
    const std::vector<Case> cases = {
        {"20120131", 1, 1, "20120229"},
        {"20120131", -1, 1, "20111231"},
        {"20120331", -13, 1, "20110228"},
        {"20120229", 1, 0, "20130228"},
        {"20120229", 4, 0, "20160229"},
        {"20120229", -1, 0, "20110228"},
        {"20120815", -10, 0, "20020815"},
        {"20121231", 1, 2, "20130101"},
        {"20120301", -1, 2, "20120229"},
        {"20120301", 0, 2, "20120301"},
        {" 20120301 ", 365, 2, "20130301"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.amount << " kind " << c.kind);
        EXPECT_EQ(TclassDatetimeBase::ShiftDate(c.text, c.amount, c.kind), QString::fromUtf8(c.expected));
    }
}

TEST(DatetimeBase, ShiftDateReportsBadKindsAndTexts)
{
    struct Case {
        const char *text;
        int amount, kind;
        QString message;
    };
    // The kind is checked before the text. A text must be exactly eight digits and a real date. A
    // result before year 1 or after 9999 is refused with the text message.
    const std::vector<Case> cases = {
        {"20120131", 1, 3, kBadKind},
        {"20120131", 1, -1, kBadKind},
        {"garbage", 1, 3, kBadKind}, // the kind is checked first
        {"2012013", 1, 1, kBadShiftText},
        {"201201311", 1, 1, kBadShiftText},
        {"2012-1-31", 1, 2, kBadShiftText},
        {"20121301", 1, 2, kBadShiftText},
        {"20130229", 1, 0, kBadShiftText},
        {"", 1, 0, kBadShiftText},
        {"99991231", 1, 2, kBadShiftText}, // past the last writable year
        {"00010101", -1, 1, kBadShiftText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " kind " << c.kind);
        EXPECT_EQ(refusal([&] { TclassDatetimeBase::ShiftDate(c.text, c.amount, c.kind); }), c.message);
    }
}

TEST(DatetimeBase, FormatDateText)
{
    // FormatDateText cuts digits by position and does no calendar check. "2000112" is zero-filled
    // to "02000112", giving "0200-01-12". A leading minus is kept in front. Of "123456789", only
    // the first eight digits are used, and month 56 passes.
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("20001112"), QStringLiteral("2000-11-12"));
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("2000112"), QStringLiteral("0200-01-12"));
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("-20001112"), QStringLiteral("-2000-11-12"));
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("-5"), QStringLiteral("-0000-00-05"));
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("0"), QStringLiteral("0000-00-00"));
    EXPECT_EQ(TclassDatetimeBase::FormatDateText("123456789"), QStringLiteral("1234-56-78"));

    // Empty text, separators and letters are refused. An eleven-digit text is also refused,
    // although nine digits pass.
    for (const char *bad : {"", "2000-11-12", "2000.1112", "abc", "99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(refusal([&] { TclassDatetimeBase::FormatDateText(bad); }), kBadFormatText);
    }
}

TEST(DatetimeBase, LeftFill)
{
    // LeftFill pads on the left with a blank unless another fill character is given. It cuts a
    // longer text down to its first width characters. Width 0 gives a null QString.
    EXPECT_EQ(TclassDatetimeBase::LeftFill("12", 5), QStringLiteral("   12"));
    EXPECT_EQ(TclassDatetimeBase::LeftFill("12", 5, u'0'), QStringLiteral("00012"));
    EXPECT_EQ(TclassDatetimeBase::LeftFill("123456", 4, u'0'), QStringLiteral("1234"));
    EXPECT_EQ(TclassDatetimeBase::LeftFill("1234", 4), QStringLiteral("1234"));
    EXPECT_EQ(TclassDatetimeBase::LeftFill("12", 0), QString());
}
