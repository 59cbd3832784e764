// Rating reference pictures. The technician rates a sample by touching the
// picture that looks like it, so each picture shows what its code means and
// carries the code in a band along its bottom:
//  - bottom views of the bottle (BTM_...): a disc of oil seen from below
//    with white-metal flakes, babbitt (yellow metal) flakes, precipitate
//    clumps or silt grains in growing amounts;
//  - filter patches (none_0, mat_k) with debris and dirt in growing amounts;
//  - side views for appearance (layered, milky, hazy, glycol) and free or
//    emulsified water (a water layer growing at the bottom);
//  - odour: the bottle with a sign for the smell.

#include "art.h"
#include "geometry.h"
#include "style.h"

#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {

namespace {

// The band covers the bottom 20 rows of the 119 by 111 picture. pictureArea leaves the band out,
// so the drawings are laid out in the top 91 rows.
constexpr double kBand = 20.0;  // height of the code band

QRectF pictureArea() {
  const QSize s = ratingPictureSize();
  return QRectF(0, 0, s.width(), s.height() - kBand);
}

// Offsetting the 1-pixel gold line by 0.5 puts it exactly on row 91, the band's first row.
void codeBand(QPainter& p, const QString& code) {
  const QSize s = ratingPictureSize();
  const QRectF band(0, s.height() - kBand, s.width(), kBand);
  p.fillRect(band, clr::Panel_Fill);
  p.setPen(QPen(clr::Gold, 1));
  p.drawLine(QPointF(0, band.top() + 0.5), QPointF(s.width(), band.top() + 0.5));
  centredText(p, band.adjusted(3, 1, -3, 0), code, sans(15), clr::White);
}

// Amount level as six pips in the top right corner (filled up to level).
void levelPips(QPainter& p, int level) {
  // Pips stack upwards from y 44 in steps of 7.5, so pip 0 is the lowest and pip 5 sits at y 6.5.
  // At level 3 the bottom three are gold, and level 0 leaves all six dark. Their x of 110.5 is
  // clear of the disc, which ends at 96.5.
  const QRectF a = pictureArea();
  p.save();
  for (int i = 0; i < 6; ++i) {
    const QRectF pip(a.right() - 8.5, a.top() + 44 - i * 7.5, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 120), 0.8));
    p.setBrush(i < level ? clr::Gold : QColor(0, 0, 0, 90));
    p.drawRect(pip);
  }
  p.restore();
}

void background(QPainter& p) {
  const QRectF a = pictureArea();
  // The vignette's radius is 0.75 of the width, 89.25 pixels, so the corners fade to the darker
  // colour.
  QRadialGradient g(a.center(), a.width() * 0.75);
  g.setColorAt(0.0, QColor(70, 76, 82));
  g.setColorAt(1.0, QColor(28, 31, 34));
  p.fillRect(a, g);
}

constexpr double kDiscRadius = 40.0;
// The centre sits 3 pixels left of the picture's centre, at 56.5, 45.5, making room for the pips.
// The 40-pixel disc then spans x 16.5 to 96.5 and y 5.5 to 85.5, inside the 91 rows.
QPointF discCentre() { return QPointF(pictureArea().center().x() - 3, pictureArea().center().y()); }

// Oil seen through the bottle's bottom.
void oilDisc(QPainter& p) {
  const QPointF c = discCentre();
  // The gradient's focus is moved 8 up and 8 left and its radius is 48, so the oil looks lit from
  // the upper left and darkens towards the rim.
  QRadialGradient g(c + QPointF(-8, -8), kDiscRadius * 1.2);
  g.setColorAt(0.0, QColor(196, 128, 36));
  g.setColorAt(0.7, QColor(150, 88, 20));
  g.setColorAt(1.0, QColor(96, 52, 10));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, kDiscRadius, kDiscRadius);
  // Glass rim and the moulded ring of the bottle's foot.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(230, 236, 240, 200), 2.2));
  p.drawEllipse(c, kDiscRadius, kDiscRadius);
  p.setPen(QPen(QColor(255, 240, 200, 50), 1.0));
  p.drawEllipse(c, kDiscRadius * 0.62, kDiscRadius * 0.62);
}

