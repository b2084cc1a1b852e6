#pragma once

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QString>

#include <initializer_list>

namespace Quillmere::Tasks::App::Controls {

// The named resources the controls take their look from, resolved against the widget's palette and
// font, so a theme change (a new palette) restyles every control without a second table.
//
// Brushes: "TextFillColorPrimaryBrush" (text), "TextFillColorSecondaryBrush" (text at two thirds),
// "TextFillColorDisabledBrush" (text at two fifths), "ControlFillColorDefaultBrush" (button face),
// "ControlStrokeColorDefaultBrush" (mid line, a quiet divider), "ControlStrongStrokeColorDefaultBrush"
// (the outline of a control that carries meaning, such as a check box, a radio button, a text box or
// the open card: text at three fifths, 3:1 or more against the base and window colours),
// "AccentFillColorDefaultBrush" and "AccentButtonStyle" (highlight), "FocusStrokeColorOuterBrush" (the
// keyboard focus ring: the accent, lighter on dark and darker on light), "AccentTextFillColorPrimaryBrush"
// (highlighted text), "SystemFillColorCriticalBrush" (an urgent red that reads on light and dark),
// "TextOnCriticalFillColorBrush" (text on that red: white on light, near black on dark), "TextHighlightBrush"
// (search highlight: the highlight at one third over the base), "ListViewItemBackgroundSelected" (a
// selected row: the highlight at a little over a fifth over the base, light enough that every text drawn
// for the base still reads on it). Sizes in pixels:
// "BodyTextBlockFontSize" 14, "CaptionTextBlockFontSize" 12, "SubtitleTextBlockFontSize" 20,
// "ControlCornerRadius" 4, "TodoRowMinHeight" 36 and "TodoRowWithSubtitleMinHeight" 50 (the least
// height of a list's to-do and project rows, without and with subtitles). "CodeFontFamily" is the
// system's fixed-pitch family.
class Theme {
public:
    static constexpr int TodoRowMinHeight = 36;
    static constexpr int TodoRowWithSubtitleMinHeight = 50;

    // The brush of the name; an unknown name is the palette's text brush.
    static QBrush Brush(const QString& name, const QPalette& palette);
    static QColor Color(const QString& name, const QPalette& palette) { return Brush(name, palette).color(); }

    // The contrast of two colours (WCAG relative luminance, 1 to 21).
    static double Contrast(const QColor& a, const QColor& b);
    // The ink, moved away from the grounds' lightness (lighter on dark grounds, darker on light ones)
    // only as far as it takes to read at the ratio on every ground; as it is when it reads already.
    static QColor ReadableOn(const QColor& ink, std::initializer_list<QColor> grounds, double ratio);

    // The number of the name (font sizes, corner radius); 0 for an unknown name.
    static qreal Number(const QString& name);

    // The base font at the named size (a "...FontSize" name); "CodeFontFamily" gives the fixed-pitch
    // font at the base's size.
    static QFont Font(const QString& name, const QFont& base);

    // The width a text takes, rounded up: an integer advance can fall short of the painted text by
    // a fraction, which would elide a text that fits.
    static int TextWidth(const QFontMetrics& metrics, const QString& text)
    {
        return metrics.horizontalAdvance(text) + 2;
    }
};

} // namespace Quillmere::Tasks::App::Controls
