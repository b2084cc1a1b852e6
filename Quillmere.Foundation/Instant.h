#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace Quillmere::Foundation {

// A point in time: 100-nanosecond ticks since 0001-01-01T00:00:00Z, bounded to the calendar range.
class Instant {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;
    static constexpr std::int64_t MaxTicks = 3652059LL * TicksPerDay - 1;
    static constexpr std::int64_t UnixEpochTicks = 719162LL * TicksPerDay;

    constexpr Instant() = default;
    static Instant FromTicks(std::int64_t ticks); // out of range: ArgumentOutOfRangeException
    static Instant FromUnixMilliseconds(std::int64_t ms);
    static Instant FromDateAndTime(Date date, int hour, int minute, int second, std::int64_t fractionTicks = 0);
    static Instant FromQDateTime(const QDateTime& dateTime); // any time spec; converted to UTC
    static Instant MinValue() { return Instant(0); }
    static Instant MaxValue() { return Instant(MaxTicks); }

    std::int64_t Ticks() const { return m_ticks; }
    std::int64_t ToUnixMilliseconds() const; // floor
    Date UtcDate() const;
    std::int64_t TimeOfDayTicks() const { return m_ticks % TicksPerDay; }
    QDateTime ToQDateTime() const; // UTC, millisecond precision

    Instant AddTicks(std::int64_t ticks) const; // out of range: throws

    // "yyyy-MM-dd'T'HH:mm:ss.FFFFFFF'Z'": trailing zero fraction digits, and a then empty point, left out.
    QString ToUtcText() const;
    // Round-trip form with offset: "yyyy-MM-ddTHH:mm:ss.fffffff+00:00".
    QString ToRoundTripText() const;

    auto operator<=>(const Instant&) const = default;
    bool operator==(const Instant&) const = default;

private:
    explicit constexpr Instant(std::int64_t ticks) : m_ticks(ticks) {}
    std::int64_t m_ticks = 0;
};

// An instant with the UTC offset it was written with (minutes east of UTC, -14:00..+14:00).
struct OffsetInstant {
    Instant Utc;
    int OffsetMinutes = 0;

    // Local date and time ticks (Utc + offset).
    std::int64_t LocalTicks() const { return Utc.Ticks() + OffsetMinutes * Instant::TicksPerMinute; }
    // "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm" (all seven fraction digits).
    QString ToRoundTripText() const;
    // As ToRoundTripText, with trailing zero fraction digits and a then empty point left out.
    QString ToTrimmedText() const;
    // "yyyy-MM-ddTHH:mm:ss[.f{1,7}](Z|+hh:mm|-hh:mm)", strict; none for anything else.
    static std::optional<OffsetInstant> Parse(QStringView text);

    bool operator==(const OffsetInstant&) const = default;
};

} // namespace Quillmere::Foundation
