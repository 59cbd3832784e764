// Login splash, header background, and the header's two picture buttons.

#include "art.h"
#include "geometry.h"
#include "style.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace artwork {

namespace {

// A sample bottle filled with oil to `level` (0..1).
void bottle(QPainter& p, const QRectF& r, const QColor& oil, double level) {
  // The oil rectangle runs from the oil surface down to the bottom of the body. For the first
  // bottle the body is 168 px tall, and level 0.78 moves the top edge down 168 × 0.22 ≈ 37 px. The
  // left-to-right gradient (dark, light at 35 %, dark) gives the liquid a rounded look, and
  // sampleBottle clips it to the glass.
  sampleBottle(p, r, [&](QPainter& q, const QRectF& body) {
    const QRectF oilRect = body.adjusted(0, body.height() * (1.0 - level), 0, 0);
    QLinearGradient og(oilRect.topLeft(), oilRect.topRight());
    og.setColorAt(0.0, oil.darker(150));
    og.setColorAt(0.35, oil.lighter(115));
    og.setColorAt(1.0, oil.darker(170));
    q.fillRect(oilRect, og);
  });
}

}  // namespace

// Paints the login splash back to front: background, glow, grid, button band, rack, bottles, and
// last the text, which therefore lies on top of everything drawn before it.
QImage drawSplash() {
  const QSize s = splashSize();
  QImage img = canvas(s.width(), s.height(), clr::Black);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());

  // Deep blue background with a soft light behind the title.
  verticalGradient(p, all, QColor(12, 26, 40), QColor(4, 8, 14));
  // The glow is centred a little above mid-height, with a radius of 0.6 × width, and fades from
  // alpha 150 at the centre to fully transparent at the rim.
  QRadialGradient glow(QPointF(s.width() * 0.5, s.height() * 0.42), s.width() * 0.6);
  glow.setColorAt(0.0, QColor(0, 73, 127, 150));
  glow.setColorAt(1.0, QColor(0, 73, 127, 0));
  p.fillRect(all, glow);

  // Fine engineering grid.
  p.setPen(QPen(QColor(255, 255, 255, 12), 1));
  // The +0.5 offset puts each 1-px line on a pixel centre, so with antialiasing it fills one pixel
  // column or row instead of blurring over two.
  for (int x = 0; x < s.width(); x += 32) p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, s.height()));
  for (int y = 0; y < s.height(); y += 32) p.drawLine(QPointF(0, y + 0.5), QPointF(s.width(), y + 0.5));

  // The Login and Exit buttons sit on the top-left edge: keep a calm band.
  p.fillRect(QRectF(0, 0, s.width(), 58), QColor(0, 0, 0, 110));
  // A 2-px gold rule marks the lower edge of the 58-px dark band that lies behind the buttons.
  p.setPen(QPen(clr::Gold, 2));
  p.drawLine(QPointF(0, 58), QPointF(s.width(), 58));

  // A rack of twenty places, drawn as the rack screen shows it.
  const QRectF rack(700, 250, 4 * 70 + 5 * 12, 5 * 60 + 6 * 12);
  // The rack is 4 × 70 + 5 × 12 = 340 px wide and 5 × 60 + 6 × 12 = 372 px tall. The panel sticks
  // out 14 px on every side of it.
  panel(p, rack.adjusted(-14, -14, 14, 14), clr::Panel_Fill, clr::Panel_Border, 8);
  p.setPen(QPen(QColor(71, 80, 91), 2));
  p.setBrush(clr::Grey);
  p.drawRoundedRect(rack, 4, 4);
  // Eight border colours for the places. Because 5 is coprime with 8, (i × 5) % 8 uses each entry
  // exactly once over places 0–7, in shuffled order; for example, i = 3 gives 15 % 8 = 7.
  const QColor borders[] = {accent::Normal, QColor(187, 187, 187), accent::Rush, accent::Normal,
                            accent::Critical, accent::Normal, accent::Retest, QColor(187, 187, 187)};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) {
      const int i = r * 4 + c;
      // The steps of 82 and 72 are one place (70 × 60) plus the 12-px gap.
      QRectF place(rack.left() + 12 + c * 82, rack.top() + 12 + r * 72, 70, 60);
      // Places 7, 18 and 19 are shown empty: grey fill, a border in the list colour, and no label
      // or markers.
      const bool empty = i == 7 || i == 18 || i == 19;
      p.setBrush(empty ? clr::Grey : clr::List_Back);
      p.setPen(QPen(empty ? clr::List_Back : borders[(i * 5) % 8], 4));
      p.drawRect(place.adjusted(2, 2, -2, -2));
      if (!empty) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1));
        p.setFont(sans(11));
        // The label band leaves 22 px free at the bottom for the two markers. The number rises by
        // 37 per place, so i = 1 shows "04102347".
        p.drawText(place.adjusted(0, 8, 0, -22), Qt::AlignCenter, QStringLiteral("0%1").arg(4102310 + i * 37));
        p.setPen(Qt::NoPen);
        // The left marker is gold only when i is a multiple of 3. The right marker is green only
        // when i is a multiple of 4.
        p.setBrush(i % 3 ? accent::Normal : clr::Gold);
        p.drawRoundedRect(QRectF(place.left() + 8, place.bottom() - 18, 12, 10), 2, 2);
        p.setBrush(i % 4 ? clr::Gold : accent::Normal);
        p.drawRoundedRect(QRectF(place.left() + 23, place.bottom() - 18, 12, 10), 2, 2);
      }
    }

  // Three sample bottles: clean, dark and with water.
  bottle(p, QRectF(300, 420, 90, 210), QColor(214, 150, 30), 0.78);
  bottle(p, QRectF(410, 390, 100, 240), QColor(120, 64, 18), 0.82);
  bottle(p, QRectF(530, 430, 86, 200), QColor(190, 120, 30), 0.74);
  // All three bottles end at y = 630, so this faint 6-px strip at 632 reads as the shelf under
  // them.
  p.fillRect(QRectF(250, 632, 400, 6), QColor(255, 255, 255, 40));

  // Title block.
  centredText(p, QRectF(0, 110, s.width(), 80), QStringLiteral("VISUAL SCREENING STATION"), sans(58), clr::Gold);
  centredText(p, QRectF(0, 190, s.width(), 34), QStringLiteral("Used-oil analysis laboratory"), sans(26, false),
              clr::White);
  centredText(p, QRectF(0, 700, s.width(), 40), QStringLiteral("rate  \u2022  photograph  \u2022  save"),
              sans(24, false), QColor(200, 210, 220));
  centredText(p, QRectF(0, 770, s.width(), 36), QStringLiteral("Touch Login to begin"), sans(28), clr::Gold);

  // Footer.
  p.setPen(QPen(clr::Panel_Border, 1));
  // The footer rule is inset 80 px from each side and sits on a half pixel so it stays one pixel
  // sharp.
  p.drawLine(QPointF(80, 940.5), QPointF(s.width() - 80, 940.5));
  centredText(p, QRectF(0, 950, s.width(), 30),
              QStringLiteral("Sample screening bench  \u2013  racks of 20 places  \u2013  ISO 9001 work instructions"),
              sans(16, false), QColor(150, 162, 174));
  return img;
}

