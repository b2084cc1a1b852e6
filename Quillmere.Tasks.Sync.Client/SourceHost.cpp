/*
 * Runs the checks of one source account, on a timer and on demand, and publishes their outcome as
 * a state value. Poll and CheckNowAsync both go through CheckNow, whose gate admits one check at a
 * time; it raises Changed around Refresh, which fetches, writes the store and records the result.
 * One mutex guards the state, another the run and the stopped flag. Stopping sets that flag,
 * signals the stop source linked into the checks, waits for the run and finally passes through the
 * gate.
 */
#include "Quillmere.Tasks.Sync.Client/SourceHost.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/PeriodicTimer.h"
#include "Quillmere.Foundation/ThreadHandOff.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <new>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::OperationCanceledException;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceException;
using Sources::Abstractions::SourceItem;

namespace {

// The one error code that ends polling and turns later checks into no-ops; after other codes the
// next tick tries again.
const QString Unauthorized = QStringLiteral("unauthorized");

// A stop source that stops with the caller's token and with the host's own stop source.
struct CheckStop {
    CheckStop(std::stop_token caller, const std::stop_source& host)
        : Linked(std::move(caller)), Host(host.get_token(), Forward{&Linked})
    {
    }
    struct Forward {
        Foundation::LinkedStopSource* Source;
        void operator()() const noexcept { Source->Cancel(); }
    };
    // Linked must be declared before Host. If the host is already stopped, the callback runs
    // inside Host's constructor and uses Linked; on destruction Host goes first, so the callback
    // can't reach a dead Linked.
    Foundation::LinkedStopSource Linked;
    std::stop_callback<Forward> Host;
};

} // namespace

const QString& SourceHost::AlreadyRunningMessage()
{
    static const QString text = QStringLiteral("The source host is already running.");
    return text;
}

std::shared_ptr<SourceHost> SourceHost::Create(QString provider, Sources::Abstractions::SourceConnection connection,
                                               std::shared_ptr<Sources::Abstractions::ISource> source,
                                               std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                                               StoreWriter* writer, std::shared_ptr<DeviceClock> clock,
                                               std::shared_ptr<Foundation::TimeProvider> time)
{
    return std::shared_ptr<SourceHost>(new SourceHost(std::move(provider), std::move(connection), std::move(source),
                                                      std::move(credentials), writer, std::move(clock),
                                                      std::move(time)));
}

// m_time is set from m_timeOwner, so m_timeOwner has to stay declared before it.
SourceHost::SourceHost(QString provider, Sources::Abstractions::SourceConnection connection,
                       std::shared_ptr<Sources::Abstractions::ISource> source,
                       std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials, StoreWriter* writer,
                       std::shared_ptr<DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time)
    : m_provider(std::move(provider)), m_connection(std::move(connection)), m_source(std::move(source)),
      m_credentials(std::move(credentials)), m_writer(writer), m_clock(std::move(clock)), m_timeOwner(std::move(time)),
      m_time(m_timeOwner ? m_timeOwner.get() : &Foundation::TimeProvider::System())
{
    // Only Poll completes this promise, so FirstCheck stays pending while nothing but
    // CheckNowAsync is used.
    m_firstCheck->start();
    m_firstCheckFuture = m_firstCheck->future();
}

SourceCheckState SourceHost::State() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

// The lock covers one read or one write, not a State-change-SetState sequence. Those sequences
// lose no update because they run while the check holds the gate.
void SourceHost::SetState(SourceCheckState state)
{
    std::lock_guard lock(m_stateLock);
    m_state = std::move(state);
}

// Ten ticks make a microsecond and the rest is cut off: 12,345 ticks give 1,234.
std::chrono::microseconds SourceHost::Since(const Foundation::Instant& start) const
{
    return std::chrono::microseconds((m_time->UtcNow().Ticks() - start.Ticks()) / 10);
}

QFuture<void> SourceHost::RunAsync(std::stop_token cancellation)
{
    std::lock_guard lock(m_runLock);
    // Tested before m_run, so any call after StopAsync gets a cancelled future, not the
    // already-running error. m_run is never cleared: a host runs once.
    if (m_stopped)
        return Foundation::Async::FromException<void>(std::make_exception_ptr(OperationCanceledException()));
    if (m_run)
        throw Foundation::InvalidOperationException(AlreadyRunningMessage());
    auto self = shared_from_this();
    m_run = Foundation::Async::Run<void>([self, cancellation] { self->Poll(cancellation); });
    return *m_run;
}

void SourceHost::Poll(std::stop_token cancellation)
{
    CheckStop stop(std::move(cancellation), m_stop);
    const std::stop_token token = stop.Linked.Token();
    Foundation::PeriodicTimer timer(*m_time, Period);
    try {
        // A recorded failure returns normally, so FirstCheck then completes without error; only
        // what CheckNow lets through reaches the catch.
        CheckNow(token);
    } catch (...) {
        // The promise's waiters continue on a pool thread, never inside this loop.
        Foundation::Async::Start([promise = m_firstCheck, error = std::current_exception()] {
            promise->setException(error);
            Foundation::HandOff::Finish(*promise);
        });
        throw;
    }
    Foundation::Async::Start([promise = m_firstCheck] { Foundation::HandOff::Finish(*promise); });
    // The state is read again after each tick, so a refusal found by CheckNowAsync also ends the
    // loop: at the next tick CheckNow returns early and this condition fails.
    while (State().ErrorCode != Unauthorized) {
        if (!timer.WaitForNextTick(token))
            return;
        CheckNow(token);
    }
}

