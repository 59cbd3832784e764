// The rack grid laid out without a window, and the colour rule of a place
// as a table of cases.

#include "racks/form_priority.h"
#include "racks/form_rack.h"
#include "racks/rack.h"
#include "racks/rack_grid_layout.h"
#include "shell/session_globals.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using RackGridLayout::Resize_Rack;

// A 1280 x 1024 display at 15 twips per pixel, the screen below the
// 1200-twip header.
RackGridLayout::Layout station(int w, int h)
{
    // The screen below the header is 15360 - 1200 = 14160 twips, which is 944 pixels at 15 twips
    // per pixel.
    return Resize_Rack(w, h, 1200, 1024 * 15 - 1200, 15);
}

TEST(RackGridLayout, CellsOf100By85)
{
    const auto l = station(100, 85);
    // Four columns of 100-pixel cells stepping 115 and five rows of 85-pixel cells stepping 100,
    // with a 15-pixel margin: 15 + 4 * 115 = 475 wide, 15 + 5 * 100 = 515 high.
    EXPECT_EQ(l.holder, QRect(13, 128, 475, 515));
    EXPECT_EQ(l.panel, QRect(8, 72, 485, 598));
    // Place 0 at 15/15 and place 19 at 360/415 from the frame's corner.
    EXPECT_EQ(l.cells[0].sample.topLeft() - l.holder.topLeft(), QPoint(15, 15));
    EXPECT_EQ(l.cells[19].sample.topLeft() - l.holder.topLeft(), QPoint(360, 415));
    EXPECT_EQ(l.cells[19].sample.size(), QSize(100, 85));
    // Row by row: place 5 is row 2, column 2.
    EXPECT_EQ(l.cells[5].sample.topLeft(), QPoint(13 + 15 + 115, 128 + 30 + 85));
    // Result line at the foot of the designed label, weight above it,
    // icons along the bottom of the cell.
    const QRect s = l.cells[0].sample;
    EXPECT_EQ(l.cells[0].result, QRect(s.x(), s.y() + 38, 100, 25));
    EXPECT_EQ(l.cells[0].info, QRect(s.x(), s.y() + 7, 100, 25)); // 6.75 rounded
    EXPECT_EQ(l.cells[0].screenIcon, QRect(s.x() + 7, s.y() + 85 - 26 - 7, 32, 26));
    // Icons step 34 pixels from x + 7: 41 and 75, each 32 wide with a 2-pixel gap.
    EXPECT_EQ(l.cells[0].waterIcon.x(), s.x() + 41);
    EXPECT_EQ(l.cells[0].pictureIcon.x(), s.x() + 75);

    // The date's right edge, 263 + 225 = 488, is the holder's right edge, 13 + 475.
    EXPECT_EQ(l.date, QRect(263, 645, 225, 25));
    EXPECT_EQ(l.status, QRect(13, 645, 281, 25));
    // The panel ends at 8 + 485 = 493; rackRight adds 15 and g_Rack_Right another 30.
    EXPECT_EQ(l.rackRight, 508);
    EXPECT_EQ(l.g_Rack_Right, 538);
    // PREV, NEXT, FIND right-aligned in the frame, between panel and frame tops.
    EXPECT_EQ(l.nav[2], QRect(444, 79, 42, 42));
    EXPECT_EQ(l.nav[1].topLeft(), QPoint(397, 79));
    EXPECT_EQ(l.nav[0].topLeft(), QPoint(350, 79));
    EXPECT_EQ(l.save, QRect(412, 690, 80, 60));
    // (14160 - 1200) / 15 = 864, less four exit heights.
    EXPECT_EQ(l.exit, QRect(8, 744, 66, 30));
    EXPECT_EQ(l.exitLabel.center().y(), l.exit.center().y());
    EXPECT_EQ(l.activeWoShape, QRect(348, 16, 145, 41));
    EXPECT_EQ(l.activeWoLabel, QRect(348, 24, 145, 25));
    // Below the panel, left of the save button, above the exit label.
    EXPECT_EQ(l.refusal, QRect(8, 690, 394, 44));
}

