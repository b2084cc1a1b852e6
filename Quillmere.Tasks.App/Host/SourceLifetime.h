#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISource.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QFuture>
#include <QString>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class SourceSession;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class SourceTransport;

// Everything of the one external source of this run: the provider (To Do, or the stub file), the
// provider's own HTTP transport, its protected credentials and its session. Serialises what the
// application starts (prepare, start, connection changes, checks, the stop), keeps the last failure
// code for the screens and reports changes and failures through two events.
//
// Prepare, start and stop run once: every caller gets the same task. Connection changes run one
// after another in the order they were asked for, never before the start has finished. The awaits
// run on worker threads, so Changed and Failed come on whichever thread does the work; listeners
// that touch the user interface move there themselves. The lifetime is stopping from the moment
// its stop exists: then PrepareAsync answers false, StartAsync and ChangeConnectionAsync complete
// at once and CheckNowAsync completes without checking. It never starts again.
//
// Created shared (its running work keeps it alive).
class SourceLifetime : public ISourceLifetime, public std::enable_shared_from_this<SourceLifetime> {
public:
    static inline const QString ToDoProvider = QStringLiteral("todo");
    static inline const QString StubProvider = QStringLiteral("todo-stub");

    // With a stub path: a FakeSource over that file under "todo-stub", and no HTTP transport.
    // Without: the To Do provider under "todo" over a transport of its own that follows no redirect.
    // Nothing starts. A missing writer: ArgumentNullException ("writer").
    static std::shared_ptr<SourceLifetime> Create(std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                  std::shared_ptr<Sync::Client::DeviceClock> clock,
                                                  std::optional<QString> stubPath);
    // A lifetime over the given provider under the key, without HTTP transport (tests: a source whose
    // steps the test releases). time: the session's clock and timers, none for the system's.
    static std::shared_ptr<SourceLifetime> CreateForTesting(QString provider,
                                                            std::shared_ptr<Sources::Abstractions::ISource> source,
                                                            std::shared_ptr<Sync::Client::StoreWriter> writer,
                                                            std::shared_ptr<Sync::Client::DeviceClock> clock,
                                                            std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    SourceLifetime(const SourceLifetime&) = delete;
    SourceLifetime& operator=(const SourceLifetime&) = delete;
    ~SourceLifetime() override;

    // The session's preparation, once: false once stopping or stopped, true otherwise (also after a
    // preparation that failed and was reported).
    QFuture<bool> PrepareAsync();
    // The session's restore of a stored connection, once. Never fails: a provider failure becomes the
    // failure code, anything else ReportFailure.
    QFuture<void> StartAsync();
    // Connects (true) or disconnects (false) the session after the previous change and the start.
    // Never fails: a provider failure sets the failure and diagnostic codes, a cancellation not caused
    // by the stop "canceled", anything else ReportFailure.
    QFuture<void> ChangeConnectionAsync(bool connect, quintptr parentWindow) override;
    // One check now, after the start. Provider and other failures reach the caller; a cancellation by
    // the stop does not.
    QFuture<void> CheckNowAsync() override;

    // The failure code if set, else the session's latest check's code, else none.
    std::optional<QString> ErrorCode() const override;
    // The diagnostic code of the last failed connection change, or none.
    std::optional<QString> DiagnosticCode() const override;
    const std::shared_ptr<Sync::Client::SourceSession>& Session() const override { return m_session; }
    const QString& Provider() const { return m_provider; }
    // Whether the lifetime made an HTTP transport for its provider (the To Do provider only); false
    // again once stopped.
    bool HasHttpClient() const;
    bool IsStopping() const override;

    // Sets the failure code "other", raises Failed with the error, then Changed.
    void ReportFailure(std::exception_ptr error);

    // The stop, once; every call answers the same task. Cancels the lifetime's token, waits for
    // prepare, start and the last connection change, disposes the session, waits for the polling
    // observers and releases the HTTP transport. Never fails.
    QFuture<void> DisposeAsync();

    Sync::Client::StoreEvent<const SourceLifetime*>& Changed() { return m_changed; }
    Sync::Client::StoreEvent<const SourceLifetime*, std::exception_ptr>& Failed() { return m_failed; }

private:
    SourceLifetime(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
                   std::shared_ptr<SourceTransport> transport, std::shared_ptr<Sync::Client::StoreWriter> writer,
                   std::shared_ptr<Sync::Client::DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time);
    static std::shared_ptr<SourceLifetime> Wire(std::shared_ptr<SourceLifetime> lifetime);

    void RaiseChanged();
    void SetFailureCode(std::optional<QString> code);
    void OnPollingStarted(const Sync::Client::SourceSession* sender);
    void Prepare(bool& answer);
    void Start();
    void ChangeConnection(bool connect, quintptr parentWindow);
    void Stop();

    QString m_provider;
    std::shared_ptr<SourceTransport> m_transport;
    std::shared_ptr<Sync::Client::SourceSession> m_session;
    std::stop_source m_lifetimeSource;
    std::stop_token m_token;

    mutable std::mutex m_lock; // the cached tasks, the connection-change chain and the codes
    std::optional<QFuture<bool>> m_prepareTask;
    std::optional<QFuture<void>> m_startTask;
    std::optional<QFuture<void>> m_stopTask;
    QFuture<void> m_lastChange;
    std::optional<QString> m_failureCode;
    std::optional<QString> m_diagnosticCode;
    std::vector<QFuture<void>> m_pollingObservers;
    Sync::Client::StoreEvent<const Sync::Client::SourceSession*>::Token m_changedSubscription = 0;
    Sync::Client::StoreEvent<const Sync::Client::SourceSession*>::Token m_pollingSubscription = 0;

    Sync::Client::StoreEvent<const SourceLifetime*> m_changed;
    Sync::Client::StoreEvent<const SourceLifetime*, std::exception_ptr> m_failed;
};

} // namespace Quillmere::Tasks::App