// Paints the header strip: a lighter-to-darker gradient, then 160 faint horizontal streaks from a
// fixed-seed Scatter, so the streaks are identical on every run, and finally the edge lines.
QImage drawHeaderBack() {
  const QSize s = headerSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());
  verticalGradient(p, all, clr::Form_Back.lighter(118), clr::Form_Back.darker(112));
  // Brushed-metal streaks.
  Scatter sc(QStringLiteral("header"));
  for (int i = 0; i < 160; ++i) {
    const double y = sc.range(0, s.height());
    // The streak parameters are drawn in a fixed order: y, alpha, x, then length. Reordering these
    // calls moves every streak.
    p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(sc.range(3, 10))), 1));
    // x can start up to 200 px left of the image, so some streaks enter already cut off by the
    // left edge. Streak lengths run from 80 to 400 px.
    const double x = sc.range(-200, s.width());
    p.drawLine(QPointF(x, y), QPointF(x + sc.range(80, 400), y));
  }
  p.setPen(QPen(QColor(255, 255, 255, 50), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(s.width(), 0.5));
  p.setPen(QPen(QColor(0, 0, 0, 120), 1));
  // A dark line just above the bottom edge, followed by a 2-px gold line centred on y = h − 1,
  // which covers the last two rows.
  p.drawLine(QPointF(0, s.height() - 2.5), QPointF(s.width(), s.height() - 2.5));
  p.setPen(QPen(clr::Gold, 2));
  p.drawLine(QPointF(0, s.height() - 1), QPointF(s.width(), s.height() - 1));
  return img;
}

