#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>

// The sample screen's arithmetic without a window: where each control
// stands (pixels, the screen's units) and whether it shows, where the screen
// itself and the rack screen stand (twips), and the header panel's width.
// Controls are named by their object names; array members carry their index
// ("img_opt_3", "lbl_Scrn_Value_8").
//
// The layout is a chain of small pure functions, one per panel: each takes
// the places as the step before left them and gives them back with its own
// panel laid out; compute() runs them in order for one display.
namespace SampleScreenLayout {

struct Input {
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    double displayWidthTwips = 1280 * 15;
    double displayHeightTwips = 1024 * 15;
    std::int16_t rackRight = 0;     // g_Rack_Right, the rack screen's pixels
    double headerHeightTwips = 0;   // the rack screen starts right below it
    QString station;                // the logged-in employee's station word
};

// One slot of the rating panel, twips from the panel's corner: the frame,
// the picture on it, and the touch label around the picture.
struct RatingSlot {
    QRectF frame;
    QRectF picture;
    QRectF touch;
};

// The touch label lies 35 twips left of and above its picture, 60 larger.
constexpr double kTouchMargin = 35;
constexpr double kTouchGrowth = 60;

// Slot k (0 to 6) of a rating panel drawn at `scale` of its designed size
// (1 where the display is tall enough for the designed panel).
RatingSlot ratingSlot(int k, double scale);

struct Place {
    QRect rect;
    bool visible = true;
};
using Places = std::map<QString, Place>;

struct Result {
    // The testing screen, twips.
    double formLeft = 0;
    double formTop = 0;
    double formWidth = 0;
    double formHeight = 0;
    // The rack screen's top, twips.
    double rackTop = 0;
    // The width the header's panel is stretched to, twips.
    std::int16_t headerPanelWidth = 0;
    Places controls;
    // The rating panel's slots are drawn at this part of their designed
    // size: 1, or less on a display too short for seven designed slots.
    double ratingScale = 1;

    const Place& at(const QString& name) const { return controls.at(name); }
};

// The controls as designed, in pixels at the given twips per pixel.
Places designPlaces(double twipsPerPixelX, double twipsPerPixelY);

// ---- the columns, from the designed places ----

// The field buttons in two columns 5 apart, their value labels under them
// 2 above their designed top, and the three panels behind them (fields,
// water, camera) 6 left of the first column.
Places fieldColumns(Places places);
// The three check indicators 10 in from the field panel's right edge; the
// touch labels over them 8 further left.
Places checkIndicators(Places places);
// The swap-view and take-picture buttons side by side, 5 apart, 5 in from
// the field panel's left edge; their touch labels on them.
Places cameraButtons(Places places);
// The two all-normal buttons side by side, 5 apart, 5 in from the camera
// panel's left edge.
Places allNormalButtons(Places places);
// The rating panel 15 right of the camera panel.
Places ratingPanelColumn(Places places);

// ---- what the station's kind shows ----

// A water-spot station keeps only the water panel, its two fields and its
// check, moved up to where the field panel stands.
Places waterSpotStation(Places places);
// A visual station has no water panel: the camera panel takes its place.
Places visualStation(Places places);
// The station word's own controls ("SPAT", "VISUAL"); any other word shows
// every control where the columns put it.
Places forStation(Places places, const QString& station);

// ---- what the display's size changes ----

// The part of its designed size the rating panel's slots are drawn at: 1
// where the display is tall enough for seven designed slots, less on a
// shorter one (the band under the header bar keeps its height).
double ratingScale(double displayHeightTwips);
// The rating panel drawn at `scale`, ending no lower than the screen.
QRect ratingPanel(QRect panel, double scale, double twipsPerPixelX, double twipsPerPixelY, int screenHeight);

struct Photographs {
    QRect bottom;
    QRect color;
};
// The stored photographs 15 right of the rating panel, shrunk to the width
// the screen leaves (keeping 4:3); on a display wider than the design
// grown into that width as far as the height lets the two stand one above
// the other. Where the design fits, they stay as designed.
Photographs photographs(const Photographs& designed, const QRect& ratingPanel, QSize screen, bool widerThanDesign);
// The camera frame, ending no lower than the screen's bottom.
QRect cameraFrame(QRect frame, int screenHeight);
// The live picture inside its camera frame, below the frame's title.
QRect videoPortal(const QRect& cameraFrame);
// The header's panel width, twips: level with the field panel's right edge.
std::int16_t headerPanelWidth(const QRect& fieldPanel, double formLeftTwips, double twipsPerPixelX);

// The whole layout for one display, rack and station word.
Result compute(const Input& input);

// The name of member `index` of a control array.
QString arrayName(const char* array, int index);

} // namespace SampleScreenLayout
