// WCAG contrast between two colours (relative luminance), for tests that judge what the theme paints.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <QHash>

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

// A colour with transparency as it shows over the background.
inline QColor Over(const QColor& top, const QColor& background)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + background.redF() * (1 - a),
                            top.greenF() * a + background.greenF() * (1 - a),
                            top.blueF() * a + background.blueF() * (1 - a));
}

// The strongest contrast any pixel of the region (clipped to the image) has against the ground: what
// a line drawn there shows at its best.
inline double StrongestIn(const QImage& image, const QRect& region, const QColor& ground)
{
    double strongest = 1;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), ground));
    return strongest;
}

// The colour most pixels of the region (clipped to the image) have: the ground a text or a mark
// stands on, as painted. Invalid for an empty region.
inline QColor CommonestIn(const QImage& image, const QRect& region)
{
    QHash<QRgb, int> counts;
    const QRect inside = region.intersected(image.rect());
    QRgb commonest = 0;
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int count = ++counts[pixel];
            if (count > most) {
                most = count;
                commonest = pixel;
            }
        }
    return most > 0 ? QColor::fromRgb(commonest) : QColor();
}

} // namespace Quillmere::Testing
