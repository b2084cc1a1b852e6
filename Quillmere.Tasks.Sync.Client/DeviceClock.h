#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Core/HybridLogicalClock.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QChar>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {

// The one stamper of operations on this device: owns the device's hybrid logical clock, supplies
// its wall time (the provider's UTC now plus a correction offset) and serialises every use of it
// under one lock. Safe from any thread; it never waits for the store (the store's writer lock is
// always taken before this clock's lock).
class DeviceClock {
public:
    // An absent or empty device id fails with ArgumentException ("deviceId"). Without a time
    // provider the system clock is used.
    explicit DeviceClock(QString deviceId, std::shared_ptr<Foundation::TimeProvider> time = nullptr);
    DeviceClock(const DeviceClock&) = delete;
    DeviceClock& operator=(const DeviceClock&) = delete;

    // A new stamped operation of this device. The arguments are checked before the clock moves:
    // entity type, entity id and field must be present and non-empty ("entityType", "entityId",
    // "field"); the JSON value must be present ("jsonValue"); an empty value text is accepted.
    Sync::Core::Operation Stamp(const QString& entityType, const QString& entityId, const QString& field,
                                const QString& jsonValue);
    // The next stamp text.
    QString Next();
    // Merges a stamp seen elsewhere; a malformed stamp fails and leaves the clock unchanged.
    void Observe(const QString& stamp);
    // Sets the correction offset to serverMilliseconds - now and restarts the hybrid clock from the
    // floor: the greatest stamp of this device that the server may hold (none: no stamp at all). Every
    // stamp after it, the operations' new ones first, follows the corrected time but stays above the
    // floor, so an edit made after one the server took never loses to it. Re-stamps the operations in
    // order: the pairs (old, re-stamped). A floor that is no stamp fails with FormatException before
    // anything changes.
    QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>
    Realign(std::int64_t serverMilliseconds, const std::optional<QString>& floor,
            const QList<Sync::Core::Operation>& operations);
    // For a clock made again for a store that was open before: takes the correction offset kept with
    // the store, and moves the hybrid clock up to the greatest stamp of this device in the journal
    // (none: leaves it), so that no stamp after a restart falls below one given before it, whatever
    // the wall clock says now.
    void Resume(std::int64_t offsetMilliseconds, const std::optional<QString>& greatestOwnStamp);
    // The correction offset in milliseconds (0 until a realignment or a resume set it).
    std::int64_t Offset() const { return m_offset.load(); }

    // True the first time it is asked after the clock was made or last realigned: the store warns
    // once per realignment that it had to take a later stamp for an operation id journaled already.
    bool FirstReissueSinceRealign();

    // The last character of the order keys this device makes: the first character of the device id
    // that is a non-zero base-62 digit, else "1".
    QChar RankDigit() const;
    // Wall time: Unix milliseconds of the provider's UTC now plus the correction offset.
    std::int64_t Now() const;
    const QString& DeviceId() const { return m_deviceId; }

    // A new entity id: a random UUID as 32 lower-case hexadecimal digits.
    static QString NewEntityId();

private:
    std::shared_ptr<Foundation::TimeProvider> m_time;
    QString m_deviceId;
    std::atomic<std::int64_t> m_offset{0};
    std::atomic<bool> m_reissued{false}; // since the last realignment
    mutable std::mutex m_mutex;
    Sync::Core::HybridLogicalClock m_clock;
};

} // namespace Quillmere::Tasks::Sync::Client
