#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

class QWidget;

// Gives a control the station's look in one call: font name, bold, text
// colour, size and, when `caption` is not "", the caption. A step the
// control does not support is skipped (a text box or a list has no caption).
void Set_Font_Style(QWidget* control, const QString& caption, const QString& fontName, std::int16_t size, bool bold,
                    const QColor& color);

namespace FontStyle {
// Maps the design fonts to the metric twins this machine has: Arial to
// Liberation Sans, Arial Narrow to Liberation Sans Narrow, Eurostile to
// Play (a squared techno sans; DejaVu Sans where Play is missing). Runs once;
// Set_Font_Style calls it.
void installSubstitutes();
} // namespace FontStyle