// A point inside the disc; `settle` > 1 gathers points towards the centre.
QPointF inDisc(Scatter& sc, double radius, double settle) {
  // The radius uses the exponent 0.5 times settle. For a draw of 0.25, settle 1 gives half the
  // radius, which spreads points evenly over the disc's area. Settle 1.6 gives about 0.33 of the
  // radius instead.
  const double r = radius * std::pow(sc.unit(), 0.5 * settle);
  const double a = sc.range(0, 2 * M_PI);
  return discCentre() + QPointF(r * std::cos(a), r * std::sin(a));
}

QPainterPath flake(Scatter& sc, const QPointF& at, double size) {
  QPainterPath path;
  // next() % 3 gives 3, 4 or 5 corners. They are spaced evenly after a random turn, and each lies
  // at 55% to 100% of size from the centre, so every outline is irregular.
  const int corners = 3 + static_cast<int>(sc.next() % 3);
  const double turn = sc.range(0, 2 * M_PI);
  for (int i = 0; i < corners; ++i) {
    const double a = turn + i * 2 * M_PI / corners;
    const double r = size * sc.range(0.55, 1.0);
    const QPointF pt = at + QPointF(r * std::cos(a), r * std::sin(a));
    if (i == 0) path.moveTo(pt); else path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

// The number of items per level, indexed 0 to 6. drawRating clamps the level to this range before
// any lookup, so level 0 draws no items.
const int kCounts[7] = {0, 7, 16, 30, 52, 85, 135};

void metalFlakes(QPainter& p, Scatter& sc, int level, const QColor& metal, const QColor& edge) {
  for (int i = 0; i < kCounts[level]; ++i) {
    // Flakes stay 4 pixels inside the rim so they never cover the glass edge.
    const QPointF at = inDisc(sc, kDiscRadius - 4, 1.0);
    const double size = sc.range(1.8, 3.4);
    p.setPen(QPen(edge, 0.7));
    p.setBrush(metal);
    p.drawPath(flake(sc, at, size));
  }
  // A few glints.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  // There is one glint per six flakes, by integer division: level 1 gives 1, level 3 gives 5, and
  // level 6 gives 22.
  for (int i = 0; i < kCounts[level] / 6; ++i) p.drawEllipse(inDisc(sc, kDiscRadius - 6, 1.0), 0.8, 0.8);
}

void precipitate(QPainter& p, Scatter& sc, int level) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kCounts[level]; ++i) {
    // A settle of 1.6 draws the clumps towards the middle. Each clump is a radial gradient fading
    // to clear, so it reads as soft sediment rather than a solid dot.
    const QPointF at = inDisc(sc, kDiscRadius - 5, 1.6);
    const double r = sc.range(1.8, 4.0);
    QRadialGradient g(at, r);
    g.setColorAt(0.0, QColor(236, 232, 218, 220));
    g.setColorAt(1.0, QColor(236, 232, 218, 0));
    p.setBrush(g);
    p.drawEllipse(at, r, r);
  }
}

void silt(QPainter& p, Scatter& sc, int level) {
  p.setPen(Qt::NoPen);
  // Silt draws three grains per count, so level 6 gives 405. When i % 3 is 0 the grain takes the
  // darker colour, so one grain in three is darker.
  for (int i = 0; i < kCounts[level] * 3; ++i) {
    const QPointF at = inDisc(sc, kDiscRadius - 4, 1.4);
    p.setBrush(i % 3 ? QColor(52, 30, 10, 230) : QColor(20, 14, 8, 230));
    const double r = sc.range(0.6, 1.25);
    p.drawEllipse(at, r, r);
  }
}

