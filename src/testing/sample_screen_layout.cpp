#include "testing/sample_screen_layout.h"

#include "common/display_scale.h"
#include "common/textrules.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace SampleScreenLayout {
namespace {

// Design positions, twips (left, top, width, height).
struct Twips {
    double left, top, width, height;
};

constexpr double kFieldWidth = 1965;
constexpr double kFieldHeight = 900;
constexpr double kValueWidth = 1815;
constexpr double kValueHeight = 255;
constexpr double kFieldTops[4] = {2880, 3840, 4800, 5760};
constexpr double kValueTops[4] = {3480, 4440, 5400, 6360};
constexpr double kWaterFieldTop = 7440;
constexpr double kWaterValueTop = 8040;
constexpr double kLeftColumn = 120;
constexpr double kRightColumn = 2160;
// The tag labels lie over their indicators as touch targets.
constexpr double kTagLabelWidth = 720;
constexpr double kTagLabelHeight = 600;
// The stored photographs stand right of the rating panel, below the
// header bar.
constexpr Twips kBottomPhoto{7230, 1440, 3600, 2700};
constexpr Twips kColorPhoto{7230, 4365, 3600, 2700};

// The rating panel's slots, twips from the panel's corner: a frame, the
// picture inside it (120 from its left edge, 90 from its top). The panel
// starts beside the header bar, which covers its first 840 twips; the
// slots start below that.
constexpr double kSlotFrameLeft = 255;
constexpr double kSlotFrameTop = 900;
constexpr double kSlotStep = 1920;
constexpr double kSlotFrameWidth = 2025;
constexpr double kSlotFrameHeight = 1845;
constexpr double kPictureInset = 120;
constexpr double kPictureInsetTop = 90;
constexpr double kPictureWidth = 1785;
constexpr double kPictureHeight = 1665;
constexpr Twips kRatingPanel{4440, 360, 2535, 14415};

// The stored photographs keep their proportions when a narrow display
// makes them smaller, and stay this far from the screen's right edge.
constexpr int kPhotoMargin = 5;

// The live picture's corner inside the camera frame, pixels.
constexpr int kVideoLeft = 8;
constexpr int kVideoTop = 96;

constexpr double kRackRightToTwips = 14.181;

// The columns as laid out, pixels.
constexpr int kFirstColumnLeft = 10; // the first column of field buttons
constexpr int kColumnGap = 5;        // between controls side by side
constexpr int kPanelInset = 6;       // the panels reach this far left of the first column
constexpr int kIndicatorInset = 10;  // an indicator stands this far in from the panel's right edge
constexpr int kTagLabelShift = 8;    // a touch label reaches this far left of its indicator
constexpr int kButtonInset = 5;      // buttons stand this far in from their panel's left edge
constexpr int kRatingPanelGap = 15;  // the rating panel stands this far right of the camera panel
constexpr int kPhotoGap = 15;        // the photographs stand this far right of the rating panel
constexpr int kValueRaise = 2;       // a value label stands this far above its designed top

int px(double twips, double tpp)
{
    return static_cast<int>(TextRules::roundHalfEven(twips / tpp));
}

QRect& rect(Places& places, const QString& name)
{
    return places.at(name).rect;
}

QRect& rect(Places& places, const char* name)
{
    return rect(places, QString::fromLatin1(name));
}

QRect& member(Places& places, const char* array, int index)
{
    return rect(places, arrayName(array, index));
}

void hide(Places& places, const QString& name)
{
    places.at(name).visible = false;
}

void hide(Places& places, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        hide(places, QString::fromLatin1(name));
}

int rightOf(const QRect& r)
{
    return r.left() + r.width();
}

} // namespace

QString arrayName(const char* array, int index)
{
    return QString::fromLatin1(array) + QLatin1Char('_') + QString::number(index);
}

