#include "textrules.h"

#include "station_error.h"

#include <cmath>
#include <limits>

namespace TextRules {

QString trimLeadingBlanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    return text.mid(start);
}

QString trimTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QString trimBlanks(const QString& text)
{
    return trimLeadingBlanks(trimTrailingBlanks(text));
}

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Parses the numeric form; returns false when the text is not numeric.
bool parseNumber(const QString& text, double* out)
{
    // Blanks after a sign are skipped but left out of the normalised copy, so " - 1.5E3 " becomes
    // "-1.5e3" and parses as -1500.
    const QString body = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype n = body.size();
    QString normal;
    if (i < n && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-'))) {
        normal += body[i];
        ++i;
        while (i < n && body[i] == QLatin1Char(' '))
            ++i;
    }
    // Digits are counted across the whole part and the fraction together, so ".5" and "5." pass
    // while "." or "-" alone fail.
    qsizetype digits = 0;
    while (i < n && isDigit(body[i])) {
        normal += body[i++];
        ++digits;
    }
    if (i < n && body[i] == QLatin1Char('.')) {
        normal += body[i++];
        while (i < n && isDigit(body[i])) {
            normal += body[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (body[i] == QLatin1Char('e') || body[i] == QLatin1Char('E'))) {
        normal += QLatin1Char('e');
        ++i;
        if (i < n && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-')))
            normal += body[i++];
        qsizetype expDigits = 0;
        while (i < n && isDigit(body[i])) {
            normal += body[i++];
            ++expDigits;
        }
        // "1e" and "1e+" fail here, and any character left over after the number, as in "12a",
        // fails at the check below.
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (out)
        *out = value;
    return true;
}

bool isNumberType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::Bool: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isNumeric(const QString& text)
{
    return parseNumber(text, nullptr);
}

bool isNumeric(const QVariant& value)
{
    if (value.isNull())
        return false;
    // Bool and char types count as numbers, so QVariant(true) is numeric; text follows the
    // isNumeric(QString) rules, and any other type, such as a date, is not numeric.
    if (isNumberType(value))
        return true;
    if (value.typeId() == QMetaType::QString)
        return isNumeric(value.toString());
    return false;
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is round to
    // nearest, ties to even, unless someone changed it.
    return std::nearbyint(value);
}

double toNumber(const QVariant& value)
{
    if (value.isNull())
        throw StationError(QStringLiteral("Invalid use of a null value"));
    // True gives -1 and false gives 0; this is checked before the general number case, which would
    // turn true into 1.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1.0 : 0.0;
    if (isNumberType(value))
        return value.toDouble();
    double number = 0;
    if (value.typeId() == QMetaType::QString && parseNumber(value.toString(), &number))
        return number;
    throw StationError(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(value.toString()));
}

std::int16_t toInt16(double value)
{
    // Rounding comes before the range check: 2.5 gives 2, 3.5 gives 4, and 32767.4 still fits as
    // 32767.
    const double rounded = roundHalfEven(value);
    if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0)
        throw StationError(QStringLiteral("Overflow: %1 does not fit a 16-bit integer").arg(value));
    return static_cast<std::int16_t>(rounded);
}

std::int16_t toInt16(const QVariant& value)
{
    return toInt16(toNumber(value));
}

std::int32_t toInt32(const QVariant& value)
{
    const double rounded = roundHalfEven(toNumber(value));
    // The finite check catches an infinite double passed in as a typed number, which toNumber
    // returns unchanged.
    if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw StationError(QStringLiteral("Overflow: %1 does not fit a whole number").arg(value.toString()));
    return static_cast<std::int32_t>(rounded);
}

} // namespace TextRules
