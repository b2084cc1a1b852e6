#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISource.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISourceCredentials.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"
#include "Quillmere.Tasks.Sync.Client/SourceHost.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;
class StoreWriter;

// The connection lifetime of one source provider: reads the stored account, signs in through the
// provider, owns the polling host while connected and forgets everything stored on disconnect.
// Prepare, restore, connect, disconnect and dispose run one at a time behind a one-slot gate.
// Events are raised on the thread doing the work (usually a worker). Created shared.
class SourceSession : public std::enable_shared_from_this<SourceSession> {
public:
    // Stages the blob changes of one interactive sign-in, so the stored blob stays as it is until
    // the sign-in has succeeded. Staged bytes are zeroed when replaced and on Dispose.
    class SignInCredentials final : public Sources::Abstractions::ISourceCredentials {
    public:
        explicit SignInCredentials(std::shared_ptr<Sources::Abstractions::ISourceCredentials> inner);
        ~SignInCredentials() override;
        QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token cancellation) override;
        QFuture<void> SaveAsync(const QByteArray& blob, std::stop_token cancellation) override;
        QFuture<void> DeleteAsync(std::stop_token cancellation) override;
        // Saves the staged bytes or deletes the stored blob when the sign-in touched it; waits.
        void Commit();
        void Dispose();
        // For tests: whether any staged byte is still non-zero.
        bool HoldsSecret() const;

    private:
        void Zero();
        std::shared_ptr<Sources::Abstractions::ISourceCredentials> m_inner;
        mutable std::mutex m_mutex;
        std::optional<QByteArray> m_staged;
        bool m_touched = false;
    };

    static std::shared_ptr<SourceSession>
    Create(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
           std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials, std::shared_ptr<StoreWriter> writer,
           std::shared_ptr<DeviceClock> clock, std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    SourceSession(const SourceSession&) = delete;
    SourceSession& operator=(const SourceSession&) = delete;

    QFuture<void> PrepareAsync(std::stop_token cancellation = {});
    QFuture<bool> RestoreAsync(std::stop_token cancellation = {});
    QFuture<void> ConnectAsync(quintptr parentWindow, std::stop_token cancellation = {});
    QFuture<void> CheckNowAsync(std::stop_token cancellation = {});
    QFuture<void> DisconnectAsync(std::stop_token cancellation = {});
    QFuture<void> DisposeAsync();

    const QString& Provider() const { return m_provider; }
    std::optional<Sources::Abstractions::SourceConnection> Connection() const;
    QFuture<void> RunTask() const;
    SourceCheckState State() const;

    StoreEvent<const SourceSession*>& Changed() { return m_changed; }
    StoreEvent<const SourceSession*>& PollingStarted() { return m_pollingStarted; }

private:
    SourceSession(QString provider, std::shared_ptr<Sources::Abstractions::ISource> source,
                  std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                  std::shared_ptr<StoreWriter> writer, std::shared_ptr<DeviceClock> clock,
                  std::shared_ptr<Foundation::TimeProvider> time);

    Foundation::AsyncGate::Lease EnterGate(std::stop_token cancellation);
    std::optional<Sources::Abstractions::SourceConnection> ReadStored(std::stop_token cancellation);
    void StartHost(const Sources::Abstractions::SourceConnection& connection, std::stop_token cancellation);
    void StopHost();
    std::shared_ptr<SourceHost> Host() const;
    void ThrowIfDisposed() const;

    QString m_provider;
    std::shared_ptr<Sources::Abstractions::ISource> m_source;
    std::shared_ptr<Sources::Abstractions::ISourceCredentials> m_credentials;
    std::shared_ptr<StoreWriter> m_writer;
    std::shared_ptr<DeviceClock> m_clock;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<Foundation::AsyncGate> m_gate = Foundation::AsyncGate::Create(QStringLiteral("SourceSession"));
    mutable std::mutex m_lock; // guards host, connection and run task
    std::shared_ptr<SourceHost> m_host;
    StoreEvent<const SourceHost*>::Token m_hostSubscription = 0;
    std::optional<Sources::Abstractions::SourceConnection> m_connection;
    QFuture<void> m_runTask;
    std::atomic<bool> m_disposed{false};
    StoreEvent<const SourceSession*> m_changed;
    StoreEvent<const SourceSession*> m_pollingStarted;
};

} // namespace Quillmere::Tasks::Sync::Client
