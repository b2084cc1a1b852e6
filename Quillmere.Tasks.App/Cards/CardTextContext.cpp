/*
 * Blocks context menus raised outside text inputs of an attached element. Attach installs a shared
 * event filter, which finds the widget under the pointer and asks Swallows about it. A swallowed
 * request is accepted and goes no further; other events pass untouched.
 */
#include "Quillmere.Tasks.App/Cards/CardTextContext.h"

#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include <QContextMenuEvent>
#include <QWidget>

namespace Quillmere::Tasks::App::Controls {

namespace {

class ContextFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* element = qobject_cast<QWidget*>(watched);
        if (!element)
            return false;
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // A request that reaches the element may come from any child under the pointer.
        QWidget* source = element->childAt(menuEvent->pos());
        // childAt gives null where no child lies under the pointer, so the element itself is then
        // the source.
        if (!CardTextContext::Swallows(source ? source : element))
            return false;
        event->accept();
        return true;
    }
};

ContextFilter& SharedFilter()
{
    // Stays alive for the whole run, because installEventFilter takes no ownership.
    static ContextFilter* filter = new ContextFilter();
    return *filter;
}

} // namespace

void CardTextContext::Attach(QWidget* element)
{
    if (element)
        element->installEventFilter(&SharedFilter());
}

bool CardTextContext::Swallows(const QWidget* source)
{
    return !Keyboard::FocusContext::Path(source, {}).HasTextInput;
}

} // namespace Quillmere::Tasks::App::Controls
