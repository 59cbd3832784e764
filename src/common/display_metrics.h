#pragma once

#include <QRect>
#include <memory>

// The display the station runs on: its size in twips and its twips per
// pixel (15 on a standard 96-dpi display). Screens place their controls in
// twips or pixels; every conversion to whole pixels rounds half to even.
class DisplayMetrics {
public:
    virtual ~DisplayMetrics() = default;

    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    // The display's size in pixels.
    virtual QSize pixelSize() const = 0;

    // The display's width and height in twips.
    double widthTwips() const { return pixelSize().width() * twipsPerPixelX(); }
    double heightTwips() const { return pixelSize().height() * twipsPerPixelY(); }

    int toPixelsX(double twips) const;
    int toPixelsY(double twips) const;
    double toTwipsX(int pixels) const { return pixels * twipsPerPixelX(); }
    double toTwipsY(int pixels) const { return pixels * twipsPerPixelY(); }
    // A rectangle given in twips (left, top, width, height), in pixels.
    QRect toPixels(double left, double top, double width, double height) const;

    static DisplayMetrics& current();
    static std::unique_ptr<DisplayMetrics> install(std::unique_ptr<DisplayMetrics> metrics);
};

// Production: the primary screen; an override of the twips per pixel (from
// the settings) replaces the screen's own when it is above 0.
class ScreenMetrics : public DisplayMetrics {
public:
    explicit ScreenMetrics(double twipsPerPixelOverride = 0);
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    QSize pixelSize() const override;

private:
    double m_override;
};

// Tests and fixed deployments: a display of a given size.
class FixedMetrics : public DisplayMetrics {
public:
    FixedMetrics(QSize pixels = QSize(1280, 1024), double twipsPerPixel = 15)
        : m_size(pixels), m_tpp(twipsPerPixel) {}
    double twipsPerPixelX() const override { return m_tpp; }
    double twipsPerPixelY() const override { return m_tpp; }
    QSize pixelSize() const override { return m_size; }

private:
    QSize m_size;
    double m_tpp;
};

// Installs a fixed 1280 x 1024 display at 15 twips per pixel for a scope.
class ScopedFixedMetrics {
public:
    explicit ScopedFixedMetrics(QSize pixels = QSize(1280, 1024), double twipsPerPixel = 15);
    ~ScopedFixedMetrics();
    ScopedFixedMetrics(const ScopedFixedMetrics&) = delete;
    ScopedFixedMetrics& operator=(const ScopedFixedMetrics&) = delete;

private:
    std::unique_ptr<DisplayMetrics> m_previous;
};
