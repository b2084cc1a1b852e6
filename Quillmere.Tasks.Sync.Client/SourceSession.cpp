/*
 * Takes one source account from stored or freshly signed in to a running SourceHost and back
 * again. PrepareAsync only publishes the stored account; RestoreAsync and ConnectAsync end in
 * StartHost, and ConnectAsync, DisconnectAsync and DisposeAsync stop the old host through
 * StopHost. The gate is held for a whole operation, m_lock just long enough to read or swap
 * fields, so the getters answer during a long sign-in. A sign-in writes into SignInCredentials,
 * whose staged blob reaches the stored credentials in Commit.
 */
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <cstring>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::OperationCanceledException;
using Sources::Abstractions::SourceConnection;
namespace Async = Foundation::Async;

namespace {

void ThrowIfCancelled(const std::stop_token& token)
{
    if (token.stop_requested())
        throw OperationCanceledException();
}

// QByteArray shares its buffer between copies, and data() detaches a shared one: the zeros would
// then land in a fresh copy and the secret would stay in the old buffer. That is why the blobs
// here are copied by pointer and length, which gives each its own buffer.
void ZeroBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
}

} // namespace

// ---- SignInCredentials ----

SourceSession::SignInCredentials::SignInCredentials(std::shared_ptr<Sources::Abstractions::ISourceCredentials> inner)
    : m_inner(std::move(inner))
{
}

SourceSession::SignInCredentials::~SignInCredentials()
{
    Dispose();
}

// Takes no lock: the caller must hold m_mutex, which is not recursive. The bytes become zero, but
// m_staged keeps its value and length.
void SourceSession::SignInCredentials::Zero()
{
    if (m_staged)
        ZeroBytes(*m_staged);
}

// Shows the sign-in its own changes: the stored blob until the first save or delete, then the
// staged copy, or none after a delete.
QFuture<std::optional<QByteArray>> SourceSession::SignInCredentials::LoadAsync(std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        return Async::FromException<std::optional<QByteArray>>(std::make_exception_ptr(OperationCanceledException()));
    std::unique_lock lock(m_mutex);
    if (!m_touched) {
        lock.unlock();
        return m_inner->LoadAsync(cancellation);
    }
    std::optional<QByteArray> copy;
    if (m_staged)
        copy = QByteArray(m_staged->constData(), m_staged->size());
    return Async::FromResult(std::move(copy));
}

QFuture<void> SourceSession::SignInCredentials::SaveAsync(const QByteArray& blob, std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        return Async::FromException<void>(std::make_exception_ptr(OperationCanceledException()));
    std::lock_guard lock(m_mutex);
    Zero();
    m_staged = QByteArray(blob.constData(), blob.size()); // a private copy, not a shared one
    m_touched = true;
    return Async::Completed();
}

// Deleting is staged too: m_touched set with no staged value is what makes Commit delete the
// stored blob.
QFuture<void> SourceSession::SignInCredentials::DeleteAsync(std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        return Async::FromException<void>(std::make_exception_ptr(OperationCanceledException()));
    std::lock_guard lock(m_mutex);
    Zero();
    m_staged.reset();
    m_touched = true;
    return Async::Completed();
}

// Must run before Dispose, which leaves a staged blob of zeros that would otherwise be saved. The
// blob is copied under the lock and written outside it, so m_mutex is not held while waiting. The
// empty stop tokens keep a started commit from being cancelled halfway.
void SourceSession::SignInCredentials::Commit()
{
    std::optional<QByteArray> staged;
    {
        std::lock_guard lock(m_mutex);
        if (!m_touched)
            return;
        if (m_staged)
            staged = QByteArray(m_staged->constData(), m_staged->size());
    }
    try {
        if (staged)
            Async::Await(m_inner->SaveAsync(*staged, {}));
        else
            Async::Await(m_inner->DeleteAsync({}));
    } catch (...) {
        if (staged)
            ZeroBytes(*staged);
        throw;
    }
    if (staged)
        ZeroBytes(*staged);
}

void SourceSession::SignInCredentials::Dispose()
{
    std::lock_guard lock(m_mutex);
    Zero();
}

bool SourceSession::SignInCredentials::HoldsSecret() const
{
    std::lock_guard lock(m_mutex);
    if (!m_staged)
        return false;
    for (const char c : *m_staged)
        if (c != 0)
            return true;
    return false;
}