TEST(RackGridLayout, DefaultCellsOf115By90)
{
    const auto l = station(115, 90);
    // 15 + 4 * 130 = 535 and 15 + 5 * 105 = 540, from steps of 115 + 15 and 90 + 15.
    EXPECT_EQ(l.holder.size(), QSize(535, 540));
    EXPECT_EQ(l.panel.size(), QSize(545, 623));
    EXPECT_EQ(l.cells[19].sample.topLeft() - l.holder.topLeft(), QPoint(15 + 3 * 130, 15 + 4 * 105));
    EXPECT_EQ(l.g_Rack_Right, 8 + 545 + 15 + 30);
}

// Displays shorter than the station's 1280 x 1024: the grid shrinks until
// the save button fits below the panel, the exit button stands beside it;
// nothing leaves the screen or lies on the grid.
TEST(RackGridLayout, FitsDisplaysOfEveryCommonSize)
{
    struct Display {
        int width, height;
        QSize cell;
    };
    // fittedCell takes only the screen height, so 1024 and 1366 wide displays of 768 lines get the
    // same cell.
    const Display displays[] = {{1024, 768, QSize(84, 71)},
                                {1366, 768, QSize(84, 71)},
                                {1280, 800, QSize(92, 78)},
                                {1280, 1024, QSize(100, 85)}};
    for (const Display& d : displays) {
        SCOPED_TRACE(std::to_string(d.width) + " x " + std::to_string(d.height));
        // 80 pixels is the 1200-twip header at 15 twips per pixel.
        const int screenHeight = d.height - 80; // below the header
        const QSize cell = RackGridLayout::fittedCell(QSize(100, 85), screenHeight);
        EXPECT_EQ(cell, d.cell);
        const auto l = Resize_Rack(cell.width(), cell.height(), 1200, screenHeight * 15.0, 15);
        const QRect screen(0, 0, d.width, screenHeight);
        // Every control and all six rectangles of each place must lie inside the screen below the
        // header.
        std::vector<std::pair<const char*, QRect>> controls = {
            {"panel", l.panel}, {"holder", l.holder}, {"date", l.date}, {"save", l.save}, {"exit", l.exit},
            {"exit label", l.exitLabel}, {"active work order", l.activeWoShape}, {"refusal", l.refusal}};
        for (int i = 0; i < 3; ++i)
            controls.emplace_back("navigation", l.nav[i]);
        for (const auto& cellRects : l.cells)
            for (const QRect& r : {cellRects.sample, cellRects.info, cellRects.result, cellRects.screenIcon,
                                   cellRects.waterIcon, cellRects.pictureIcon})
                controls.emplace_back("place", r);
        for (const auto& [name, rect] : controls)
            EXPECT_TRUE(screen.contains(rect)) << name;
        // Neither the save nor the exit controls may overlap the panel.
        for (const auto& [name, rect] : {std::pair{"save", l.save}, std::pair{"exit", l.exit},
                                         std::pair{"exit label", l.exitLabel}})
            EXPECT_FALSE(rect.intersects(l.panel)) << name << " lies on the rack panel";
        EXPECT_FALSE(l.save.intersects(l.exitLabel.united(l.exit)));
        // The refusal text must clear the panel, the save button and the exit controls, yet stay
        // at least 240 by 40.
        for (const auto& [name, rect] : {std::pair{"panel", l.panel}, std::pair{"save", l.save},
                                         std::pair{"exit", l.exitLabel.united(l.exit)}})
            EXPECT_FALSE(l.refusal.intersects(rect)) << "the refusal text lies on the " << name;
        EXPECT_GE(l.refusal.width(), 240);
        EXPECT_GE(l.refusal.height(), 40);
    }
    // Where the design fits, it stands as designed.
    const auto tall = Resize_Rack(100, 85, 1200, (1024 - 80) * 15.0, 15);
    EXPECT_EQ(tall.exit, QRect(8, 744, 66, 30));
    EXPECT_EQ(tall.save, QRect(412, 690, 80, 60));
    // On 768 lines the exit button shares the save button's row.
    const auto shortScreen = Resize_Rack(84, 71, 1200, (768 - 80) * 15.0, 15);
    // Here the exit button sits 15 pixels below the save button's top, at the left margin, instead
    // of below it.
    EXPECT_EQ(shortScreen.exit.top(), shortScreen.save.top() + 15);
    EXPECT_EQ(shortScreen.exit.left(), 8);
}

class RackPosColour : public ::testing::Test {
protected:
    // Session state is reset on both sides of each test, so a colour case does not see a rack or
    // open place left by another.
    void SetUp() override
    {
        SessionGlobals::reset();
        g_Conn_String = QStringLiteral("DSN=none");
        Set_Palette();
    }
    void TearDown() override
    {
        SessionGlobals::reset();
        g_Conn_String.clear();
    }
};