// Draws the padlock button: a raised blue face, an open shackle tilted 24°, and a gold body with a
// keyhole. Every coordinate is a fraction of the button size, so the drawing scales with
// headerButtonSize.
QImage drawPadlock() {
  const QSize s = headerButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const double w = s.width(), h = s.height();
  raisedFace(p, QRectF(0, 0, w, h), clr::Blue, 7);
  // Open shackle, swung up and to the right.
  QPainterPath shackle;
  shackle.moveTo(w * 0.34, h * 0.50);
  shackle.lineTo(w * 0.34, h * 0.30);
  // The arc starts at its leftmost point and sweeps −180°, that is clockwise over the top, to its
  // rightmost point. The left leg reaches down to the body at 0.50 h, while the right leg stops at
  // 0.34 h, which makes the shackle read as released.
  shackle.arcTo(QRectF(w * 0.34, h * 0.10, w * 0.32, h * 0.36), 180, -180);
  shackle.lineTo(w * 0.66, h * 0.34);
  p.setPen(QPen(QColor(215, 222, 230), w * 0.085, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.save();
  // Translate, rotate, translate back: this turns the shackle about (0.66 w, 0.50 h) instead of
  // about the origin. The save/restore pair keeps the rotation off the body.
  p.translate(w * 0.66, h * 0.50);
  p.rotate(24);
  p.translate(-w * 0.66, -h * 0.50);
  p.drawPath(shackle);
  p.restore();
  // Body.
  QRectF body(w * 0.22, h * 0.46, w * 0.56, h * 0.40);
  QLinearGradient g(body.topLeft(), body.bottomLeft());
  g.setColorAt(0.0, clr::Gold.lighter(125));
  g.setColorAt(1.0, clr::Gold.darker(140));
  p.setPen(QPen(clr::Gold.darker(220), 1));
  p.setBrush(g);
  p.drawRoundedRect(body, 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 40, 5));
  // Keyhole: a round head of radius 0.055 w with a narrow slot below it.
  p.drawEllipse(QPointF(w * 0.5, h * 0.62), w * 0.055, w * 0.055);
  p.drawRect(QRectF(w * 0.48, h * 0.63, w * 0.04, h * 0.12));
  return img;
}

// Draws the ISO button: the same raised face as the padlock, a gold ring inset 4 px, and two text
// lines, each shrunk to fit its own box.
QImage drawIso() {
  const QSize s = headerButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const double w = s.width(), h = s.height();
  raisedFace(p, QRectF(0, 0, w, h), clr::Blue, 7);
  p.setPen(QPen(clr::Gold, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(4, 4, w - 8, h - 8));
  centredText(p, QRectF(6, h * 0.22, w - 12, h * 0.38), QStringLiteral("ISO"), sans(15), clr::White);
  centredText(p, QRectF(8, h * 0.58, w - 16, h * 0.2), QStringLiteral("9001"), sans(8), clr::Gold);
  return img;
}

}  // namespace artwork
