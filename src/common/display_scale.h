#pragma once

#include <QSize>

// The screens are drawn for a display of 1280 x 1024. A larger display
// shows them scaled up as one: a single factor for both directions, the
// largest that keeps the designed width and height on the display, so
// touch targets, pictures and text all grow and nothing is stretched. The
// factor is Qt's own scale factor, set before the application starts: the
// screens keep laying themselves out in their own pixels, on a display that
// to them has the design's height or width, and Qt draws fonts and pictures
// at the display's full resolution and maps every touch back. A display at
// or below the design size in either direction is not scaled.
namespace DisplayScale {

inline constexpr QSize kDesignSize{1280, 1024};

// The factor for a display of `pixels`; 1 where it is not larger than the
// design in both directions.
double factorFor(QSize pixels);

// The size the screens see on a display of `pixels` (what Qt reports as
// the screen's size once the factor is set).
QSize screenSizeFor(QSize pixels);

// To be called before the QApplication exists: looks at the primary
// screen through a short-lived application of its own and sets Qt's scale
// factor for it. A scale factor the environment sets already (for example
// QT_SCALE_FACTOR=1 to keep the designed size) is left as it is.
void applyBeforeStart(int argc, char** argv);

} // namespace DisplayScale
