/*
 * Runs an action once, when an element is shown and a condition holds, and tests whether one
 * widget lies within another. After creates a LayoutWait as a child of the element, which checks
 * in its constructor and then again after the element's show, resize and layout events. The cancel
 * function holds a guarded pointer, so calling it after the wait has gone does nothing.
 */
#include "Quillmere.Tasks.App/Cards/CardLayout.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace Quillmere::Tasks::App::Views {

namespace {

class LayoutWait : public QObject {
public:
    LayoutWait(QWidget* element, std::function<bool()> condition, std::function<void()> action)
        : QObject(element), m_element(element), m_condition(std::move(condition)), m_action(std::move(action))
    {
        element->installEventFilter(this);
        // This check can already run the action, before After has returned its cancel function.
        Check();
    }

    void Cancel()
    {
        m_done = true;
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_element && !m_done &&
            (event->type() == QEvent::Show || event->type() == QEvent::Resize ||
             event->type() == QEvent::LayoutRequest))
            QueueCheck();
        return QObject::eventFilter(watched, event);
    }

private:
    void QueueCheck()
    {
        // A burst of events leads to one queued check.
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                Check();
            },
            Qt::QueuedConnection);
    }

    void Check()
    {
        // isHidden tells of the element's own state, so a hidden parent alone does not hold the
        // action back.
        if (m_done || !m_element || m_element->isHidden() || !m_condition || !m_condition())
            return;
        m_done = true;
        // The action may destroy the element and this child with it, so a local copy is run and no
        // member is touched afterwards.
        const std::function<void()> action = m_action;
        deleteLater();
        if (action)
            action();
    }

    QPointer<QWidget> m_element;
    std::function<bool()> m_condition;
    std::function<void()> m_action;
    bool m_done = false;
    bool m_queued = false;
};

} // namespace

std::function<void()> CardLayout::After(QWidget* element, std::function<bool()> condition, std::function<void()> action)
{
    if (!element)
        return [] {};
    QPointer<LayoutWait> wait = new LayoutWait(element, std::move(condition), std::move(action));
    return [wait] {
        if (wait)
            wait->Cancel();
    };
}

bool CardLook::Within(const QWidget* element, const QWidget* ancestor)
{
    if (!ancestor)
        return false;
    for (const QWidget* w = element; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace Quillmere::Tasks::App::Views
