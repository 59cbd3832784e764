#pragma once
// Shared look of the station's artwork: palette, fonts, and the few drawing
// primitives (faces, text fitted into a box) every picture family uses.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>

namespace artwork {

// The station palette (same RGB values the screens use).
namespace clr {
inline const QColor Form_Back{74, 80, 85};
inline const QColor Blue{0, 73, 127};
inline const QColor Pos_Back{74, 80, 85};
inline const QColor Panel_Fill{23, 49, 74};
inline const QColor Panel_Border{87, 99, 110};
inline const QColor Grey{91, 101, 110};
inline const QColor List_Back{44, 61, 77};
inline const QColor Black{0, 0, 0};
inline const QColor Gold{233, 176, 25};
inline const QColor White{255, 255, 255};
}  // namespace clr

// Accent colours of the priority words, as the rack grid draws them.
namespace accent {
inline const QColor Normal{65, 203, 81};
inline const QColor Rush{250, 79, 176};
inline const QColor Critical{255, 165, 0};
inline const QColor Urgent{226, 92, 70};
inline const QColor Retest{249, 254, 101};
}  // namespace accent

// Loads Liberation Sans (regular, bold, narrow bold) from the system font
// folder so every run draws with the very same glyphs. Returns false and
// names the missing file in `error` when a font file is absent.
bool loadFonts(QString* error);

// Liberation Sans (metric twin of Arial) at a pixel size.
QFont sans(double pixelSize, bool bold = true);
// Liberation Sans Narrow (metric twin of Arial Narrow).
QFont narrow(double pixelSize, bool bold = true);

// An opaque canvas of the given size filled with one colour.
QImage canvas(int width, int height, const QColor& fill);

// A painter with anti-aliasing switched on for shapes and text.
void prepare(QPainter& p);

// Largest font (at most `font`'s size, at least `minPixel`) whose text fits
// inside `box`; multi-line text (with '\n') is measured line by line.
QFont fitted(const QFont& font, const QString& text, const QSizeF& box, double minPixel = 6.0);

// Draws text centred in box, shrinking the font until it fits.
void centredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& colour);

// Draws text with a given alignment, shrinking the font until it fits.
void alignedText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& colour, Qt::Alignment align);

// A raised, rounded face with a soft vertical gradient, a highlight on its
// upper edge and a dark outline: the station's button look.
void raisedFace(QPainter& p, const QRectF& r, const QColor& base, double radius = 6.0);

// A sunken, rounded well (for input boxes, list frames, the video area).
void sunkenWell(QPainter& p, const QRectF& r, const QColor& base, double radius = 4.0);

// A flat panel with a thin border, the way the screens draw their panels.
void panel(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border,
           double radius = 4.0);

// Background gradient from `top` to `bottom` over the whole rect.
void verticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom);

// A sample bottle seen from the side: cap, neck and a rounded glass body.
// `contents` paints what is inside; it is clipped to the glass and gets the
// body's rectangle.
void sampleBottle(QPainter& p, const QRectF& r,
                  const std::function<void(QPainter&, const QRectF& body)>& contents);

// Deterministic pseudo-random numbers (xorshift32), seeded from a text, so
// scattered particles land on the same pixels in every run.
class Scatter {
public:
  explicit Scatter(const QString& seed);
  std::uint32_t next();
  double unit();                         // in [0, 1)
  double range(double lo, double hi);    // in [lo, hi)

private:
  std::uint32_t state_;
};

}  // namespace artwork
