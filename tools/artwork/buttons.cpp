// Picture buttons of the rack and testing screens and the status
// indicators, in each of the states the screens load.

#include "art.h"
#include "geometry.h"
#include "style.h"

#include <QPainterPath>

namespace artwork {

namespace {

// Any word not listed, RETEST included, gets the Retest accent.
QColor priorityAccent(const QString& word) {
  if (word == QLatin1String("RUSH")) return accent::Rush;
  if (word == QLatin1String("CRITICAL")) return accent::Critical;
  if (word == QLatin1String("URGENT")) return accent::Urgent;
  if (word == QLatin1String("NORMAL")) return accent::Normal;
  return accent::Retest;
}

// Readable text colour on a face.
QColor inkOn(const QColor& face) { return face.lightness() > 150 ? QColor(25, 30, 35) : clr::White; }

// Draws a white triangle centred in r. Its half-height d is 22% of r's width, and the base sits at
// 0.8·d from the centre. For a width of 40, d is 8.8: the tip is 8.8 px right of centre for NEXT
// and the base is 7.04 px left. right = false mirrors it.
void arrow(QPainter& p, const QRectF& r, bool right) {
  QPainterPath tri;
  const double cx = r.center().x(), cy = r.center().y(), d = r.width() * 0.22;
  if (right) {
    tri.moveTo(cx - d * 0.8, cy - d);
    tri.lineTo(cx + d, cy);
    tri.lineTo(cx - d * 0.8, cy + d);
  } else {
    tri.moveTo(cx + d * 0.8, cy - d);
    tri.lineTo(cx - d, cy);
    tri.lineTo(cx + d * 0.8, cy + d);
  }
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(clr::White);
  p.drawPath(tri);
}

// Every offset is scaled by r's width alone: a white lens of radius 17% centred at 44%/42%, and a
// gold handle from 57%/56% to 74%/74%. A rect taller than it is wide still places it by width.
void magnifier(QPainter& p, const QRectF& r) {
  const double d = r.width();
  p.setPen(QPen(clr::White, d * 0.08, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(r.left() + d * 0.44, r.top() + d * 0.42), d * 0.17, d * 0.17);
  p.setPen(QPen(clr::Gold, d * 0.1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left() + d * 0.57, r.top() + d * 0.56), QPointF(r.left() + d * 0.74, r.top() + d * 0.74));
}

void cameraGlyph(QPainter& p, const QRectF& r, const QColor& ink) {
  // save/restore keeps the pen and brush changes from reaching the caller's later text drawing.
  p.save();
  p.setPen(QPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  // The body fills the lower 70% of r, starting 22% down. The viewfinder bump sits above it, and
  // the lens circle's radius is 30% of the body height.
  const QRectF body(r.left(), r.top() + r.height() * 0.22, r.width(), r.height() * 0.7);
  p.drawRoundedRect(body, 3, 3);
  p.drawRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.06, r.width() * 0.3, r.height() * 0.16));
  p.drawEllipse(QPointF(body.center().x(), body.center().y()), body.height() * 0.3, body.height() * 0.3);
  p.restore();
}

// Two lines at 30% and 70% of r's height: the upper with an arrowhead at the right end, the lower
// at the left. The arrowheads are fixed 5 by 4 px whatever r's size.
void swapGlyph(QPainter& p, const QRectF& r, const QColor& ink) {
  p.save();
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double y1 = r.top() + r.height() * 0.3, y2 = r.top() + r.height() * 0.7;
  p.drawLine(QPointF(r.left(), y1), QPointF(r.right(), y1));
  p.drawLine(QPointF(r.right() - 5, y1 - 4), QPointF(r.right(), y1));
  p.drawLine(QPointF(r.right() - 5, y1 + 4), QPointF(r.right(), y1));
  p.drawLine(QPointF(r.left(), y2), QPointF(r.right(), y2));
  p.drawLine(QPointF(r.left() + 5, y2 - 4), QPointF(r.left(), y2));
  p.drawLine(QPointF(r.left() + 5, y2 + 4), QPointF(r.left(), y2));
  p.restore();
}

// The look of a testing-screen button in one state.
struct StateLook {
  QColor face;
  QColor ink;
  bool flat;
};
// "on" is gold with dark ink and "off" raised blue-grey. Any other string, including an unknown
// one, gets the flat grey idle look.
StateLook lookOf(const QString& state) {
  if (state == QLatin1String("on")) return {clr::Gold, QColor(30, 26, 10), false};
  if (state == QLatin1String("off")) return {QColor(66, 92, 118), clr::White, false};
  return {QColor(52, 58, 64), QColor(128, 136, 144), true};  // idle
}

// Both styles are inset by 1 px; the flat panel gets a dark border and corner radius 6, the raised
// face radius 7.
void face(QPainter& p, const QRectF& r, const StateLook& look) {
  if (look.flat) {
    panel(p, r.adjusted(1, 1, -1, -1), look.face, QColor(40, 45, 50), 6);
  } else {
    raisedFace(p, r.adjusted(1, 1, -1, -1), look.face, 7);
  }
}

}  // namespace

// The order must match the index in the bttn_ScrnField file names. An index outside 0–9 gives an
// empty name rather than reading past the table.
QString fieldButtonName(int index) {
  static const char* const names[] = {"WHITE METAL", "BABBITT", "PRECIPITATE", "SILT", "DEBRIS",
                                      "DIRT", "APPEARANCE", "ODOR", "H2O FREE", "H2O EMUL"};
  return index >= 0 && index <= 9 ? QString::fromLatin1(names[index]) : QString();
}

QImage drawPriorityButton(const QString& word, bool on) {
  const QSize s = rackButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QColor a = priorityAccent(word);
  const QRectF r(0, 0, s.width(), s.height());
  // On: a gold rounded rect under an accent face inset by 3 px, so the gold shows as a 3 px ring
  // and the word takes ink readable on the accent. Off: a panel-coloured face with an accent
  // outline and accent text.
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(clr::Gold);
    p.drawRoundedRect(r, 8, 8);
    raisedFace(p, r.adjusted(3, 3, -3, -3), a, 6);
    centredText(p, r.adjusted(5, 7, -5, -7), word, sans(11), inkOn(a));
  } else {
    raisedFace(p, r.adjusted(1, 1, -1, -1), clr::Panel_Fill, 7);
    p.setPen(QPen(a, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(4, 4, -4, -4), 5, 5);
    centredText(p, r.adjusted(6, 7, -6, -7), word, sans(11), a);
  }
  return img;
}

QImage drawAllPrioritiesButton() {
  const QSize s = rackButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  raisedFace(p, r.adjusted(1, 1, -1, -1), clr::Blue, 7);
  // The bottom inset of 16 px keeps the word above the row of dots drawn at y = 30.
  centredText(p, r.adjusted(5, 5, -5, -16), QStringLiteral("ALL"), sans(15), clr::White);
  // Four dots in the priority colours.
  const QColor dots[] = {accent::Retest, accent::Rush, accent::Urgent, accent::Critical};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    p.setBrush(dots[i]);
    // Dots at x = 10.5, 17.5, 24.5 and 31.5 with radius 2.6: fixed positions, not derived from the
    // button size.
    p.drawEllipse(QPointF(10.5 + i * 7, 30), 2.6, 2.6);
  }
  return img;
}

