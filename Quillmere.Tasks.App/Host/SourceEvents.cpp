/*
 * Connects one source lifetime to the application: it builds and publishes the lifetime, turns its
 * events into log lines and wake notifications into checks, and tears it down on a worker. The
 * working state sits in a shared block that event callbacks hold weakly and the stop task holds
 * strongly, so either may run after the public object is gone. Start and the checks take whatever
 * lifetime is published at that moment. One mutex guards the stored tasks, triggers and tokens,
 * and it is not held while a task is waited for.
 */
#include "Quillmere.Tasks.App/Host/SourceEvents.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/SourceLog.h"
#include "Quillmere.Tasks.App/Platform/SystemEvents.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"
#include "Quillmere.Tasks.App/Host/WakeTriggers.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <new>

namespace Quillmere::Tasks::App {

using Logging::SourceLog;
namespace Async = Foundation::Async;

namespace {

Logging::Logger SourceLogger()
{
    return Logging::AppLog::For(QStringLiteral("Source"));
}

const QString Ok = QStringLiteral("ok");

// Awaits the future on a worker and logs a failure as event 405 with the short name of its type; a
// cancellation is only logged when logCancellation is set.
QFuture<void> Logged(QFuture<void> work, bool logCancellation)
{
    return Async::Run<void>([work, logCancellation] {
        try {
            Async::Await(work);
        } catch (const std::bad_alloc&) {
            // Out of memory is passed on, so the returned future fails with it; any other
            // exception caught here leaves the future finished normally.
            throw;
        } catch (const Foundation::OperationCanceledException& cancelled) {
            if (logCancellation)
                SourceLog::Failed(SourceLogger(), Foundation::ErrorTypeName(cancelled));
        } catch (const std::exception& error) {
            SourceLog::Failed(SourceLogger(), Foundation::ErrorTypeName(error));
        } catch (...) {
            SourceLog::Failed(SourceLogger(), Foundation::ErrorTypeName(std::current_exception()));
        }
    });
}

} // namespace

struct SourceEvents::Shared : std::enable_shared_from_this<Shared> {
    Platform::UiDispatcher* Dispatcher = nullptr;
    Platform::SystemEvents* SystemEvents = nullptr;
    LifetimeFactory Factory;

    mutable std::mutex Lock; // the tasks, the trigger connections and the logger subscriptions
    QFuture<void> RunTask = Async::Completed();
    std::optional<QFuture<void>> StopTask;
    WakeTriggers Triggers;
    // The lifetime that the two tokens below belong to, held weakly so that the loggers do not
    // prolong its life.
    std::weak_ptr<SourceLifetime> Subscribed;
    Sync::Client::StoreEvent<const SourceLifetime*>::Token ChangedToken = 0;
    Sync::Client::StoreEvent<const SourceLifetime*, std::exception_ptr>::Token FailedToken = 0;
    std::atomic<bool> LastConnected{false};

    void LogChange(const SourceLifetime* lifetime);
    void RequestCheck();
    void SubscribeTriggers();
    void UnsubscribeTriggers();
    void Stop();
};

// The change logger: the lifetime's code, a connection change, and the session's latest check.
void SourceEvents::Shared::LogChange(const SourceLifetime* lifetime)
{
    if (!lifetime)
        return;
    const Logging::Logger logger = SourceLogger();
    SourceLog::Checked(logger, lifetime->ErrorCode().value_or(Ok));
    const auto& session = lifetime->Session();
    if (!session)
        return;
    const bool connected = session->Connection().has_value();
    // The exchange stores the new value and returns the old one in one step, so two threads
    // reporting the same change log it once. From the initial false, the sequence true, true,
    // false logs twice: at the first true and at the false.
    if (LastConnected.exchange(connected) != connected)
        SourceLog::Connection(logger, session->Provider(), connected);
    const Sync::Client::SourceCheckState state = session->State();
    SourceLog::CheckResult(logger, session->Provider(), state.ItemCount,
                           static_cast<double>(state.Duration.count()) / 1000.0, state.ErrorCode.value_or(Ok));
    if (state.FailureType)
        SourceLog::Failed(logger, *state.FailureType);
}

// A check request from a notification thread: the check itself starts on the UI thread, from the
// lifetime published there at that moment.
void SourceEvents::Shared::RequestCheck()
{
    // Captures nothing, so a check still queued when the shared state is destroyed touches none of
    // it.
    static const std::function<void()> check = [] {
        if (const auto lifetime = AppData::Sources())
            Logged(lifetime->CheckNowAsync(), true);
    };
    Dispatcher->Enqueue(check);
}

void SourceEvents::Shared::SubscribeTriggers()
{
    // Drops the earlier set first, so that preparing twice does not leave two sets asking for
    // checks.
    UnsubscribeTriggers();
    if (!SystemEvents)
        return;
    // A strong reference here could keep the state alive through its own Triggers member.
    WakeTriggers triggers(SystemEvents, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->RequestCheck();
    });
    std::lock_guard lock(Lock);
    Triggers = std::move(triggers);
}

