// The sample screen's layout as arithmetic, without a window.

#include "common/display_scale.h"
#include "racks/rack_grid_layout.h"
#include "testing/sample_screen_layout.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Readable rectangles in failures.
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << '(' << r.left() << ", " << r.top() << ", " << r.width() << " x " << r.height() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << " x " << s.height();
}

namespace {

using SampleScreenLayout::arrayName;

SampleScreenLayout::Result layoutFor(const QString& station, std::int16_t rackRight = 540)
{
    SampleScreenLayout::Input in;
    in.rackRight = rackRight;
    in.headerHeightTwips = 1200;
    in.station = station;
    return SampleScreenLayout::compute(in);
}

TEST(SampleScreenLayout, ColumnsPanelsIndicatorsAndRatingPanelStandWhereDesigned)
{
    const auto r = layoutFor(QStringLiteral("SCREENING"));
    for (int i : {0, 1, 2, 3, 8})
        EXPECT_EQ(r.at(arrayName("img_opt", i)).rect.left(), 10) << i;
    for (int i : {4, 5, 6, 7, 9})
        EXPECT_EQ(r.at(arrayName("img_opt", i)).rect.left(), 146) << i;
    EXPECT_EQ(r.at(arrayName("img_opt", 5)).rect.width(), 131);
    EXPECT_EQ(r.at("img_scrn_opt").rect.width(), 279);
    for (const char* panel : {"img_scrn_opt", "img_5", "img_water_opt"})
        EXPECT_EQ(r.at(panel).rect.left(), 4) << panel;
    for (const char* indicator : {"img_Status_Screen", "img_Status_Water", "img_status_picture"})
        EXPECT_EQ(r.at(indicator).rect.left(), 241) << indicator;
    for (const char* tag : {"lbl_Status_Screen", "lbl_Status_Water", "lbl_Status_Picture"})
        EXPECT_EQ(r.at(tag).rect.left(), 233) << tag;
    EXPECT_EQ(r.at("frame_cat_pics").rect.left(), 298);
    EXPECT_EQ(r.at("img_view").rect.left(), 9);
    EXPECT_EQ(r.at("img_take_pic").rect.left(), 145);
    EXPECT_EQ(r.at("lbl_Capture").rect.left(), 145);
    EXPECT_EQ(r.at("img_Visual").rect.left(), 9);
    EXPECT_EQ(r.at("img_Spat").rect.left(), 145);
    // Value labels: under their buttons, 2 above their designed top (3480 twips = 232).
    EXPECT_EQ(r.at(arrayName("lbl_Scrn_Value", 0)).rect.topLeft(), QPoint(10, 230));
    EXPECT_EQ(r.at(arrayName("lbl_Scrn_Value", 9)).rect.topLeft(), QPoint(146, 534));
    // A combined station keeps everything where it is.
    for (const auto& [name, place] : r.controls)
        EXPECT_TRUE(place.visible) << name.toStdString();
}

TEST(SampleScreenLayout, ScreenBesideTheRackAndHeaderPanelLevelWithTheFieldPanel)
{
    const auto r = layoutFor(QStringLiteral("VISUAL"), 540);
    EXPECT_EQ(r.formLeft, 7658); // 540 x 14.181 = 7657.74
    EXPECT_EQ(r.formTop, 0);
    EXPECT_EQ(r.formWidth, 1280 * 15 - 7658);
    EXPECT_EQ(r.formHeight, 1024 * 15);
    EXPECT_EQ(r.rackTop, 1200);
    EXPECT_EQ(r.headerPanelWidth, 15 * 279 + 7658);
    // The rack screen of a 100 x 85 grid puts its right edge at 538.
    EXPECT_EQ(layoutFor(QStringLiteral("VISUAL"), 538).formLeft, 7629); // 7629.378
}

TEST(SampleScreenLayout, VisualStationPutsTheCameraWhereTheWaterPanelWas)
{
    const auto r = layoutFor(QStringLiteral("VISUAL"));
    const int waterTop = 6960 / 15;
    EXPECT_EQ(r.at("img_5").rect.top(), waterTop);
    EXPECT_EQ(r.at("img_take_pic").rect.top(), waterTop + (9120 - 8640) / 15);
    EXPECT_EQ(r.at("img_status_picture").rect.top(), waterTop + (8715 - 8640) / 15);
    EXPECT_EQ(r.at("lbl_Status_Picture").rect.top(), waterTop + (8520 - 8640) / 15);
    for (const char* name : {"img_view", "lbl_SwapView", "lbl_Capture"})
        EXPECT_EQ(r.at(name).rect.top(), r.at("img_take_pic").rect.top()) << name;
    EXPECT_EQ(r.at("VideoPortal1").rect.topLeft(), r.at("img_5").rect.topLeft() + QPoint(8, 96));
    EXPECT_TRUE(r.at("VideoPortal1").visible);

    QStringList hidden;
    for (const auto& [name, place] : r.controls)
        if (!place.visible)
            hidden << name;
    hidden.sort();
    EXPECT_EQ(hidden, QStringList({"img_Spat", "img_Status_Water", "img_opt_8", "img_opt_9", "img_water_opt",
                                   "lbl_Scrn_Value_8", "lbl_Scrn_Value_9", "lbl_Status_Water"}));
}

TEST(SampleScreenLayout, WaterSpotStationKeepsOnlyTheWaterControls)
{
    const auto r = layoutFor(QStringLiteral("SPAT"));
    QStringList shown;
    for (const auto& [name, place] : r.controls)
        if (place.visible)
            shown << name;
    shown.sort();
    EXPECT_EQ(shown, QStringList({"frame_cat_pics", "img_Spat", "img_Status_Water", "img_bottom", "img_color",
                                  "img_opt_8", "img_opt_9", "img_water_opt", "lbl_Scrn_Value_8", "lbl_Scrn_Value_9",
                                  "lbl_Status_Water"}));
    const int top = 2400 / 15;
    EXPECT_EQ(r.at("img_water_opt").rect.top(), top);
    EXPECT_EQ(r.at("img_opt_8").rect.top(), top + (7440 - 6960) / 15);
    EXPECT_EQ(r.at("img_opt_9").rect.top(), r.at("img_opt_8").rect.top());
    EXPECT_EQ(r.at("lbl_Scrn_Value_9").rect.top(), r.at("lbl_Scrn_Value_8").rect.top());
    EXPECT_EQ(r.at("img_Status_Water").rect.top(), top + (7035 - 6960) / 15);
    EXPECT_EQ(r.at("img_Spat").rect.left(), r.at("img_Visual").rect.left());
    // Another station word changes nothing beyond the columns.
    const auto other = layoutFor(QStringLiteral("visual"));
    EXPECT_EQ(other.at("img_5").rect.top(), 8640 / 15);
    EXPECT_TRUE(other.at("img_water_opt").visible);
}

// The rating panel's seven slots, twips from the panel's corner, as
// designed: frames 1920 apart from 900 down (below the header bar's band),
// the picture 120 in and 90 down on its frame, the touch label 35 around
// it. A panel scaled down keeps the band and shrinks the rest.
TEST(SampleScreenLayout, RatingSlotsStandWhereDesigned)
{
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const SampleScreenLayout::RatingSlot slot = SampleScreenLayout::ratingSlot(k, 1);
        const double top = 900 + 1920 * k;
        EXPECT_EQ(slot.frame, QRectF(255, top, 2025, 1845));
        EXPECT_EQ(slot.picture, QRectF(375, top + 90, 1785, 1665));
        EXPECT_EQ(slot.touch, QRectF(340, top + 55, 1845, 1725));

        const SampleScreenLayout::RatingSlot half = SampleScreenLayout::ratingSlot(k, 0.5);
        const double halfTop = 900 + 960 * k;
        EXPECT_EQ(half.frame, QRectF(127.5, halfTop, 1012.5, 922.5));
        EXPECT_EQ(half.picture, QRectF(187.5, halfTop + 45, 892.5, 832.5));
        EXPECT_EQ(half.touch, QRectF(152.5, halfTop + 10, 952.5, 892.5));
    }
}

