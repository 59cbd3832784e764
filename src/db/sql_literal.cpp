#include "db/sql_literal.h"

#include "common/textrules.h"

namespace SqlLiteral {

QString escaped(const QString& text)
{
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString result = text;
    result.replace(QLatin1Char('\''), QStringLiteral("''"));
    return result;
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + escaped(text) + QLatin1Char('\'');
}

} // namespace SqlLiteral

QString Quote_Or_Null(const QVariant& value, const QString& defaultText)
{
    if (value.isNull())
        return defaultText;
    const QString trimmed = TextRules::trimBlanks(value.toString());
    if (trimmed.isEmpty())
        return defaultText;
    return SqlLiteral::quoted(trimmed) + QLatin1Char(' ');
}
