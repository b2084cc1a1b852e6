#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/JournalDevices.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

// The answer of "/v1/capabilities". Read by its own reader (ReadCapabilities), whose member names
// are exact ("api", "features", "limits"; letter case counts), unlike the sync messages.
struct CapabilitiesResponse {
    std::optional<QString> Api;
    std::optional<QStringList> Features;
    // "limits": {"push_body_bytes": n}: the largest push body the server takes. Only a positive
    // whole number states one; anything else there states none.
    std::optional<std::int64_t> PushBodyLimit;

    bool operator==(const CapabilitiesResponse&) const = default;
};

// The body read as a CapabilitiesResponse; the JSON literal null gives none. Malformed JSON, a
// top level that is neither an object nor null, or a member of the wrong kind fails with
// FormatException.
std::optional<CapabilitiesResponse> ReadCapabilities(const QByteArray& utf8);

// The optional features a sync server announces, and the limit it states for pushes.
struct ServerFeatures {
    bool SyncLongPoll = false; // "sync.long_poll": stored, not consulted
    bool Journal = false;      // "journal": the store writes to-do journal entries for this server
    bool WorkLogs = false;     // "worklogs": stored, not used
    // The largest push body the server takes, when it stated one: push never sends a larger one,
    // and sets aside an operation that no body under it can carry.
    std::optional<std::int64_t> PushBodyLimit;

    bool operator==(const ServerFeatures&) const = default;

    // The three flags as "0"/"1" characters in member order (the limit is kept beside them).
    QString ToFlags() const;
    // A text of another length than 3 gives all flags false; otherwise "1" sets a flag.
    static ServerFeatures FromFlags(const QString& flags);
    // Which of the three names the list contains (ordinal, case-sensitive).
    static ServerFeatures FromList(const QStringList& features);
};

// The server key of an HTTP client's base address: scheme, "://", the host in lower case (an IPv6
// address in brackets) and, only when it is not the scheme's default, ":" and the port; any path
// is left out. Empty without a base address.
QString ServerKey(const Foundation::HttpClient& http);

// The capabilities of the sync server the client is bound to, kept per server in the store's meta
// values and refreshed at most once a day unless forced. Refreshes are serialised by a gate.
class ServerCapabilities {
public:
    using StoreAction = std::function<void(LocalStore&)>;
    using WriteOperation = std::function<QFuture<void>(StoreAction)>;

    // Binds the store to this server's flags, then makes the journal device discovery of this
    // server. store, http, time and write are required (ArgumentNullException); the logger goes to
    // the discovery.
    ServerCapabilities(std::shared_ptr<LocalStore> store, std::shared_ptr<const Foundation::HttpClient> http,
                       std::shared_ptr<Foundation::TimeProvider> time, WriteOperation write,
                       JournalDeviceDiscovery::FetchOperation devices,
                       std::shared_ptr<Foundation::ILogger> logger = nullptr);
    ServerCapabilities(const ServerCapabilities&) = delete;
    ServerCapabilities& operator=(const ServerCapabilities&) = delete;
    ~ServerCapabilities();

    static constexpr std::chrono::milliseconds FetchTimeout{15000};

    const QString& Server() const { return m_server; }
    // The stored flags and push limit of this server ("000" and no limit when the store holds
    // another server's).
    ServerFeatures Features() const;

    // Fetches and stores the flags and the push limit unless a refresh was attempted less than a day ago (force skips
    // that test). A fetch that gives nothing leaves the stored flags as they are.
    void Refresh(bool force, std::stop_token token = {});
    QFuture<void> RefreshAsync(bool force, std::stop_token token = {});
    // The request alone: the features (none announced for a 404, a server without the endpoint), or
    // none for a network failure, a time-out, any other non-2xx answer, or a body that is empty or
    // not JSON. The caller's cancellation propagates.
    std::optional<ServerFeatures> Fetch(std::stop_token token = {});
    // Stores the device list for this server at the time provider's now, as one write.
    QFuture<void> SaveDevicesAsync(QList<Core::DeviceDto> devices);

    JournalDeviceDiscovery& Discovery() { return *m_discovery; }

    // Disposes the gate and the discovery's gate. Repeatable.
    void Dispose();

private:
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<const Foundation::HttpClient> m_http;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    WriteOperation m_write;
    QString m_server;
    std::unique_ptr<JournalDeviceDiscovery> m_discovery;
    std::shared_ptr<Foundation::AsyncGate> m_gate;
    // On the monotonic clock, so that a wall clock set back does not hold the next refresh off;
    // touched only inside the gate.
    std::optional<std::chrono::milliseconds> m_lastAttempt;
};

} // namespace Quillmere::Tasks::Sync::Client
