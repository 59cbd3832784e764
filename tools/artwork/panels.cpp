// Background panels of the testing screen: behind the screening field
// buttons, the water field buttons and the camera area. Each has a title
// band above its first row of buttons and leaves the corner where the
// status indicator stands.

#include "art.h"
#include "geometry.h"
#include "style.h"

namespace artwork {

namespace {

QImage titledPanel(const QSize& s, const QString& title, const std::vector<QRectF>& seats) {
  QImage img = canvas(s.width(), s.height(), clr::Form_Back);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());
  panel(p, all, clr::Panel_Fill, clr::Panel_Border, 6);
  const QRectF ind = panelIndicatorSlot();
  alignedText(p, QRectF(10, 3, ind.left() - 16, panelTitleHeight() - 6), title, sans(15), clr::Gold,
              Qt::AlignLeft | Qt::AlignVCenter);
  // Seats of the buttons, a shade darker, so the layout reads even where a
  // button is hidden.
  p.setPen(Qt::NoPen);
  p.setBrush(clr::Panel_Fill.darker(125));
  for (const QRectF& r : seats) p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 7, 7);
  return img;
}

}  // namespace

QImage drawScreeningPanel() {
  return titledPanel(screeningPanelSize(), QStringLiteral("VISUAL SCREENING"), screeningPanelSlots());
}

QImage drawWaterPanel() {
  return titledPanel(waterPanelSize(), QStringLiteral("WATER SPOT TEST"), waterPanelSlots());
}

QImage drawCameraPanel() {
  QImage img = titledPanel(cameraPanelSize(), QStringLiteral("PHOTOGRAPH"), cameraPanelSlots());
  QPainter p(&img);
  prepare(p);
  const QRectF video = cameraVideoArea();
  sunkenWell(p, video.adjusted(-3, -3, 3, 3), QColor(10, 14, 18), 4);
  centredText(p, video, QStringLiteral("live camera"), sans(14, false), QColor(70, 80, 90));
  return img;
}

}  // namespace artwork
