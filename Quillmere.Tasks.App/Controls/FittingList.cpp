#include "Quillmere.Tasks.App/Controls/FittingList.h"

#include "Quillmere.Tasks.App/Controls/PopupHost.h"

#include <QEvent>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

void FittingList::FitRows()
{
    // The rows as the list lays them out now (a list of uniform rows lays every row out at the first
    // one's height), not at its next turn.
    doItemsLayout();
    int height = 2 * frameWidth();
    for (int i = 0; i < count(); ++i) {
        if (isRowHidden(i))
            continue;
        int row = visualItemRect(item(i)).height();
        if (row <= 0) {
            row = item(i)->sizeHint().height();
            row = row >= 0 ? row : sizeHintForRow(i);
        }
        height += row + 2 * spacing();
    }
    height = std::min(height, maximumHeight());
    if (height != m_fit) {
        m_fit = height;
        updateGeometry();
    }
    PopupHost::FitAround(this);
}

void FittingList::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (m_fit >= 0 && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitRows();
}

QSize FittingList::sizeHint() const
{
    QSize size = QListWidget::sizeHint();
    if (m_fit >= 0)
        size.setHeight(m_fit);
    return size;
}

QSize FittingList::minimumSizeHint() const
{
    QSize size = QListWidget::minimumSizeHint();
    if (m_fit >= 0)
        size.setHeight(std::min(size.height(), m_fit));
    return size;
}

} // namespace Quillmere::Tasks::App::Controls
