/*
 * Chooses one scale factor for a display larger than 1280 x 1024 in both directions. It hands the
 * factor to Qt through QT_SCALE_FACTOR before the real application is built.
 */
#include "common/display_scale.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace DisplayScale {

double factorFor(QSize pixels)
{
    const double byWidth = static_cast<double>(pixels.width()) / kDesignSize.width();
    const double byHeight = static_cast<double>(pixels.height()) / kDesignSize.height();
    // Example: 2560 x 1440 gives 2.0 by width and 1.40625 by height. The smaller one keeps both
    // designed sides on the display. A display smaller on either side stays at 1.
    return std::max(1.0, std::min(byWidth, byHeight));
}

QSize screenSizeFor(QSize pixels)
{
    const double factor = factorFor(pixels);
    // Continuing the example, 2560 / 1.40625 rounds to 1820 and 1440 / 1.40625 is 1024.
    return QSize(static_cast<int>(std::lround(pixels.width() / factor)),
                 static_cast<int>(std::lround(pixels.height() / factor)));
}

void applyBeforeStart(int argc, char** argv)
{
    for (const char* chosen : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"})
        if (!qEnvironmentVariableIsEmpty(chosen))
            return;
    QSize pixels;
    {
        // The probe may take Qt's own options out of its copy of the
        // arguments; the real application gets them all again.
        int probeArgc = argc;
        std::vector<char*> probeArgv(argv, argv + argc);
        probeArgv.push_back(nullptr);
        // The probe is destroyed at the end of this block, before the caller builds its own
        // application. With no screen the size stays empty, the factor is 1, and nothing is set.
        QGuiApplication probe(probeArgc, probeArgv.data());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            pixels = screen->geometry().size();
    }
    const double factor = factorFor(pixels);
    if (factor > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 17));
}

} // namespace DisplayScale
