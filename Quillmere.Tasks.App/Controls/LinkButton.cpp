/*
 * Draws a push button as bare link text; the size hints and the painting share one set of text
 * flags and paddings, so the space measured is the space drawn into.
 */
#include "Quillmere.Tasks.App/Controls/LinkButton.h"

#include <QPainter>

namespace Quillmere::Tasks::App::Controls {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

} // namespace

LinkButton::LinkButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize LinkButton::sizeHint() const
{
    // Polishing may change the font, so it has to come before the measuring.
    ensurePolished();
    const QSize text = fontMetrics().size(TextFlags, this->text());
    // A text measuring 60 by 16 gives 68 by 20, the room that paintEvent takes off again at each
    // edge.
    return {text.width() + 2 * PadX, text.height() + 2 * PadY};
}

QSize LinkButton::minimumSizeHint() const
{
    return sizeHint();
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Link));
    painter.setFont(font());
    painter.drawText(rect().adjusted(PadX, PadY, -PadX, -PadY), TextFlags, text());
}

} // namespace Quillmere::Tasks::App::Controls
