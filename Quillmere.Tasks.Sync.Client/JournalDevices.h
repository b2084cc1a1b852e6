#pragma once

#include "Quillmere.Foundation/AsyncGate.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sync::Client {

// The account's device list as last fetched, kept in the meta value "journal_devices". Its JSON
// uses these member names exactly (letter case counts): "Account", "Server", "At", "Devices", and
// per device "DeviceId", "Name", "RegisteredAt", "LastSeenAt", "RevokedAt", "Current".
struct JournalDevicesSnapshot {
    std::optional<QString> Account;
    std::optional<QString> Server;
    Foundation::OffsetInstant At;
    std::optional<QList<Core::DeviceDto>> Devices;

    bool operator==(const JournalDevicesSnapshot&) const = default;

    // Compact JSON; null texts, a null list and absent times as null; times ISO 8601 with offset.
    QString ToJson() const;
    // Reads the form ToJson writes (times with or without fractional seconds). Anything else
    // fails with FormatException.
    static JournalDevicesSnapshot FromJson(QStringView json);
};

class JournalDeviceCache {
public:
    // The stored snapshot when it was saved under the store's last account id (both absent also
    // match); otherwise null. A value that does not parse counts as absent and is logged
    // ("DevicesCacheUnreadable"), so the next forced fetch replaces it.
    static std::optional<JournalDevicesSnapshot> Load(LocalStore& store,
                                                      const std::shared_ptr<Foundation::ILogger>& logger = nullptr);
    // Writes the snapshot of the list under the store's last account id. Writer thread only.
    static void Save(LocalStore& store, const QString& server, const QList<Core::DeviceDto>& devices,
                     const Foundation::OffsetInstant& at);
};

// Decides when the device list must be fetched again because authors turned up that the cached
// list does not name. One refresh runs at a time; the asked set and the last check live only in
// memory, inside the gate.
class JournalDeviceDiscovery {
public:
    using FetchOperation = std::function<QFuture<QList<Core::DeviceDto>>(std::stop_token)>;

    static constexpr std::chrono::minutes CheckValidity{10};
    static constexpr std::chrono::milliseconds FetchTimeout{15000};

    // store, time and fetch are required (ArgumentNullException "store", "time", "fetch").
    JournalDeviceDiscovery(std::shared_ptr<LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                           QString server, FetchOperation fetch,
                           std::shared_ptr<Foundation::ILogger> logger = nullptr);
    JournalDeviceDiscovery(const JournalDeviceDiscovery&) = delete;
    JournalDeviceDiscovery& operator=(const JournalDeviceDiscovery&) = delete;

    // At of the cached snapshot when it belongs to this server; otherwise none.
    std::optional<Foundation::Instant> CheckedAt() const;

    // Fetches the list when forced, when the last check is 10 minutes old or more, or when an
    // author is unlisted and not yet asked about. Signed out: nothing. A fetch that fails over the
    // network, is refused, finds the device signed out or runs past 15 seconds ends quietly; the
    // caller's own cancellation and other failures propagate.
    void Refresh(const QStringList& authors, bool force, std::stop_token token = {});
    QFuture<void> RefreshAsync(QStringList authors, bool force, std::stop_token token = {});

    void Dispose();

private:
    std::optional<JournalDevicesSnapshot> Snapshot() const;
    std::optional<Foundation::Instant> CheckedAt(const std::optional<JournalDevicesSnapshot>& snapshot) const;

    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QString m_server;
    FetchOperation m_fetch;
    std::shared_ptr<Foundation::ILogger> m_logger;
    std::shared_ptr<Foundation::AsyncGate> m_gate;
    QSet<QString> m_asked;
    // The last check of this run, on the monotonic clock (a wall clock set back does not hold the
    // next one off); before it, the snapshot's stored time on the wall clock tells it.
    std::optional<std::chrono::milliseconds> m_lastCheck;
};

} // namespace Quillmere::Tasks::Sync::Client
