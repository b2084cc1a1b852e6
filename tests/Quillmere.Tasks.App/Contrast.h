// WCAG contrast between two colours (relative luminance), for tests that judge what the theme paints.
#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Quillmere::Testing {

inline double LuminanceChannel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

inline double Luminance(const QColor& color)
{
    return 0.2126 * LuminanceChannel(color.redF()) + 0.7152 * LuminanceChannel(color.greenF()) +
           0.0722 * LuminanceChannel(color.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double x = Luminance(a);
    const double y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace Quillmere::Testing
