/*
 * Breaks a row of layout items into lines that fit a given width. Wrap does the arithmetic on bare
 * sizes; Arrange feeds it the items that are not empty and, for setGeometry, moves them to the
 * rectangles it answers. heightForWidth runs the same path without moving anything, so the
 * measured height and the real placing agree for one width. Items keep the order they were added
 * in, and those still held at the end are deleted with the layout.
 */
#include "Quillmere.Tasks.App/Controls/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontal(horizontalSpacing), m_vertical(verticalSpacing)
{
    // Without this the margins would come from the style.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

int FlowLayout::heightForWidth(int width) const
{
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes between shown items only: three items 30 wide with a spacing of 4 give 30 +
        // 34 + 34 = 98.
        width += hint.width() + (shown++ > 0 ? m_horizontal : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    QList<QLayoutItem*> shown;
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the whole line keeps a line of its own, cut to the line's width.
        const QSize hint = item->sizeHint();
        shown.append(item);
        // The cut stops at the item's minimum width: in an area 100 wide, a hint of 150 becomes
        // 100 with a minimum of 40, but 120 with a minimum of 120.
        sizes.append(QSize(std::min(hint.width(), std::max(area.width(), item->minimumSize().width())), hint.height()));
    }
    QList<QRect> rects;
    const int height = Wrap(sizes, area.width(), m_horizontal, m_vertical, apply ? &rects : nullptr);
    // When only measuring, rects stays empty and nothing moves. Otherwise it runs parallel to
    // shown, which is why empty items are left out of both lists.
    for (qsizetype i = 0; i < rects.size(); ++i)
        shown.at(i)->setGeometry(rects.at(i).translated(area.topLeft()));
    return margins.top() + height + margins.bottom();
}

int FlowLayout::Wrap(const QList<QSize>& sizes, int width, int horizontal, int vertical, QList<QRect>* rects,
                     int* lines)
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    int count = 0;
    for (const QSize& size : sizes) {
        if (count == 0) {
            // The spacing after the previous item is already in x. With width 100, spacings of 4
            // and items 40, 40 and 30 wide, x goes 0, 44, 88; 88 + 30 passes 100, so the third
            // starts a line. If all are 20 high, that line is at y = 24 and the answer is 44.
            count = 1;
        } else if (x + size.width() > width) {
            x = 0;
            y += lineHeight + vertical;
            lineHeight = 0;
            ++count;
        }
        if (rects)
            rects->append(QRect(QPoint(x, y), size));
        x += size.width() + horizontal;
        lineHeight = std::max(lineHeight, size.height());
    }
    if (lines)
        *lines = count;
    return count == 0 ? 0 : y + lineHeight;
}

} // namespace Quillmere::Tasks::App::Controls
