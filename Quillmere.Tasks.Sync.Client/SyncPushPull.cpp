// Push and pull: the two halves of one synchronisation of SyncClient.
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Core::StoredOperationDto;
using Response = SyncServerRequests::Response;

namespace {

constexpr std::chrono::seconds QuickAnswer{1};
constexpr std::chrono::seconds QuickEmptyPause{30};

QString StatusCode(const Response& response)
{
    return QString::number(response.StatusCode);
}

// True when the body is JSON whose "operations" member (any letter case, as the message reader
// matches it) is a list holding a null element.
bool HasNullOperation(const QByteArray& body)
{
    try {
        const Foundation::JsonValue root = Foundation::JsonReader::ParseUtf8(body);
        if (!root.IsObject())
            return false;
        for (const auto& [name, value] : root.Members())
            if (name.compare(u"operations", Qt::CaseInsensitive) == 0 && value.IsArray())
                for (const Foundation::JsonValue& element : value.Elements())
                    if (element.IsNull())
                        return true;
    } catch (const Foundation::FormatException&) {
    }
    return false;
}

// The page or snapshot body, whose operations are all present: "operations": null reads as an
// empty list; a null element or a stored operation without "operation" fails with
// SyncServerException (the status digits) before anything is observed or applied.
template <class T> T ReadPage(const Response& response)
{
    T page;
    try {
        page = SyncServerRequests::Read<T>(response);
    } catch (const Foundation::FormatException&) {
        if (HasNullOperation(response.Body))
            throw SyncServerException(StatusCode(response),
                                      QStringLiteral("The server sent an operation list with an empty element."));
        throw;
    }
    if (!page.Operations)
        page.Operations.emplace();
    for (const StoredOperationDto& stored : *page.Operations)
        if (!stored.Operation)
            throw SyncServerException(
                StatusCode(response),
                QStringLiteral("The server sent stored operation %1 without its operation.").arg(stored.Seq));
    return page;
}

} // namespace

void SyncClient::PushAll(std::stop_token token)
{
    int restamps = 0;
    for (;;) {
        const QList<Core::Operation> batch = m_store->PendingOperations(m_options.PushBatch);
        if (batch.isEmpty())
            return;
        Core::PushRequest request;
        request.SchemaVersion = m_options.SchemaVersion;
        QList<Core::OperationDto> operations;
        operations.reserve(batch.size());
        for (const Core::Operation& operation : batch)
            operations.append(Core::OperationDto::From(operation));
        request.Operations = std::move(operations);

        const Response response = m_requests.Send("POST", QStringLiteral("/v1/sync/push"), request, token);
        if (response.IsSuccess()) {
            SyncServerRequests::Read<Core::PushResponse>(response);
            m_sent += batch.size();
            QStringList ids;
            ids.reserve(batch.size());
            for (const Core::Operation& operation : batch)
                ids.append(operation.OpId);
            // The whole batch is acknowledged, whatever the answer says about duplicates.
            Write([ids](LocalStore& store) { store.Acknowledge(ids); }, token);
            SyncState next = State();
            next.PendingCount = m_store->PendingCount();
            Publish(next);
            continue;
        }

        const Core::SyncError error = SyncServerRequests::ReadError(response);
        SyncServerRequests::ThrowIfSignedOut(response, error);
        if (error.Error == u"clock_ahead" && error.ServerTimeMs) {
            if (++restamps > m_options.MaxRestamps)
                throw SyncServerException(error.Error,
                                          QStringLiteral("The server still refuses this device's stamps after %1 "
                                                         "re-stamps: ")
                                                  .arg(m_options.MaxRestamps) +
                                              error.Message);
            Restamp(batch, *error.ServerTimeMs, token);
            continue;
        }
        if (error.Error == u"schema_too_new")
            throw SyncHaltedException(
                error.Error, QStringLiteral("This client writes schema version %1, the server supports ")
                                     .arg(m_options.SchemaVersion) +
                                 (error.SupportedSchemaVersion ? QString::number(*error.SupportedSchemaVersion)
                                                               : QString()) +
                                 QStringLiteral(": update the server, then restart synchronisation."));
        if (error.Error == u"device_mismatch")
            throw SyncHaltedException(error.Error,
                                      QStringLiteral("The server refused the batch: it holds operations of a device "
                                                     "other than this one (") +
                                          DeviceId() + QStringLiteral("). ") + error.Message);
        throw SyncServerException(error.Error,
                                  QStringLiteral("Push refused (") + error.Error + QStringLiteral("): ") + error.Message);
    }
}

