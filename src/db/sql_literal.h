#pragma once

#include <QString>
#include <QVariant>

namespace SqlLiteral {
// The text of a value between single quotes, embedded quotes doubled, so the
// value stays one literal whatever it holds. Without embedded quotes this is
// exactly quote, text, quote.
QString quoted(const QString& text);
// Only the inner part: the text with embedded quotes doubled, for statement
// pieces that carry their own quotes.
QString escaped(const QString& text);

// The text of a value that a statement writes bare, where only a whole
// number may stand (@labid = 4100021): blanks, an optional sign, decimal
// digits, blanks. A valid value comes back unchanged, so its statement reads
// exactly as before; anything else (null, "", "12.5", "2, @position = 3 --")
// throws StationError naming the slot, before anything is sent.
QString wholeNumber(const QVariant& value, const QString& slot);
} // namespace SqlLiteral

// The SQL form of a value: the default when it is null or blank, otherwise
// the trimmed text between single quotes followed by one blank.
QString Quote_Or_Null(const QVariant& value, const QString& defaultText);
