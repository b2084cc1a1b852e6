#pragma once

#include <QStyledItemDelegate>

namespace Quillmere::Tasks::App::Controls {

// The selection of an item list whose rows are widgets of their own (quick find's results, the move
// picker's targets), painted as the to-do lists paint theirs: "ListViewItemBackgroundSelected", light
// enough that every text a row draws in the theme's colours reads on it as it reads on the base, and an
// outline in the focus stroke colour, so the chosen row stands out from the others at 3:1 or more. The
// platform's solid highlight left the rows' own dark or grey texts below 4.5:1 on it.
class RowSelectionDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fill and the outline of a selected row in the palette.
    static QColor Fill(const QPalette& palette);
    static QColor Outline(const QPalette& palette);
};

} // namespace Quillmere::Tasks::App::Controls
