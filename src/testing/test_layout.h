#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>

// The testing screen's arithmetic without a window: where each control
// stands (pixels, the screen's units) and whether it shows, where the screen
// itself and the rack screen stand (twips), and the header panel's width.
// Controls are named by their object names; array members carry their index
// ("img_opt_3", "lbl_Scrn_Value_8").
namespace TestLayout {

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
    std::map<QString, Place> controls;
    // The rating panel's slots are drawn at this part of their designed
    // size: 1, or less on a display too short for seven designed slots.
    double ratingScale = 1;

    const Place& at(const QString& name) const { return controls.at(name); }
};

// The controls as designed, in pixels at the given twips per pixel.
std::map<QString, Place> designPlaces(double twipsPerPixelX, double twipsPerPixelY);

// The whole layout for one display, rack and station word.
Result compute(const Input& input);

// The name of member `index` of a control array.
QString arrayName(const char* array, int index);

} // namespace TestLayout