Places designPlaces(double tx, double ty)
{
    Places places;
    auto put = [&](const QString& name, const Twips& t) {
        places[name] = Place{QRect(px(t.left, tx), px(t.top, ty), px(t.width, tx), px(t.height, ty)), true};
    };
    for (int row = 0; row < 4; ++row) {
        put(arrayName("img_opt", row), {kLeftColumn, kFieldTops[row], kFieldWidth, kFieldHeight});
        put(arrayName("img_opt", row + 4), {kRightColumn, kFieldTops[row], kFieldWidth, kFieldHeight});
        put(arrayName("lbl_Scrn_Value", row), {kLeftColumn, kValueTops[row], kValueWidth, kValueHeight});
        put(arrayName("lbl_Scrn_Value", row + 4), {kRightColumn, kValueTops[row], kValueWidth, kValueHeight});
    }
    put(arrayName("img_opt", 8), {kLeftColumn, kWaterFieldTop, kFieldWidth, kFieldHeight});
    put(arrayName("img_opt", 9), {kRightColumn, kWaterFieldTop, kFieldWidth, kFieldHeight});
    put(arrayName("lbl_Scrn_Value", 8), {kLeftColumn, kWaterValueTop, kValueWidth, kValueHeight});
    put(arrayName("lbl_Scrn_Value", 9), {kRightColumn, kWaterValueTop, kValueWidth, kValueHeight});
    put(QStringLiteral("img_scrn_opt"), {0, 2400, 4185, 4365});
    put(QStringLiteral("img_water_opt"), {0, 6960, 4185, 1485});
    put(QStringLiteral("img_5"), {30, 8640, 4185, 4590});
    put(QStringLiteral("img_view"), {kLeftColumn, 9120, kFieldWidth, kFieldHeight});
    put(QStringLiteral("img_take_pic"), {kRightColumn, 9120, kFieldWidth, kFieldHeight});
    put(QStringLiteral("lbl_SwapView"), {kLeftColumn, 9120, kFieldWidth, kFieldHeight});
    put(QStringLiteral("lbl_Capture"), {kRightColumn, 9120, kFieldWidth, kFieldHeight});
    put(QStringLiteral("img_Visual"), {0, 1320, kFieldWidth, kFieldHeight});
    put(QStringLiteral("img_Spat"), {2040, 1320, kFieldWidth, kFieldHeight});
    put(QStringLiteral("img_Status_Screen"), {3600, 2475, 480, 390});
    put(QStringLiteral("img_Status_Water"), {3600, 7035, 480, 390});
    put(QStringLiteral("img_status_picture"), {3600, 8715, 480, 390});
    put(QStringLiteral("lbl_Status_Screen"), {3600, 2280, kTagLabelWidth, kTagLabelHeight});
    put(QStringLiteral("lbl_Status_Water"), {3600, 6840, kTagLabelWidth, kTagLabelHeight});
    put(QStringLiteral("lbl_Status_Picture"), {3600, 8520, kTagLabelWidth, kTagLabelHeight});
    put(QStringLiteral("frame_cat_pics"), kRatingPanel);
    put(QStringLiteral("img_bottom"), kBottomPhoto);
    put(QStringLiteral("img_color"), kColorPhoto);
    return places;
}

RatingSlot ratingSlot(int k, double scale)
{
    // The band under the header bar keeps its height; the slots shrink.
    RatingSlot slot;
    slot.frame = QRectF(kSlotFrameLeft * scale, kSlotFrameTop + k * kSlotStep * scale, kSlotFrameWidth * scale,
                        kSlotFrameHeight * scale);
    slot.picture = QRectF(slot.frame.left() + kPictureInset * scale, slot.frame.top() + kPictureInsetTop * scale,
                          kPictureWidth * scale, kPictureHeight * scale);
    slot.touch = slot.picture.adjusted(-kTouchMargin, -kTouchMargin, kTouchGrowth - kTouchMargin,
                                       kTouchGrowth - kTouchMargin);
    return slot;
}

Places fieldColumns(Places p)
{
    const int right = kFirstColumnLeft + member(p, "img_opt", 5).width() + kColumnGap;
    for (int i : {0, 1, 2, 3, 8})
        member(p, "img_opt", i).moveLeft(kFirstColumnLeft);
    for (int i : {4, 5, 6, 7, 9})
        member(p, "img_opt", i).moveLeft(right);
    for (int i = 0; i < 10; ++i) {
        QRect& value = member(p, "lbl_Scrn_Value", i);
        value.moveLeft(member(p, "img_opt", i).left());
        value.moveTop(value.top() - kValueRaise);
    }
    const int panelLeft = member(p, "img_opt", 0).left() - kPanelInset;
    for (const char* panel : {"img_scrn_opt", "img_5", "img_water_opt"})
        rect(p, panel).moveLeft(panelLeft);
    return p;
}

