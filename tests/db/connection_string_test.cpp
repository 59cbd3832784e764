/*
 * Checks how station connection strings are built and read back: keys come out in a fixed order, a
 * value that would split a key is braced, and the password is found again. g_Conn_String is global
 * state shared with the gateway, so the fallback test clears it before and after. A second
 * applyFallback leaves the fallback text unchanged. A statement that fails through the fallback
 * leaves the text unchanged too. The message test checks that records numbered 0 are left out of
 * both the text and the count.
 */
#include "db/connection_string.h"
#include "db/gateway.h"
#include "common/station_error.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ConnectionString, BuildsKeysInOrder)
{
    EXPECT_EQ(ConnectionString::build(QStringLiteral("LAB"), QStringLiteral("station"), QStringLiteral("s3cret")),
              QStringLiteral("DSN=LAB;UID=station;PWD=s3cret;QuotedID=No"));
}

TEST(ConnectionString, ValuesThatWouldSplitAKeyAreBraced)
{
    const QString text = ConnectionString::build(QStringLiteral("LAB"), QStringLiteral("u"), QStringLiteral("a;b}c"));
    // "a;b}c" becomes "{a;b}}c}": the value is wrapped in braces and its one '}' is doubled, so
    // the ';' no longer ends the key; password() undoes both.
    EXPECT_EQ(text, QStringLiteral("DSN=LAB;UID=u;PWD={a;b}}c};QuotedID=No"));
    EXPECT_EQ(ConnectionString::password(text), QStringLiteral("a;b}c"));
    // A lowercase "pwd" key is still found, and an apostrophe needs no braces.
    EXPECT_EQ(ConnectionString::password(QStringLiteral("DSN=x;pwd=it's;QuotedID=No")), QStringLiteral("it's"));
    // Without a PWD key the result is a null QString.
    EXPECT_EQ(ConnectionString::password(QStringLiteral("DSN=x")), QString());
}

TEST(ConnectionString, FallbackIsAppliedOnceAndKept)
{
    // Starts empty so applyFallback has something to fill.
    g_Conn_String.clear();
    ConnectionString::applyFallback();
    const QString fallback = g_Conn_String;
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb)}; DBQ=")));
    EXPECT_TRUE(fallback.contains(QStringLiteral("; DefaultDIR=")));
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("; ")));
    ConnectionString::applyFallback();
    EXPECT_EQ(g_Conn_String, fallback);

    // The desktop driver does not exist here: the statement's caller gets the error.
    EXPECT_THROW(Get_Recordset(QStringLiteral("select 1"), true), StationError);
    // The failed statement did not replace or clear the fallback.
    EXPECT_EQ(g_Conn_String, fallback);
    g_Conn_String.clear();
}

TEST(GatewayMessage, ErrorBlocksInListOrderSkippingNumberZero)
{
    const ErrorRecords records = {
        {0, QStringLiteral("informational"), QStringLiteral("01000")},
        {50000, QStringLiteral("first"), QStringLiteral("42000")},
        {-1, QStringLiteral("second"), QStringLiteral("08001")},
    };
    int counted = 0;
    const QString message = Gateway::errorMessage(records, &counted);
    EXPECT_EQ(counted, 2);
    // Each counted record gives "Error[n]", a blank line, its text and three line ends, in list
    // order; the record numbered 0 adds nothing and is not counted.
    EXPECT_EQ(message, QStringLiteral("Error[50000]\r\n\r\nfirst\r\n\r\n\r\nError[-1]\r\n\r\nsecond\r\n\r\n\r\n"));
    // With only a number-0 record the message is empty; the count pointer may be left out.
    EXPECT_EQ(Gateway::errorMessage({{0, QStringLiteral("x"), QStringLiteral("01000")}}), QString());
}
