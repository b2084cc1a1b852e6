#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// Which sentence a device row shows.
enum class DeviceLine { LastSeen = 0, NeverSeen = 1, SignedOutOn = 2 };

// One row of the devices page.
struct DeviceRow {
    QString DeviceId;
    QString Name;
    bool IsCurrent = false;
    DeviceLine Line = DeviceLine::NeverSeen;
    std::optional<Foundation::OffsetInstant> When; // the moment the line speaks of
    bool CanSignOut = false;

    bool operator==(const DeviceRow&) const = default;
};

class SyncDevices {
public:
    // The rows in display order: the current device first, devices not revoked before revoked
    // ones, then latest activity first (the revocation, else the last sighting; never-seen devices
    // end their group); devices equal on every key keep the server's order.
    static QList<DeviceRow> Rows(const QList<Core::DeviceDto>& devices);
    // A revoked device shows when it was signed out and cannot be signed out again; otherwise its
    // last sighting (or none), and every device but the current one can be signed out.
    static DeviceRow Row(const Core::DeviceDto& device);
};

} // namespace Quillmere::Tasks::Sync::Client
