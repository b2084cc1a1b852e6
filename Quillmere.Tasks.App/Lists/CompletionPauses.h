#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::App {
class CreatedInstance;
class TodoItem;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views {

// One single-shot timer of a completion pause. Made stopped; Start runs it once.
class PauseTimer {
public:
    virtual ~PauseTimer() = default;
    virtual void Start() = 0;
    // Once it returns the tick does not run.
    virtual void Stop() = 0;
};

// Makes a stopped single-shot timer of the interval whose tick runs on the UI thread.
using PauseTimerFactory =
    std::function<std::unique_ptr<PauseTimer>(std::chrono::milliseconds interval, std::function<void()> tick)>;

// The short pause during which a row whose check box was just clicked stays in its list before it
// leaves; a second click in the pause takes the completion back. One timer per paused row, made at
// the click and dropped at its tick or end. UI thread only.
class CompletionPauses {
public:
    using Ended = std::function<void(TodoItem* item)>;

    // The pause length of the program: Launch::CompletionPause, read once.
    static std::chrono::milliseconds Length();
    // Single-shot QTimers of the calling thread.
    static std::unique_ptr<PauseTimer> QtTimer(std::chrono::milliseconds interval, std::function<void()> tick);

    // ended hears of every row whose pause ran out. No factory: QtTimer; no length: Length().
    explicit CompletionPauses(Ended ended, PauseTimerFactory factory = {},
                              std::optional<std::chrono::milliseconds> length = std::nullopt);
    ~CompletionPauses();
    CompletionPauses(const CompletionPauses&) = delete;
    CompletionPauses& operator=(const CompletionPauses&) = delete;

    // Starts (or restarts) the pause of the row. A null item fails with ArgumentNullException ("item").
    void Start(TodoItem* item, std::shared_ptr<CreatedInstance> instance);
    // Ends the pause of the id: whether a timer was running (now stopped), and the completion Start
    // stored, or none.
    std::pair<bool, std::shared_ptr<CreatedInstance>> End(const QString& id);
    // Stops every timer and forgets every pause.
    void Clear();

    // Whether the id's pause is running (the row reconciliation keeps such rows).
    bool IsRunning(const QString& id) const { return m_timers.contains(id); }
    std::chrono::milliseconds Interval() const { return m_length; }

private:
    void Tick(const QString& id, const QPointer<TodoItem>& item);

    Ended m_ended;
    PauseTimerFactory m_factory;
    std::chrono::milliseconds m_length;
    QHash<QString, std::shared_ptr<PauseTimer>> m_timers;
    QHash<QString, std::shared_ptr<CreatedInstance>> m_pending;
};

} // namespace Quillmere::Tasks::App::Views