Places checkIndicators(Places p)
{
    const int left = rightOf(rect(p, "img_scrn_opt")) - rect(p, "img_Status_Screen").width() - kIndicatorInset;
    for (const char* name : {"img_Status_Screen", "img_Status_Water", "img_status_picture"})
        rect(p, name).moveLeft(left);
    for (const char* name : {"lbl_Status_Screen", "lbl_Status_Water", "lbl_Status_Picture"})
        rect(p, name).moveLeft(left - kTagLabelShift);
    return p;
}

Places cameraButtons(Places p)
{
    QRect& view = rect(p, "img_view");
    view.moveLeft(rect(p, "img_scrn_opt").left() + kButtonInset);
    rect(p, "img_take_pic").moveLeft(rightOf(view) + kColumnGap);
    rect(p, "lbl_SwapView").moveLeft(view.left());
    rect(p, "lbl_Capture").moveLeft(rect(p, "img_take_pic").left());
    return p;
}

Places allNormalButtons(Places p)
{
    QRect& visual = rect(p, "img_Visual");
    visual.moveLeft(rect(p, "img_5").left() + kButtonInset);
    rect(p, "img_Spat").moveLeft(rightOf(visual) + kColumnGap);
    return p;
}

Places ratingPanelColumn(Places p)
{
    rect(p, "frame_cat_pics").moveLeft(rightOf(rect(p, "img_5")) + kRatingPanelGap);
    return p;
}

Places waterSpotStation(Places p)
{
    // The water controls keep their places on the water panel.
    const int from = rect(p, "img_water_opt").top();
    const int to = rect(p, "img_scrn_opt").top();
    for (const char* name : {"img_water_opt", "img_opt_8", "lbl_Scrn_Value_8", "img_Status_Water", "lbl_Status_Water"})
        rect(p, name).translate(0, to - from);
    member(p, "img_opt", 9).moveTop(member(p, "img_opt", 8).top());
    member(p, "lbl_Scrn_Value", 9).moveTop(member(p, "lbl_Scrn_Value", 8).top());
    rect(p, "img_Spat").moveLeft(rect(p, "img_Visual").left());
    for (int i = 0; i < 8; ++i) {
        hide(p, arrayName("img_opt", i));
        hide(p, arrayName("lbl_Scrn_Value", i));
    }
    hide(p, {"img_5", "img_take_pic", "img_view", "lbl_Capture", "lbl_SwapView", "img_scrn_opt", "img_Status_Screen",
             "lbl_Status_Screen", "img_Visual", "img_status_picture", "lbl_Status_Picture"});
    return p;
}

Places visualStation(Places p)
{
    // The camera controls keep their places on the camera panel.
    const int from = rect(p, "img_5").top();
    const int to = rect(p, "img_water_opt").top();
    for (const char* name : {"img_5", "img_take_pic", "img_status_picture", "lbl_Status_Picture"})
        rect(p, name).translate(0, to - from);
    for (const char* name : {"lbl_Capture", "img_view", "lbl_SwapView"})
        rect(p, name).moveTop(rect(p, "img_take_pic").top());
    for (int i : {8, 9}) {
        hide(p, arrayName("img_opt", i));
        hide(p, arrayName("lbl_Scrn_Value", i));
    }
    hide(p, {"img_water_opt", "img_Status_Water", "lbl_Status_Water", "img_Spat"});
    return p;
}

Places forStation(Places places, const QString& station)
{
    if (station == QLatin1String("SPAT"))
        return waterSpotStation(std::move(places));
    if (station == QLatin1String("VISUAL"))
        return visualStation(std::move(places));
    return places;
}

double ratingScale(double displayHeightTwips)
{
    const double slotsHeight = kRatingPanel.height - kSlotFrameTop;
    const double slotsRoom = displayHeightTwips - kRatingPanel.top - kSlotFrameTop;
    return std::clamp(slotsRoom / slotsHeight, 0.0, 1.0);
}

