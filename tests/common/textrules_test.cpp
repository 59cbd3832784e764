/*
 * Pins the station's text and number rules: blank trimming that touches only spaces, the forms
 * isNumeric accepts, and the half-to-even rounding and range checks behind toInt16 and toInt32,
 * which throw StationError for out-of-range, empty or non-numeric input.
 */
#include "common/station_error.h"
#include "common/textrules.h"

#include <gtest/gtest.h>

using namespace TextRules;

TEST(TextRules, TrimRemovesBlanksOnly)
{
    EXPECT_EQ(trimBlanks(QStringLiteral("  NONE  ")), QStringLiteral("NONE"));
    // Only spaces are trimmed; tabs stay, and an all-space string becomes empty.
    EXPECT_EQ(trimBlanks(QStringLiteral("\tNONE \t")), QStringLiteral("\tNONE \t"));
    EXPECT_EQ(trimBlanks(QStringLiteral("   ")), QString());
    EXPECT_EQ(trimTrailingBlanks(QStringLiteral(" pw  ")), QStringLiteral(" pw"));
    EXPECT_EQ(trimLeadingBlanks(QStringLiteral(" pw  ")), QStringLiteral("pw  "));
}

TEST(TextRules, NumericTest)
{
    struct Case {
        const char* text;
        bool numeric;
    };
    // Spaces around the number and after a sign are accepted, but a tab is not; an exponent needs
    // digits on both sides, and a lone "." is not a number.
    const Case cases[] = {
        {"", false}, {"   ", false}, {"12", true}, {" 12 ", true}, {"-12", true}, {"+ 12", true},
        {"1.5", true}, {".5", true}, {"5.", true}, {".", false}, {"1e3", true}, {"1E-3", true},
        {"1e", false}, {"e3", false}, {"1.2.3", false}, {"12a", false}, {"--1", false},
        {"0012", true}, {"\t12", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNumeric(QString::fromLatin1(c.text)), c.numeric) << '"' << c.text << '"';
    // A null QVariant is not numeric, while a double is.
    EXPECT_FALSE(isNumeric(QVariant()));
    EXPECT_TRUE(isNumeric(QVariant(3.5)));
}

TEST(TextRules, Int16RoundsHalfToEvenAndFailsOutOfRange)
{
    struct Case {
        double value;
        int expected;
    };
    // -32768.5 rounds to the even -32768 and stays in range, while 32767.5 rounds to 32768 and
    // -32768.6 to -32769, and both of those throw below.
    const Case cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2},
        {32767.0, 32767}, {32767.4, 32767}, {-32768.0, -32768}, {-32768.4, -32768}, {-32768.5, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toInt16(c.value), c.expected) << c.value;
    for (double bad : {32767.5, 32768.0, -32769.0, -32768.6, 1e300})
        EXPECT_THROW(toInt16(bad), StationError) << bad;

    // A string is trimmed and parsed first: " 12.5 " rounds half to even to 12.
    EXPECT_EQ(toInt16(QVariant(QStringLiteral(" 12.5 "))), 12);
    EXPECT_EQ(toInt16(QVariant(7)), 7);
    EXPECT_THROW(toInt16(QVariant()), StationError);
    EXPECT_THROW(toInt16(QVariant(QStringLiteral("abc"))), StationError);
    EXPECT_THROW(toInt16(QVariant(QStringLiteral(""))), StationError);
}

TEST(TextRules, WholeNumbersRoundHalfToEven)
{
    EXPECT_EQ(roundHalfEven(0.5), 0.0);
    EXPECT_EQ(roundHalfEven(3.5), 4.0);
    EXPECT_EQ(roundHalfEven(-2.5), -2.0);
    EXPECT_EQ(toInt32(QVariant(QStringLiteral("100000.5"))), 100000);
    // 3e10 lies beyond the 32-bit range, so it throws.
    EXPECT_THROW(toInt32(QVariant(3e10)), StationError);
}
