// Dialog panels: message, yes/no question, rack search, priority choice.
// Their boxes are drawn exactly under the touch labels the dialogs place
// over them.

#include "art.h"
#include "geometry.h"
#include "style.h"

#include <QPainterPath>

namespace artwork {

namespace {

// The blue panel shared by the message and the yes/no dialogs.
void bluePanel(QPainter& p, const QSize& s) {
  // The 2-pixel border is inset by 1, so its whole stroke stays inside the image. The 1-pixel dark
  // line at an inset of 3.5 sits on pixel centres, so it fills one pixel row instead of straddling
  // two.
  const QRectF all(0, 0, s.width(), s.height());
  verticalGradient(p, all, QColor(0, 86, 148), QColor(0, 50, 92));
  p.setPen(QPen(QColor(120, 170, 210), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(1, 1, -1, -1));
  p.setPen(QPen(QColor(0, 30, 60), 1));
  p.drawRect(all.adjusted(3.5, 3.5, -3.5, -3.5));
}

// A touch box: raised face, a big word and a line of small print under it.
void touchBox(QPainter& p, const QRectF& r, const QString& word, const QString& small,
              const QColor& face) {
  // The face is inset 1 pixel within the touch area. With no small print, the word is centred in
  // the whole box; otherwise the word takes the top 58% and the small print the rest. For the
  // 65-pixel OK box the split falls at 37.7: the word lies in rows 4 to 37.7, and the small print
  // runs from 37.7 to 5 pixels above the bottom.
  raisedFace(p, r.adjusted(1, 1, -1, -1), face, 8);
  if (small.isEmpty()) {
    centredText(p, r.adjusted(6, 4, -6, -4), word, sans(24), clr::White);
    return;
  }
  const double split = r.height() * 0.58;
  centredText(p, QRectF(r.left() + 6, r.top() + 4, r.width() - 12, split - 4), word, sans(24), clr::White);
  centredText(p, QRectF(r.left() + 6, r.top() + split, r.width() - 12, r.height() - split - 5), small,
              sans(11, false), QColor(225, 235, 245));
}

// Each arm of the cross reaches 20% of the box's shorter side from its centre. The yes/no close
// box is 49 by 41 pixels, so d is 8.2 and each stroke spans about 23 pixels diagonally.
void closeCross(QPainter& p, const QRectF& r, const QColor& face) {
  raisedFace(p, r.adjusted(2, 2, -2, -2), face, 6);
  const QPointF c = r.center();
  const double d = std::min(r.width(), r.height()) * 0.2;
  p.setPen(QPen(clr::White, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

}  // namespace

QImage drawAlert() {
  const QSize s = alertSize();
  QImage img = canvas(s.width(), s.height(), clr::Blue);
  QPainter p(&img);
  prepare(p);
  bluePanel(p, s);
  // An information mark in the margin left of the message.
  const QRectF msg = alertMessageBox();
  // The mark sits 8 pixels left of the message box, with its top 4 below the box's top. With the
  // message box at 46, 24, the 28-pixel circle spans x 10 to 38 and y 28 to 56.
  const double d = 28;
  const QRectF mark(msg.left() - d - 8, msg.top() + 4, d, d);
  p.setPen(QPen(clr::Gold, 2));
  p.setBrush(QColor(0, 40, 80));
  p.drawEllipse(mark);
  centredText(p, mark.adjusted(3, 3, -3, -3), QStringLiteral("!"), sans(20), clr::Gold);
  touchBox(p, alertOkBox(), QStringLiteral("OK"), QStringLiteral("close message"), QColor(30, 120, 190));
  return img;
}

QImage drawYesNo() {
  const QSize s = yesNoSize();
  QImage img = canvas(s.width(), s.height(), clr::Blue);
  QPainter p(&img);
  prepare(p);
  bluePanel(p, s);
  const YesNoAreas a = yesNoAreas();
  // The question.
  const QRectF q(24, 22, a.close.left() - 34, 46);
  alignedText(p, q, QStringLiteral("SAVE EDITED RESULTS?"), sans(30), clr::Gold, Qt::AlignLeft | Qt::AlignVCenter);
  alignedText(p, QRectF(24, 74, s.width() - 48, 52),
              QStringLiteral("The current rack holds results that have not been saved.\n"
                             "Shall they be saved before you go on?"),
              sans(15, false), clr::White, Qt::AlignLeft | Qt::AlignVCenter);
  touchBox(p, a.yes, QStringLiteral("YES"), QStringLiteral("save results"), QColor(38, 122, 62));
  touchBox(p, a.no, QStringLiteral("NO"), QStringLiteral("do not save results"), QColor(150, 52, 44));
  touchBox(p, a.cancel, QStringLiteral("CANCEL"), QStringLiteral("close window, ignore action"),
           QColor(30, 120, 190));
  closeCross(p, a.close, QColor(150, 52, 44));
  return img;
}

QImage drawSearch() {
  const QSize s = searchSize();
  QImage img = canvas(s.width(), s.height(), clr::White);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());
  verticalGradient(p, all, clr::Panel_Fill.lighter(125), clr::Panel_Fill.darker(130));
  p.setPen(QPen(clr::Panel_Border, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(1, 1, -1, -1));

  const SearchAreas a = searchAreas();
  // Left: the list of outstanding racks under its caption.
  centredText(p, QRectF(a.list.left(), 8, a.list.width(), a.list.top() - 12),
              QStringLiteral("OUTSTANDING SAMPLES"), sans(19), clr::Gold);
  // The well is drawn 5 pixels larger than the list box, then the exact list area is filled flat
  // again. The list control placed over it therefore meets an even colour right up to its edges.
  sunkenWell(p, a.list.adjusted(-5, -5, 5, 5), clr::List_Back, 5);
  p.fillRect(a.list, clr::List_Back);

  // Right: the work-order box and the digit pad.
  sunkenWell(p, a.input.adjusted(-5, -5, 5, 5), QColor(200, 205, 210), 5);
  p.fillRect(a.input, clr::White);
  // The union of digit 1 (top left), digit 0 (bottom) and GO (top right) spans the whole pad, the
  // clear key included. The backing panel reaches 8 pixels beyond that union.
  const QRectF padArea = a.digit[1].united(a.digit[0]).united(a.go);
  panel(p, padArea.adjusted(-8, -8, 8, 8), QColor(18, 38, 58), clr::Panel_Border, 6);
  for (int d = 0; d <= 9; ++d) {
    raisedFace(p, a.digit[d].adjusted(2, 2, -2, -2), QColor(92, 102, 112), 7);
    centredText(p, a.digit[d].adjusted(4, 4, -4, -4), QString::number(d), sans(30), clr::White);
  }
  raisedFace(p, a.go.adjusted(2, 2, -2, -2), QColor(38, 122, 62), 7);
  centredText(p, a.go.adjusted(4, 4, -4, -4), QStringLiteral("GO"), sans(26), clr::White);
  raisedFace(p, a.clear.adjusted(2, 2, -2, -2), QColor(150, 52, 44), 7);
  centredText(p, a.clear.adjusted(4, 4, -4, -4), QStringLiteral("C"), sans(28), clr::White);
  // The caption fills the otherwise empty cell left of digit 0: digit 7's column in digit 0's row.
  alignedText(p, QRectF(a.digit[7].left(), a.digit[0].top() + 6, a.digit[7].width() - 4, a.digit[0].height() - 12),
              QStringLiteral("work\norder"), sans(13, false), QColor(190, 200, 210), Qt::AlignCenter);

  // Bottom left: three command buttons.
  auto command = [&](const QRectF& r, const QString& text, const QColor& face) {
    raisedFace(p, r.adjusted(2, 2, -2, -2), face, 7);
    centredText(p, r.adjusted(7, 5, -7, -6), text, sans(16), clr::White);
  };
  command(a.refresh, QStringLiteral("REFRESH\nRACK LIST"), clr::Blue);
  command(a.getRack, QStringLiteral("RETRIEVE\nRACK"), QColor(38, 122, 62));
  command(a.exit, QStringLiteral("EXIT"), QColor(150, 52, 44));
  return img;
}

QImage drawPriorityDialog() {
  const QSize s = prioritySize();
  QImage img = canvas(s.width(), s.height(), clr::Panel_Fill);
  QPainter p(&img);
  prepare(p);
  const QRectF all(0, 0, s.width(), s.height());
  verticalGradient(p, all, clr::Panel_Fill.lighter(125), clr::Panel_Fill.darker(130));
  p.setPen(QPen(clr::Panel_Border, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(1, 1, -1, -1));

  const std::vector<PriorityChoice> choices = priorityChoices();
  // Vertical caption in the strip left of the boxes.
  const double strip = choices.front().area.left();
  // save and restore keep the rotation confined to the caption. After the origin moves to the
  // strip's centre and turns by -90 degrees, x runs up along the dialog's height and y runs across
  // the strip. The caption box is therefore the height less 20 long and the strip width less 16
  // wide, and the text reads from bottom to top.
  p.save();
  p.translate(strip * 0.5, s.height() * 0.5);
  p.rotate(-90);
  const QRectF cap(-s.height() * 0.5 + 10, -strip * 0.5 + 8, s.height() - 20, strip - 16);
  centredText(p, cap, QStringLiteral("PRIORITY"), sans(34), clr::Gold);
  p.restore();

  // accents has five entries, matched by position to the entries of priorityChoices, so adding a
  // choice also needs an accent added here in the same place.
  const QColor accents[] = {accent::Normal, accent::Rush, accent::Critical, accent::Urgent, accent::Retest};
  for (size_t i = 0; i < choices.size(); ++i) {
    const QRectF r = choices[i].area;
    raisedFace(p, r.adjusted(1, 1, -1, -1), QColor(70, 82, 94), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(accents[i]);
    // An 8-pixel accent bar runs down each box's left edge, 8 pixels short of the top and bottom.
    // The title takes the upper half from 22 pixels in, and the subtitle starts at 55% of the
    // height.
    p.drawRoundedRect(QRectF(r.left() + 6, r.top() + 8, 8, r.height() - 16), 3, 3);
    alignedText(p, QRectF(r.left() + 22, r.top() + 5, r.width() - 28, r.height() * 0.5), choices[i].title,
                sans(22), clr::White, Qt::AlignLeft | Qt::AlignVCenter);
    alignedText(p, QRectF(r.left() + 22, r.top() + r.height() * 0.55, r.width() - 28, r.height() * 0.38),
                choices[i].subtitle, sans(12, false), QColor(205, 215, 225), Qt::AlignLeft | Qt::AlignVCenter);
  }
  closeCross(p, priorityClose(), QColor(150, 52, 44));
  return img;
}

}  // namespace artwork
