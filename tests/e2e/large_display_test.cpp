// The station on a display of 2560 x 1440 (offscreen), scaled up the way
// the program scales it: the screens stand where the layout arithmetic
// says, scaled as one, inside the display, and a touch at a control's
// place on the display reaches that control.

#include "common/display_scale.h"
#include "e2e/e2e_fixture.h"
#include "racks/rack_grid_layout.h"
#include "testing/sample_screen_layout.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cmath>

namespace {

const QSize kDisplay(2560, 1440);

class LargeDisplay : public EndToEnd {
protected:
    void SetUp() override
    {
        lab.useAsStation();
        station = std::make_unique<StationHands>(QStringLiteral(E2E_RUN_FOLDER), share.path(), QStringLiteral(CONVERT_EXE),
                                                 2, DisplayScale::screenSizeFor(kDisplay));
    }

    // Where a control stands on the display, in the display's own pixels.
    static QRect onDisplay(const QWidget* control, double factor)
    {
        const QRectF screens(control->mapToGlobal(QPointF(0, 0)), control->size());
        return QRectF(screens.topLeft() * factor, screens.size() * factor).toRect();
    }

    static QRect scaled(const QRect& screens, double factor)
    {
        return QRectF(QPointF(screens.topLeft()) * factor, QSizeF(screens.size()) * factor).toRect();
    }

    // Touches the display at pixel `point`, as the touch screen would: Qt
    // gives it to whichever window and control stand there.
    static void touchDisplay(QWidget* window, QPoint point, double factor)
    {
        const QPoint screens(static_cast<int>(std::lround(point.x() / factor)),
                             static_cast<int>(std::lround(point.y() / factor)));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(screens));
    }
};

TEST_F(LargeDisplay, ScreensScaleAsOneAndATouchLandsWhereTheLayoutSays)
{
    const double factor = DisplayScale::factorFor(kDisplay);
    const QSize screens = DisplayScale::screenSizeFor(kDisplay);
    ASSERT_GT(factor, 1);
    // Qt scales by the program's factor, and the screens see the size the
    // arithmetic says (the fixed display of the test is that size).
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->devicePixelRatio(), factor);
    ASSERT_EQ(screen->geometry().size(), screens);
    const ScreenMetrics real;
    EXPECT_EQ(real.pixelSize(), DisplayMetrics::current().pixelSize());
    EXPECT_EQ(real.twipsPerPixelX(), DisplayMetrics::current().twipsPerPixelX());

    StationHands& s = *station;
    s.logIn(QStringLiteral("anna1001"));
    ASSERT_TRUE(s.rack()->isVisible());
    Form_Rack& rack = *s.rack();
    Form_Test& test = *s.test();
    // Both screens' windows are drawn at the display's resolution.
    EXPECT_EQ(rack.windowHandle()->devicePixelRatio(), factor);
    EXPECT_EQ(test.windowHandle()->devicePixelRatio(), factor);

    // The arithmetic for this display: the rack screen below the header,
    // the testing screen beside the rack grid.
    const int headerHeight = s.header()->height();
    const int rackHeight = screens.height() - headerHeight;
    const QSize cell = RackGridLayout::fittedCell(QSize(100, 85), rackHeight);
    const auto grid =
        RackGridLayout::Resize_Rack(cell.width(), cell.height(), headerHeight * 15.0, rackHeight * 15.0, 15);
    SampleScreenLayout::Input in;
    in.displayWidthTwips = screens.width() * 15.0;
    in.displayHeightTwips = screens.height() * 15.0;
    in.rackRight = grid.g_Rack_Right;
    in.headerHeightTwips = headerHeight * 15.0;
    in.station = QStringLiteral("VISUAL");
    const SampleScreenLayout::Result layout = SampleScreenLayout::compute(in);
    const QPoint rackCorner(0, headerHeight);
    const QPoint testCorner(qRound(layout.formLeft / 15), 0);

    const QRect display(QPoint(0, 0), kDisplay);
    const std::vector<std::pair<const QWidget*, QRect>> controls = {
        {rack.lbl_sample[0], grid.cells[0].sample.translated(rackCorner)},
        {rack.lbl_sample[19], grid.cells[19].sample.translated(rackCorner)},
        {rack.img_save, grid.save.translated(rackCorner)},
        {rack.img_Exit, grid.exit.translated(rackCorner)},
        {test.img_opt[3], layout.at(SampleScreenLayout::arrayName("img_opt", 3)).rect.translated(testCorner)},
        {test.lbl_Capture, layout.at("lbl_Capture").rect.translated(testCorner)},
        {test.frame_cat_pics, layout.at("frame_cat_pics").rect.translated(testCorner)},
        {test.img_color, layout.at("img_color").rect.translated(testCorner)},
    };
    for (const auto& [control, expected] : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect there = onDisplay(control, factor);
        EXPECT_EQ(there, scaled(expected, factor));
        EXPECT_TRUE(display.contains(there));
    }
    // Scaled as one: a place keeps the designed cell's proportions.
    EXPECT_EQ(cell, QSize(100, 85));
    // The wide display's width went to the photographs.
    EXPECT_GT(test.img_color->width(), 2 * 240);

    // A touch at the middle of place 5 on the display opens place 5; one on
    // the silt button and then on the fourth reference picture rates it.
    touchDisplay(&rack, onDisplay(rack.lbl_sample[5], factor).center(), factor);
    EXPECT_EQ(g_Active_Pos, 5);
    touchDisplay(&test, onDisplay(test.img_opt[3], factor).center(), factor);
    touchDisplay(&test, onDisplay(test.lbl_pic[3], factor).center(), factor);
    ASSERT_NE(s.record(5), nullptr);
    EXPECT_EQ(test.lbl_Scrn_Value[3]->text(), s.record(5)->Silt);
    EXPECT_FALSE(s.record(5)->Silt.isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    // An offscreen display of the large size, scaled before the
    // application starts, as the program does.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("display.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(QStringLiteral(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": %1, "height": %2,
                                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(kDisplay.width())
                   .arg(kDisplay.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qunsetenv("QT_SCALE_FACTOR");
    DisplayScale::applyBeforeStart(argc, argv);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