// The two screens together on displays of common sizes, as the station
// shows them: a display larger than the design is scaled up as one, and
// the screens lay themselves out on the size that leaves them. The rack
// screen fits its cells to the height (below the 80-pixel header) and the
// testing screen starts beside the rack; every control it shows lies on
// the display, the rating panel and the photographs included, and the
// width a wide display has left goes to the photographs.
TEST(SampleScreenLayout, FitsDisplaysOfEveryCommonSize)
{
    struct Display {
        QSize pixels;
        double factor;
        QSize screens; // what the screens lay themselves out on
        QSize photo;
    };
    const Display displays[] = {
        {{1024, 768}, 1, {1024, 768}, {130, 98}},          // narrow: the photographs shrink
        {{1366, 768}, 1, {1366, 768}, {434, 326}},         // short and wide: they take the width
        {{1280, 800}, 1, {1280, 800}, {240, 180}},
        {{1280, 1024}, 1, {1280, 1024}, {240, 180}},       // as designed
        {{1920, 1080}, 1.0546875, {1820, 1024}, {605, 454}}, // scaled to the height
        {{2560, 1440}, 1.40625, {1820, 1024}, {605, 454}},
    };
    for (const Display& d : displays) {
        SCOPED_TRACE(std::to_string(d.pixels.width()) + " x " + std::to_string(d.pixels.height()));
        EXPECT_EQ(DisplayScale::factorFor(d.pixels), d.factor);
        const QSize screens = DisplayScale::screenSizeFor(d.pixels);
        EXPECT_EQ(screens, d.screens);
        // Scaled back up, the screens cover the display without leaving it.
        EXPECT_LE(screens.width() * d.factor, d.pixels.width() + 0.5);
        EXPECT_LE(screens.height() * d.factor, d.pixels.height() + 0.5);

        const int rackHeight = screens.height() - 80;
        const QSize cell = RackGridLayout::fittedCell(QSize(100, 85), rackHeight);
        const auto rack = RackGridLayout::Resize_Rack(cell.width(), cell.height(), 1200, rackHeight * 15.0, 15);
        for (const QString& station : {QStringLiteral("VISUAL"), QStringLiteral("SCREENING"), QStringLiteral("SPAT")}) {
            SCOPED_TRACE(station.toStdString());
            SampleScreenLayout::Input in;
            in.displayWidthTwips = screens.width() * 15.0;
            in.displayHeightTwips = screens.height() * 15.0;
            in.rackRight = rack.g_Rack_Right;
            in.headerHeightTwips = 1200;
            in.station = station;
            const auto r = SampleScreenLayout::compute(in);
            const QRect screen(0, 0, qRound(r.formWidth / 15), qRound(r.formHeight / 15));
            for (const auto& [name, place] : r.controls)
                if (place.visible)
                    EXPECT_TRUE(screen.contains(place.rect)) << name.toStdString() << " leaves the display";
            // The rating panel's last slot lies inside the panel.
            const QRectF panel(QPointF(0, 0), r.at("frame_cat_pics").rect.size() * 15.0);
            EXPECT_TRUE(panel.contains(SampleScreenLayout::ratingSlot(6, r.ratingScale).frame));
            EXPECT_EQ(r.at("img_bottom").rect.size(), d.photo);
            EXPECT_EQ(r.at("img_color").rect.size(), d.photo);
            EXPECT_FALSE(r.at("img_bottom").rect.intersects(r.at("frame_cat_pics").rect));
            EXPECT_FALSE(r.at("img_bottom").rect.intersects(r.at("img_color").rect));
            // The rack's save button lies left of the testing screen.
            EXPECT_LT(rack.save.right(), qRound(r.formLeft / 15));
        }
    }
    // The station's own display keeps the designed panel and photographs.
    const auto r = layoutFor(QStringLiteral("VISUAL"), 538);
    EXPECT_EQ(r.ratingScale, 1);
    EXPECT_EQ(r.at("frame_cat_pics").rect, QRect(298, 24, 169, 961));
    EXPECT_EQ(r.at("img_bottom").rect, QRect(482, 96, 240, 180));
    EXPECT_EQ(r.at("img_color").rect, QRect(482, 291, 240, 180));
    EXPECT_EQ(r.at("img_5").rect.height(), 306);
}

} // namespace
