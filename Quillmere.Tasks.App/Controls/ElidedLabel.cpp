/*
 * Paints a single line of text cut to the label's width and keeps the tooltip in step with the
 * cut. SetText, a resize and a font or style change each lead to UpdateTip, which compares the
 * same ShownText that paintEvent draws with the whole text.
 */
#include "Quillmere.Tasks.App/Controls/ElidedLabel.h"

#include "Quillmere.Tasks.App/Controls/ToolTipText.h"

#include <QEvent>
#include <QPainter>

namespace Quillmere::Tasks::App::Controls {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Painting draws the raw string, so markup must not be interpreted for measuring either.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::SetText(const QString& text)
{
    setText(text);
    UpdateTip();
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label; the height still protects the line.
    return {0, QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    // A new font, or a style's, changes what fits.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateTip();
    return handled;
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateTip();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

void ElidedLabel::UpdateTip()
{
    const QString tip = ShownText() == text() ? QString() : ToolTipText::Plain(text());
    // An unchanged tooltip is not set again, which spares a change event on every resize step.
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace Quillmere::Tasks::App::Controls