// A white filter membrane with debris and dirt on it.
void filterPatch(QPainter& p, Scatter& sc, int level) {
  const QPointF c = discCentre();
  p.setPen(QPen(QColor(150, 156, 162), 2));
  p.setBrush(QColor(196, 200, 204));
  p.drawEllipse(c, kDiscRadius, kDiscRadius);
  const double r = kDiscRadius - 5;
  // The membrane greys with the level: it is 250 at level 0 and 214 at level 6, with blue 8 lower
  // for a warm cast.
  const int tint = 250 - level * 6;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(tint, tint - 2, tint - 8));
  p.drawEllipse(c, r, r);
  // Membrane texture.
  p.setPen(QPen(QColor(0, 0, 0, 14), 0.6));
  // Lines run 3 pixels apart. Each is clipped to the circle by its half chord, sqrt(r² - dy²); the
  // max with 0 keeps the root defined at the top and bottom edges.
  for (double y = c.y() - r; y < c.y() + r; y += 3) {
    const double half = std::sqrt(std::max(0.0, r * r - (y - c.y()) * (y - c.y())));
    p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
  }
  for (int i = 0; i < kCounts[level]; ++i) {
    const QPointF at = inDisc(sc, r - 3, 1.0);
    // Items with i % 7 == 3, one in seven, are fibres 4 to 9 pixels long at a random angle. The
    // rest are flakes that alternate between dark and lighter brown.
    if (i % 7 == 3) {
      // A fibre.
      const double a = sc.range(0, M_PI);
      const double len = sc.range(4, 9);
      p.setPen(QPen(QColor(60, 52, 44, 200), 0.8));
      p.drawLine(at, at + QPointF(len * std::cos(a), len * std::sin(a)));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(i % 2 ? QColor(40, 30, 22) : QColor(95, 70, 45));
      p.drawPath(flake(sc, at, sc.range(0.9, 2.4)));
    }
  }
}

QRectF sideBottle(double width) {
  const QRectF a = pictureArea();
  // The bottle is centred 3 pixels left of middle, like the disc, with 4 pixels spare above and
  // below. The caller chooses the width: 50 for appearance, 54 for water.
  return QRectF(a.center().x() - width / 2 - 3, a.top() + 4, width, a.height() - 8);
}

void oilBody(QPainter& p, const QRectF& r, const QColor& oil) {
  // The gradient runs across the body: dark at both sides and lightest at 35% from the left, so a
  // flat rectangle reads as round glass.
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0.0, oil.darker(150));
  g.setColorAt(0.35, oil.lighter(112));
  g.setColorAt(1.0, oil.darker(165));
  p.fillRect(r, g);
}

const QColor kOil(200, 132, 36);
constexpr double kFill = 0.86;  // oil fills this much of the body

void appearance(QPainter& p, Scatter& sc, int level) {
  sampleBottle(p, sideBottle(50), [&](QPainter& q, const QRectF& body) {
    // The oil's top lies 14% of the body height down (1 - kFill); water and odour use the same
    // expression.
    const QRectF oil = body.adjusted(0, body.height() * (1 - kFill), 0, 0);
    // Levels 1 to 3 select layered, milky and hazy. Any other level, 0 included, takes the default
    // glycol drawing.
    switch (level) {
      case 1: {  // layered: a dark layer on a light one, sharp line between
        const double split = oil.top() + oil.height() * 0.5;
        oilBody(q, QRectF(oil.left(), oil.top(), oil.width(), split - oil.top()), QColor(120, 66, 16));
        oilBody(q, QRectF(oil.left(), split, oil.width(), oil.bottom() - split), QColor(226, 186, 96));
        q.setPen(QPen(QColor(255, 255, 255, 160), 1));
        q.drawLine(QPointF(oil.left(), split), QPointF(oil.right(), split));
        break;
      }
      case 2:  // milky: opaque, creamy
        oilBody(q, oil, QColor(226, 208, 170));
        break;
      case 3: {  // hazy: amber clouded over
        oilBody(q, oil, kOil);
        q.setPen(Qt::NoPen);
        // Ninety soft patches with random centres inside the oil, radius 3 to 7, each fading from
        // a faint cream to clear.
        for (int i = 0; i < 90; ++i) {
          const QPointF at(sc.range(oil.left(), oil.right()), sc.range(oil.top(), oil.bottom()));
          const double r = sc.range(3, 7);
          QRadialGradient g(at, r);
          g.setColorAt(0.0, QColor(235, 225, 205, 95));
          g.setColorAt(1.0, QColor(235, 225, 205, 0));
          q.setBrush(g);
          q.drawEllipse(at, r, r);
        }
        break;
      }
      default: {  // glycol: greenish with droplets settling
        oilBody(q, oil, QColor(150, 160, 52));
        q.setPen(QPen(QColor(210, 255, 170, 160), 0.6));
        q.setBrush(QColor(120, 200, 90, 160));
        for (int i = 0; i < 14; ++i) {
          // The droplets are confined to a band 3 to 14 pixels above the oil's bottom, so they
          // look settled.
          const QPointF at(sc.range(oil.left() + 4, oil.right() - 4), sc.range(oil.bottom() - 14, oil.bottom() - 3));
          const double r = sc.range(1.2, 2.6);
          q.drawEllipse(at, r, r);
        }
        break;
      }
    }
  });
}

