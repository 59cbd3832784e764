#include "db/sql_literal.h"

#include <gtest/gtest.h>

TEST(SqlLiteral, QuoteOrNull)
{
    struct Case {
        QVariant value;
        QString expected;
    };
    const QString null = QStringLiteral("null");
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
    EXPECT_EQ(Quote_Or_Null(QVariant(), QStringLiteral("0")), QStringLiteral("0"));
}

TEST(SqlLiteral, QuotedKeepsEveryValueInsideItsLiteral)
{
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("KORVID")), QStringLiteral("'KORVID'"));
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(SqlLiteral::quoted(QStringLiteral("'; drop table x --")), QStringLiteral("'''; drop table x --'"));
    EXPECT_EQ(SqlLiteral::escaped(QStringLiteral("a''b")), QStringLiteral("a''''b"));
    EXPECT_EQ(SqlLiteral::quoted(QString()), QStringLiteral("''"));
}
