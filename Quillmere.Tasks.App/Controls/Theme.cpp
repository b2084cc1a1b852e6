/*
 * Resolves resource names to brushes, numbers and fonts from the palette and font passed in, and
 * measures or adjusts the contrast of colours. Nothing is kept between calls, so a new palette
 * takes effect only when the caller asks again. Brush mixes or picks palette colours by name, Font
 * takes its sizes from Number, and ReadableOn steps an ink towards white or black with Contrast as
 * its test.
 */
#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace Quillmere::Tasks::App::Controls {

namespace {

// The share is the weight of top: 1 gives top, 0 gives base. Alpha is ignored and the result is
// opaque.
QColor Blend(const QColor& top, const QColor& base, qreal share)
{
    return QColor::fromRgbF(top.redF() * share + base.redF() * (1 - share),
                            top.greenF() * share + base.greenF() * (1 - share),
                            top.blueF() * share + base.blueF() * (1 - share));
}

// ThemeService tells light from dark by the same role and the same limit of 128; if the two
// differed, inks and brushes could disagree about one palette.
bool IsDark(const QPalette& palette)
{
    return palette.color(QPalette::Base).lightness() < 128;
}

double Luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

// The lighter colour goes on top of the fraction, so argument order does not matter: equal colours
// give 1, black and white 1.05 / 0.05 = 21.
double Theme::Contrast(const QColor& a, const QColor& b)
{
    const double x = Luminance(a);
    const double y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor Theme::ReadableOn(const QColor& ink, std::initializer_list<QColor> grounds, double ratio)
{
    if (grounds.size() == 0)
        return ink;
    double darkness = 0;
    for (const QColor& ground : grounds)
        darkness += Luminance(ground);
    // Around luminance 0.18 both ends contrast about equally: white gives 1.05 / 0.23 = 4.57,
    // black 0.23 / 0.05 = 4.6. Below it white has more room, above it black.
    const QColor away = darkness / static_cast<double>(grounds.size()) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    const auto reads = [&](const QColor& color) {
        for (const QColor& ground : grounds)
            if (Contrast(color, ground) < ratio)
                return false;
        return true;
    };
    // Whole 8-bit channels, as a painted pixel holds them, checked as they will be painted.
    for (int step = 0; step <= 20; ++step) {
        // Step 0 is the ink itself and each later step mixes in 5% more of away, so the first
        // colour that reads is the closest one tried.
        const QColor color = QColor(Blend(away, ink, step / 20.0).rgb());
        if (reads(color))
            return color;
    }
    // Reached when even pure white or black misses the ratio on some ground, so the ratio is not
    // guaranteed.
    return away;
}

QBrush Theme::Brush(const QString& name, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // With text at 240 and base at 35 per channel this gives 240 * 0.66 + 35 * 0.34, about 170.
    if (name == u"TextFillColorSecondaryBrush")
        return Blend(text, base, 0.66);
    if (name == u"TextFillColorDisabledBrush")
        return Blend(text, base, 0.4);
    if (name == u"ControlFillColorDefaultBrush")
        return palette.brush(QPalette::Button);
    if (name == u"ControlStrokeColorDefaultBrush")
        return palette.brush(QPalette::Mid);
    if (name == u"ControlStrongStrokeColorDefaultBrush")
        return Blend(text, base, 0.6);
    if (name == u"AccentFillColorDefaultBrush" || name == u"AccentButtonStyle")
        return palette.brush(QPalette::Highlight);
    if (name == u"FocusStrokeColorOuterBrush") {
        // The accent moved away from the page's lightness, so the ring reads at 3:1 on rows, pages and
        // the shaded pane alike.
        const QColor accent = palette.color(QPalette::Highlight);
        // Whole 8-bit channels, as a painted pixel holds them.
        return QColor((IsDark(palette) ? accent.lighter(120) : accent.darker(120)).rgb());
    }
    if (name == u"AccentTextFillColorPrimaryBrush")
        return palette.brush(QPalette::HighlightedText);
    if (name == u"SystemFillColorCriticalBrush")
        return IsDark(palette) ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C);
    if (name == u"TextOnCriticalFillColorBrush")
        return IsDark(palette) ? QColor(0x1A, 0x1A, 0x1A) : QColor(Qt::white);
    if (name == u"TextHighlightBrush")
        return Blend(palette.color(QPalette::Highlight), base, 0.33);
    if (name == u"ListViewItemBackgroundSelected")
        return Blend(palette.color(QPalette::Highlight), base, 0.22);
    // "TextFillColorPrimaryBrush" has no branch of its own and is answered here, together with
    // unknown names.
    return palette.brush(QPalette::Text);
}

qreal Theme::Number(const QString& name)
{
    if (name == u"BodyTextBlockFontSize")
        return 14;
    if (name == u"CaptionTextBlockFontSize")
        return 12;
    if (name == u"SubtitleTextBlockFontSize")
        return 20;
    if (name == u"ControlCornerRadius")
        return 4;
    if (name == u"TodoRowMinHeight")
        return TodoRowMinHeight;
    if (name == u"TodoRowWithSubtitleMinHeight")
        return TodoRowWithSubtitleMinHeight;
    return 0;
}

QFont Theme::Font(const QString& name, const QFont& base)
{
    if (name == u"CodeFontFamily") {
        QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A QFont holds its size in pixels or in points and reports -1 for the other, so the unit
        // the base uses is the one carried over.
        if (base.pixelSize() > 0)
            code.setPixelSize(base.pixelSize());
        else
            code.setPointSizeF(base.pointSizeF());
        return code;
    }
    QFont font = base;
    // Number answers 0 for a name it does not know, and the base font then keeps its size.
    if (const qreal size = Number(name); size > 0)
        font.setPixelSize(qRound(size));
    return font;
}

} // namespace Quillmere::Tasks::App::Controls