void water(QPainter& p, Scatter& sc, int level) {
  // Layer heights (pixels) and loose droplets per level: 0.1%, 0.5%, 1%, 2%, 5%, >10%.
  const double layer[7] = {0, 0, 0, 5.0, 8.5, 13.0, 21.0};
  const int drops[7] = {0, 6, 14, 10, 8, 6, 4};
  sampleBottle(p, sideBottle(54), [&](QPainter& q, const QRectF& body) {
    const QRectF oil = body.adjusted(0, body.height() * (1 - kFill), 0, 0);
    oilBody(q, oil, kOil);
    const QColor water(135, 190, 235, 240);
    // Levels 0 to 2 have no layer, only droplets. From level 3 the layer grows from 5 to 21
    // pixels.
    const double h = layer[level];
    if (h > 0) {
      const QRectF w(oil.left(), oil.bottom() - h, oil.width(), h);
      QLinearGradient g(w.topLeft(), w.bottomLeft());
      g.setColorAt(0.0, water.lighter(110));
      g.setColorAt(1.0, water.darker(115));
      q.fillRect(w, g);
      q.setPen(QPen(QColor(255, 255, 255, 220), 1));
      q.drawLine(QPointF(w.left(), w.top() + 0.5), QPointF(w.right(), w.top() + 0.5));
    }
    q.setPen(QPen(QColor(255, 255, 255, 200), 0.5));
    q.setBrush(water);
    for (int i = 0; i < drops[level]; ++i) {
      // Droplets sit 2 to 16 pixels above the layer's top, or above the oil's bottom when there is
      // no layer. Level 0 draws none.
      const QPointF at(sc.range(oil.left() + 4, oil.right() - 4),
                       sc.range(oil.bottom() - h - 16, oil.bottom() - h - 2));
      const double r = sc.range(1.1, 2.1);
      q.drawEllipse(at, r, r);
    }
  });
}

void odourSign(QPainter& p, Scatter& sc, int level, const QRectF& box) {
  const QPointF c = box.center();
  // Levels 1 to 4 each have a sign; level 0, 5 or 6 shows the question mark.
  switch (level) {
    case 1:  // ammonia
      centredText(p, box, QStringLiteral("NH\u2083"), sans(22), QColor(170, 220, 255));
      break;
    case 2: {  // burnt: a flame
      QPainterPath flame;
      flame.moveTo(c.x(), box.top() + 2);
      flame.cubicTo(c.x() + 20, c.y() - 4, c.x() + 16, box.bottom() - 2, c.x(), box.bottom() - 2);
      flame.cubicTo(c.x() - 16, box.bottom() - 2, c.x() - 18, c.y(), c.x() - 4, c.y() - 10);
      flame.cubicTo(c.x() - 4, c.y() - 2, c.x() + 2, c.y() - 2, c.x(), box.top() + 2);
      QLinearGradient g(box.topLeft(), box.bottomLeft());
      g.setColorAt(0.0, QColor(255, 220, 80));
      g.setColorAt(1.0, QColor(230, 70, 20));
      p.setPen(QPen(QColor(120, 30, 0), 1));
      p.setBrush(g);
      p.drawPath(flame);
      break;
    }
    case 3: {  // freon: a snow crystal
      p.setPen(QPen(QColor(190, 235, 255), 2.2, Qt::SolidLine, Qt::RoundCap));
      const double r = std::min(box.width(), box.height()) * 0.45;
      // Three lines through the centre, at 0, 60 and 120 degrees, make six arms. On each line,
      // points 60% out in both directions get two branches 0.3 r long at ±0.6 rad. The sign s
      // flips those branches for the opposite arm.
      for (int i = 0; i < 3; ++i) {
        const double a = i * M_PI / 3;
        const QPointF d(r * std::cos(a), r * std::sin(a));
        p.drawLine(c - d, c + d);
        for (int s : {-1, 1}) {
          const QPointF tip = c + d * (0.6 * s);
          const double b1 = a + 0.6, b2 = a - 0.6;
          const double k = 0.3 * r * s;
          p.drawLine(tip, tip + QPointF(k * std::cos(b1), k * std::sin(b1)));
          p.drawLine(tip, tip + QPointF(k * std::cos(b2), k * std::sin(b2)));
        }
      }
      break;
    }
    case 4: {  // solvent: a drop with vapour
      QPainterPath drop;
      // Both curves mirror each other about the centre line, meeting at the tip and at the bottom.
      drop.moveTo(c.x(), box.top() + 4);
      drop.cubicTo(c.x() + 14, c.y() + 2, c.x() + 12, box.bottom() - 2, c.x(), box.bottom() - 2);
      drop.cubicTo(c.x() - 12, box.bottom() - 2, c.x() - 14, c.y() + 2, c.x(), box.top() + 4);
      p.setPen(QPen(QColor(40, 90, 60), 1));
      p.setBrush(QColor(140, 220, 170));
      p.drawPath(drop);
      centredText(p, QRectF(c.x() - 8, c.y() - 2, 16, 18), QStringLiteral("S"), sans(13), QColor(20, 60, 35));
      break;
    }
    default:
      centredText(p, box, QStringLiteral("?"), sans(40), clr::Gold);
      break;
  }
  (void)sc;
}

