#include "Quillmere.Tasks.App/Controls/MoreDotsButton.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"

#include <QFontMetricsF>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace Quillmere::Tasks::App::Controls {

MoreDotsButton::MoreDotsButton(QWidget* parent) : QToolButton(parent), m_ink(palette().color(QPalette::ButtonText))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void MoreDotsButton::SetGlyph(const QColor& ink, int size)
{
    m_ink = ink;
    // The icon sizes the button as the style measures it, and is the glyph it shows.
    setIcon(QIcon(Glyphs::Pixmap(Glyphs::Text(Glyphs::More), size, ink, devicePixelRatioF())));
    setIconSize(QSize(size, size));
    update();
}

void MoreDotsButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QString text = toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : option.text;
    // The frame alone: no picture of the glyph, no arrow, no text (drawn here beside the dots).
    option.icon = QIcon();
    option.text.clear();
    option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup |
                         QStyleOptionToolButton::PopupDelay);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    // The dots, and the count after them when there is one, centred together.
    const qreal side = iconSize().height();
    const QFontMetricsF metrics(font());
    const qreal textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const qreal gap = text.isEmpty() ? 0 : TextGap;
    const QPointF middle = QRectF(rect()).center();
    const qreal left = middle.x() - (side + gap + textWidth) / 2;
    Glyphs::PaintSmooth(painter, QRectF(left, middle.y() - side / 2, side, side), Glyphs::Text(Glyphs::More), m_ink);
    if (!text.isEmpty()) {
        painter.setPen(m_ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + side + gap, 0, textWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

} // namespace Quillmere::Tasks::App::Controls
