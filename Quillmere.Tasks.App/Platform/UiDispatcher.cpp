/*
 * Runs work on the thread of a Qt context object. Enqueue posts to that object's event loop, while
 * CreateTimer wraps a QTimer in the caller's thread. The context is held weakly, so its
 * destruction turns Enqueue and IsUiThread to false instead of leaving a dangling pointer.
 */
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"

#include "Quillmere.Foundation/Errors.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace Quillmere::Tasks::App::Platform {

using Foundation::ArgumentNullException;

namespace {

class QtUiTimer final : public UiTimer {
public:
    QtUiTimer(std::chrono::milliseconds interval, std::function<void()> tick)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(false);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
    }

    std::chrono::milliseconds Interval() const override { return m_timer.intervalAsDuration(); }
    void SetInterval(std::chrono::milliseconds interval) override { m_timer.setInterval(interval); }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool IsRunning() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

QtUiDispatcher::QtUiDispatcher(QObject* context) : m_context(context)
{
    if (!context)
        throw ArgumentNullException(QStringLiteral("context"));
}

bool QtUiDispatcher::Enqueue(std::function<void()> action)
{
    if (!action)
        throw ArgumentNullException(QStringLiteral("action"));
    const QPointer<QObject> context = m_context;
    if (!context)
        return false;
    // Queued even when the caller is already on the context's thread, so the action never runs
    // inside Enqueue. Qt drops a call still pending when the context is destroyed.
    return QMetaObject::invokeMethod(context.data(), std::move(action), Qt::QueuedConnection);
}

std::unique_ptr<UiTimer> QtUiDispatcher::CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    if (!tick)
        throw ArgumentNullException(QStringLiteral("tick"));
    // The QTimer belongs to the thread that makes it, so this must be called on the UI thread for
    // the ticks to arrive there.
    return std::make_unique<QtUiTimer>(interval, std::move(tick));
}

bool QtUiDispatcher::IsUiThread() const
{
    const QPointer<QObject> context = m_context;
    return context && context->thread() == QThread::currentThread();
}

} // namespace Quillmere::Tasks::App::Platform
