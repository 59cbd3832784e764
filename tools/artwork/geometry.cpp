/*
 * Turns each screen's design rectangles, kept in twips, into pixel rectangles and sizes at 15
 * twips per pixel. It also builds the composite layouts: the keyboard's key list, the search
 * dialog's digit pad, the priority choices and the panels' button slots. Sizes are rounded to
 * whole pixels, while rectangles keep any fraction. The drawing code takes its boxes from these
 * functions, so a value changed here moves the painted box together with the area it must line up
 * with. A few sizes are given directly in pixels rather than twips.
 */
#include "geometry.h"

#include <cmath>

namespace artwork {

namespace {
// std::nearbyint rounds under the default rounding mode, which sends halves to the even neighbour.
// Every size passed in here divides by 15 exactly, e.g. 7965 gives 531 and 3135 gives 209.
int px(double twipsValue) {
  return static_cast<int>(std::nearbyint(twipsValue / kTwipsPerPixel));
}
}  // namespace

// Unlike twipsSize, this does no rounding. For example, 2850, 1950, 2295, 975 gives 190, 130, 153,
// 65, and the "@" key's left of 10040 gives 669.33.
QRectF twips(double left, double top, double width, double height) {
  return QRectF(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                height / kTwipsPerPixel);
}

QSize twipsSize(double width, double height) { return QSize(px(width), px(height)); }

// ---- keyboard ----
QSize keyboardSize() { return twipsSize(13500, 8475); }

std::vector<KeyCap> keyboardKeys() {
  // Each row states its top once, and every key in it shares that top and the height n. Each pair
  // holds a left and a width, in twips.
  struct Row { double top; std::vector<std::pair<const char*, std::pair<double, double>>> keys; };
  // Key table: tag, left, width (855 unless wider). All keys are 855 high.
  const double n = 855;
  const std::vector<Row> rows = {
      {2920, {{"`", {480, n}}, {"1", {1560, n}}, {"2", {2580, n}}, {"3", {3630, n}},
              {"4", {4710, n}}, {"5", {5760, n}}, {"6", {6810, n}}, {"7", {7860, n}},
              {"8", {8940, n}}, {"9", {10020, n}}, {"0", {11070, n}}, {"+", {12150, n}}}},
      {3990, {{"Q", {480, 1365}}, {"W", {2070, n}}, {"E", {3150, n}}, {"R", {4200, n}},
              {"T", {5250, n}}, {"Y", {6300, n}}, {"U", {7350, n}}, {"I", {8430, n}},
              {"O", {9480, n}}, {"P", {10530, n}}, {"CMD_DELETE", {11610, 1365}}}},
      {5040, {{"-", {480, n}}, {"A", {1560, n}}, {"S", {2610, n}}, {"D", {3690, n}},
              {"F", {4710, n}}, {"G", {5790, n}}, {"H", {6840, n}}, {"J", {7890, n}},
              {"K", {8940, n}}, {"L", {10020, n}}, {":", {11070, n}}, {"'", {12150, n}}}},
      {6090, {{"Z", {480, 1365}}, {"X", {2100, n}}, {"C", {3150, n}}, {"V", {4200, n}},
              {"B", {5250, n}}, {"N", {6330, n}}, {"M", {7350, n}}, {",", {8430, n}},
              {".", {9510, n}}, {"?", {10560, n}}, {"CMD_CAPS", {11640, 1335}}}},
      {7150, {{"CMD_CANCEL", {480, 1935}}, {"CMD_ALT", {2610, n}}, {"CMD_SPACE", {3645, 4035}},
              {"(", {7890, n}}, {")", {8970, n}}, {"@", {10040, n}}, {"CMD_ENTER", {11080, 1935}}}},
  };
  std::vector<KeyCap> keys;
  // index counts across all rows in table order. The backtick key is 0 and Enter is the last, 52,
  // of the 53 keys, so reordering entries renumbers the touch labels.
  int index = 0;
  for (const Row& row : rows) {
    for (const auto& [tag, lw] : row.keys) {
      const QString t = QString::fromLatin1(tag);
      QString caption = t;
      // A command tag shows the text after its prefix in lower case, so CMD_DELETE shows "delete".
      // Every other tag is its own caption.
      if (t.startsWith(QLatin1String("CMD_"))) caption = t.mid(4).toLower();
      keys.push_back({index++, t, caption, twips(lw.first, row.top, lw.second, n)});
    }
  }
  return keys;
}

QRectF keyboardInputBox() { return twips(960, 1680, 11655, 615); }
QRectF keyboardPromptBox() { return twips(210, 420, 4665, 735); }
QRectF keyboardCapsBox() { return twips(10800, 480, 1815, 375); }

// ---- alerts ----
QSize alertSize() { return twipsSize(7965, 3135); }
QRectF alertMessageBox() { return twips(690, 360, 6555, 1365); }
QRectF alertOkBox() { return twips(2850, 1950, 2295, 975); }

QSize yesNoSize() { return twipsSize(7950, 3120); }
YesNoAreas yesNoAreas() {
  // The brace list fills YesNoAreas in member order: yes, no, cancel, close.
  return {twips(840, 2120, 2200, 870), twips(3200, 2120, 2205, 870),
          twips(5560, 2120, 2205, 870), twips(7080, 120, 735, 615)};
}

// ---- search ----
QSize searchSize() { return twipsSize(9435, 5625); }
SearchAreas searchAreas() {
  SearchAreas a;
  a.list = twips(360, 600, 4080, 3540);
  a.input = twips(4880, 240, 4325, 735);
  const double lefts[3] = {4920, 6000, 7080};
  const double tops[3] = {1320, 2400, 3360};
  // Digits 1 to 9 fill a 3 by 3 grid row by row. (d-1)%3 picks the column and (d-1)/3 the row, so
  // 5 lands in the middle and 9 at bottom right. 0 sits alone below the middle column, at the same
  // left of 6000.
  for (int d = 1; d <= 9; ++d) a.digit[d] = twips(lefts[(d - 1) % 3], tops[(d - 1) / 3], 945, 855);
  a.digit[0] = twips(6000, 4440, 945, 855);
  a.go = twips(8160, 1320, 945, 855);
  a.clear = twips(8160, 2400, 945, 855);
  a.refresh = twips(200, 4560, 1575, 855);
  a.getRack = twips(1860, 4540, 1575, 855);
  a.exit = twips(3500, 4500, 1180, 900);
  return a;
}

// ---- priority ----
QSize prioritySize() { return twipsSize(4500, 5250); }
std::vector<PriorityChoice> priorityChoices() {
  // The list order is the top-to-bottom order of the boxes. It is also the order the priority
  // dialog pairs with its five accent colours.
  return {
      {"", "Default", "All Samples", twips(900, 240, 2205, 900)},
      {"RUSH", "Rush", "All rush samples", twips(900, 1215, 2205, 900)},
      {"CRITICAL", "Critical", "Samples rated severe", twips(900, 2205, 2205, 900)},
      {"URGENT", "Urgent", "Old samples", twips(900, 3165, 2205, 900)},
      {"RETEST", "Retest", "QC related samples", twips(900, 4140, 2205, 900)},
  };
}
QRectF priorityClose() { return twips(3720, 120, 615, 615); }

// ---- header ----
QSize headerSize() { return QSize(1280, px(1200)); }
QSize headerButtonSize() { return twipsSize(630, 630); }

// ---- testing screen ----
QSize fieldButtonSize() { return twipsSize(1965, 900); }
// The value label sits 600 twips below the button's top, 1815 x 255, and
// the layout lifts it by 2 pixels.
QRectF fieldValueBand() { return QRectF(0, 600 / kTwipsPerPixel - 2, 1815 / kTwipsPerPixel, 255 / kTwipsPerPixel); }
QSize indicatorSize() { return twipsSize(480, 390); }
QSize ratingPictureSize() { return twipsSize(1785, 1665); }
QSize screeningPanelSize() { return twipsSize(4185, 4365); }
QSize waterPanelSize() { return twipsSize(4185, 1485); }
QSize cameraPanelSize() { return twipsSize(4185, 4590); }

// Buttons start 480 twips below their panel's top; the columns start 6 and
// 142 pixels inside the panel (left 10 and 146 with the panel at 4).
double panelTitleHeight() { return 480 / kTwipsPerPixel; }

namespace {
// Builds rows times two slots, row by row: the left column at x 6, then the right at x 142, each
// row rowStep lower. Screening uses four rows from y 32, every 64 pixels, giving eight slots.
// Water uses one row, so its step of 0 never matters.
std::vector<QRectF> slotsFrom(int rows, double rowTop0, double rowStep) {
  const QSize b = fieldButtonSize();
  std::vector<QRectF> out;
  for (int r = 0; r < rows; ++r)
    for (double left : {6.0, 142.0})
      out.emplace_back(left, rowTop0 + r * rowStep, b.width(), b.height());
  return out;
}
}  // namespace

std::vector<QRectF> screeningPanelSlots() { return slotsFrom(4, panelTitleHeight(), 960 / kTwipsPerPixel); }
std::vector<QRectF> waterPanelSlots() { return slotsFrom(1, panelTitleHeight(), 0); }
std::vector<QRectF> cameraPanelSlots() {
  // The layout puts the swap button 5 right of the panel's left edge and
  // the capture button 5 right of the swap button.
  const QSize b = fieldButtonSize();
  // The field button is 131 pixels wide, so the capture button starts at x 141, level with the
  // swap button.
  return {QRectF(5, panelTitleHeight(), b.width(), b.height()),
          QRectF(5 + b.width() + 5, panelTitleHeight(), b.width(), b.height())};
}
// The indicator is 10 pixels inside the panel's right edge, 75 twips below its top.
QRectF panelIndicatorSlot() {
  const QSize s = indicatorSize();
  // The width is taken from the screening panel for all three panels; they share the 4185-twip
  // width. So the indicator lands at x 279 - 32 - 10 = 237, y 5, in each of them.
  return QRectF(screeningPanelSize().width() - s.width() - 10, 75 / kTwipsPerPixel, s.width(), s.height());
}
// The live picture sits 8 right of and 96 below the camera frame's corner.
QRectF cameraVideoArea() {
  const QSize c = cameraPanelSize();
  // The 279 by 306 frame gives an area of 263 by 202, inset 8 pixels from each side and the
  // bottom.
  return QRectF(8, 96, c.width() - 16, c.height() - 96 - 8);
}

// ---- rack screen ----
QSize rackButtonSize() { return QSize(42, 42); }
// The rack-screen sizes are plain pixels, with no twips conversion.
QSize saveButtonSize() { return QSize(80, 60); }
QSize exitButtonSize() { return QSize(66, 30); }
QSize rackPointerSize() { return QSize(14, 13); }

// ---- login ----
QSize splashSize() { return QSize(1280, 1024); }
// 240, 0, 1695, 735 twips becomes 16, 0, 113 by 49 pixels. The Exit button has the same size and
// starts at x 152.
QRectF splashLoginButton() { return twips(240, 0, 1695, 735); }
QRectF splashExitButton() { return twips(2280, 0, 1695, 735); }

}  // namespace artwork