TEST_F(RackPosColour, Table)
{
    const QColor dark(44, 61, 77);
    struct Case {
        const char* status;
        bool back;
        const char* priority;
        QVariant run;
        QColor expected;
    };
    // Each case is status, the back flag, priority, run and colour; lower-case "ready" is not
    // READY, a run given as the text "1" counts as 1, and RETEST is dark on run 1 but yellow on
    // run 2.
    const Case cases[] = {
        {"READY", true, "NORMAL", 1, dark},
        {"READY", false, "NORMAL", 1, QColor(65, 203, 81)},
        {"READY", false, "NORMAL", 2, QColor(249, 254, 101)},
        {"READY", false, "RUSH", 2, QColor(250, 79, 176)},
        {"READY", false, "CRITICAL", 1, QColor(255, 165, 0)},
        {"READY", false, "URGENT", 3, dark},
        {"READY", false, "RETEST", 1, dark},
        {"READY", false, "RETEST", 2, QColor(249, 254, 101)},
        {"READY", false, "NORMAL", QStringLiteral("1"), QColor(65, 203, 81)},
        {"DONE", true, "RUSH", 1, dark},
        {"DONE", false, "RUSH", 1, QColor(187, 187, 187)}, // no place open
        {"", true, "", QStringLiteral(""), clr_Grey},
        {"", false, "", QStringLiteral(""), dark},
        {"ready", false, "NORMAL", 1, dark},
        {"PENDING", true, "NORMAL", QVariant(), clr_Grey},
    };
    // Every case uses place 0.
    for (const Case& c : cases)
        EXPECT_EQ(Form_Rack::Rack_Pos_Colour(0, c.back, QLatin1String(c.status), QLatin1String(c.priority), c.run),
                  c.expected)
            << c.status << " back " << c.back << " " << c.priority << " " << c.run.toString().toStdString();
}

TEST_F(RackPosColour, AReadyPlaceNeedsANumberedRun)
{
    // A READY place with an empty run throws rather than picking a colour.
    EXPECT_ANY_THROW(Form_Rack::Rack_Pos_Colour(0, false, "READY", "NORMAL", QStringLiteral("")));
}

TEST_F(RackPosColour, ADoneBorderWhileAPlaceIsOpenTellsFinishedAtLoadFromFinishedSince)
{
    auto position = [](const char* init, const char* now) {
        auto p = std::make_shared<RackPositions>();
        p->Init_Status = QLatin1String(init);
        p->Status = QLatin1String(now);
        return p;
    };
    // Place 0 was DONE at load and place 1 became DONE since; with place 1 open, only place 0
    // takes the panel fill.
    g_Current_Rack->Pos = {position("DONE", "DONE"), position("READY", "DONE")};
    g_Active_Pos = 1;
    EXPECT_EQ(Form_Rack::Rack_Pos_Colour(0, false, "DONE", "", 1), clr_Panel_Fill);
    EXPECT_EQ(Form_Rack::Rack_Pos_Colour(1, false, "DONE", "", 1), QColor(187, 187, 187));
    // An index past the positions falls back to the grey of a place finished since load.
    EXPECT_EQ(Form_Rack::Rack_Pos_Colour(2, false, "DONE", "", 1), QColor(187, 187, 187)); // no such item
    g_Active_Pos = -1;
    // With no place open, even place 0, DONE at load, is grey.
    EXPECT_EQ(Form_Rack::Rack_Pos_Colour(0, false, "DONE", "", 1), QColor(187, 187, 187));
}

TEST(PriorityDescription, FiveChoicesAndTheDefault)
{
    // Only RUSH and RETEST get their own text; NORMAL, an empty string and lower-case "rush" all
    // give the default.
    EXPECT_EQ(Form_Priority::Priority_Description("RUSH"), "Rush\r\nAll rush samples");
    EXPECT_EQ(Form_Priority::Priority_Description("RETEST"), "Retest\r\nQC related samples");
    EXPECT_EQ(Form_Priority::Priority_Description(""), "Default\r\nAll Samples");
    EXPECT_EQ(Form_Priority::Priority_Description("rush"), "Default\r\nAll Samples");
    EXPECT_EQ(Form_Priority::Priority_Description("NORMAL"), "Default\r\nAll Samples");
}

} // namespace