QFuture<void> SyncClient::PushAllAsync(std::stop_token token)
{
    return Foundation::Async::Run<void>([this, token] { PushAll(token); });
}

void SyncClient::Restamp(const QList<Core::Operation>& batch, std::int64_t serverTimeMs, std::stop_token token)
{
    auto replacements = m_clock->Realign(serverTimeMs, batch);
    Write([replacements = std::move(replacements)](LocalStore& store) { store.Restamp(replacements); }, token);
}

void SyncClient::PullAll(std::stop_token token, int waitSeconds)
{
    bool snapshotApplied = false;
    for (;;) {
        const std::int64_t cursor = m_store->PullCursor();
        const Foundation::Instant started = m_time->UtcNow();
        const QString path = QStringLiteral("/v1/sync/pull?after=%1&limit=%2&wait=%3")
                                 .arg(cursor)
                                 .arg(m_options.PullLimit)
                                 .arg(waitSeconds);
        const Response response = m_requests.Send("GET", path, std::nullopt, token, waitSeconds >= 1);
        if (response.IsSuccess()) {
            const Core::PullResponse page = ReadPage<Core::PullResponse>(response);
            const std::int64_t elapsedTicks = m_time->UtcNow().Ticks() - started.Ticks();
            const bool quickEmpty = waitSeconds >= 1 && page.Operations->isEmpty() && page.NextAfter == cursor &&
                                    elapsedTicks < QuickAnswer.count() * Foundation::Instant::TicksPerSecond;
            // A page that promises more but does not move past the cursor would be asked for again
            // and again at once; it fails the pull so that the loop backs off.
            if (page.HasMore && page.NextAfter <= cursor)
                throw SyncServerException(StatusCode(response),
                                          QStringLiteral("The server announced more operations without moving past "
                                                         "cursor %1.")
                                              .arg(cursor));
            ApplyPage(*page.Operations, page.NextAfter, token);
            waitSeconds = 0;
            if (page.HasMore)
                continue;
            if (quickEmpty)
                m_time->Delay(QuickEmptyPause, token);
            return;
        }

        const Core::SyncError error = SyncServerRequests::ReadError(response);
        SyncServerRequests::ThrowIfSignedOut(response, error);
        if (error.Error != u"snapshot_required")
            throw SyncServerException(error.Error, QStringLiteral("Pull refused (") + error.Error +
                                                       QStringLiteral("): ") + error.Message);
        // A server that asks again right after a snapshot would keep this pull busy for ever.
        if (snapshotApplied)
            throw SyncServerException(error.Error,
                                      QStringLiteral("The server asked for a snapshot again after one was applied."));
        const Response snapshotResponse = m_requests.Send("GET", QStringLiteral("/v1/sync/snapshot"), std::nullopt, token);
        SyncServerRequests::EnsureSuccess(snapshotResponse, QStringLiteral("Snapshot"));
        const Core::SnapshotResponse snapshot = ReadPage<Core::SnapshotResponse>(snapshotResponse);
        ApplyPage(*snapshot.Operations, snapshot.Seq, token);
        snapshotApplied = true;
        waitSeconds = 0;
    }
}

QFuture<void> SyncClient::PullAllAsync(std::stop_token token, int waitSeconds)
{
    return Foundation::Async::Run<void>([this, token, waitSeconds] { PullAll(token, waitSeconds); });
}

void SyncClient::ApplyPage(const QList<StoredOperationDto>& page, std::int64_t cursor, std::stop_token token)
{
    QList<Core::Operation> operations;
    operations.reserve(page.size());
    for (const StoredOperationDto& stored : page) {
        if (!stored.Operation)
            throw SyncServerException(QStringLiteral("invalid_page"),
                                      QStringLiteral("A stored operation without its operation cannot be applied."));
        operations.append(stored.Operation->ToOperation());
    }
    m_received += operations.size();
    // Later local stamps must not be older than what other devices wrote; this device's own
    // operations coming back are not observed.
    for (const Core::Operation& operation : operations)
        if (operation.Device.compare(DeviceId(), Qt::CaseSensitive) != 0)
            m_clock->Observe(operation.Hlc);
    Write([operations = std::move(operations), cursor](LocalStore& store) { store.ApplyRemotePage(operations, cursor); },
          token);
}

} // namespace Quillmere::Tasks::Sync::Client
