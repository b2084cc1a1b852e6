#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

// Where the secondary windows open: a window of a size in device-independent pixels centred on the
// work area of the display under the mouse pointer, as a rectangle in physical pixels.
class PointerMonitor {
public:
    // What the placement reads of the display under the pointer: its work area in physical pixels and
    // its logical DPI (none when it cannot be read).
    struct Display {
        QRect WorkArea;
        std::optional<double> Dpi;
        // The display's device pixel ratio: physical pixels divided by it give Qt's logical geometry.
        double DevicePixelRatio = 1.0;
    };

    // The screens as the placement sees them; tests give their own.
    class IScreens {
    public:
        virtual ~IScreens() = default;
        // The display under the pointer (the nearest one when the pointer is on none).
        virtual Display AtPointer() const = 0;
        // The display at a physical point (the nearest one when the point is on none).
        virtual Display At(QPoint physicalPoint) const = 0;
    };

    struct Placement {
        double Scale = 1.0;
        // X, Y, width and height in physical pixels.
        std::int32_t X = 0;
        std::int32_t Y = 0;
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        // The device pixel ratio of the display, to turn the rectangle into Qt's geometry.
        double DevicePixelRatio = 1.0;

        QRect Physical() const { return {X, Y, Width, Height}; }
        // The rectangle divided by the device pixel ratio, for QWidget::setGeometry.
        QRect Logical() const;
        bool operator==(const Placement&) const = default;
    };

    // The pure rule: scale = DPI / 96 (1.0 without a DPI), width and height = round(scale x size) with
    // halves to even (2^31 and more clamp to 2147483647, a non-number gives 0), then centred on the
    // work area with integer division truncating toward zero (a window larger than the work area
    // starts left of or above it).
    static Placement Centered(double width, double height, const Display& display);
    // The same on the display under the pointer of the given screens (the Qt screens when none).
    static Placement Centered(double width, double height, const IScreens* screens = nullptr);

    // The rounding step alone (halves to even, clamped, NaN 0).
    static std::int32_t ToPixels(double value);

    // The Qt screens: QCursor::pos, QGuiApplication::screenAt with the nearest screen as fallback,
    // availableGeometry and the logical DPI, in physical pixels.
    static const IScreens& QtScreens();
};

} // namespace Quillmere::Tasks::App
