#include "Quillmere.Tasks.App/Controls/MoreDotsButton.h"

#include "Quillmere.Tasks.App/Controls/Glyphs.h"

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
    // The frame alone: no picture of the glyph, no arrow.
    option.icon = QIcon();
    option.text.clear();
    option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup |
                         QStyleOptionToolButton::PopupDelay);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const qreal side = iconSize().height();
    const QPointF middle = QRectF(rect()).center();
    Glyphs::PaintSmooth(painter, QRectF(middle.x() - side / 2, middle.y() - side / 2, side, side),
                        Glyphs::Text(Glyphs::More), m_ink);
}

} // namespace Quillmere::Tasks::App::Controls
