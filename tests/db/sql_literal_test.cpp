/*
 * Checks the SQL literal helpers: Quote_Or_Null turns a value into a quoted literal or a
 * caller-given null text, quoted and escaped double single quotes, and wholeNumber passes integer
 * text through unchanged or throws StationError naming the slot.
 */
#include "common/station_error.h"
#include "db/sql_literal.h"

#include <gtest/gtest.h>

TEST(SqlLiteral, QuoteOrNull)
{
    struct Case {
        QVariant value;
        QString expected;
    };
    const QString null = QStringLiteral("null");
    // Blank or whitespace-only text counts as null; anything else is trimmed, has each quote
    // doubled and gets a trailing space, so "  NONE  " gives "'NONE' ".
    const Case cases[] = {
        {QVariant(), null},
        {QVariant(QString()), null},
        {QVariant(QStringLiteral("   ")), null},
        {QVariant(QStringLiteral("0")), QStringLiteral("'0' ")},
        {QVariant(0), QStringLiteral("'0' ")},
        {QVariant(QStringLiteral("  NONE  ")), QStringLiteral("'NONE' ")},
        {QVariant(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien' ")},
        {QVariant(12.5), QStringLiteral("'12.5' ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quote_Or_Null(c.value, null), c.expected) << c.value.toString().toStdString();
    // The null text comes back exactly as given and unquoted, so a caller can choose 0 in place of
    // null.
    EXPECT_EQ(Quote_Or_Null(QVariant(), QStringLiteral("0")), QStringLiteral("0"));
}

TEST(SqlLiteral, QuotedKeepsEveryValueInsideItsLiteral)
{
    // Unlike Quote_Or_Null, quoted adds no trailing space and turns an empty string into '' rather
    // than null.
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("KORVID")), QStringLiteral("'KORVID'"));
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("'; drop table x --")), QStringLiteral("'''; drop table x --'"));
    // escaped doubles every quote even where it is already doubled, so a''b becomes a''''b.
    EXPECT_EQ(SqlLiteral::escaped(QStringLiteral("a''b")), QStringLiteral("a''''b"));
    EXPECT_EQ(SqlLiteral::quoted(QString()), QStringLiteral("''"));
}

TEST(SqlLiteral, WholeNumberSlotsTakeWholeNumbersOnly)
{
    // Valid values come back exactly as given, blanks and all.
    const QVariant valid[] = {QVariant("4100021"), QVariant("04200522"), QVariant(" 2"), QVariant("-1"),
                              QVariant("+7"), QVariant(1002), QVariant(qint16(-32768)), QVariant(12.0)};
    // The result is value.toString(), so " 2" keeps its blank and the leading zero of "04200522"
    // stays.
    for (const QVariant& value : valid)
        EXPECT_EQ(SqlLiteral::wholeNumber(value, "@labid"), value.toString()) << value.toString().toStdString();

    // Refused are empty or blank text, decimals, exponents, hex, a blank after the sign, text
    // trailing the number, digits outside ASCII, a bool and a double with a fraction.
    const QVariant refused[] = {QVariant(), QVariant(QString()), QVariant("  "), QVariant("12.5"), QVariant("1e3"),
                                QVariant("- 5"), QVariant("0x1F"), QVariant("2, @position = 3 --"),
                                QVariant("4100021 or 1=1"), QVariant("12;"), QVariant("\u0661\u0662"), QVariant(true),
                                QVariant(2.5)};
    for (const QVariant& value : refused) {
        try {
            SqlLiteral::wholeNumber(value, "@position");
            // Reached only when no StationError was thrown.
            ADD_FAILURE() << "accepted: " << value.toString().toStdString();
        } catch (const StationError& error) {
            // The message names the slot the caller passed, here @position.
            EXPECT_TRUE(error.message().contains("@position must be a whole number")) << error.what();
        }
    }
}
