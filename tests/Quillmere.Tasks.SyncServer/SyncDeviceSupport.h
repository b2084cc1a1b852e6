#pragma once

// Devices with real stores and sync clients against a server on a free loopback port, for the
// end-to-end and convergence tests.
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "tests/common/TestSupport.h"
#include "tests/support/ProjectionDump.h"

#include <QMap>
#include <QStringList>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Quillmere::Testing {

// Polls the condition until it holds or the limit passes; the limit is generous, the wait ends on
// the condition.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Published states of one client, collected from any thread.
class PublishedStates {
public:
    void Add(const Tasks::Sync::Client::SyncState& state)
    {
        std::lock_guard lock(m_mutex);
        m_states.append(state);
    }
    QList<Tasks::Sync::Client::SyncState> All() const
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    int Count(Tasks::Sync::Client::SyncStatus status) const
    {
        int count = 0;
        for (const auto& state : All())
            count += state.Status == status ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex m_mutex;
    QList<Tasks::Sync::Client::SyncState> m_states;
};

// The system's time moved by an offset the test sets (a clock put wrong, or put right); waits and
// timers run on the system's. Pass is time passing faster than the system's: the wall clock and the
// monotonic reading move together.
class ShiftedTime final : public Foundation::TimeProvider {
public:
    explicit ShiftedTime(std::int64_t offset = 0) : offsetMs(offset) {}
    Foundation::Instant UtcNow() const override
    {
        return System().UtcNow().AddTicks(offsetMs.load() * Foundation::Instant::TicksPerMillisecond);
    }
    // Setting the wall clock moves the monotonic reading not at all.
    std::chrono::milliseconds Monotonic() const override
    {
        return System().Monotonic() + std::chrono::milliseconds(passedMs.load());
    }
    QTimeZone LocalTimeZone() const override { return QTimeZone::utc(); }
    void Delay(std::chrono::milliseconds duration, std::stop_token token) override { System().Delay(duration, token); }
    std::unique_ptr<Foundation::ITimer> CreateTimer(std::function<void()> callback, std::chrono::milliseconds due,
                                                    std::chrono::milliseconds period) override
    {
        return System().CreateTimer(std::move(callback), due, period);
    }

    void Pass(std::int64_t ms)
    {
        passedMs += ms;
        offsetMs += ms;
    }

    std::atomic<std::int64_t> offsetMs;
    std::atomic<std::int64_t> passedMs{0};
};

// The sync server over a SQLite file, listening on a free loopback port, on the given clock (the
// system's when none); compaction keeps nothing back, so a test's compaction reaches the newest
// operation.
class LoopbackServer {
public:
    explicit LoopbackServer(const QString& folder, std::shared_ptr<Foundation::TimeProvider> clock = nullptr)
        : time(clock ? std::move(clock) : Foundation::TimeProvider::SystemShared()), m_folder(folder)
    {
        Open(0);
    }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(host->Port())); }
    // The server stops and starts again on its port and data, its time read from its clock anew.
    void Restart()
    {
        const quint16 port = host->Port();
        host.reset();
        core.reset();
        store.reset();
        Open(port);
    }

    std::shared_ptr<Foundation::TimeProvider> time; // outlives the core, which keeps a reference
    std::shared_ptr<Tasks::SyncServer::SqliteServerStore> store;
    std::shared_ptr<Tasks::SyncServer::SyncServerCore> core;
    std::unique_ptr<Tasks::SyncServer::SyncServerHost> host;

private:
    void Open(quint16 port)
    {
        auto options = Tasks::SyncServer::SyncServerOptions::ForTests();
        options.CompactionRetention = std::chrono::milliseconds(0);
        store = std::make_shared<Tasks::SyncServer::SqliteServerStore>(m_folder + QStringLiteral("/server/sync.db"));
        core = std::make_shared<Tasks::SyncServer::SyncServerCore>(store, std::move(options), *time);
        host = std::make_unique<Tasks::SyncServer::SyncServerHost>(core, QHostAddress::LocalHost, port);
    }

    QString m_folder;
};

// One device: its own store file, store writer, device clock (made as the program makes it: the
// store's NewClock, shared by store and client through UseClock), token protector and sync client
// over the real Qt HTTP transport. Its program can be restarted over the same files.
class SyncDevice {
public:
    using LocalStore = Tasks::Sync::Client::LocalStore;
    using SyncClient = Tasks::Sync::Client::SyncClient;

    // clockTime: the device's wall clock (the system's when none).
    SyncDevice(const QString& name, const QUrl& server, std::shared_ptr<Foundation::TimeProvider> clockTime = nullptr)
        : m_name(name), m_server(server), m_clockTime(std::move(clockTime))
    {
        protector = std::make_shared<Tasks::Sync::Client::SodiumTokenProtector>(folder.File(QStringLiteral("keys")));
        OpenStore();
        MakeClient();
    }
    ~SyncDevice()
    {
        Close();
        writer->Dispose();
    }

