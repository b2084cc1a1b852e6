#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

namespace Platform {
class SystemEvents;
class UiDispatcher;
} // namespace Platform

class SourceLifetime;

// The application's source host: makes the source lifetime of this run and publishes it as
// AppData::Sources, prepares and starts it, logs its changes and failures (category "Source"), asks
// for a check when the network returns or the system resumes, and stops it once.
//
// Lives on the UI thread: PrepareAsync, Start and the check requests run there; the lifetime's events
// come on worker threads and only write log lines. The stop runs on a worker, so it may be asked for
// from any thread (the session end asks from one).
class SourceEvents {
public:
    // Makes the lifetime of a run: the store's writer and clock and the "--source-stub" path.
    using LifetimeFactory = std::function<std::shared_ptr<SourceLifetime>(std::shared_ptr<Sync::Client::StoreWriter>,
                                                                          std::shared_ptr<Sync::Client::DeviceClock>,
                                                                          std::optional<QString>)>;

    // The dispatcher must outlive the source events; without system events nothing triggers a check.
    // A factory replaces SourceLifetime::Create (tests).
    explicit SourceEvents(Platform::UiDispatcher& dispatcher, Platform::SystemEvents* systemEvents = nullptr,
                          LifetimeFactory factory = {});
    SourceEvents(const SourceEvents&) = delete;
    SourceEvents& operator=(const SourceEvents&) = delete;
    ~SourceEvents();

    // Makes a new lifetime from the open store (the store-not-open error before it has opened, as a
    // failed future), publishes it, forgets a previous stop, subscribes the loggers and the network and
    // suspend triggers, and answers the lifetime's PrepareAsync.
    QFuture<bool> PrepareAsync();
    // Starts the published lifetime as a logged start (the run task); the window handle is passed on
    // and not used by the start. Does nothing when no lifetime is published.
    void Start(quintptr window);
    // The one stop (until the next PrepareAsync): unsubscribes the triggers, takes the lifetime out of
    // AppData::Sources and disposes it, then waits for the run task. Every call answers the same task.
    QFuture<void> StopAsync();

    // The stop task, or none before StopAsync (and after a new PrepareAsync); the start-up reads
    // whether it exists and whether it has finished.
    std::optional<QFuture<void>> StopTask() const;
    // The logged start (a finished future before Start).
    QFuture<void> RunTask() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace Quillmere::Tasks::App