void SourceEvents::Shared::UnsubscribeTriggers()
{
    WakeTriggers triggers;
    {
        std::lock_guard lock(Lock);
        // Takes the set out under the lock and leaves an empty one behind, so the stop and the
        // destructor can both come here without disconnecting the same triggers twice. The
        // disconnect itself runs after the lock is released.
        triggers = std::exchange(Triggers, {});
    }
    triggers.Disconnect();
}

// Blocks until the lifetime has ended, which is why it runs on a worker. The triggers go first and
// the published pointer next, so a later check request no longer finds the lifetime being
// disposed.
void SourceEvents::Shared::Stop()
{
    UnsubscribeTriggers();
    if (const auto lifetime = AppData::Sources()) {
        AppData::SetSources(nullptr);
        {
            std::lock_guard lock(Lock);
            // The tokens mean something only to the lifetime that issued them, so they are used
            // only if that is the one being stopped. Unsubscribing before the disposal keeps
            // changes raised during it out of the log.
            if (Subscribed.lock() == lifetime) {
                lifetime->Changed().Unsubscribe(ChangedToken);
                lifetime->Failed().Unsubscribe(FailedToken);
                Subscribed.reset();
            }
        }
        Async::WaitFinished(lifetime->DisposeAsync(), {});
    }
    // Waited for after the disposal, which cancels a restore still in progress; the other way
    // round, the stop would have to sit through the whole restore.
    QFuture<void> run;
    {
        std::lock_guard lock(Lock);
        run = RunTask;
    }
    Async::WaitFinished(run, {});
}

SourceEvents::SourceEvents(Platform::UiDispatcher& dispatcher, Platform::SystemEvents* systemEvents,
                           LifetimeFactory factory)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->Dispatcher = &dispatcher;
    m_shared->SystemEvents = systemEvents;
    m_shared->Factory = std::move(factory);
}

SourceEvents::~SourceEvents()
{
    m_shared->UnsubscribeTriggers();
}

QFuture<bool> SourceEvents::PrepareAsync()
{
    std::shared_ptr<Sync::Client::StoreWriter> writer;
    std::shared_ptr<Sync::Client::DeviceClock> clock;
    // An exception from either getter becomes a failed future, and at this point nothing has been
    // published or subscribed yet.
    try {
        writer = AppData::Writer();
        clock = AppData::Clock();
    } catch (...) {
        return Async::FromException<bool>(std::current_exception());
    }
    const std::optional<QString> stub = Launch::Option(Launch::SourceStub);
    std::shared_ptr<SourceLifetime> lifetime =
        m_shared->Factory ? m_shared->Factory(writer, clock, stub) : SourceLifetime::Create(writer, clock, stub);
    AppData::SetSources(lifetime);

    const std::weak_ptr<Shared> weak = m_shared;
    const auto changed = lifetime->Changed().Subscribe([weak](const SourceLifetime* sender) {
        if (const auto self = weak.lock())
            self->LogChange(sender);
    });
    const auto failed = lifetime->Failed().Subscribe([](const SourceLifetime*, const std::exception_ptr& error) {
        SourceLog::Failed(SourceLogger(), Foundation::ErrorTypeName(error, true));
    });
    {
        std::lock_guard lock(m_shared->Lock);
        // A new lifetime can be stopped again.
        m_shared->StopTask.reset();
        m_shared->Subscribed = lifetime;
        m_shared->ChangedToken = changed;
        m_shared->FailedToken = failed;
    }
    if (lifetime->Session())
        m_shared->SubscribeTriggers();
    return lifetime->PrepareAsync();
}

void SourceEvents::Start(quintptr window)
{
    Q_UNUSED(window); // passed along by the start-up; the restore shows no window
    const auto lifetime = AppData::Sources();
    if (!lifetime)
        return;
    QFuture<void> run = Logged(lifetime->StartAsync(), false);
    std::lock_guard lock(m_shared->Lock);
    m_shared->RunTask = std::move(run);
}

QFuture<void> SourceEvents::StopAsync()
{
    std::lock_guard lock(m_shared->Lock);
    // Test and launch share one lock hold, so simultaneous callers get the same task. The worker
    // owns the shared state and not this object, which may be destroyed before the stop has
    // finished.
    if (!m_shared->StopTask) {
        const auto shared = m_shared;
        m_shared->StopTask = Async::Run<void>([shared] { shared->Stop(); });
    }
    return *m_shared->StopTask;
}

std::optional<QFuture<void>> SourceEvents::StopTask() const
{
    std::lock_guard lock(m_shared->Lock);
    return m_shared->StopTask;
}

QFuture<void> SourceEvents::RunTask() const
{
    std::lock_guard lock(m_shared->Lock);
    return m_shared->RunTask;
}

} // namespace Quillmere::Tasks::App
