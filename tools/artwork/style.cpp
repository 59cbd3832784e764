/*
 * Implements the shared drawing helpers. loadFonts registers the Liberation files and overwrites
 * the family names that sans and narrow later read, so it has to run before any text is drawn if
 * the registered faces are to be used. canvas and prepare give each picture an opaque image and an
 * antialiased painter. The face, well, panel, bottle and text helpers wrap their work in
 * save/restore, so the caller's pen, brush and font come back unchanged. The text helpers shrink
 * the font through fitted before drawing, and Scatter supplies repeatable pseudo-random numbers
 * seeded from a string.
 */
#include "style.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

namespace artwork {

namespace {

const char* const kFontDir = "/usr/share/fonts/truetype/liberation/";
// These family names are replaced by whatever the font database reports once loadFonts succeeds.
QString g_sans = QStringLiteral("Liberation Sans");
QString g_narrow = QStringLiteral("Liberation Sans Narrow");

QFont makeFont(const QString& family, double pixelSize, bool bold) {
  QFont f(family);
  // Rounds to the nearest whole pixel, with a floor of 1: 10.4 gives 10, 10.5 gives 11, and 0.2
  // gives 1.
  f.setPixelSize(std::max(1, static_cast<int>(pixelSize + 0.5)));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace

bool loadFonts(QString* error) {
  // Both Liberation Sans files write to g_sans, so the family reported for the bold file is the
  // one kept.
  struct Face { const char* file; QString* family; };
  const Face faces[] = {
      {"LiberationSans-Regular.ttf", &g_sans},
      {"LiberationSans-Bold.ttf", &g_sans},
      {"LiberationSansNarrow-Bold.ttf", &g_narrow},
  };
  for (const Face& face : faces) {
    const QString path = QString::fromLatin1(kFontDir) + QString::fromLatin1(face.file);
    // Stops at the first missing file. Faces registered before that point stay registered.
    if (!QFile::exists(path)) {
      if (error) *error = QStringLiteral("font file missing: ") + path;
      return false;
    }
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // addApplicationFont returns −1 when the file can't be loaded; an empty family list is treated
    // as the same failure.
    if (id < 0 || families.isEmpty()) {
      if (error) *error = QStringLiteral("font file unreadable: ") + path;
      return false;
    }
    *face.family = families.first();
  }
  return true;
}

QFont sans(double pixelSize, bool bold) { return makeFont(g_sans, pixelSize, bold); }
QFont narrow(double pixelSize, bool bold) { return makeFont(g_narrow, pixelSize, bold); }

QImage canvas(int width, int height, const QColor& fill) {
  // RGB32 has no alpha channel, so every canvas is fully opaque.
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

void prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont fitted(const QFont& font, const QString& text, const QSizeF& box, double minPixel) {
  QFont f = font;
  // Steps down one pixel at a time from the font's own size and stops at the first size that fits.
  // If nothing fits, it ends at the first integer not above minPixel: with 6 it returns 6 even
  // though the text still overflows. Height counts every line, so "A\nB" in a font with 20-px line
  // height needs 40 px.
  int size = f.pixelSize();
  const QStringList lines = text.split(QLatin1Char('\n'));
  while (size > minPixel) {
    f.setPixelSize(size);
    QFontMetricsF fm(f);
    double width = 0;
    for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
    const double height = fm.height() * lines.size();
    if (width <= box.width() && height <= box.height()) break;
    --size;
  }
  f.setPixelSize(size);
  return f;
}

void alignedText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& colour, Qt::Alignment align) {
  p.save();
  // Uses the default floor of 6 px.
  p.setFont(fitted(font, text, box.size()));
  p.setPen(colour);
  p.drawText(box, static_cast<int>(align), text);
  p.restore();
}

void centredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                 const QColor& colour) {
  alignedText(p, box, text, font, colour, Qt::AlignCenter);
}

void raisedFace(QPainter& p, const QRectF& r, const QColor& base, double radius) {
  p.save();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, base.lighter(135));
  g.setColorAt(0.5, base);
  g.setColorAt(1.0, base.darker(135));
  p.setPen(QPen(base.darker(220), 1.2));
  p.setBrush(g);
  // The 0.6 inset keeps the 1.2-px outline inside r, so the image edge doesn't cut it.
  p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
  // Highlight along the upper inner edge.
  p.setBrush(Qt::NoBrush);
  QColor hi = QColor(255, 255, 255, 70);
  p.setPen(QPen(hi, 1.0));
  // The highlight lies 1.8 px further in with a radius 1.5 smaller. The radius is clamped at 0 so
  // a small corner radius can't turn negative.
  p.drawRoundedRect(r.adjusted(1.8, 1.8, -1.8, -1.8), std::max(0.0, radius - 1.5),
                    std::max(0.0, radius - 1.5));
  p.restore();
}

void sunkenWell(QPainter& p, const QRectF& r, const QColor& base, double radius) {
  p.save();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  // The dark band covers only the top 15 %, which reads as a shadow falling into the well.
  g.setColorAt(0.0, base.darker(140));
  g.setColorAt(0.15, base);
  g.setColorAt(1.0, base);
  p.setPen(QPen(QColor(0, 0, 0, 150), 1.2));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
  // The light bottom line spans only the straight part, between the two corner arcs.
  p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
  p.restore();
}

void panel(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, double radius) {
  p.save();
  p.setPen(QPen(border, 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
  p.restore();
}

void verticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, top);
  g.setColorAt(1.0, bottom);
  p.fillRect(r, g);
}

void sampleBottle(QPainter& p, const QRectF& r,
                  const std::function<void(QPainter&, const QRectF& body)>& contents) {
  p.save();
  // For a 90 × 210 bottle, the cap is 29.4 px tall, the neck 12.6 px, and the body the remaining
  // 168 px. The cap is 4 px wider than the neck.
  const double neckW = r.width() * 0.42;
  const double capH = r.height() * 0.14;
  const double neckH = r.height() * 0.06;
  const QRectF cap(r.center().x() - neckW / 2 - 2, r.top(), neckW + 4, capH);
  const QRectF body(r.left(), r.top() + capH + neckH, r.width(), r.height() - capH - neckH);
  QPainterPath glass;
  glass.addRoundedRect(body, r.width() * 0.16, r.width() * 0.16);
  // The neck overlaps the cap by 1 px and the body by 3 px, so the union has no gaps. simplified()
  // merges everything into one outline, so drawPath doesn't stroke the inner seams.
  glass.addRect(QRectF(r.center().x() - neckW / 2, r.top() + capH - 1, neckW, neckH + 4));
  glass = glass.simplified();
  // This inner save/restore limits the clip to the tint and the contents. The outline, shine and
  // cap are then drawn unclipped.
  p.save();
  p.setClipPath(glass);
  p.fillRect(r, QColor(255, 255, 255, 22));
  contents(p, body);
  p.restore();
  // Glass outline and shine.
  p.setPen(QPen(QColor(225, 232, 238, 220), std::max(1.0, r.width() * 0.03)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(glass);
  p.setPen(QPen(QColor(255, 255, 255, 80), std::max(1.0, r.width() * 0.05), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(body.left() + body.width() * 0.2, body.top() + body.height() * 0.15),
             QPointF(body.left() + body.width() * 0.2, body.bottom() - body.height() * 0.2));
  QLinearGradient cg(cap.topLeft(), cap.topRight());
  cg.setColorAt(0.0, QColor(20, 20, 22));
  cg.setColorAt(0.4, QColor(80, 84, 90));
  cg.setColorAt(1.0, QColor(20, 20, 22));
  p.setPen(Qt::NoPen);
  p.setBrush(cg);
  p.drawRoundedRect(cap, 2, 2);
  p.restore();
}

Scatter::Scatter(const QString& seed) {
  // FNV-1a over the UTF-16 code units; never zero (xorshift would stick).
  std::uint32_t h = 2166136261u;
  for (QChar c : seed) {
    h ^= c.unicode();
    h *= 16777619u;
  }
  state_ = h ? h : 0x9E3779B9u;
}

std::uint32_t Scatter::next() {
  // Xorshift32 with shifts 13, 17 and 5. Starting from a nonzero state it never reaches zero,
  // which is why the constructor avoids a zero seed.
  std::uint32_t x = state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state_ = x;
  return x;
}

// Keeps the top 24 bits and divides by 2^24, giving values in [0, 1) in steps of 1/16777216. All
// ones gives 16777215/16777216.
double Scatter::unit() { return (next() >> 8) / 16777216.0; }

// Because unit() is below 1, the result stays below hi when lo < hi. When lo == hi it returns lo.
double Scatter::range(double lo, double hi) { return lo + (hi - lo) * unit(); }

}  // namespace artwork
