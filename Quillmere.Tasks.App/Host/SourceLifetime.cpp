/*
 * Runs the life of one source session as cached worker tasks that wait for one another. The public
 * methods check for a stop under the lock and then return a stored future or launch a worker for
 * the private method of the same purpose. Failures of the session calls become codes and events,
 * except that a check hands them to its caller. The session calls for prepare, start, connection
 * changes and checks share one stop token. The stop cancels that token, waits for the earlier
 * tasks, and then ends the session, the polling observers and the transport in that order.
 */
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoSource.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"
#include "Quillmere.Tasks.Sync.Client/ProtectedSourceCredentials.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include <new>

namespace Quillmere::Tasks::App {

using Foundation::OperationCanceledException;
using Sources::Abstractions::SourceException;
using Sync::Client::SourceSession;
namespace Async = Foundation::Async;

// The To Do provider's own transport: every request follows no redirect at all, so a bearer token
// never leaves the origin it was sent to, and the stop releases the network thread even while the
// provider still holds this object (later requests fail as disposed).
class SourceTransport final : public Foundation::IHttpTransport {
public:
    SourceTransport() : m_inner(std::make_shared<Foundation::QtHttpTransport>()) {}

    QFuture<Foundation::HttpResponse> SendAsync(Foundation::HttpRequest request, std::stop_token token,
                                                std::optional<std::chrono::milliseconds> deadline) override
    {
        // The copy keeps the inner transport alive for this call and lets the send run without the
        // lock, so a Dispose on another thread neither waits for it nor frees the object under it.
        std::shared_ptr<Foundation::IHttpTransport> inner;
        {
            std::lock_guard lock(m_mutex);
            inner = m_inner;
        }
        if (!inner)
            return Async::FromException<Foundation::HttpResponse>(
                std::make_exception_ptr(Foundation::ObjectDisposedException(QStringLiteral("SourceTransport"))));
        request.Redirects = Foundation::HttpRedirects::None;
        return inner->SendAsync(std::move(request), std::move(token), deadline);
    }

    bool IsDisposed() const
    {
        std::lock_guard lock(m_mutex);
        return !m_inner;
    }

