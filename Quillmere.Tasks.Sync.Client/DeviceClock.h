#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Core/HybridLogicalClock.h"
#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QChar>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client {

// The one stamper of operations on this device: owns the device's hybrid logical clock, supplies
// its wall time and serialises every use of it under one lock. The wall time is the provider's UTC
// now until the server corrects it; from then on it is the server's time at the correction plus the
// time passed since on the provider's monotonic reading, so that a wall clock set right, wrong or
// back meanwhile (by the user, a time service after the laptop woke, while no server answers) moves
// it not at all, and sleep counts as time passed. The correction lives only in memory. Safe from
// any thread; it never waits for the store (the store's writer lock is always taken before this
// clock's lock).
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
    // Corrects the clock to serverMilliseconds as of now and restarts the hybrid clock from the
    // floor: the greatest stamp the server may hold that this device has seen, its own or another
    // device's (none: no stamp at all). Every stamp after it, the operations' new ones first, follows
    // the corrected time but stays above the floor, so an edit made after one the server took never
    // loses to it. Re-stamps the operations in order: the pairs (old, re-stamped). The server's
    // tolerance, when given and not negative, is kept for CheckServerTime. A floor that is no stamp
    // fails with FormatException, and a server time outside what a stamp holds (0 to
    // HlcStamp::MaxMilliseconds) with ArgumentOutOfRangeException ("serverMilliseconds"), before
    // anything changes.
    QList<std::pair<Sync::Core::Operation, Sync::Core::Operation>>
    Realign(std::int64_t serverMilliseconds, const std::optional<QString>& floor,
            const QList<Sync::Core::Operation>& operations,
            std::optional<std::int64_t> maxSkewMilliseconds = std::nullopt);
    // For a clock made for a store that was open before: moves the hybrid clock up to the greatest
    // stamp in the journal (none: leaves it), so that no stamp after a restart falls below one the
    // device gave or took before it, whatever the wall clock says now. A stamp that does not read
    // fails with FormatException and leaves the clock unchanged.
    void Resume(const std::optional<QString>& greatestStamp);
    // The server's time as its own answer states it, checked against the wall clock. The server
    // wrote it at some moment of the exchange, which took answerTook (0: at once), so the server's
    // time now lies somewhere from serverMilliseconds to that much later. When the provider's time
    // lies more than the server's tolerance (the last one a realignment learnt, else
    // DefaultServerTolerance) from every time of that span, on one side, ahead or behind, the clock
    // is corrected to serverMilliseconds anchored to the monotonic reading, with or without a
    // correction before (a device whose clock was behind from the start, or set back while no
    // server answered). When it lies within the tolerance of every time of the span, a correction
    // is dropped and the clock stamps its own time again. A span that says neither (part of it
    // within the tolerance, part beyond) leaves the clock as it was, corrected or not. The hybrid
    // clock keeps every later stamp above those given either way. True when a correction was
    // dropped. A server time outside what a stamp holds (0 to HlcStamp::MaxMilliseconds) fails with
    // ArgumentOutOfRangeException ("serverMilliseconds") and changes nothing.
    bool CheckServerTime(std::int64_t serverMilliseconds,
                         std::chrono::milliseconds answerTook = std::chrono::milliseconds(0));
    // How far ahead of its time a server takes stamps when it has not said.
    static constexpr std::int64_t DefaultServerTolerance = 300'000;

    // The whole state of the clock: a re-stamp works on a copy (Fork) and moves this clock to the
    // copy's state (Adopt) only once its transaction committed, so a failed one leaves it as it was.
    // From Fork on this clock notes every stamp it gives or observes; Adopt takes the copy's
    // correction and the greater of the copy's hybrid clock and those stamps, so that a stamp given
    // or pulled meanwhile on another thread is never followed by a smaller one. Stamps from before
    // the Fork are the copy's to keep or forget (a realignment forgets those the server never took).
    std::unique_ptr<DeviceClock> Fork();
    void Adopt(const DeviceClock& other);

    // True the first time it is asked after the clock was made or last realigned: the store warns
    // once per realignment that it had to take a later stamp for an operation id journaled already.
    bool FirstReissueSinceRealign();

    // The last character of the order keys this device makes: the first character of the device id
    // that is a non-zero base-62 digit, else "1".
    QChar RankDigit() const;
    // Wall time in Unix milliseconds: the provider's UTC now, or the corrected time.
    std::int64_t Now() const;
    // The provider's own time in Unix milliseconds, without the correction: this device's clock as
    // its system keeps it.
    std::int64_t UncorrectedNow() const;
    const QString& DeviceId() const { return m_deviceId; }

    // A new entity id: a random UUID as 32 lower-case hexadecimal digits.
    static QString NewEntityId();

private:
    // The corrected time minus the monotonic reading, in milliseconds; NoCorrection without one.
    static constexpr std::int64_t NoCorrection = std::numeric_limits<std::int64_t>::min();
    using Position = std::pair<std::int64_t, std::int32_t>; // milliseconds and counter of a stamp
    // Under the lock: notes a stamp given or observed while a fork is out.
    void NoteSinceFork(Position stamp);

    std::shared_ptr<Foundation::TimeProvider> m_time;
    QString m_deviceId;
    std::atomic<std::int64_t> m_anchor{NoCorrection};
    std::atomic<std::int64_t> m_tolerance{DefaultServerTolerance};
    std::atomic<bool> m_reissued{false}; // since the last realignment
    mutable std::mutex m_mutex;
    Sync::Core::HybridLogicalClock m_clock;
    bool m_forked = false;               // under the lock: a Fork is out, not yet adopted
    std::optional<Position> m_sinceFork; // under the lock: the greatest stamp given or seen since
};

} // namespace Quillmere::Tasks::Sync::Client
