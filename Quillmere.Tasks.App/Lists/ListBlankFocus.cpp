#include "Quillmere.Tasks.App/Lists/ListBlankFocus.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>

namespace Quillmere::Tasks::App::Views {

namespace {

constexpr const char* UpdateQueuedProperty = "emptyFocusUpdateQueued";

bool IsMouse(const QMouseEvent* event)
{
    const QPointingDevice* device = event->pointingDevice();
    if (!device)
        return true;
    return device->type() == QInputDevice::DeviceType::Mouse || device->type() == QInputDevice::DeviceType::TouchPad;
}

} // namespace

ListBlankFocus::ListBlankFocus(SurfaceListView* list, EmptyRule rule)
    : QObject(list), m_list(list), m_rule(std::move(rule))
{
}

bool ListBlankFocus::Empty() const
{
    return m_rule && m_rule();
}

void ListBlankFocus::UpdateEmptyFocus(SurfaceListView* list, EmptyRule rule)
{
    // many changes of the rows in one turn of the event loop need one update
    if (!list || list->property(UpdateQueuedProperty).toBool())
        return;
    list->setProperty(UpdateQueuedProperty, true);
    QPointer<SurfaceListView> target = list;
    QMetaObject::invokeMethod(
        list,
        [target, rule = std::move(rule)] {
            if (!target)
                return;
            target->setProperty(UpdateQueuedProperty, false);
            const bool empty = rule && rule();
            if (target->IsTabStop() != empty)
                target->SetTabStop(empty);
            const auto mode = empty ? SurfaceListView::TabNavigation::Local : SurfaceListView::TabNavigation::Once;
            if (target->TabNavigationMode() != mode)
                target->SetTabNavigationMode(mode);
        },
        Qt::QueuedConnection);
}

ListBlankFocus* ListBlankFocus::Attach(SurfaceListView* list, EmptyRule rule)
{
    if (!list)
        return nullptr;
    auto* blank = new ListBlankFocus(list, std::move(rule));
    // presses that no row took travel up to the viewport; the list itself reports losing focus
    list->viewport()->installEventFilter(blank);
    list->installEventFilter(blank);
    return blank;
}

bool ListBlankFocus::FocusSurface(SurfaceListView* list, const EmptyRule& rule)
{
    if (!list)
        return false;
    list->SetTabStop(true);
    const bool focused = list->FocusSurface();
    if (!focused)
        list->SetTabStop(rule && rule());
    return focused;
}

bool ListBlankFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_list)
        return false;
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        return OnTapped(static_cast<QMouseEvent*>(event));
    if (watched == m_list && event->type() == QEvent::FocusOut)
        RestoreTabStop();
    return false;
}

bool ListBlankFocus::OnTapped(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !IsMouse(event))
        return false;
    QWidget* viewport = m_list->viewport();
    QWidget* source = viewport->childAt(event->position().toPoint());
    if (!source)
        source = viewport;
    if (!Keyboard::FocusContext::IsBlank(m_list, source))
        return false;
    m_list->ClearSelection();
    FocusSurface(m_list, m_rule);
    event->accept();
    return true;
}

void ListBlankFocus::RestoreTabStop()
{
    // runs before the list's own handling of the loss, so the list still knows whether it had focus;
    // a list that remembers a focus element keeps its tab stop for the way back
    if (m_list->RememberedFocus() || m_list->hasFocus())
        return;
    m_list->SetTabStop(Empty());
}

} // namespace Quillmere::Tasks::App::Views