    // Aborts what is under way once the last sender lets go of the inner transport.
    void Dispose()
    {
        std::shared_ptr<Foundation::IHttpTransport> inner;
        {
            std::lock_guard lock(m_mutex);
            // The move leaves m_inner null, which is what marks the transport as disposed. The
            // local lets go only after the lock is released, so the inner transport is not torn
            // down under the mutex; a second Dispose finds null and does nothing.
            inner = std::move(m_inner);
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Foundation::IHttpTransport> m_inner;
};

namespace {

// An exception_ptr cannot be inspected directly, so the type is found by throwing it again. The
// pointer must hold an exception, because rethrowing an empty one is undefined.
bool IsOutOfMemory(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The sign-in page opens in the user's browser, from the application's thread; only https and
// http addresses are opened.
bool OpenInBrowser(const QUrl& address, quintptr)
{
    const QString scheme = address.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // A blocking queued call to the caller's own thread would deadlock, so the application's
    // thread opens the address directly. Other threads wait for the result, which is why the
    // lambda may write to the local by reference.
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(address);
    bool opened = false;
    QMetaObject::invokeMethod(
        app, [&opened, address] { opened = QDesktopServices::openUrl(address); }, Qt::BlockingQueuedConnection);
    return opened;
}

// Handlers of the lifetime's events write log lines; one that fails must not stop the others nor
// the work that raised the event.
void Swallow(std::exception_ptr error)
{
    if (IsOutOfMemory(error))
        std::rethrow_exception(error);
}

} // namespace

std::shared_ptr<SourceLifetime> SourceLifetime::Create(std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                       std::shared_ptr<Sync::Client::DeviceClock> clock,
                                                       std::optional<QString> stubPath)
{
    if (!writer)
        throw Foundation::ArgumentNullException(QStringLiteral("writer"));
    if (stubPath)
        return Wire(std::shared_ptr<SourceLifetime>(
            new SourceLifetime(StubProvider, std::make_shared<Sync::Client::FakeSource>(*stubPath), nullptr,
                               std::move(writer), std::move(clock), nullptr)));
    auto transport = std::make_shared<SourceTransport>();
    auto source = std::make_shared<Integrations::ToDo::ToDoSource>(transport, Integrations::ToDo::ToDoEndpoints{},
                                                                   &OpenInBrowser);
    return Wire(std::shared_ptr<SourceLifetime>(new SourceLifetime(
        ToDoProvider, std::move(source), std::move(transport), std::move(writer), std::move(clock), nullptr)));
}

std::shared_ptr<SourceLifetime> SourceLifetime::CreateForTesting(QString provider,
                                                                 std::shared_ptr<Sources::Abstractions::ISource> source,
                                                                 std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                                 std::shared_ptr<Sync::Client::DeviceClock> clock,
                                                                 std::shared_ptr<Foundation::TimeProvider> time)
{
    if (!writer)
        throw Foundation::ArgumentNullException(QStringLiteral("writer"));
    if (!source)
        throw Foundation::ArgumentNullException(QStringLiteral("source"));
    return Wire(std::shared_ptr<SourceLifetime>(new SourceLifetime(
        std::move(provider), std::move(source), nullptr, std::move(writer), std::move(clock), std::move(time))));
}

// Subscribing to the session is left to Wire, because no weak pointer to this object can be had
// until a shared_ptr owns it. m_lastChange starts as a finished future, so the first connection
// change has no predecessor to wait for.
SourceLifetime::SourceLifetime(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
                               std::shared_ptr<SourceTransport> transport,
                               std::shared_ptr<Sync::Client::StoreWriter> writer,
                               std::shared_ptr<Sync::Client::DeviceClock> clock,
                               std::shared_ptr<Foundation::TimeProvider> time)
    : m_provider(std::move(provider)), m_transport(std::move(transport)), m_token(m_lifetimeSource.get_token()),
      m_lastChange(Async::Completed())
{
    // Made before the writer is moved into the session, since both need it. It reads m_provider
    // because the argument has already been moved from.
    auto credentials = std::make_shared<Sync::Client::ProtectedSourceCredentials>(writer, m_provider);
    m_session = SourceSession::Create(m_provider, std::move(source), std::move(credentials), std::move(writer),
                                      std::move(clock), std::move(time));
}

std::shared_ptr<SourceLifetime> SourceLifetime::Wire(std::shared_ptr<SourceLifetime> lifetime)
{
    // The session's events reach the lifetime only while it exists: a raise on the session's thread
    // never keeps a destroyed lifetime in use.
    const std::weak_ptr<SourceLifetime> weak = lifetime;
    lifetime->m_changedSubscription = lifetime->m_session->Changed().Subscribe([weak](const SourceSession*) {
        if (const auto self = weak.lock())
            self->RaiseChanged();
    });
    lifetime->m_pollingSubscription =
        lifetime->m_session->PollingStarted().Subscribe([weak](const SourceSession* sender) {
            if (const auto self = weak.lock())
                self->OnPollingStarted(sender);
        });
    return lifetime;
}

SourceLifetime::~SourceLifetime()
{
    // Dropped without its stop: cancel what may still run and let the session end on its own.
    bool stopped = false;
    {
        std::lock_guard lock(m_lock);
        stopped = m_stopTask.has_value();
    }
    // The stop task holds a strong reference, so if one exists here it has already run. Otherwise
    // the session's end is only started, not waited for, and its events are unsubscribed first.
    if (!stopped) {
        m_lifetimeSource.request_stop();
        if (m_session) {
            m_session->Changed().Unsubscribe(m_changedSubscription);
            m_session->PollingStarted().Unsubscribe(m_pollingSubscription);
            m_session->DisposeAsync();
        }
        if (m_transport)
            m_transport->Dispose();
    }
}

bool SourceLifetime::IsStopping() const
{
    std::lock_guard lock(m_lock);
    return m_stopTask.has_value();
}

bool SourceLifetime::HasHttpClient() const
{
    return m_transport && !m_transport->IsDisposed();
}

void SourceLifetime::RaiseChanged()
{
    // Call this without m_lock held: a handler may read ErrorCode, as the change logger does, and
    // that takes the same non-recursive mutex.
    m_changed.Raise(this, &Swallow);
}

void SourceLifetime::SetFailureCode(std::optional<QString> code)
{
    std::lock_guard lock(m_lock);
    m_failureCode = std::move(code);
}

std::optional<QString> SourceLifetime::ErrorCode() const
{
    {
        std::lock_guard lock(m_lock);
        // A recorded failure hides the session's own code until a connection change succeeds and
        // clears it, or another failure replaces it. After "canceled", for example, the result of
        // a later check does not show here.
        if (m_failureCode)
            return m_failureCode;
    }
    return m_session ? m_session->State().ErrorCode : std::nullopt;
}

std::optional<QString> SourceLifetime::DiagnosticCode() const
{
    std::lock_guard lock(m_lock);
    return m_diagnosticCode;
}

void SourceLifetime::ReportFailure(std::exception_ptr error)
{
    SetFailureCode(SourceException::Other);
    m_failed.Raise(this, error, &Swallow);
    RaiseChanged();
}

// ---- prepare ----

QFuture<bool> SourceLifetime::PrepareAsync()
{
    // The test for a stop and the storing of the task share one lock hold, and DisposeAsync stores
    // its task under the same lock. A prepare is therefore either refused or visible to the stop,
    // which then waits for it. StartAsync and ChangeConnectionAsync rely on the same rule.
    std::lock_guard lock(m_lock);
    if (m_stopTask)
        return Async::FromResult(false);
    if (!m_prepareTask) {
        auto self = shared_from_this();
        m_prepareTask = Async::Run<bool>([self] {
            bool answer = false;
            self->Prepare(answer);
            return answer;
        });
    }
    return *m_prepareTask;
}

void SourceLifetime::Prepare(bool& answer)
{
    answer = false;
    if (!m_session)
        return;
    try {
        Async::Await(m_session->PrepareAsync(m_token));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const OperationCanceledException&) {
        // A cancellation by the stop leaves the answer false and reports nothing; one from
        // elsewhere counts as a failure.
        if (m_token.stop_requested())
            return;
        ReportFailure(std::current_exception());
    } catch (...) {
        ReportFailure(std::current_exception());
    }
    answer = !m_token.stop_requested();
}

// ---- start ----

QFuture<void> SourceLifetime::StartAsync()
{
    std::lock_guard lock(m_lock);
    if (m_stopTask)
        return Async::Completed();
    if (!m_startTask) {
        auto self = shared_from_this();
        m_startTask = Async::Run<void>([self] { self->Start(); });
    }
    return *m_startTask;
}

void SourceLifetime::Start()
{
    if (!m_session)
        return;
    try {
        Async::Await(m_session->RestoreAsync(m_token));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SourceException& failure) {
        // A provider failure keeps its own code and raises Changed only; ReportFailure would
        // replace the code with the general one and raise Failed as well.
        SetFailureCode(failure.Code());
        RaiseChanged();
    } catch (const OperationCanceledException&) {
        if (!m_token.stop_requested())
            ReportFailure(std::current_exception());
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

// ---- connection changes ----

QFuture<void> SourceLifetime::ChangeConnectionAsync(bool connect, quintptr parentWindow)
{
    std::lock_guard lock(m_lock);
    if (m_stopTask || !m_session)
        return Async::Completed();
    // Each change waits for the future stored before it and then takes its place, which forms the
    // queue. With connect, disconnect, connect, the third task waits for the second and the second
    // for the first, so Stop needs to wait only for the last.
    const QFuture<void> previous = m_lastChange;
    const std::optional<QFuture<void>> start = m_startTask;
    auto self = shared_from_this();
    m_lastChange = Async::Run<void>([self, previous, start, connect, parentWindow] {
        // Neither waits fails: each earlier task catches its own errors.
        Async::WaitFinished(previous, {});
        if (start)
            Async::WaitFinished(*start, {});
        self->ChangeConnection(connect, parentWindow);
    });
    return m_lastChange;
}

void SourceLifetime::ChangeConnection(bool connect, quintptr parentWindow)
{
    try {
        // A change still queued when the stop began ends here through the cancellation handler
        // below, with both codes left as they were.
        if (m_token.stop_requested())
            throw OperationCanceledException();
        {
            std::lock_guard lock(m_lock);
            // Cleared before the attempt, so the code of an earlier failure does not survive a
            // later success.
            m_diagnosticCode.reset();
        }
        if (connect)
            Async::Await(m_session->ConnectAsync(parentWindow, m_token));
        else
            Async::Await(m_session->DisconnectAsync(m_token));
        SetFailureCode(std::nullopt);
        RaiseChanged();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const SourceException& failure) {
        {
            std::lock_guard lock(m_lock);
            m_diagnosticCode = failure.DiagnosticCode();
            m_failureCode = failure.Code();
        }
        RaiseChanged();
    } catch (const OperationCanceledException&) {
        if (m_token.stop_requested())
            return;
        SetFailureCode(QStringLiteral("canceled"));
        RaiseChanged();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

// ---- check now ----

QFuture<void> SourceLifetime::CheckNowAsync()
{
    std::optional<QFuture<void>> start;
    {
        std::lock_guard lock(m_lock);
        if (m_stopTask)
            return Async::Completed();
        start = m_startTask;
    }
    auto self = shared_from_this();
    return Async::Run<void>([self, start] {
        if (start)
            Async::WaitFinished(*start, {});
        QFuture<void> check;
        {
            // The stop is tested again because it may have come during the wait. Launching the
            // check under the lock places it before the stop task exists, and so before the
            // session's disposal.
            std::lock_guard lock(self->m_lock);
            if (self->m_stopTask || !self->m_session)
                return;
            check = self->m_session->CheckNowAsync(self->m_token);
        }
        try {
            Async::Await(check);
        } catch (const OperationCanceledException&) {
            if (!self->m_token.stop_requested())
                throw;
        }
    });
}

// ---- polling ----

void SourceLifetime::OnPollingStarted(const SourceSession* sender)
{
    if (!m_session || sender != m_session.get())
        return;
    const QFuture<void> run = m_session->RunTask();
    // A strong reference would let the observer keep the lifetime alive for as long as polling
    // runs, and the destructor's cleanup could not happen. If the lifetime is already gone, the
    // polling failure goes unreported.
    const std::weak_ptr<SourceLifetime> weak = weak_from_this();
    QFuture<void> observer = Async::Run<void>([run, weak] {
        try {
            Async::Await(run);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const OperationCanceledException&) {
        } catch (...) {
            if (const auto self = weak.lock())
                self->ReportFailure(std::current_exception());
        }
    });
    std::lock_guard lock(m_lock);
    m_pollingObservers.push_back(std::move(observer));
}

// ---- stop ----

QFuture<void> SourceLifetime::DisposeAsync()
{
    std::lock_guard lock(m_lock);
    // Once m_stopTask is set the other entry points refuse new work, even before the worker has
    // begun. The task owns the lifetime, so a caller may drop its own reference right after
    // asking.
    if (!m_stopTask) {
        auto self = shared_from_this();
        m_stopTask = Async::Run<void>([self] { self->Stop(); });
    }
    return *m_stopTask;
}

void SourceLifetime::Stop()
{
    // Comes before the waits because the session calls made by those tasks hold this token;
    // without the cancellation they would have to finish in their own time.
    m_lifetimeSource.request_stop(); // the callbacks run before this returns

    std::optional<QFuture<bool>> prepare;
    std::optional<QFuture<void>> start;
    QFuture<void> lastChange;
    {
        std::lock_guard lock(m_lock);
        // These copies are final, since no new task is stored once the stop task exists. The lock
        // is released before the waits because the tasks need it to record their codes.
        prepare = m_prepareTask;
        start = m_startTask;
        lastChange = m_lastChange;
    }
    // The waits read no result: every task catches its own errors (out of memory aside, which the
    // stop does not pass on either).
    if (prepare)
        Async::WaitFinished(*prepare, {});
    if (start)
        Async::WaitFinished(*start, {});
    Async::WaitFinished(lastChange, {});

    if (m_session) {
        Async::WaitFinished(m_session->DisposeAsync(), {});
        m_session->Changed().Unsubscribe(m_changedSubscription);
        m_session->PollingStarted().Unsubscribe(m_pollingSubscription);
    }

    std::vector<QFuture<void>> observers;
    {
        std::lock_guard lock(m_lock);
        // Read only after the session has ended and its events are unsubscribed, because a polling
        // start before that may still have added an observer. The waits use a copy without the
        // lock, which an observer reporting a failure has to take.
        observers = m_pollingObservers;
    }
    for (const QFuture<void>& observer : observers)
        Async::WaitFinished(observer, {});

    // Comes last so that the transport stays usable for the session until its disposal has
    // finished.
    if (m_transport)
        m_transport->Dispose();
}

} // namespace Quillmere::Tasks::App
