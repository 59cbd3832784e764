#pragma once
// Pixel geometry of every picture whose drawing must line up with touch
// areas or controls placed over it. Design values are kept in twips, as the
// screens keep them, and turned into pixels at 15 twips per pixel; nothing
// here paints, so the layout is checked without drawing.

#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

namespace artwork {

inline constexpr double kTwipsPerPixel = 15.0;

// A design rectangle in twips (left, top, width, height) as pixels.
QRectF twips(double left, double top, double width, double height);
// A design size in twips as whole pixels (rounded half to even).
QSize twipsSize(double width, double height);

// ---- On-screen keyboard -------------------------------------------------
struct KeyCap {
  int index;        // index of the touch label
  QString tag;      // what the key does
  QString caption;  // what its cap shows
  QRectF area;      // touch area, pixels
};
QSize keyboardSize();
std::vector<KeyCap> keyboardKeys();
QRectF keyboardInputBox();    // the text box placed over the picture
QRectF keyboardPromptBox();   // the prompt label
QRectF keyboardCapsBox();     // the caps state label

// ---- Message dialog and yes/no dialog -----------------------------------
QSize alertSize();
QRectF alertMessageBox();
QRectF alertOkBox();

QSize yesNoSize();
struct YesNoAreas {
  QRectF yes, no, cancel, close;
};
YesNoAreas yesNoAreas();

// ---- Rack search dialog -------------------------------------------------
QSize searchSize();
struct SearchAreas {
  QRectF list;                  // outstanding racks list box
  QRectF input;                 // work-order text box
  std::array<QRectF, 10> digit; // index = digit
  QRectF go, clear, refresh, getRack, exit;
};
SearchAreas searchAreas();

// ---- Priority dialog ----------------------------------------------------
QSize prioritySize();
struct PriorityChoice {
  QString tag;       // priority word, "" for the default choice
  QString title;     // first line of its description
  QString subtitle;  // second line
  QRectF area;
};
std::vector<PriorityChoice> priorityChoices();
QRectF priorityClose();

// ---- Header bar ---------------------------------------------------------
QSize headerSize();           // display width by the header's design height
QSize headerButtonSize();     // padlock and ISO pictures

// ---- Testing screen -----------------------------------------------------
QSize fieldButtonSize();      // field, camera and all-normal buttons
QRectF fieldValueBand();      // where the rating text label lies on a field button
QSize indicatorSize();        // status indicators (also on the rack grid)
QSize ratingPictureSize();    // a rating reference picture as displayed
QSize screeningPanelSize();   // behind the eight screening buttons
QSize waterPanelSize();       // behind the two water buttons
QSize cameraPanelSize();      // frame of the camera area
// Inside a panel: the band above the first row of buttons, the field button
// slots and the corner where the status indicator sits.
double panelTitleHeight();
std::vector<QRectF> screeningPanelSlots();
std::vector<QRectF> waterPanelSlots();
std::vector<QRectF> cameraPanelSlots();
QRectF panelIndicatorSlot();
QRectF cameraVideoArea();

// ---- Rack screen --------------------------------------------------------
QSize rackButtonSize();       // navigation and priority buttons
QSize saveButtonSize();
QSize exitButtonSize();
QSize rackPointerSize();

// ---- Login screen -------------------------------------------------------
QSize splashSize();
// Where the login screen puts its Login and Exit buttons over the splash.
QRectF splashLoginButton();
QRectF splashExitButton();

}  // namespace artwork
