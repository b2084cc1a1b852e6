/*
 * Stores the notes box's brushes as dynamic properties and flattens translucent colours into
 * opaque ones. NativeColor takes the brush's colour through BrushColor, then lays it with Over on
 * one background after another while walking up the parents, and falls back to the canvas brush if
 * it is still translucent. The getters accept a null box; the setters need a widget.
 */
#include "Quillmere.Tasks.App/Cards/NotesFormatting.h"

#include <QAbstractScrollArea>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Quillmere::Tasks::App::Controls {

namespace {

// A null box, an unset property and a value that cannot become a brush all give nullopt, which
// leaves the fallback to the caller.
std::optional<QBrush> BrushProperty(const QWidget* box, const char* name)
{
    if (!box)
        return std::nullopt;
    const QVariant value = box->property(name);
    if (!value.isValid() || !value.canConvert<QBrush>())
        return std::nullopt;
    return value.value<QBrush>();
}

int RoundChannel(double value)
{
    // In the default rounding mode ties go to the even number, so 126.5 gives 126 and 127.5 gives
    // 128.
    return static_cast<int>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

// The background a widget paints behind its children, when it paints one.
std::optional<QColor> FilledBackground(const QWidget* widget)
{
    // A scroll area's viewport counts as filled even without the auto-fill flag; it is recognised
    // by asking the parent area for its viewport.
    const auto* area =
        widget->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    const bool viewport = area && area->viewport() == widget;
    if (!widget->autoFillBackground() && !viewport)
        return std::nullopt;
    return widget->palette().brush(widget->backgroundRole()).color();
}

} // namespace

std::optional<QBrush> NotesFormatting::GetLinkForeground(const QWidget* box)
{
    return BrushProperty(box, LinkForeground);
}

std::optional<QBrush> NotesFormatting::GetMarkerForeground(const QWidget* box)
{
    return BrushProperty(box, MarkerForeground);
}

std::optional<QBrush> NotesFormatting::GetCanvasBackground(const QWidget* box)
{
    return BrushProperty(box, CanvasBackground);
}

void NotesFormatting::SetLinkForeground(QWidget* box, const QBrush& brush)
{
    box->setProperty(LinkForeground, QVariant::fromValue(brush));
}

void NotesFormatting::SetMarkerForeground(QWidget* box, const QBrush& brush)
{
    box->setProperty(MarkerForeground, QVariant::fromValue(brush));
}

void NotesFormatting::SetCanvasBackground(QWidget* box, const QBrush& brush)
{
    box->setProperty(CanvasBackground, QVariant::fromValue(brush));
}

QColor NotesFormatting::BrushColor(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlpha(std::min(255, RoundChannel(opacity * color.alpha())));
    return result;
}

QColor NotesFormatting::Over(const QColor& top, const QColor& bottom)
{
    // The sum a + b below is zero only in this case, so the return also guards the division.
    if (top.alpha() == 0 && bottom.alpha() == 0)
        return top;
    const double a = top.alpha() / 255.0;
    // The bottom shows only through what the top leaves free. A top alpha of 51 gives a = 0.2 and,
    // over an opaque bottom, b = 0.8; a channel of 255 over 0 then becomes 51, with a result alpha
    // of 255.
    const double b = bottom.alpha() / 255.0 * (1.0 - a);
    const auto mix = [a, b](int t, int u) { return RoundChannel((t * a + u * b) / (a + b)); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()),
                  RoundChannel(255.0 * (a + b)));
}

QColor NotesFormatting::NativeColor(const QWidget* element, const QBrush& brush)
{
    QColor color = BrushColor(brush.color());
    // The colour built so far is always the top layer, so the order must run from the element
    // outwards. Once it is opaque, nothing further up could show through.
    for (const QWidget* w = element; w && color.alpha() < 255; w = w->parentWidget()) {
        if (const auto background = FilledBackground(w))
            color = Over(color, *background);
    }
    // The canvas brush is read from the element itself, not its parents. With a null element the
    // colour may stay translucent.
    if (color.alpha() < 255 && element) {
        const auto canvas = GetCanvasBackground(element);
        color = Over(color, canvas ? canvas->color() : element->palette().color(QPalette::Base));
    }
    return color;
}

} // namespace Quillmere::Tasks::App::Controls
