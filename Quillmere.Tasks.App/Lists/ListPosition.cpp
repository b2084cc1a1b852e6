/*
 * Finds the scroll area inside a list widget and moves its vertical bar to the top or the end.
 * Scroll gets the area from Descendant, and a SurfaceListView is laid out and moved repeatedly
 * because its range can change as rows appear.
 */
#include "Quillmere.Tasks.App/Lists/ListPosition.h"

#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace Quillmere::Tasks::App::Views {

QAbstractScrollArea* ListPosition::Descendant(QWidget* root)
{
    if (!root)
        return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(root))
        return area;
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QAbstractScrollArea* area = Descendant(widget))
                return area;
    return nullptr;
}

bool ListPosition::Scroll(QWidget* list, bool toEnd)
{
    QAbstractScrollArea* area = Descendant(list);
    if (!area)
        return false;
    auto* surface = qobject_cast<SurfaceListView*>(area);
    QScrollBar* bar = area->verticalScrollBar();
    // a virtualising list learns the heights of the rows at its end only once it shows them
    for (int pass = 0; pass < (surface ? 4 : 1); ++pass) {
        if (surface)
            surface->LayoutNow();
        const int target = toEnd ? bar->maximum() : 0;
        // The first pass sets the bar even when it already stands there, so rows at the target can
        // be laid out before the range is read again.
        if (bar->value() == target && pass > 0)
            break;
        bar->setValue(target);
    }
    return true;
}

} // namespace Quillmere::Tasks::App::Views
