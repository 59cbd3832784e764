#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

// The text and number rules every part of the station relies on.
namespace TextRules {

// Blanks are U+0020 only; tabs and other white space are kept.
QString trimBlanks(const QString& text);
QString trimLeadingBlanks(const QString& text);
QString trimTrailingBlanks(const QString& text);

// Optional blanks and sign, digits with an optional decimal point, an
// optional exponent, optional trailing blanks. "" and blanks only are not
// numeric.
bool isNumeric(const QString& text);
bool isNumeric(const QVariant& value);

// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);

// The numeric value of a number or numeric text; throws StationError for
// null or for anything that is not numeric.
double toNumber(const QVariant& value);

// Conversion to a 16-bit integer, rounding halves to even. Throws
// StationError when the value is null, not numeric or out of range
// (32767.5 fails, -32768.4 gives -32768).
std::int16_t toInt16(double value);
std::int16_t toInt16(const QVariant& value);

// Conversion to a whole number (32 bits), rounding halves to even; throws
// like toInt16.
std::int32_t toInt32(const QVariant& value);

} // namespace TextRules