// ---- SourceSession ----

std::shared_ptr<SourceSession>
SourceSession::Create(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
                      std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                      std::shared_ptr<StoreWriter> writer, std::shared_ptr<DeviceClock> clock,
                      std::shared_ptr<Foundation::TimeProvider> time)
{
    return std::shared_ptr<SourceSession>(new SourceSession(std::move(provider), std::move(source),
                                                            std::move(credentials), std::move(writer), std::move(clock),
                                                            std::move(time)));
}

SourceSession::SourceSession(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
                             std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                             std::shared_ptr<StoreWriter> writer, std::shared_ptr<DeviceClock> clock,
                             std::shared_ptr<Foundation::TimeProvider> time)
    : m_provider(std::move(provider)), m_source(std::move(source)), m_credentials(std::move(credentials)),
      m_writer(std::move(writer)), m_clock(std::move(clock)), m_time(std::move(time)), m_runTask(Async::Completed())
{
}

std::optional<SourceConnection> SourceSession::Connection() const
{
    std::lock_guard lock(m_lock);
    return m_connection;
}

QFuture<void> SourceSession::RunTask() const
{
    std::lock_guard lock(m_lock);
    return m_runTask;
}

std::shared_ptr<SourceHost> SourceSession::Host() const
{
    std::lock_guard lock(m_lock);
    return m_host;
}

SourceCheckState SourceSession::State() const
{
    const auto host = Host();
    return host ? host->State() : SourceCheckState{};
}

void SourceSession::ThrowIfDisposed() const
{
    if (m_disposed)
        throw Foundation::ObjectDisposedException(QStringLiteral("SourceSession"));
}

// Checks twice: the first refuses early, the second catches a DisposeAsync that finished while
// this call waited for the gate. The returned lease keeps the gate until the caller's scope ends.
Foundation::AsyncGate::Lease SourceSession::EnterGate(std::stop_token cancellation)
{
    ThrowIfDisposed();
    Foundation::AsyncGate::Lease lease = m_gate->Enter(cancellation);
    ThrowIfDisposed();
    return lease;
}

std::optional<SourceConnection> SourceSession::ReadStored(std::stop_token cancellation)
{
    auto stored = Async::Await(m_writer->Run<std::optional<SourceConnection>>(
        [provider = m_provider](LocalStore& store) { return SourceAccounts::SourceAccount(&store, provider); }));
    ThrowIfCancelled(cancellation);
    return stored;
}

QFuture<void> SourceSession::PrepareAsync(std::stop_token cancellation)
{
    // The task holds a strong reference, so the session outlives the work even when the caller
    // drops it.
    auto self = shared_from_this();
    return Async::Run<void>([self, cancellation] {
        const auto lease = self->EnterGate(cancellation);
        if (self->Host())
            return;
        auto stored = self->ReadStored(cancellation);
        {
            std::lock_guard lock(self->m_lock);
            self->m_connection = std::move(stored);
        }
        // Raised after m_lock is released: a handler that calls Connection or State takes the same
        // non-recursive mutex.
        self->m_changed.Raise(self.get());
    });
}

QFuture<bool> SourceSession::RestoreAsync(std::stop_token cancellation)
{
    auto self = shared_from_this();
    return Async::Run<bool>([self, cancellation] {
        const auto lease = self->EnterGate(cancellation);
        if (self->Host())
            return true;
        const auto stored = self->ReadStored(cancellation);
        if (!stored)
            return false;
        self->StartHost(*stored, cancellation);
        return true;
    });
}

QFuture<void> SourceSession::ConnectAsync(quintptr parentWindow, std::stop_token cancellation)
{
    auto self = shared_from_this();
    return Async::Run<void>([self, parentWindow, cancellation] {
        const auto lease = self->EnterGate(cancellation);
        // The sign-in gets this stage instead of m_credentials, so one that fails or is cancelled
        // leaves the stored blob and the current host as they were.
        const auto staging = std::make_shared<SignInCredentials>(self->m_credentials);
        try {
            const SourceConnection connection =
                Async::Await(self->m_source->ConnectAsync(parentWindow, staging, cancellation));
            // Last look at the token before anything changes; stopping the old host, Commit and
            // the account write ignore it.
            ThrowIfCancelled(cancellation);
            // The old host was created with m_credentials, so it is stopped before Commit changes
            // the blob behind them.
            self->StopHost();
            staging->Commit();
            Async::Await(self->m_writer->Run<bool>([&self, &connection](LocalStore& store) {
                SourceAccounts::SetSourceAccount(&store, self->m_provider, connection);
                return true;
            }));
            self->StartHost(connection, cancellation);
        } catch (...) {
            staging->Dispose();
            throw;
        }
        staging->Dispose();
    });
}

