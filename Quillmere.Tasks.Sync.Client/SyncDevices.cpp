/*
 * Turns the server's device list into sorted display rows, and carries the client's requests that
 * fetch this list and sign a device out. The row functions keep no state and work only on what
 * they are given. A fetched list is also saved through m_capabilities, while a revocation leaves
 * the saved list as it is. When either request meets a sign-out, the signed-out state is published
 * before the exception goes on to the caller.
 */
#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

namespace {

// Compared in UTC, so 10:00 at +02:00 ranks as earlier than 09:00 at +00:00.
Foundation::Instant Activity(const Core::DeviceDto& device)
{
    if (device.RevokedAt)
        return device.RevokedAt->Utc;
    if (device.LastSeenAt)
        return device.LastSeenAt->Utc;
    return Foundation::Instant::MinValue();
}

} // namespace

QList<DeviceRow> SyncDevices::Rows(const QList<Core::DeviceDto>& devices)
{
    QList<Core::DeviceDto> ordered = devices;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Core::DeviceDto& a, const Core::DeviceDto& b) {
        // A key decides only where the two devices differ on it; equal devices compare false both
        // ways, as std::stable_sort requires.
        if (a.Current != b.Current)
            return a.Current;
        const bool aRevoked = a.RevokedAt.has_value();
        const bool bRevoked = b.RevokedAt.has_value();
        if (aRevoked != bRevoked)
            return !aRevoked;
        return Activity(a) > Activity(b);
    });
    QList<DeviceRow> rows;
    rows.reserve(ordered.size());
    for (const Core::DeviceDto& device : ordered)
        rows.append(Row(device));
    return rows;
}

DeviceRow SyncDevices::Row(const Core::DeviceDto& device)
{
    DeviceRow row;
    row.DeviceId = device.DeviceId;
    row.Name = device.Name;
    row.IsCurrent = device.Current;
    if (device.RevokedAt) {
        row.Line = DeviceLine::SignedOutOn;
        row.When = device.RevokedAt;
        row.CanSignOut = false;
    } else if (device.LastSeenAt) {
        row.Line = DeviceLine::LastSeen;
        row.When = device.LastSeenAt;
        row.CanSignOut = !device.Current;
    } else {
        // When stays empty in this case, so code showing the row must not read it unchecked.
        row.Line = DeviceLine::NeverSeen;
        row.CanSignOut = !device.Current;
    }
    return row;
}

// ---- the device-list requests of the sync client ----

QList<Core::DeviceDto> SyncClient::Devices(std::stop_token token)
{
    try {
        // Read before the request goes out, so that the span up to TakeServerTime covers the whole
        // round trip.
        const std::chrono::milliseconds sentAt = m_time->Monotonic();
        const SyncServerRequests::Response response =
            m_requests.Send("GET", QStringLiteral("/v1/auth/devices"), std::nullopt, token);
        SyncServerRequests::EnsureSuccess(response, QStringLiteral("Device list"));
        // An answer without a list counts as an empty one, which then replaces the cached list
        // too.
        QList<Core::DeviceDto> devices =
            SyncServerRequests::Read<Core::DevicesResponse>(response).Devices.value_or(QList<Core::DeviceDto>());
        m_requests.TakeServerTime(response, sentAt);
        // The cached list is replaced before the caller sees the new one.
        Foundation::Async::Await(m_capabilities->SaveDevicesAsync(devices));
        return devices;
    } catch (const SyncSignedOutException& failure) {
        PublishSignedOut(failure);
        throw;
    }
}

QFuture<QList<Core::DeviceDto>> SyncClient::DevicesAsync(std::stop_token token)
{
    return Foundation::Async::Run<QList<Core::DeviceDto>>([this, token] { return Devices(token); });
}

void SyncClient::RevokeDevice(const QString& deviceId, std::stop_token token)
{
    if (deviceId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("A device id is required."), QStringLiteral("deviceId"));
    try {
        const SyncServerRequests::Response response =
            m_requests.Send("POST", SyncServerRequests::RevokePath(deviceId), std::nullopt, token);
        SyncServerRequests::EnsureSuccess(response, QStringLiteral("Revocation"));
    } catch (const SyncSignedOutException& failure) {
        PublishSignedOut(failure);
        throw;
    }
}

QFuture<void> SyncClient::RevokeDeviceAsync(QString deviceId, std::stop_token token)
{
    // Checked here as well as in RevokeDevice, so that an empty id throws straight at the caller
    // instead of through the future.
    if (deviceId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("A device id is required."), QStringLiteral("deviceId"));
    return Foundation::Async::Run<void>(
        [this, deviceId = std::move(deviceId), token] { RevokeDevice(deviceId, token); });
}

} // namespace Quillmere::Tasks::Sync::Client
