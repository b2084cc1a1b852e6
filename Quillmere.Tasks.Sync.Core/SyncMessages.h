#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include "Quillmere.Foundation/Instant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <iosfwd>
#include <optional>

// The sync server's JSON messages. Every message is an immutable value with value
// equality (texts compared ordinally, an absent text = a null QString equals only another absent one;
// lists compared element by element). An absent list is an empty std::optional.
//
// Text forms (ToString, QDebug, GoogleTest's printer) never show a password or a token: they print
// "***" in its place (absent ones print as empty).

namespace Quillmere::Tasks::Sync::Core {

// The header the sync server writes on every answer of its own, whatever the status: its time in Unix
// milliseconds as a plain decimal integer. A gateway's, a proxy's or a captive portal's page never
// carries it, so it is what tells the server's answers from theirs.
inline constexpr char ServerTimeHeader[] = "Quillmere-Server-Time";

// The times a server's clock may state, in Unix milliseconds: from 2000-01-01T00:00:00Z to
// 9999-12-31T23:59:59.999Z, the end of the calendar Foundation::Instant holds. A device takes a
// server's time from the network (the ServerTimeHeader, a refusal's server_time_ms) only within
// them; any other is no clock's reading (one before is a clock reset or never set) and makes the
// answer malformed. Any two times of this range and of a device's own clock (an Instant) lie less
// than 2^49 ms apart, so a difference of them, or one with an answer's duration or a stamp's
// milliseconds, cannot overflow, and a device clock corrected to the latest still stamps for
// thousands of years within a stamp's 15 digits. The tolerance a refusal states (max_skew_ms) is
// only ever compared with such differences, never added to a time: any value of it is safe, and
// a negative one counts as unsaid.
struct ServerTimes {
    static constexpr std::int64_t Earliest = 946'684'800'000;   // 2000-01-01T00:00:00Z
    static constexpr std::int64_t Latest = 253'402'300'799'999; // 9999-12-31T23:59:59.999Z
    static constexpr bool Plausible(std::int64_t milliseconds)
    {
        return milliseconds >= Earliest && milliseconds <= Latest;
    }
};
static_assert(ServerTimes::Latest == (Foundation::Instant::MaxTicks - Foundation::Instant::UnixEpochTicks) /
                                         Foundation::Instant::TicksPerMillisecond);

// One operation on the wire. Value is the field's JSON text carried as a JSON string.
struct OperationDto {
    QString OpId;
    QString Device;
    QString Hlc;
    QString EntityType;
    QString EntityId;
    QString Field;
    QString Value;

    // The seven members copied unchanged, in either direction; nothing is tested or normalised.
    static OperationDto From(const Operation& operation);
    Operation ToOperation() const;

    bool operator==(const OperationDto& other) const;
    QString ToString() const;
};

// An operation as the server stored it. Operation is absent when the body had no object there.
struct StoredOperationDto {
    std::int64_t Seq = 0;
    std::optional<OperationDto> Operation;

    bool operator==(const StoredOperationDto& other) const;
    QString ToString() const;
};

struct PushRequest {
    std::int32_t SchemaVersion = 0;
    std::optional<QList<OperationDto>> Operations;

    bool operator==(const PushRequest& other) const = default;
    QString ToString() const;
};

struct PushResponse {
    std::int64_t MaxSeq = 0;
    std::int32_t Accepted = 0;
    std::int32_t Duplicates = 0;

    bool operator==(const PushResponse& other) const = default;
    QString ToString() const;
};

struct PullResponse {
    std::optional<QList<StoredOperationDto>> Operations;
    std::int64_t NextAfter = 0;
    bool HasMore = false;
    std::int64_t CompactedThrough = 0;

    bool operator==(const PullResponse& other) const = default;
    QString ToString() const;
};

struct SnapshotResponse {
    std::int32_t SchemaVersion = 0;
    std::optional<QList<StoredOperationDto>> Operations;
    std::int64_t Seq = 0;
    std::int64_t CompactedThrough = 0;

    bool operator==(const SnapshotResponse& other) const = default;
    QString ToString() const;
};

// The body of a refusal. The six optional members are left out of the JSON when absent.
struct SyncError {
    QString Error;   // the machine code
    QString Message; // human-readable
    std::optional<std::int32_t> SupportedSchemaVersion;
    std::optional<std::int64_t> ServerTimeMs;
    std::optional<std::int64_t> MaxSkewMs;
    std::optional<QStringList> RejectedOpIds;
    std::optional<std::int64_t> CompactedThrough;
    // Of a clock_ahead refusal: the greatest stamp the account held when the batch was judged, as
    // StampPosition::ToText writes it, or "" when it held none; absent from a server that does not
    // state it.
    std::optional<QString> GreatestStamp{};

    bool operator==(const SyncError& other) const;
    QString ToString() const;
};

struct RegisterRequest {
    QString Email;
    QString Password; // masked in every text form

    bool operator==(const RegisterRequest& other) const;
    QString ToString() const;
};

struct RegisterResponse {
    QString AccountId;

    bool operator==(const RegisterResponse& other) const;
    QString ToString() const;
};

struct LoginRequest {
    QString Email;
    QString Password; // masked in every text form
    QString DeviceId;
    QString DeviceName;

    bool operator==(const LoginRequest& other) const;
    QString ToString() const;
};

struct LoginResponse {
    QString AccountId;
    QString DeviceId;
    QString Token; // the bearer token; masked in every text form

    bool operator==(const LoginResponse& other) const;
    QString ToString() const;
};

// One device of the account. LastSeenAt and RevokedAt are written as null when absent.
struct DeviceDto {
    QString DeviceId;
    QString Name;
    Foundation::OffsetInstant RegisteredAt;
    std::optional<Foundation::OffsetInstant> LastSeenAt;
    std::optional<Foundation::OffsetInstant> RevokedAt;
    bool Current = false;

    bool operator==(const DeviceDto& other) const;
    QString ToString() const;
};

struct DevicesResponse {
    std::optional<QList<DeviceDto>> Devices;

    bool operator==(const DevicesResponse& other) const = default;
    QString ToString() const;
};

// GoogleTest printers (masked like ToString).
void PrintTo(const OperationDto& value, std::ostream* out);
void PrintTo(const StoredOperationDto& value, std::ostream* out);
void PrintTo(const PushRequest& value, std::ostream* out);
void PrintTo(const PushResponse& value, std::ostream* out);
void PrintTo(const PullResponse& value, std::ostream* out);
void PrintTo(const SnapshotResponse& value, std::ostream* out);
void PrintTo(const SyncError& value, std::ostream* out);
void PrintTo(const RegisterRequest& value, std::ostream* out);
void PrintTo(const RegisterResponse& value, std::ostream* out);
void PrintTo(const LoginRequest& value, std::ostream* out);
void PrintTo(const LoginResponse& value, std::ostream* out);
void PrintTo(const DeviceDto& value, std::ostream* out);
void PrintTo(const DevicesResponse& value, std::ostream* out);

} // namespace Quillmere::Tasks::Sync::Core

class QDebug;
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::OperationDto& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::StoredOperationDto& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::PushRequest& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::PushResponse& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::PullResponse& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::SnapshotResponse& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::SyncError& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::RegisterRequest& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::RegisterResponse& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::LoginRequest& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::LoginResponse& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::DeviceDto& value);
QDebug operator<<(QDebug debug, const Quillmere::Tasks::Sync::Core::DevicesResponse& value);
