/*
 * Tracks one running timer and one stored completion per row id, in two maps that are filled and
 * emptied together. Start fills both, and then either the tick or End takes the entries out,
 * whichever comes first. Only a tick reports to the ended callback; End hands the completion back
 * to its caller instead. Timers come from a factory, with QTimer as the default.
 */
#include "Quillmere.Tasks.App/Lists/CompletionPauses.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QTimer>

namespace Quillmere::Tasks::App::Views {

namespace {

class QtPauseTimer final : public PauseTimer {
public:
    QtPauseTimer(std::chrono::milliseconds interval, std::function<void()> tick) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setInterval(interval);
        QObject::connect(m_timer, &QTimer::timeout, [this, tick = std::move(tick)] {
            m_firing = true;
            tick(); // may destroy this wrapper; nothing here touches it afterwards
        });
    }
    ~QtPauseTimer() override
    {
        // The tick usually drops its own timer: the QTimer then goes once its signal has returned.
        if (m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }
    void Start() override { m_timer->start(); }
    void Stop() override { m_timer->stop(); }

private:
    QTimer* m_timer;
    bool m_firing = false;
};

} // namespace

std::chrono::milliseconds CompletionPauses::Length()
{
    static const std::chrono::milliseconds length = Launch::CompletionPause();
    return length;
}

std::unique_ptr<PauseTimer> CompletionPauses::QtTimer(std::chrono::milliseconds interval, std::function<void()> tick)
{
    return std::make_unique<QtPauseTimer>(interval, std::move(tick));
}

// The argument of value_or is evaluated even when a length is given, so the first construction
// reads the program's pause length either way.
CompletionPauses::CompletionPauses(Ended ended, PauseTimerFactory factory,
                                   std::optional<std::chrono::milliseconds> length)
    : m_ended(std::move(ended)), m_factory(factory ? std::move(factory) : PauseTimerFactory(&QtTimer)),
      m_length(length.value_or(Length()))
{
}

CompletionPauses::~CompletionPauses()
{
    // The tick callbacks hold a plain pointer to this object, so each timer must be stopped before
    // the maps go away.
    Clear();
}

void CompletionPauses::Start(TodoItem* item, std::shared_ptr<CreatedInstance> instance)
{
    if (!item)
        throw Foundation::ArgumentNullException(QStringLiteral("item"));
    const QString id = item->Id();
    // A pause already running for the row is replaced, its timer stopped first so it never ticks.
    if (const auto running = m_timers.take(id))
        running->Stop();
    m_pending.insert(id, std::move(instance));
    // The tick may come after the item is destroyed. The guarded pointer is then null, and the
    // pause is forgotten without a report.
    const QPointer<TodoItem> guarded(item);
    std::shared_ptr<PauseTimer> timer = m_factory(m_length, [this, id, guarded] { Tick(id, guarded); });
    m_timers.insert(id, timer);
    timer->Start();
}

void CompletionPauses::Tick(const QString& id, const QPointer<TodoItem>& item)
{
    // Both entries are removed before the callback runs, so inside it IsRunning is false for this
    // id and a new Start for the same row is not undone afterwards.
    m_pending.remove(id);
    // The timer map's share keeps this timer alive until the tick has returned.
    const std::shared_ptr<PauseTimer> timer = m_timers.take(id);
    if (!timer)
        return;
    if (item && m_ended)
        m_ended(item.data());
}

// After a tick, both maps have lost the id and the result is false with no completion. A true
// result can still carry a null completion if Start was given one.
std::pair<bool, std::shared_ptr<CreatedInstance>> CompletionPauses::End(const QString& id)
{
    std::shared_ptr<CreatedInstance> instance = m_pending.take(id);
    const std::shared_ptr<PauseTimer> timer = m_timers.take(id);
    if (!timer)
        return {false, std::move(instance)};
    timer->Stop();
    return {true, std::move(instance)};
}

void CompletionPauses::Clear()
{
    // The map is emptied before the timers are stopped, so the loop walks a separate container
    // that no other method can change.
    const auto timers = std::exchange(m_timers, {});
    for (const auto& timer : timers)
        timer->Stop();
    m_pending.clear();
}

} // namespace Quillmere::Tasks::App::Views