QRect ratingPanel(QRect panel, double scale, double tx, double ty, int screenHeight)
{
    if (scale >= 1)
        return panel;
    const double slotsHeight = kRatingPanel.height - kSlotFrameTop;
    panel.setWidth(px(kRatingPanel.width * scale, tx));
    panel.setHeight(std::min(px(kSlotFrameTop + slotsHeight * scale, ty), screenHeight - panel.top()));
    return panel;
}

Photographs photographs(const Photographs& designed, const QRect& ratingPanel, QSize screen, bool widerThanDesign)
{
    const QRect& bottom = designed.bottom;
    const int left = rightOf(ratingPanel) + kPhotoGap;
    const int gap = designed.color.top() - bottom.bottom() - 1;
    const int widthLeft = screen.width() - kPhotoMargin - left;
    int width = std::min(bottom.width(), widthLeft);
    // A display wider than the design gives the photographs the width left
    // beside the rating panel, as far as the height lets the two stand one
    // above the other: the pictures just taken are checked there.
    if (widerThanDesign) {
        const int heightLeft = (screen.height() - kPhotoMargin - bottom.top() - gap) / 2;
        width = std::max(width, std::min(widthLeft, heightLeft * 4 / 3));
    }
    if (width == bottom.width() && left == bottom.left())
        return designed;
    width = std::max(width, 0);
    const int height = static_cast<int>(TextRules::roundHalfEven(width * 0.75));
    Photographs out;
    out.bottom = QRect(left, bottom.top(), width, height);
    out.color = QRect(left, std::max(designed.color.top(), out.bottom.bottom() + 1 + gap), width, height);
    return out;
}

QRect cameraFrame(QRect frame, int screenHeight)
{
    frame.setHeight(std::min(frame.height(), screenHeight - frame.top()));
    return frame;
}

QRect videoPortal(const QRect& frame)
{
    return QRect(frame.left() + kVideoLeft, frame.top() + kVideoTop, frame.width() - 2 * kVideoLeft,
                 frame.height() - kVideoTop - kVideoLeft);
}

std::int16_t headerPanelWidth(const QRect& fieldPanel, double formLeftTwips, double tx)
{
    return TextRules::toInt16(tx * fieldPanel.width() + formLeftTwips);
}

Result compute(const Input& in)
{
    Result out;
    // The screen beside the rack grid, the rack screen below the header.
    out.formTop = 0;
    out.formHeight = in.displayHeightTwips;
    out.rackTop = in.headerHeightTwips;
    out.formLeft = TextRules::roundHalfEven(in.rackRight * kRackRightToTwips);
    out.formWidth = in.displayWidthTwips - out.formLeft;
    const QSize screen(px(out.formWidth, in.twipsPerPixelX), px(out.formHeight, in.twipsPerPixelY));

    // The columns, then what the station's kind shows of them.
    Places c = designPlaces(in.twipsPerPixelX, in.twipsPerPixelY);
    c = fieldColumns(std::move(c));
    c = checkIndicators(std::move(c));
    c = cameraButtons(std::move(c));
    c = allNormalButtons(std::move(c));
    c = ratingPanelColumn(std::move(c));
    c = forStation(std::move(c), in.station);

    // What a display other than the design changes; where the design fits
    // all of this leaves it as designed.
    out.ratingScale = ratingScale(in.displayHeightTwips);
    QRect& panel = rect(c, "frame_cat_pics");
    panel = ratingPanel(panel, out.ratingScale, in.twipsPerPixelX, in.twipsPerPixelY, screen.height());
    const bool wider = px(in.displayWidthTwips, in.twipsPerPixelX) > DisplayScale::kDesignSize.width();
    const Photographs photos = photographs({rect(c, "img_bottom"), rect(c, "img_color")}, panel, screen, wider);
    rect(c, "img_bottom") = photos.bottom;
    rect(c, "img_color") = photos.color;
    QRect& camera = rect(c, "img_5");
    camera = cameraFrame(camera, screen.height());
    c[QStringLiteral("VideoPortal1")] = Place{videoPortal(camera), c.at(QStringLiteral("img_5")).visible};

    out.headerPanelWidth = headerPanelWidth(rect(c, "img_scrn_opt"), out.formLeft, in.twipsPerPixelX);
    out.controls = std::move(c);
    return out;
}

} // namespace SampleScreenLayout
