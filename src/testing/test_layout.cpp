#include "testing/test_layout.h"

#include "common/display_scale.h"
#include "common/textrules.h"

#include <algorithm>

namespace TestLayout {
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

int px(double twips, double tpp)
{
    return static_cast<int>(TextRules::roundHalfEven(twips / tpp));
}

} // namespace

QString arrayName(const char* array, int index)
{
    return QString::fromLatin1(array) + QLatin1Char('_') + QString::number(index);
}

std::map<QString, Place> designPlaces(double tx, double ty)
{
    std::map<QString, Place> places;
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

Result compute(const Input& in)
{
    Result out;
    auto& c = out.controls;
    c = designPlaces(in.twipsPerPixelX, in.twipsPerPixelY);
    auto r = [&](const char* name) -> QRect& { return c.at(QString::fromLatin1(name)).rect; };
    auto opt = [&](int i) -> QRect& { return c.at(arrayName("img_opt", i)).rect; };
    auto value = [&](int i) -> QRect& { return c.at(arrayName("lbl_Scrn_Value", i)).rect; };
    auto hide = [&](const QString& name) { c.at(name).visible = false; };

    // The screen beside the rack grid, the rack screen below the header.
    out.formTop = 0;
    out.formHeight = in.displayHeightTwips;
    out.rackTop = in.headerHeightTwips;
    out.formLeft = TextRules::roundHalfEven(in.rackRight * kRackRightToTwips);
    out.formWidth = in.displayWidthTwips - out.formLeft;

    // Two columns of field buttons, 5 apart, on the panels behind them.
    r("img_5").moveLeft(10);
    for (int i : {0, 1, 2, 3, 8})
        opt(i).moveLeft(r("img_5").left());
    for (int i : {4, 5, 6, 7, 9})
        opt(i).moveLeft(opt(5).width() + r("img_5").left() + 5);
    r("img_scrn_opt").moveLeft(opt(0).left() - 6);
    r("img_5").moveLeft(r("img_scrn_opt").left());
    r("img_water_opt").moveLeft(r("img_scrn_opt").left());
    const int indicatorLeft = r("img_scrn_opt").left() + r("img_scrn_opt").width() - r("img_Status_Screen").width() - 10;
    for (const char* name : {"img_Status_Screen", "img_Status_Water", "img_status_picture"})
        r(name).moveLeft(indicatorLeft);
    for (const char* name : {"lbl_Status_Screen", "lbl_Status_Water", "lbl_Status_Picture"})
        r(name).moveLeft(indicatorLeft - 8);
    r("img_view").moveLeft(r("img_scrn_opt").left() + 5);
    r("img_take_pic").moveLeft(r("img_view").left() + r("img_view").width() + 5);
    r("lbl_SwapView").moveLeft(r("img_view").left());
    r("lbl_Capture").moveLeft(r("img_take_pic").left());
    r("img_Visual").moveLeft(r("img_5").left() + 5);
    r("img_Spat").moveLeft(r("img_Visual").left() + r("img_Visual").width() + 5);
    r("frame_cat_pics").moveLeft(r("img_5").left() + r("img_5").width() + 15);
    for (int i = 0; i < 10; ++i) {
        value(i).moveLeft(opt(i).left());
        value(i).moveTop(value(i).top() - 2);
    }

    // Only the parts the station's kind needs.
    if (in.station == QLatin1String("SPAT")) {
        const int water = r("img_water_opt").top();
        const int offOpt = opt(8).top() - water;
        const int offValue = value(8).top() - water;
        const int offIndicator = r("img_Status_Water").top() - water;
        const int offTag = r("lbl_Status_Water").top() - water;
        for (int i = 0; i < 8; ++i) {
            hide(arrayName("img_opt", i));
            hide(arrayName("lbl_Scrn_Value", i));
        }
        const int top = r("img_scrn_opt").top();
        r("img_water_opt").moveTop(top);
        opt(8).moveTop(top + offOpt);
        value(8).moveTop(top + offValue);
        r("img_Status_Water").moveTop(top + offIndicator);
        r("lbl_Status_Water").moveTop(top + offTag);
        opt(9).moveTop(opt(8).top());
        value(9).moveTop(value(8).top());
        r("img_Spat").moveLeft(r("img_Visual").left());
        for (const char* name : {"img_5", "img_take_pic", "img_view", "lbl_Capture", "lbl_SwapView", "img_scrn_opt",
                                 "img_Status_Screen", "lbl_Status_Screen", "img_Visual", "img_status_picture",
                                 "lbl_Status_Picture"})
            hide(QString::fromLatin1(name));
    } else if (in.station == QLatin1String("VISUAL")) {
        const int camera = r("img_5").top();
        const int offTake = r("img_take_pic").top() - camera;
        const int offIndicator = r("img_status_picture").top() - camera;
        const int offTag = r("lbl_Status_Picture").top() - camera;
        const int top = r("img_water_opt").top();
        r("img_5").moveTop(top);
        r("img_take_pic").moveTop(top + offTake);
        r("img_status_picture").moveTop(top + offIndicator);
        r("lbl_Status_Picture").moveTop(top + offTag);
        for (const char* name : {"lbl_Capture", "img_view", "lbl_SwapView"})
            r(name).moveTop(r("img_take_pic").top());
        for (int i : {8, 9}) {
            hide(arrayName("img_opt", i));
            hide(arrayName("lbl_Scrn_Value", i));
        }
        for (const char* name : {"img_water_opt", "img_Status_Water", "lbl_Status_Water", "img_Spat"})
            hide(QString::fromLatin1(name));
    }

    // A display shorter than the designed rating panel gets the panel
    // scaled to its height (the band under the header bar keeps its size);
    // the stored photographs follow the panel at 15 to its right and
    // shrink, keeping their proportions, to the width that is left. Where
    // the design fits, all of this leaves it as designed.
    const int screenWidth = px(out.formWidth, in.twipsPerPixelX);
    const int screenHeight = px(out.formHeight, in.twipsPerPixelY);
    const double slotsHeight = kRatingPanel.height - kSlotFrameTop;
    const double slotsRoom = in.displayHeightTwips - kRatingPanel.top - kSlotFrameTop;
    out.ratingScale = std::clamp(slotsRoom / slotsHeight, 0.0, 1.0);
    if (out.ratingScale < 1) {
        QRect& panel = r("frame_cat_pics");
        panel.setWidth(px(kRatingPanel.width * out.ratingScale, in.twipsPerPixelX));
        panel.setHeight(
            std::min(px(kSlotFrameTop + slotsHeight * out.ratingScale, in.twipsPerPixelY), screenHeight - panel.top()));
    }
    const int photoLeft = r("frame_cat_pics").left() + r("frame_cat_pics").width() + 15;
    QRect& bottomPhoto = r("img_bottom");
    QRect& colorPhoto = r("img_color");
    const int photoGap = colorPhoto.top() - bottomPhoto.bottom() - 1;
    const int widthLeft = screenWidth - kPhotoMargin - photoLeft;
    int photoWidth = std::min(bottomPhoto.width(), widthLeft);
    // A display wider than the design gives the photographs the width left
    // beside the rating panel, as far as the height lets the two stand one
    // above the other: the pictures just taken are checked there.
    if (px(in.displayWidthTwips, in.twipsPerPixelX) > DisplayScale::kDesignSize.width()) {
        const int heightLeft = (screenHeight - kPhotoMargin - bottomPhoto.top() - photoGap) / 2;
        photoWidth = std::max(photoWidth, std::min(widthLeft, heightLeft * 4 / 3));
    }
    if (photoWidth != bottomPhoto.width() || photoLeft != bottomPhoto.left()) {
        photoWidth = std::max(photoWidth, 0);
        const int photoHeight = static_cast<int>(TextRules::roundHalfEven(photoWidth * 0.75));
        bottomPhoto = QRect(photoLeft, bottomPhoto.top(), photoWidth, photoHeight);
        colorPhoto = QRect(photoLeft, std::max(colorPhoto.top(), bottomPhoto.bottom() + 1 + photoGap), photoWidth,
                           photoHeight);
    }

    // The camera frame ends at the screen's bottom.
    QRect& cameraFrame = r("img_5");
    cameraFrame.setHeight(std::min(cameraFrame.height(), screenHeight - cameraFrame.top()));

    // The live picture sits inside its frame, below the frame's title.
    const QRect frame = r("img_5");
    c[QStringLiteral("VideoPortal1")] = Place{
        QRect(frame.left() + kVideoLeft, frame.top() + kVideoTop, frame.width() - 2 * kVideoLeft,
              frame.height() - kVideoTop - kVideoLeft),
        c.at(QStringLiteral("img_5")).visible};

    // The header's panel ends level with the field panel's right edge.
    out.headerPanelWidth = TextRules::toInt16(in.twipsPerPixelX * r("img_scrn_opt").width() + out.formLeft);
    return out;
}

} // namespace TestLayout
