#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISource.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISourceCredentials.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
class StoreWriter;

// The outcome of a source host's latest check.
struct SourceCheckState {
    std::optional<Foundation::OffsetInstant> LastChecked; // end of the last successful check (UTC)
    std::optional<QString> ErrorCode;                     // the latest check's failure code
    bool IsChecking = false;
    std::int32_t ItemCount = 0; // items of the last successful check
    std::chrono::microseconds Duration{0};
    std::optional<QString> FailureType; // the latest failure's type name
    bool operator==(const SourceCheckState&) const = default;
};

// Polls one connected account of a source: a check at once, then one every 5 minutes, each listing
// the areas, fetching their items and handing them to one writer job that replaces the cached items
// and refreshes the links of accepted to-dos. Failures are recorded in State, not thrown; polling
// ends for good once a check reports "unauthorized". Changed is raised when a check starts and when
// it ends, on the thread running the check. Created shared (the running work keeps it alive).
class SourceHost : public std::enable_shared_from_this<SourceHost> {
public:
    static constexpr std::chrono::minutes Period{5};

    // time: none for the system's clock and timers.
    static std::shared_ptr<SourceHost> Create(QString provider, Sources::Abstractions::SourceConnection connection,
                                              std::shared_ptr<Sources::Abstractions::ISource> source,
                                              std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                                              StoreWriter* writer, std::shared_ptr<DeviceClock> clock,
                                              std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    SourceHost(const SourceHost&) = delete;
    SourceHost& operator=(const SourceHost&) = delete;

    // The polling task: completes after an "unauthorized" check, fails with the cancellation error
    // when cancelled or stopped, and with the first check's error when that check failed unrecorded.
    // A second call: InvalidOperationException "The source host is already running.".
    QFuture<void> RunAsync(std::stop_token cancellation = {});
    // One check now, after any running one; returns at once once the sign-in was refused.
    QFuture<void> CheckNowAsync(std::stop_token cancellation = {});
    // Ends polling and completes once no check runs any more.
    QFuture<void> StopAsync();
    // Releases the gate (waiters fail with ObjectDisposedException). Does not stop a running loop.
    void Dispose();

    SourceCheckState State() const;
    // Completes when the first check of the run has ended; fails with its unrecorded error.
    QFuture<void> FirstCheck() const { return m_firstCheckFuture; }
    StoreEvent<const SourceHost*>& Changed() { return m_changed; }

    static const QString& AlreadyRunningMessage();

private:
    SourceHost(QString provider, Sources::Abstractions::SourceConnection connection,
               std::shared_ptr<Sources::Abstractions::ISource> source,
               std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials, StoreWriter* writer,
               std::shared_ptr<DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time);

    void Poll(std::stop_token cancellation);
    void CheckNow(std::stop_token cancellation);
    void Refresh(std::stop_token token);
    void SetState(SourceCheckState state);
    std::chrono::microseconds Since(const Foundation::Instant& start) const;

    QString m_provider;
    Sources::Abstractions::SourceConnection m_connection;
    std::shared_ptr<Sources::Abstractions::ISource> m_source;
    std::shared_ptr<Sources::Abstractions::ISourceCredentials> m_credentials;
    StoreWriter* m_writer;
    std::shared_ptr<DeviceClock> m_clock;
    std::shared_ptr<Foundation::TimeProvider> m_timeOwner;
    Foundation::TimeProvider* m_time;
    std::shared_ptr<Foundation::AsyncGate> m_gate = Foundation::AsyncGate::Create(QStringLiteral("SourceHost"));
    std::stop_source m_stop;
    std::mutex m_runLock;
    std::optional<QFuture<void>> m_run;
    bool m_stopped = false;
    mutable std::mutex m_stateLock;
    SourceCheckState m_state;
    std::shared_ptr<QPromise<void>> m_firstCheck = std::make_shared<QPromise<void>>();
    QFuture<void> m_firstCheckFuture;
    StoreEvent<const SourceHost*> m_changed;
};

} // namespace Quillmere::Tasks::Sync::Client
