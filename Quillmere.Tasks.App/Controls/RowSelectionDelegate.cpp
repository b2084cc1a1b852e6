/*
 * Paints a selected row as an outlined rounded rectangle in theme colours, then has the standard
 * delegate draw the item over it. Both colours are looked up from the option's palette at each
 * paint, so nothing is cached.
 */
#include "Quillmere.Tasks.App/Controls/RowSelectionDelegate.h"

#include "Quillmere.Tasks.App/Controls/Theme.h"

#include <QPainter>

namespace Quillmere::Tasks::App::Controls {

QColor RowSelectionDelegate::Fill(const QPalette& palette)
{
    return Theme::Color(QStringLiteral("ListViewItemBackgroundSelected"), palette);
}

QColor RowSelectionDelegate::Outline(const QPalette& palette)
{
    return Theme::Color(QStringLiteral("FocusStrokeColorOuterBrush"), palette);
}

void RowSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    // With these flags left in, the base class would draw its own highlight and focus frame over
    // the fill.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (option.state & QStyle::State_Selected) {
        const qreal radius = Theme::Number(QStringLiteral("ControlCornerRadius"));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Outline(option.palette), 1));
        painter->setBrush(Fill(option.palette));
        // The half-pixel inset keeps the 1-pixel outline wholly inside the row.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter->restore();
    }
    // Whatever the item draws itself (the rows here carry no text of their own) goes over the fill.
    QStyledItemDelegate::paint(painter, plain, index);
}

} // namespace Quillmere::Tasks::App::Controls