// Skips the gate, so a check can be asked for while another operation holds it; without a host it
// completes at once.
QFuture<void> SourceSession::CheckNowAsync(std::stop_token cancellation)
{
    if (m_disposed)
        return Async::FromException<void>(
            std::make_exception_ptr(Foundation::ObjectDisposedException(QStringLiteral("SourceSession"))));
    const auto host = Host();
    return host ? host->CheckNowAsync(cancellation) : Async::Completed();
}

QFuture<void> SourceSession::DisconnectAsync(std::stop_token cancellation)
{
    auto self = shared_from_this();
    return Async::Run<void>([self, cancellation] {
        const auto lease = self->EnterGate(cancellation);
        self->StopHost();
        Async::Await(self->m_credentials->DeleteAsync({}));
        Async::Await(self->m_writer->Run<bool>([provider = self->m_provider](LocalStore& store) {
            SourceAccounts::SetSourceAccount(&store, provider, std::nullopt);
            return true;
        }));
        std::lock_guard lock(self->m_lock);
        self->m_connection.reset();
    });
}

QFuture<void> SourceSession::DisposeAsync()
{
    if (m_disposed)
        return Async::Completed();
    auto self = shared_from_this();
    return Async::Run<void>([self] {
        {
            // This inner scope gives the lease back before the gate itself is disposed below.
            Foundation::AsyncGate::Lease lease;
            try {
                lease = self->m_gate->Enter();
            } catch (const Foundation::ObjectDisposedException&) {
                return; // disposed meanwhile
            }
            // The exchange lets one caller through when several dispose at once; the flag is set
            // under the gate, so EnterGate's second check sees it.
            if (self->m_disposed.exchange(true))
                return;
            self->StopHost();
        }
        self->m_gate->Dispose();
    });
}

void SourceSession::StartHost(const SourceConnection& connection, std::stop_token cancellation)
{
    auto host = SourceHost::Create(m_provider, connection, m_source, m_credentials, m_writer.get(), m_clock, m_time);
    // A strong pointer in the handler would form a cycle: the session owns the host, the host's
    // event owns the handler, and the handler would own the session.
    const std::weak_ptr<SourceSession> weak = weak_from_this();
    const auto token = host->Changed().Subscribe([weak](const SourceHost*) {
        if (const auto session = weak.lock())
            session->m_changed.Raise(session.get());
    });
    {
        std::lock_guard lock(m_lock);
        m_host = host;
        m_hostSubscription = token;
        m_connection = connection;
    }
    m_changed.Raise(this);
    const QFuture<void> run = host->RunAsync();
    {
        std::lock_guard lock(m_lock);
        m_runTask = run;
    }
    m_pollingStarted.Raise(this);
    // Restore and connect finish only after the first check. If this wait throws, the host stays
    // in place and a later RestoreAsync returns true at once.
    Async::Await(host->FirstCheck(), cancellation);
}

// Stops, unsubscribes, clears m_host, then disposes, so changes raised while stopping are still
// forwarded and Host no longer hands out the host once it is disposed. m_connection keeps its
// value.
void SourceSession::StopHost()
{
    std::shared_ptr<SourceHost> host;
    StoreEvent<const SourceHost*>::Token token = 0;
    {
        std::lock_guard lock(m_lock);
        host = m_host;
        token = m_hostSubscription;
    }
    if (!host)
        return;
    // Not awaited under m_lock: a handler reading the session while the host stops would block on
    // it.
    Async::Await(host->StopAsync());
    host->Changed().Unsubscribe(token);
    {
        std::lock_guard lock(m_lock);
        m_host.reset();
    }
    host->Dispose();
}

} // namespace Quillmere::Tasks::Sync::Client
