/*
 * Computes where a window goes when centred on a display, in physical pixels. A QScreen is turned
 * into a Display with a physical work area, DPI and ratio; Centered does its arithmetic on that
 * alone, and Placement::Logical converts the result back to Qt's units. Screen access sits behind
 * IScreens, so the arithmetic can run without real screens.
 */
#include "Quillmere.Tasks.App/Platform/PointerMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace Quillmere::Tasks::App {

namespace {

// Qt's screen geometry is logical; the placement works in physical pixels like the system it follows.
QRect ToPhysical(const QRect& logical, double ratio)
{
    // Each value is rounded separately, halves away from zero: x = 10 at ratio 1.25 is 12.5 and
    // becomes 13.
    return {static_cast<int>(std::lround(logical.x() * ratio)), static_cast<int>(std::lround(logical.y() * ratio)),
            static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

QScreen* Nearest(QPoint logicalPoint)
{
    if (QScreen* screen = QGuiApplication::screenAt(logicalPoint))
        return screen;
    // Stays null when there is no screen at all; DisplayOf then returns its defaults.
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        // The gap on each axis is 0 within the screen's span. For a 1920 x 1080 screen at the
        // origin, right() is 1919 and bottom() 1079, so the point (1929, 1099) gives 10 and 20, a
        // squared distance of 500.
        const qint64 dx = logicalPoint.x() < g.left()    ? g.left() - logicalPoint.x()
                          : logicalPoint.x() > g.right() ? logicalPoint.x() - g.right()
                                                         : 0;
        const qint64 dy = logicalPoint.y() < g.top()      ? g.top() - logicalPoint.y()
                          : logicalPoint.y() > g.bottom() ? logicalPoint.y() - g.bottom()
                                                          : 0;
        const qint64 distance = dx * dx + dy * dy;
        // The strict comparison keeps the earlier screen in the list on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = screen;
        }
    }
    return best;
}

PointerMonitor::Display DisplayOf(QScreen* screen)
{
    PointerMonitor::Display display;
    if (screen == nullptr)
        return display;
    display.DevicePixelRatio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    display.WorkArea = ToPhysical(screen->availableGeometry(), display.DevicePixelRatio);
    const double dpi = screen->logicalDotsPerInchX();
    // Logical DPI excludes the pixel ratio, so the two are multiplied: 96 at ratio 1.5 gives 144.
    // An unusable reading leaves Dpi unset, and Centered then uses scale 1.0.
    if (std::isfinite(dpi) && dpi > 0)
        display.Dpi = dpi * display.DevicePixelRatio;
    return display;
}

class QtScreenList final : public PointerMonitor::IScreens {
public:
    PointerMonitor::Display AtPointer() const override { return DisplayOf(Nearest(QCursor::pos())); }
    PointerMonitor::Display At(QPoint physicalPoint) const override
    {
        // The screens' own ratios differ; the primary screen's ratio maps the point back well enough to
        // find the display it lies on.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const double ratio = primary != nullptr && primary->devicePixelRatio() > 0 ? primary->devicePixelRatio() : 1.0;
        return DisplayOf(
            Nearest(QPoint(static_cast<int>(physicalPoint.x() / ratio), static_cast<int>(physicalPoint.y() / ratio))));
    }
};

} // namespace

QRect PointerMonitor::Placement::Logical() const
{
    const double ratio = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
    // The position truncates while the size rounds: at ratio 2, X = 101 becomes 50 but Width = 101
    // becomes 51.
    return {static_cast<int>(X / ratio), static_cast<int>(Y / ratio), static_cast<int>(std::lround(Width / ratio)),
            static_cast<int>(std::lround(Height / ratio))};
}

std::int32_t PointerMonitor::ToPixels(double value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value); // the default rounding mode: halves to even
    // The limits are checked as doubles, since casting an out-of-range double to an integer is
    // undefined.
    if (rounded >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::max();
    if (rounded < -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

PointerMonitor::Placement PointerMonitor::Centered(double width, double height, const Display& display)
{
    Placement placement;
    // At 144 DPI the scale is 1.5, so 400 x 300 becomes 600 x 450. On a 1920 x 1040 work area at
    // the origin that gives X = 660 and Y = 295.
    placement.Scale = display.Dpi ? *display.Dpi / 96.0 : 1.0;
    placement.Width = ToPixels(placement.Scale * width);
    placement.Height = ToPixels(placement.Scale * height);
    const QRect& area = display.WorkArea;
    // 64-bit arithmetic: a clamped size must not overflow; C++ division truncates toward zero.
    placement.X = static_cast<std::int32_t>(area.x() + (static_cast<std::int64_t>(area.width()) - placement.Width) / 2);
    // A height of 1101 on a work area of 1000 gives -101 / 2 = -50, so the window starts 50 pixels
    // above the area.
    placement.Y =
        static_cast<std::int32_t>(area.y() + (static_cast<std::int64_t>(area.height()) - placement.Height) / 2);
    placement.DevicePixelRatio = display.DevicePixelRatio;
    return placement;
}

PointerMonitor::Placement PointerMonitor::Centered(double width, double height, const IScreens* screens)
{
    const IScreens& source = screens != nullptr ? *screens : QtScreens();
    return Centered(width, height, source.AtPointer());
}

const PointerMonitor::IScreens& PointerMonitor::QtScreens()
{
    static const QtScreenList screens;
    return screens;
}

} // namespace Quillmere::Tasks::App