QImage drawNavButton(const QString& tag) {
  const QSize s = rackButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  raisedFace(p, r.adjusted(1, 1, -1, -1), QColor(66, 92, 118), 7);
  // Only FIND gets the magnifier. Every other tag gets an arrow pointing right only for NEXT, so
  // PREV and any unknown tag point left.
  if (tag == QLatin1String("FIND"))
    magnifier(p, r);
  else
    arrow(p, r, tag == QLatin1String("NEXT"));
  return img;
}

QImage drawSaveButton(const QString& state) {
  const QSize s = saveButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  const bool on = state == QLatin1String("on");
  // Any state other than "on" is drawn with the idle look.
  const StateLook look = on ? StateLook{QColor(38, 122, 62), clr::White, false} : lookOf(QStringLiteral("idle"));
  face(p, r, look);
  // A floppy-disk glyph above the word.
  const QRectF disk(r.center().x() - 11, 8, 22, 22);
  p.setPen(QPen(look.ink, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(disk, 2, 2);
  p.drawRect(QRectF(disk.left() + 5, disk.top(), 12, 7));
  p.drawRect(QRectF(disk.left() + 4, disk.top() + 12, 14, 10));
  centredText(p, QRectF(4, 33, s.width() - 8, 22), QStringLiteral("SAVE"), sans(18), on ? clr::Gold : look.ink);
  return img;
}

QImage drawExitButton() {
  const QSize s = exitButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  raisedFace(p, r.adjusted(1, 1, -1, -1), QColor(150, 52, 44), 6);
  centredText(p, r.adjusted(4, 3, -4, -3), QStringLiteral("EXIT"), sans(16), clr::White);
  return img;
}

QImage drawRackPointer() {
  const QSize s = rackPointerSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  // A rightward triangle filling the canvas with margins of about 1.5 to 2 px, on the panel colour
  // rather than the form background.
  QPainterPath tri;
  tri.moveTo(2, 1.5);
  tri.lineTo(s.width() - 1.5, s.height() / 2.0);
  tri.lineTo(2, s.height() - 1.5);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(clr::Gold);
  p.drawPath(tri);
  return img;
}

QImage drawFieldButton(int index, const QString& state) {
  const QSize s = fieldButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  const StateLook look = lookOf(state);
  face(p, r, look);
  // The field's name above the band where the screen writes its rating.
  const QRectF band = fieldValueBand();
  centredText(p, QRectF(6, 3, s.width() - 12, band.top() - 4), fieldButtonName(index), sans(15), look.ink);
  const QRectF well(4, band.top() - 1, s.width() - 8, band.height() + 3);
  sunkenWell(p, well, look.flat ? QColor(36, 40, 44) : clr::Panel_Fill, 3);
  return img;
}

QImage drawCameraButton(const QString& which, const QString& state) {
  const QSize s = fieldButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  StateLook look = lookOf(state);
  // Off camera buttons use the plain blue face instead of lookOf's blue-grey.
  if (state == QLatin1String("off")) look.face = clr::Blue;
  face(p, r, look);
  // The 26 by 22 glyph occupies x 12–38, vertically centred. The two-line label starts at x = 44
  // to stay clear of it.
  const QRectF glyph(12, s.height() / 2.0 - 11, 26, 22);
  if (which == QLatin1String("pic"))
    cameraGlyph(p, glyph, look.ink);
  else
    swapGlyph(p, glyph, look.ink);
  const QString text = which == QLatin1String("pic") ? QStringLiteral("take\npicture") : QStringLiteral("swap\nview");
  centredText(p, QRectF(44, 4, s.width() - 50, s.height() - 8), text, sans(17), look.ink);
  return img;
}

QImage drawAllNormalButton(const QString& group, const QString& state) {
  const QSize s = fieldButtonSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  // "On" borrows the off look's raised style and ink but replaces the face with green; only the
  // sub-line turns gold when on. Any group but "Spat" is labelled "visual".
  StateLook look = lookOf(state == QLatin1String("on") ? QStringLiteral("off") : state);
  if (state == QLatin1String("on")) look.face = QColor(38, 122, 62);
  face(p, r, look);
  centredText(p, QRectF(6, 5, s.width() - 12, 28), QStringLiteral("ALL NORMAL"), sans(17), look.ink);
  const QString sub = group == QLatin1String("Spat") ? QStringLiteral("water spot") : QStringLiteral("visual");
  centredText(p, QRectF(6, 33, s.width() - 12, 20), sub, sans(14, false),
              state == QLatin1String("on") ? clr::Gold : look.ink);
  return img;
}

QImage drawIndicator(QChar letter, const QString& state) {
  const QSize s = indicatorSize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const QRectF r(0, 0, s.width(), s.height());
  // Any state other than "done" is drawn as not done.
  const bool done = state == QLatin1String("done");
  const QColor faceColour = done ? QColor(46, 150, 70) : QColor(60, 66, 72);
  raisedFace(p, r.adjusted(0.5, 0.5, -0.5, -0.5), faceColour, 5);
  // Not done: a dark face with a gold inset border and the letter centred in gold. Done: a green
  // face, the letter squeezed into a 15 px slot on the left, and a white tick drawn at fixed
  // coordinates on the right.
  if (!done) {
    p.setPen(QPen(clr::Gold, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
  }
  // Uppercases the letter, so 's' prints as S.
  const QString l = QString(letter).toUpper();
  if (done)
    centredText(p, QRectF(2, 3, 15, s.height() - 6), l, sans(14), clr::White);
  else
    centredText(p, QRectF(3, 2, s.width() - 6, s.height() - 4), l, sans(17), clr::Gold);
  if (done) {
    QPainterPath tick;
    tick.moveTo(18.5, 13.5);
    tick.lineTo(22, 18);
    tick.lineTo(28.5, 7.5);
    p.setPen(QPen(clr::White, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  return img;
}

}  // namespace artwork
