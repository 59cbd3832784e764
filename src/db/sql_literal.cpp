/*
 * Turns values into SQL text. quoted and escaped double each single quote, so a value stays one
 * literal. wholeNumber lets through only a sign and digits for places a statement writes bare, and
 * throws otherwise. Quote_Or_Null turns a null or blank value into the caller's default.
 */
#include "db/sql_literal.h"

#include "common/station_error.h"
#include "common/textrules.h"

namespace SqlLiteral {

QString escaped(const QString& text)
{
    // Text without quotes comes back as it is; O'Brien becomes O''Brien.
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

namespace {

bool isWholeNumber(const QString& text)
{
    // Example: " -12 " passes; "" or "+" alone fails at the size check, and "12.5" fails on the
    // point.
    const QString body = TextRules::trimBlanks(text);
    qsizetype i = 0;
    if (i < body.size() && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-')))
        ++i;
    if (i == body.size())
        return false;
    for (; i < body.size(); ++i) {
        if (body[i] < QLatin1Char('0') || body[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString wholeNumber(const QVariant& value, const QString& slot)
{
    const QString text = value.isNull() ? QString() : value.toString();
    if (value.isNull() || !isWholeNumber(text)) {
        // Only the first 40 characters appear in the message, followed by "..." when the text was
        // cut.
        constexpr qsizetype kShown = 40;
        const QString shown = value.isNull() ? QStringLiteral("null")
                                             : QLatin1Char('"') + text.left(kShown)
                + (text.size() > kShown ? QStringLiteral("...") : QString()) + QLatin1Char('"');
        throw StationError(
            QStringLiteral("The statement was not sent: %1 must be a whole number, not %2.").arg(slot, shown));
    }
    // The untrimmed text is returned, so any surrounding blanks stay in the statement.
    return text;
}

} // namespace SqlLiteral

QString Quote_Or_Null(const QVariant& value, const QString& defaultText)
{
    if (value.isNull())
        return defaultText;
    const QString trimmed = TextRules::trimBlanks(value.toString());
    if (trimmed.isEmpty())
        return defaultText;
    // The trailing blank is part of every quoted result; a default is returned exactly as given.
    return SqlLiteral::quoted(trimmed) + QLatin1Char(' ');
}
