/*
 * Converts twips to whole pixels for the installed display, which by default is the primary
 * screen. Twips per pixel come from a positive override, otherwise from the screen's logical dpi,
 * otherwise 15 when there is no GUI application or screen. Results round half to even.
 */
#include "common/display_metrics.h"

#include "common/seam.h"
#include "common/textrules.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
using Instance = SeamInstance<DisplayMetrics, ScreenMetrics>;

constexpr double kTwipsPerInch = 1440.0;
constexpr double kStandardTwipsPerPixel = 15.0;

QScreen* primary()
{
    // Only a QGuiApplication has screens, so a plain core application, or none, gives nullptr and
    // sends callers to their fallbacks.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}
} // namespace

int DisplayMetrics::toPixelsX(double twips) const
{
    // Example: 37.5 twips at 15 per pixel is 2.5, which rounds to 2 rather than 3. 1500 twips
    // gives 100.
    return static_cast<int>(TextRules::roundHalfEven(twips / twipsPerPixelX()));
}

int DisplayMetrics::toPixelsY(double twips) const
{
    return static_cast<int>(TextRules::roundHalfEven(twips / twipsPerPixelY()));
}

QRect DisplayMetrics::toPixels(double left, double top, double width, double height) const
{
    return QRect(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
}

DisplayMetrics& DisplayMetrics::current()
{
    return *Instance::get();
}

std::unique_ptr<DisplayMetrics> DisplayMetrics::install(std::unique_ptr<DisplayMetrics> metrics)
{
    return Instance::install(std::move(metrics));
}

ScreenMetrics::ScreenMetrics(double twipsPerPixelOverride)
    : m_override(twipsPerPixelOverride)
{
}

double ScreenMetrics::twipsPerPixelX() const
{
    if (m_override > 0)
        return m_override;
    QScreen* screen = primary();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 0;
    // An inch is 1440 twips, so 96 dpi gives 1440 / 96 = 15 and 120 dpi gives 12.
    return dpi > 0 ? kTwipsPerInch / dpi : kStandardTwipsPerPixel;
}

double ScreenMetrics::twipsPerPixelY() const
{
    if (m_override > 0)
        return m_override;
    QScreen* screen = primary();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0;
    return dpi > 0 ? kTwipsPerInch / dpi : kStandardTwipsPerPixel;
}

QSize ScreenMetrics::pixelSize() const
{
    QScreen* screen = primary();
    // Without a screen, a display of 1280 x 1024 pixels is assumed.
    return screen ? screen->geometry().size() : QSize(1280, 1024);
}

ScopedFixedMetrics::ScopedFixedMetrics(QSize pixels, double twipsPerPixel)
{
    m_previous = DisplayMetrics::install(std::make_unique<FixedMetrics>(pixels, twipsPerPixel));
}

ScopedFixedMetrics::~ScopedFixedMetrics()
{
    DisplayMetrics::install(std::move(m_previous));
}
