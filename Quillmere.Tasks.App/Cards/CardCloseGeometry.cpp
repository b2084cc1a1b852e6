/*
 * Writes one log entry per widget for a closing card, each tagged with the caller's step. Trace
 * chooses the widgets and gives each a depth number, and Record measures one widget and passes the
 * values to the logger. Neither keeps state between calls.
 */
#include "Quillmere.Tasks.App/Cards/CardCloseGeometry.h"

#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QWidget>

namespace Quillmere::Tasks::App::Views {

namespace {

void Record(const Logging::Logger& logger, const QString& step, std::int64_t depth, const QWidget* widget,
            const QWidget* list)
{
    const bool loaded = widget->testAttribute(Qt::WA_WState_Created) && widget->window() != nullptr;
    // mapTo needs the list to be an ancestor, so a widget outside it, or a null list, is logged
    // with offset 0.
    const double offsetY = list && (widget == list || list->isAncestorOf(widget))
                               ? static_cast<double>(widget->mapTo(list, QPoint(0, 0)).y())
                               : 0.0;
    Logging::AppLog::CardCloseGeometry(logger, step, depth, loaded, widget->isVisible(), widget->width(),
                                       widget->height(), widget->geometry().y(), offsetY);
}

} // namespace

void CardCloseGeometry::Trace(SurfaceListView* list, QWidget* element, const QString& step,
                              const Logging::Logger& logger)
{
    if (!list)
        return;
    Record(logger, step, 0, list, list);
    // The lowest bottom edge decides, not the order of the containers; its entry has depth -1.
    RowContainer* last = nullptr;
    for (RowContainer* container : list->RealisedContainers())
        if (!last || container->geometry().bottom() > last->geometry().bottom())
            last = container;
    if (last)
        Record(logger, step, -1, last, list);
    // Depth 1 is the element itself. An element outside the list is followed up to its top-level
    // window.
    std::int64_t depth = 1;
    for (QWidget* widget = element; widget && widget != list; widget = widget->parentWidget())
        Record(logger, step, depth++, widget, list);
}

} // namespace Quillmere::Tasks::App::Views
