#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace Quillmere::Tasks::App::Platform {

// A repeating timer of the UI thread: created stopped; each tick runs on the UI thread while it runs.
class UiTimer {
public:
    virtual ~UiTimer() = default;
    virtual std::chrono::milliseconds Interval() const = 0;
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
    // Starting a running timer starts its interval again; stopping a stopped one does nothing.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// The UI thread's queue: actions enqueued from any thread run there, one at a time, in order; timers
// made here tick there. Queued actions and ticks must not throw (an exception there ends the
// program): each catches and logs its own failures.
class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    // Queues the action; false when the queue no longer takes work (the action is dropped). Any
    // thread. A missing action: ArgumentNullException ("action").
    virtual bool Enqueue(std::function<void()> action) = 0;
    // A new stopped timer with the interval whose ticks run tick. UI thread. A missing tick:
    // ArgumentNullException ("tick").
    virtual std::unique_ptr<UiTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // True on the queue's own thread.
    virtual bool IsUiThread() const = 0;
};

// The dispatcher of the Qt event loop of the thread that owns the context object (the main window,
// or the application). Once the context is destroyed, Enqueue answers false.
class QtUiDispatcher final : public UiDispatcher {
public:
    // A missing context: ArgumentNullException ("context").
    explicit QtUiDispatcher(QObject* context);

    bool Enqueue(std::function<void()> action) override;
    std::unique_ptr<UiTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    bool IsUiThread() const override;

private:
    QPointer<QObject> m_context;
};

} // namespace Quillmere::Tasks::App::Platform