void odour(QPainter& p, Scatter& sc, int level) {
  const QRectF a = pictureArea();
  // The bottle is 34 pixels wide and stands at the left. Its top is 14 pixels down, leaving room
  // above it for the wafts.
  const QRectF b(a.left() + 8, a.top() + 14, 34, a.height() - 20);
  sampleBottle(p, b, [&](QPainter& q, const QRectF& body) {
    oilBody(q, body.adjusted(0, body.height() * (1 - kFill), 0, 0), kOil);
  });
  // Wafts rising from the bottle's mouth.
  p.setPen(QPen(QColor(220, 225, 230, 170), 1.4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    QPainterPath w;
    // Three wafts 6 pixels apart are centred on the bottle. Each is an S curve rising from 2 to 13
    // pixels above the bottle's top.
    const double x = b.center().x() - 6 + i * 6;
    w.moveTo(x, b.top() - 2);
    w.cubicTo(x - 4, b.top() - 6, x + 4, b.top() - 9, x, b.top() - 13);
    p.drawPath(w);
  }
  // The sign's box starts at x 52, just right of the bottle, and ends 8 pixels short of the right
  // edge.
  odourSign(p, sc, level, QRectF(a.left() + 52, a.top() + 12, a.width() - 60, a.height() - 22));
}

}  // namespace

QImage drawRating(const QString& kind, int level, const QString& code) {
  const QSize s = ratingPictureSize();
  QImage img = canvas(s.width(), s.height(), clr::Black);
  QPainter p(&img);
  prepare(p);
  background(p);
  // Scatter is built from the kind text and the level as passed in. The clamp on the next line
  // only bounds the level used for the table lookups and the pips.
  Scatter sc(kind + QString::number(level));
  level = std::clamp(level, 0, 6);

  // An unknown kind gets just the background and the code band. "normal" draws the disc without
  // pips; appear and odor show their level by the drawing itself, the rest by pips.
  if (kind == QLatin1String("normal")) {
    oilDisc(p);
  } else if (kind == QLatin1String("white_metal")) {
    oilDisc(p);
    metalFlakes(p, sc, level, QColor(228, 232, 238), QColor(60, 64, 70));
    levelPips(p, level);
  } else if (kind == QLatin1String("babbitt")) {
    oilDisc(p);
    metalFlakes(p, sc, level, QColor(255, 214, 60), QColor(90, 60, 0));
    levelPips(p, level);
  } else if (kind == QLatin1String("precip")) {
    oilDisc(p);
    precipitate(p, sc, level);
    levelPips(p, level);
  } else if (kind == QLatin1String("silt")) {
    oilDisc(p);
    silt(p, sc, level);
    levelPips(p, level);
  } else if (kind == QLatin1String("mat")) {
    filterPatch(p, sc, level);
    levelPips(p, level);
  } else if (kind == QLatin1String("appear")) {
    appearance(p, sc, level);
  } else if (kind == QLatin1String("water")) {
    water(p, sc, level);
    levelPips(p, level);
  } else if (kind == QLatin1String("odor")) {
    odour(p, sc, level);
  }
  // The band is drawn last, so it covers anything that reached into the bottom 20 rows.
  codeBand(p, code);
  return img;
}

}  // namespace artwork