    // The program ends and starts again: client, writer, store and clock made anew over the same
    // files, as at a start (the client not yet started).
    void Restart()
    {
        Close();
        writer->Dispose();
        writer.reset();
        clock.reset();
        store->Dispose();
        store.reset();
        OpenStore();
        MakeClient();
    }
    // Another server address (as the user changes it): a fresh client is made for it at once; the
    // device signs in there itself.
    void MoveTo(const QUrl& server)
    {
        m_server = server;
        MakeClient();
    }

    // A fresh client on the same store, as the host makes one after a stop.
    void MakeClient()
    {
        Close();
        Tasks::Sync::Client::SyncClientOptions options;
        options.Writer = writer;
        options.DeviceName = m_name;
        if (retryBase) {
            options.RetryBase = *retryBase;
            options.RetryCap = 4 * *retryBase;
        }
        if (stallLimit)
            options.StallLimit = *stallLimit;
        if (heldBackRetry)
            options.HeldBackRetry = *heldBackRetry;
        std::shared_ptr<Foundation::IHttpTransport> transport = std::make_shared<Foundation::QtHttpTransport>();
        if (network)
            transport = network(std::move(transport));
        // As the sync host makes it: the server address and the host's stall limit.
        auto http = std::make_shared<Foundation::HttpClient>(std::move(transport), m_server, std::chrono::seconds(30));
        states = std::make_shared<PublishedStates>();
        client = SyncClient::Create(store, http, options, nullptr, protector, clock);
        client->StateChanged().Subscribe(
            [states = states](const Tasks::Sync::Client::SyncState& s) { states->Add(s); });
    }
    // Stops the loop and releases the client.
    void Close()
    {
        if (!client)
            return;
        EXPECT_TRUE(Foundation::Async::WaitFinished(client->StopAsync(), {}, std::chrono::seconds(60)));
        client->Dispose();
        client.reset();
    }

    void Register(const QString& email, const QString& password) { client->Register(email, password); }
    void SignIn(const QString& email, const QString& password)
    {
        client->CompleteSignIn(client->Authenticate(email, password));
    }

    // One user action writing the fields, as a job of the writer.
    void Edit(const QList<Tasks::Sync::Client::LocalField>& fields)
    {
        Foundation::Async::Await(writer->Run<bool>([this, fields](LocalStore& s) {
            Tasks::Sync::Client::LocalActions::WriteLocalAction(&s, clock.get(), fields, {});
            return true;
        }));
    }
    void SetTitle(const QString& todo, const QString& title)
    {
        Edit({{QStringLiteral("todo"), todo, QStringLiteral("title"), QStringLiteral("\"%1\"").arg(title)}});
    }
    QString Field(const QString& todo, const QString& field)
    {
        return store->FieldValue(QStringLiteral("todo"), todo, field);
    }
    std::int64_t Pending() { return store->PendingCount(); }

    Tasks::Sync::Client::SyncState State() const { return client->State(); }

    TempFolder folder;
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<Tasks::Sync::Client::DeviceClock> clock;
    std::shared_ptr<Tasks::Sync::Client::StoreWriter> writer;
    std::shared_ptr<Tasks::Sync::Client::SodiumTokenProtector> protector;
    std::shared_ptr<SyncClient> client;
    std::shared_ptr<PublishedStates> states;
    // For the next MakeClient: what lies between the client and the server (given the real
    // transport), a shorter back-off (the cap is four times the base), a shorter stall limit and a
    // shorter wait before what the network held back is tried again.
    std::function<std::shared_ptr<Foundation::IHttpTransport>(std::shared_ptr<Foundation::IHttpTransport>)> network;
    std::optional<std::chrono::milliseconds> retryBase;
    std::optional<std::chrono::milliseconds> stallLimit;
    std::optional<std::chrono::milliseconds> heldBackRetry;

private:
    void OpenStore()
    {
        store =
            LocalStore::Open(folder.File(QStringLiteral("tasks.db")), Tasks::Sync::Client::ProjectionSchema::Default(),
                             Foundation::TimeProvider::SystemShared(), Tasks::Sync::Client::StoreConnectionOptions{});
        clock = store->NewClock(m_clockTime);
        store->UseClock(clock);
        writer = std::make_shared<Tasks::Sync::Client::StoreWriter>(store);
    }

    QString m_name;
    QUrl m_server;
    std::shared_ptr<Foundation::TimeProvider> m_clockTime;
};

// The first difference between two projections, or an empty text when they are equal.
inline QString ProjectionDifference(const QMap<QString, QStringList>& a, const QMap<QString, QStringList>& b)
{
    if (a.keys() != b.keys())
        return QStringLiteral("tables differ: %1 / %2").arg(a.keys().join(u','), b.keys().join(u','));
    for (auto it = a.begin(); it != a.end(); ++it) {
        const QStringList& other = b[it.key()];
        if (it.value() == other)
            continue;
        for (qsizetype i = 0; i < std::max(it.value().size(), other.size()); ++i)
            if (it.value().value(i) != other.value(i))
                return QStringLiteral("table %1 row %2: %3 / %4 (%5 / %6 rows)")
                    .arg(it.key())
                    .arg(i)
                    .arg(it.value().value(i), other.value(i))
                    .arg(it.value().size())
                    .arg(other.size());
    }
    return {};
}

} // namespace Quillmere::Testing
