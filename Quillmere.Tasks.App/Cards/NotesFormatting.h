#pragma once

#include <QBrush>
#include <QColor>

#include <optional>

class QWidget;

namespace Quillmere::Tasks::App::Controls {

// The three brushes the notes box is styled with, set on it as dynamic properties ("LinkForeground",
// "MarkerForeground", "CanvasBackground"; QBrush values; the editor re-formats when one changes), and
// the colour arithmetic that turns a translucent brush into the opaque colour text is drawn in.
// Colours are ARGB with 8-bit channels; every rounding is to nearest, ties to even.
class NotesFormatting {
public:
    static constexpr const char* LinkForeground = "LinkForeground";
    static constexpr const char* MarkerForeground = "MarkerForeground";
    static constexpr const char* CanvasBackground = "CanvasBackground";

    static std::optional<QBrush> GetLinkForeground(const QWidget* box);
    static std::optional<QBrush> GetMarkerForeground(const QWidget* box);
    static std::optional<QBrush> GetCanvasBackground(const QWidget* box);
    static void SetLinkForeground(QWidget* box, const QBrush& brush);
    static void SetMarkerForeground(QWidget* box, const QBrush& brush);
    static void SetCanvasBackground(QWidget* box, const QBrush& brush);

    // The colour with its alpha replaced by round(opacity x alpha), 255 at most.
    static QColor BrushColor(const QColor& color, qreal opacity = 1.0);
    // Source-over compositing of top over bottom; the top colour when both are fully transparent.
    static QColor Over(const QColor& top, const QColor& bottom);
    // The brush's colour made opaque: put over each filled background on the way up from the element
    // while it is not opaque, then over the element's canvas background (its base colour when none).
    static QColor NativeColor(const QWidget* element, const QBrush& brush);
};

} // namespace Quillmere::Tasks::App::Controls
