#include "racks/rack_grid_layout.h"

#include "common/textrules.h"

namespace RackGridLayout {

namespace {
int whole(double value)
{
    return static_cast<int>(TextRules::roundHalfEven(value));
}
} // namespace

Layout Resize_Rack(int w, int h, double formTopTwips, double formHeightTwips, double twipsPerPixelY,
                   const Design& design)
{
    Layout out;

    // The frame moves down by 20; the places stand 15 apart and 15 inside it.
    const int T = design.holder.y() + 20;
    const int L = design.holder.x();
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 4; ++c) {
            const int i = 4 * (r - 1) + (c - 1);
            const int y = whole(T + 15.0 * r + static_cast<double>(h) * (r - 1));
            const int x = whole(L + 15.0 + (c - 1) * (w + 15.0));
            Cell& cell = out.cells[i];
            // The result line sits at the bottom of the designed label,
            // inside the box's border; the weight 1.25 lines above it.
            const int resultTop = y + design.sampleLabelHeight - design.sampleBorder - design.resultHeight;
            const int infoTop = whole(resultTop - 1.25 * design.infoHeight);
            cell.sample = QRect(x, y, w, h);
            cell.result = QRect(x, resultTop, w, design.resultHeight);
            cell.info = QRect(x, infoTop, w, design.infoHeight);
            // Icons along the bottom of the cell.
            const int iconTop = y + h - design.icon.height() - 7;
            cell.screenIcon = QRect(QPoint(x + 7, iconTop), design.icon);
            cell.waterIcon = QRect(QPoint(cell.screenIcon.left() + design.icon.width() + 2, iconTop), design.icon);
            cell.pictureIcon = QRect(QPoint(cell.waterIcon.left() + design.icon.width() + 2, iconTop), design.icon);
        }
    }

    out.holder = QRect(L, T, 4 * w + 75, 5 * h + 90);
    out.panel = QRect(design.panel, QSize(out.holder.width() + 10, out.holder.height() + 83));

    // The date at the panel's bottom right corner, the status at its left.
    out.date = QRect(QPoint(out.panel.x() + out.panel.width() - design.date.width() - 5,
                            out.panel.y() + out.panel.height() - design.date.height()),
                     design.date);
    out.status = QRect(QPoint(out.panel.x() + 5, out.date.y()), design.status);

    out.rackRight = out.panel.x() + out.panel.width() + 15;

    // PREV, NEXT, FIND in one row, right-aligned in the frame, in the band
    // between the panel's top and the frame's top.
    const int navTop = whole(out.panel.y() + (out.holder.y() - out.panel.y()) / 2.0 - design.nav.height() / 2.0);
    const int findLeft = out.holder.x() + out.holder.width() - design.holderBorder - design.nav.width();
    const int nextLeft = findLeft - (design.nav.width() + 5);
    const int prevLeft = nextLeft - (design.nav.width() + 5);
    out.nav = {QRect(QPoint(prevLeft, navTop), design.nav), QRect(QPoint(nextLeft, navTop), design.nav),
               QRect(QPoint(findLeft, navTop), design.nav)};

    out.g_Rack_Right = static_cast<std::int16_t>(out.rackRight + 30);

    out.save = QRect(QPoint(whole(out.rackRight - 1.2 * design.save.width()), out.panel.y() + out.panel.height() + 20),
                     design.save);

    // The exit button four of its heights above the screen's bottom, at
    // the panel's left; its label centred on it.
    const int exitTop =
        whole(whole((formHeightTwips - formTopTwips) / twipsPerPixelY) - 4.0 * design.exit.height());
    out.exit = QRect(QPoint(out.panel.x(), exitTop), design.exit);
    // A short display puts that height on the panel (or the grid): the
    // exit button then shares the save button's row, at the panel's left.
    const int screenHeight = whole(formHeightTwips / twipsPerPixelY);
    auto exitLabelFor = [&](const QRect& exit) {
        return QRect(QPoint(whole(exit.x() + design.exit.width() / 2.0 - design.exitLabel.width() / 2.0),
                            whole(exit.y() + design.exit.height() / 2.0 - design.exitLabel.height() / 2.0)),
                     design.exitLabel);
    };
    out.exitLabel = exitLabelFor(out.exit);
    const QRect exitArea = out.exit.united(out.exitLabel);
    const bool exitBesideSave = exitArea.intersects(out.panel) || exitArea.bottom() >= screenHeight;
    if (exitBesideSave) {
        out.exit.moveTop(whole(out.save.top() + (design.save.height() - design.exit.height()) / 2.0));
        out.exitLabel = exitLabelFor(out.exit);
    }

    // The refusal text takes the save button's row up to the button, right
    // of the exit button where that shares the row, else above it.
    out.refusal = QRect(QPoint(out.panel.x(), out.save.top()),
                        QPoint(out.save.left() - 1 - design.gap, out.save.bottom()));
    const QRect exitNow = out.exit.united(out.exitLabel);
    if (exitBesideSave)
        out.refusal.setLeft(exitNow.right() + 1 + design.gap);
    else if (out.refusal.intersects(exitNow))
        out.refusal.setBottom(exitNow.top() - 1);

    out.activeWoShape = design.activeWoShape;
    out.activeWoShape.moveLeft(out.panel.x() + out.panel.width() - design.activeWoShape.width());
    out.activeWoLabel = design.activeWoLabel;
    out.activeWoLabel.moveLeft(out.activeWoShape.x());
    return out;
}

QSize fittedCell(QSize asked, int screenHeight, const Design& design)
{
    // The save button's bottom and a small margin must stay on the screen;
    // the panel grows by five cell heights per pixel of cell height.
    constexpr int kBottomMargin = 5;
    const Layout designed = Resize_Rack(asked.width(), asked.height(), 0, screenHeight, 1, design);
    const int overflow = designed.save.bottom() + 1 + kBottomMargin - screenHeight;
    if (overflow <= 0)
        return asked;
    const int h = asked.height() - (overflow + 4) / 5;
    const int w = whole(static_cast<double>(h) * asked.width() / asked.height());
    return QSize(w, h);
}

} // namespace RackGridLayout
