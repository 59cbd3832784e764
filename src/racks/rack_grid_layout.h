#pragma once

#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

// The rack screen's arithmetic without a window: where the grid of 20
// places, its frame and panel, and the buttons around them stand, in the
// rack screen's pixels, for a cell size. Computed once at the screen's load.
namespace RackGridLayout {

// The screen's design values, pixels.
struct Design {
    QPoint panel{8, 72};              // the panel keeps its left and top
    QPoint holder{13, 108};           // before it moves down by 20
    int holderBorder = 2;
    int sampleBorder = 10;
    int sampleLabelHeight = 73;
    int infoHeight = 25;
    int resultHeight = 25;
    QSize icon{32, 26};
    QSize nav{42, 42};
    QSize date{225, 25};
    QSize status{281, 25};
    QSize save{80, 60};
    QSize exit{66, 30};
    QSize exitLabel{81, 49};
    QRect activeWoShape{336, 16, 145, 41};
    QRect activeWoLabel{336, 24, 145, 25};
    int gap = 10; // between the refusal text and the buttons beside it
};

struct Cell {
    QRect sample; // the box, and the work-order label over it
    QRect info;
    QRect result;
    QRect screenIcon;
    QRect waterIcon;
    QRect pictureIcon;
};

struct Layout {
    QRect panel;
    QRect holder;
    std::array<Cell, 20> cells;
    std::array<QRect, 3> nav; // PREV, NEXT, FIND
    QRect date;
    QRect status;
    int rackRight = 0;        // b: 15 right of the panel
    std::int16_t g_Rack_Right = 0; // where the testing screen starts
    QRect save;
    QRect exit;
    QRect exitLabel;
    QRect activeWoShape;
    QRect activeWoLabel;
    // Below the panel, left of the save button (and right of the exit
    // button where that shares the row): why the rack is not this station's.
    QRect refusal;
};

// The layout for cells of w by h pixels on a rack screen whose top and
// height (both twips) and vertical twips per pixel are given (the exit
// button sits four of its heights above the screen's bottom). Where that
// would put the exit button on the panel or below the screen (a display
// shorter than the station's 1024 lines), it stands beside the save button.
Layout Resize_Rack(int w, int h, double formTopTwips, double formHeightTwips, double twipsPerPixelY,
                   const Design& design = Design());

// The cell size for a rack screen `screenHeight` pixels tall: the asked size
// whenever the panel and the save button below it fit on the screen;
// otherwise the tallest cell that lets them fit, with the asked proportions.
QSize fittedCell(QSize asked, int screenHeight, const Design& design = Design());

} // namespace RackGridLayout
