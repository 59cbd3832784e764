// The on-screen keyboard: a panel with an input slot and one key cap under
// each touch area of the key table.

#include "art.h"
#include "geometry.h"
#include "style.h"

namespace artwork {

namespace {

// Caps stand a little inside their touch areas so a touch on any visible
// part of a cap lands on its key.
constexpr double kCapInset = 2.0;

QColor capColour(const QString& tag) {
  if (tag == QLatin1String("CMD_ENTER")) return QColor(38, 122, 62);
  if (tag == QLatin1String("CMD_CANCEL")) return QColor(150, 52, 44);
  if (tag.startsWith(QLatin1String("CMD_"))) return clr::Blue;
  return QColor(92, 102, 112);
}

}  // namespace

QImage drawKeyboard() {
  const QSize s = keyboardSize();
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());

  verticalGradient(p, all, clr::Form_Back.lighter(112), clr::Form_Back.darker(125));
  p.setPen(QPen(clr::Panel_Border, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(1, 1, -1, -1));
  p.setPen(QPen(clr::Gold, 2));
  p.drawLine(QPointF(14, 88), QPointF(s.width() - 14, 88));

  // Slot around the input box (the box itself is drawn by the screen).
  const QRectF input = keyboardInputBox();
  sunkenWell(p, input.adjusted(-6, -6, 6, 6), QColor(40, 44, 48), 6);
  p.fillRect(input, QColor(74, 74, 74));

  // Plate that holds the keys.
  const std::vector<KeyCap> keys = keyboardKeys();
  QRectF plate = keys.front().area;
  for (const KeyCap& k : keys) plate = plate.united(k.area);
  sunkenWell(p, plate.adjusted(-12, -12, 12, 12), clr::Panel_Fill, 8);

  for (const KeyCap& k : keys) {
    const QRectF cap = k.area.adjusted(kCapInset, kCapInset, -kCapInset, -kCapInset);
    raisedFace(p, cap, capColour(k.tag), 7);
    const bool command = k.tag.startsWith(QLatin1String("CMD_"));
    const QRectF text = cap.adjusted(4, 3, -4, -5);
    if (command) {
      QColor ink = clr::Gold;
      if (k.tag == QLatin1String("CMD_ALT")) ink = QColor(170, 185, 200);
      if (k.tag == QLatin1String("CMD_ENTER") || k.tag == QLatin1String("CMD_CANCEL")) ink = clr::White;
      centredText(p, text, k.caption, sans(18), ink);
    }
    else
      centredText(p, text, k.caption, sans(26), clr::White);
  }
  return img;
}

}  // namespace artwork