QFuture<void> SourceHost::CheckNowAsync(std::stop_token cancellation)
{
    auto self = shared_from_this();
    return Foundation::Async::Run<void>([self, cancellation] { self->CheckNow(cancellation); });
}

void SourceHost::CheckNow(std::stop_token cancellation)
{
    CheckStop stop(std::move(cancellation), m_stop);
    // The gate hands a free slot over whatever the token says; a stopped check must not start.
    if (stop.Linked.StopRequested())
        throw OperationCanceledException();
    // The lease lasts to the end of the method, so both Changed events are raised inside the gate.
    // A handler that waits for another check of this host would wait for itself.
    const Foundation::AsyncGate::Lease lease = m_gate->Enter(stop.Linked.Token());
    if (stop.Linked.StopRequested())
        throw OperationCanceledException();
    // Read only once inside the gate, so a check that queued behind one ending in "unauthorized"
    // sees that result and leaves without raising Changed.
    SourceCheckState state = State();
    if (state.ErrorCode == Unauthorized)
        return;
    state.IsChecking = true;
    SetState(state);
    m_changed.Raise(this);
    try {
        Refresh(stop.Linked.Token());
    } catch (...) {
        // Without this the state would show a running check after a cancellation.
        SourceCheckState after = State();
        after.IsChecking = false;
        SetState(after);
        m_changed.Raise(this);
        throw;
    }
    // Read afresh because Refresh has replaced the state; writing back the earlier copy would lose
    // its result.
    SourceCheckState after = State();
    after.IsChecking = false;
    SetState(after);
    m_changed.Raise(this);
}

void SourceHost::Refresh(std::stop_token token)
{
    const Foundation::Instant start = m_time->UtcNow();
    // Starts from the current state, so LastChecked and ItemCount keep the last success. After a
    // check with 12 items, a failed one still shows 12, now with an error code.
    const auto fail = [&](const QString& code, const QString& type) {
        SourceCheckState state = State();
        state.ErrorCode = code;
        state.FailureType = type;
        state.Duration = Since(start);
        SetState(state);
    };
    try {
        const QList<SourceArea> areas = Foundation::Async::Await(m_source->ListAreasAsync(m_credentials, token), token);
        QList<SourceItem> items;
        // Everything is fetched before anything is written: if the third of three areas fails, the
        // items of the first two are discarded and the cache stays as it was.
        for (const SourceArea& area : areas)
            items.append(Foundation::Async::Await(m_source->FetchAsync(area, m_credentials, token), token));
        // A job that has started runs to its end, so its outcome is awaited whatever the token says.
        Foundation::Async::Await(m_writer->Run<bool>([this, token, &items](LocalStore& store) {
            // Last point at which a stop prevents the write; past it both updates run. The job
            // borrows items by reference, which holds only because the caller waits for it to
            // finish.
            if (token.stop_requested())
                throw OperationCanceledException();
            const QString& account = m_connection.AccountId;
            SourceCache::ReplaceSourceItems(&store, m_provider, account, items);
            SourceLinkRefresh::RefreshSourceLinks(&store, m_clock.get(), m_provider, account, items,
                                                  Foundation::AppLog::For(QStringLiteral("Source")));
            return true;
        }));
        // A new value rather than a changed copy, which clears the error code and failure type of
        // earlier checks.
        SourceCheckState state;
        state.LastChecked = Foundation::OffsetInstant{m_time->UtcNow(), 0};
        state.ItemCount = static_cast<std::int32_t>(items.size());
        state.Duration = Since(start);
        SetState(state);
    } catch (const SourceException& error) {
        // Keeps the source's own code, which is how "unauthorized" reaches Poll and CheckNow.
        fail(error.Code(), Foundation::ErrorTypeName(error));
    } catch (const std::bad_alloc&) {
        // Needs its own handler ahead of std::exception, which would otherwise record it as
        // "other".
        throw;
    } catch (const OperationCanceledException& error) {
        // Only a stop of this check counts as cancellation. One raised for another reason, such as
        // a timeout inside the source, is recorded as a failure and polling goes on.
        if (token.stop_requested())
            throw;
        fail(QStringLiteral("other"), Foundation::ErrorTypeName(error));
    } catch (const std::exception& error) {
        fail(QStringLiteral("other"), Foundation::ErrorTypeName(error));
    }
}

QFuture<void> SourceHost::StopAsync()
{
    std::optional<QFuture<void>> run;
    {
        // The same lock as in RunAsync: either the run is seen here and awaited, or RunAsync sees
        // the flag and starts nothing.
        std::lock_guard lock(m_runLock);
        m_stopped = true;
        run = m_run;
    }
    m_stop.request_stop();
    auto self = shared_from_this();
    return Foundation::Async::Run<void>([self, run] {
        if (run) {
            // Cancellation is the expected end of a stopped run. Another error passes to the
            // caller, and the gate below is then not awaited.
            try {
                Foundation::Async::Await(*run);
            } catch (const OperationCanceledException&) {
                if (!self->m_stop.stop_requested())
                    throw;
            }
        }
        // Waits out a check started by CheckNowAsync, which m_run does not cover. The lease isn't
        // kept; checks queued behind it find the stop request and throw.
        self->m_gate->Enter();
    });
}

// StopAsync enters this gate as its last step, so let it complete before calling Dispose.
void SourceHost::Dispose()
{
    m_gate->Dispose();
}

} // namespace Quillmere::Tasks::Sync::Client
