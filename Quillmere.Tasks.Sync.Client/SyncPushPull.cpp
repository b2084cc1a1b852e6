// Push and pull: the two halves of one synchronisation of SyncClient.
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/PushBodySizes.h"
#include "Quillmere.Tasks.Sync.Client/PushUploadEnd.h"
#include "Quillmere.Tasks.Sync.Client/StoreLog.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationValidation.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <algorithm>
#include <bit>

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

// Why this device cannot take a pulled operation before it reaches the store, or none. The store
// sets aside on its own whatever fails while it is applied; a stamp that does not read must be
// caught here, because the device clock observes every stamp before the page is written.
std::optional<QString> PulledRefusal(const Core::Operation& operation)
{
    // The check the server runs on every push: an operation that passes it applies here, so the
    // ones that fail it (stored before the server checked, or by another server) are set aside
    // before the clock observes their stamps. The store's own apply path stays the last guard.
    return Core::OperationValidation::Check(operation);
}

// A push the server refused as too large: a 413 answer, also one the transport read before the
// connection broke off. A transfer that broke without a status is the network's failure, whatever
// the size of the body.
bool TooLarge(const std::optional<Response>& response, const std::exception_ptr& failure)
{
    if (response)
        return response->StatusCode == 413;
    try {
        std::rethrow_exception(failure);
    } catch (const Foundation::HttpRequestError& e) {
        return e.StatusCode() == 413;
    } catch (...) {
        return false;
    }
}

// The operations of the batch whose ids the server named, in batch order; none when it named
// none or any id that is not in the batch.
QList<Core::Operation> Named(const QList<Core::Operation>& batch, const std::optional<QStringList>& ids)
{
    if (!ids || ids->isEmpty())
        return {};
    QList<Core::Operation> named;
    for (const QString& id : *ids) {
        const auto found = std::find_if(batch.begin(), batch.end(), [&id](const Core::Operation& operation) {
            return !id.isEmpty() && operation.OpId == id;
        });
        if (found == batch.end())
            return {};
        if (!named.contains(*found))
            named.append(*found);
    }
    return named;
}

const QString TooLargeReason =
    QStringLiteral("The server refuses this operation as too large for one request (413); it is kept on this device.");

QString OverLimitReason(std::int64_t limit)
{
    return QStringLiteral("The operation needs a larger request than the server takes (%1 bytes); it is kept on "
                          "this device.")
        .arg(limit);
}

} // namespace

void SyncClient::LogSetAside(const QList<SetAsideOperation>& entries)
{
    if (entries.isEmpty())
        return;
    const std::int64_t total = m_store->SetAsideCount();
    for (const SetAsideOperation& entry : entries)
        StoreLog::OperationSetAside(m_logger, SetAsideDirectionName(entry.Direction), entry.Operation.OpId,
                                    entry.Operation.EntityType, entry.Operation.Field, entry.Reason, total);
}

void SyncClient::SetAsidePushed(const QList<Core::Operation>& operations, const QString& reason,
                                std::stop_token token)
{
    QList<SetAsideOperation> entries;
    for (const Core::Operation& operation : operations) {
        SetAsideOperation entry;
        entry.Direction = SetAsideDirection::Push;
        entry.Operation = operation;
        entry.Reason = reason;
        entries.append(std::move(entry));
    }
    Write([entries](LocalStore& store) { store.SetAside(entries); }, token);
    LogSetAside(entries);
    SyncState next = State();
    next.PendingCount = m_store->PendingCount();
    next.SetAsideCount = m_store->SetAsideCount();
    Publish(next);
}

int SyncClient::PushBreakBudget(int pushBatch)
{
    // Every batch size from a full batch halved down to one operation, and one more, each allowed
    // its breaks.
    return PushBreaksBeforeSplit * (std::bit_width(static_cast<unsigned>(std::max(pushBatch, 1))) + 1);
}

void SyncClient::SetPushMeasureHook(std::function<void(const Core::Operation&)> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_pushMeasureHook = std::move(hook);
}

std::function<void(const Core::Operation&)> SyncClient::PushMeasureHook()
{
    std::lock_guard lock(m_hookMutex);
    return m_pushMeasureHook;
}

void SyncClient::PushAll(std::stop_token token)
{
    PushPending(token, true);
}

void SyncClient::PushPending(std::stop_token token, bool mayRetryHeldBack)
{
    // While the server's clock is behind, every push would be refused: nothing goes before the
    // retry.
    if (m_serverClockBehind) {
        if (!(mayRetryHeldBack && HeldBackRetryDue()))
            return;
        NoteHeldBackRetry();
    }
    int restamps = 0;
    const int fullBatch = m_options.PushBatch;
    // Halved on every 413 and after repeated breaks, down to one operation, and kept while the
    // smaller batches go through: the operations after a large one are often as large (many edits
    // of one long note). Full again once the operation that needed it is set aside or held back.
    int batchLimit = fullBatch;
    // What the server stated at the last capabilities refresh: no body over it is sent.
    const std::optional<std::int64_t> statedLimit = m_capabilities->Features().PushBodyLimit;
    PushBodySizes sizes(m_options.SchemaVersion, PushMeasureHook());
    // Operations this push holds back because their upload alone breaks, or would be at least as
    // large as one that broke: still pending, never set aside (the server never refused them).
    QList<Core::Operation> heldBack;
    const auto heldIds = [&heldBack] {
        QStringList ids;
        for (const Core::Operation& operation : std::as_const(heldBack))
            ids.append(operation.OpId);
        return ids;
    };
    // Why an operation was held back in this push (the reason the states show).
    std::optional<QString> heldReason;
    // The last break of anything but the retry of what was held back before, and whether any
    // batch went through: a push that met such breaks and got nothing through fails with the last.
    std::exception_ptr freshBreak;
    bool acknowledged = false;
    int breaksLeft = PushBreakBudget(fullBatch);
    int stallsLeft = PushStallsPerTry;
    // Once everything else went and the retry is due, the smallest operation held back goes again
    // alone, once per push, unless this push has just found one that breaks: that one waits.
    bool retryLeft = mayRetryHeldBack && m_breakingBody && HeldBackRetryDue();
    for (;;) {
        QList<Core::Operation> batch = m_store->PendingOperations(batchLimit, heldIds());
        bool probing = false;
        if (batch.isEmpty()) {
            if (heldBack.isEmpty() || !retryLeft) {
                KeepHeldBack(heldBack, heldReason, sizes);
                // A network that breaks every upload: the loop backs off.
                if (freshBreak && !acknowledged)
                    std::rethrow_exception(freshBreak);
                return;
            }
            retryLeft = false;
            probing = true;
            NoteHeldBackRetry();
            batch = {*std::min_element(heldBack.begin(), heldBack.end(),
                                       [&sizes](const Core::Operation& a, const Core::Operation& b) {
                                           return sizes.Alone(a) < sizes.Alone(b);
                                       })};
        }

        if (statedLimit) {
            const qsizetype fitting = sizes.Fitting(batch, *statedLimit);
            if (fitting == 0) {
                SetAsidePushed({batch.front()}, OverLimitReason(*statedLimit), token);
                batchLimit = fullBatch;
                continue;
            }
            batch.resize(fitting);
        }
        // After a stall no batch body over the cap is sent; one operation over it goes alone.
        if (m_uploadCap && batch.size() > 1)
            batch.resize(std::max<qsizetype>(sizes.Fitting(batch, *m_uploadCap), 1));
        if (m_breakingBody && !probing) {
            // Each alone at least as large as a body the network broke: held back unsent, and the
            // batch read again past them.
            bool held = false;
            for (const Core::Operation& operation : std::as_const(batch))
                if (sizes.Alone(operation) >= *m_breakingBody) {
                    heldBack.append(operation);
                    held = true;
                }
            if (held)
                continue;
        }

        Core::PushRequest request;
        request.SchemaVersion = m_options.SchemaVersion;
        QList<Core::OperationDto> operations;
        operations.reserve(batch.size());
        for (const Core::Operation& operation : batch)
            operations.append(Core::OperationDto::From(operation));
        request.Operations = std::move(operations);
        const std::int64_t body = sizes.Body(batch);

        // A break is tried again at once (a reset on the way may not come back); a batch whose
        // upload keeps breaking is split below like one too large, but nothing is set aside for it.
        // A stall is not tried again at the same size: it has cost the stall limit already.
        std::optional<Response> answer;
        std::exception_ptr failure;
        UploadEnd end = UploadEnd::Answered;
        std::chrono::milliseconds sentAt{0};
        for (int sends = 0; sends < (probing ? 1 : PushBreaksBeforeSplit); ++sends) {
            answer.reset();
            failure = nullptr;
            sentAt = m_time->Monotonic();
            try {
                answer = m_requests.Send("POST", QStringLiteral("/v1/sync/push"), request, token);
            } catch (const Foundation::HttpRequestError&) {
                failure = std::current_exception();
            } catch (const Foundation::OperationCanceledException&) {
                if (token.stop_requested())
                    throw;
                // Not this push's token: the transport ended an upload that stalled.
                failure = std::current_exception();
            }
            // The server gave up on the body as too slow: the link's failure, not a refusal.
            if (answer && answer->StatusCode == 408) {
                failure = TimedOutFailure(*answer);
                answer.reset();
            }
            end = EndOf(failure);
            // Without the server's answer (a gateway's page reads as no connection, but the server
            // behind it may have acted), the server may hold the batch.
            if (end == UploadEnd::Offline || end == UploadEnd::Broke || end == UploadEnd::Stalled)
                for (const Core::Operation& operation : std::as_const(batch))
                    m_unanswered.insert(operation.OpId);
            // Nothing of it reached the server (no connection): being offline says nothing of
            // this upload, so nothing is halved or held back; the loop tries again.
            if (end == UploadEnd::Offline)
                std::rethrow_exception(failure);
            if (!IsBreak(end))
                break;
            StoreLog::UploadBroke(m_logger, batch.size(), body, UploadEndName(end), FailureMessage(failure));
            if (!probing)
                freshBreak = failure;
            // A network that breaks every upload: the rest waits for the loop's back-off.
            if (--breaksLeft <= 0) {
                KeepHeldBack(heldBack, heldReason, sizes);
                std::rethrow_exception(failure);
            }
            if (IsSlow(end))
                break;
        }
        if (IsBreak(end)) {
            if (batch.size() > 1) {
                batchLimit = static_cast<int>(batch.size() / 2);
                if (IsSlow(end))
                    CapUploads(body);
            } else {
                // One operation whose upload alone breaks: everything behind it goes on, and it
                // waits, pending, for its retry.
                const std::int64_t alone = sizes.Alone(batch.front());
                m_breakingBody = probing ? alone : std::min(m_breakingBody.value_or(alone), alone);
                m_heldBackRetryAt = m_time->Monotonic() + m_options.HeldBackRetry;
                heldReason = HeldBackText(end, alone);
                if (!probing)
                    heldBack.append(batch.front());
                retryLeft = false;
                batchLimit = fullBatch;
            }
            // A dead link costs one push at most this many stalls; the cap it taught stays.
            if (IsSlow(end) && --stallsLeft <= 0) {
                KeepHeldBack(heldBack, heldReason, sizes);
                std::rethrow_exception(failure);
            }
            continue;
        }
        if (probing) {
            // The network carried what it broke before: nothing is held back any longer, and
            // bodies of any size go again.
            m_breakingBody.reset();
            m_uploadCap.reset();
            m_lastHeldBackRetry.reset();
            heldBack.clear();
            heldReason.reset();
        }
        // Only the server's word makes an operation too large: a transfer that broke off without
        // an answer is handled above, and never sets anything aside.
        if (TooLarge(answer, failure)) {
            if (batch.size() > 1) {
                batchLimit = static_cast<int>(batch.size() / 2);
                continue;
            }
            // One operation the server refused alone: it stays in the journal (its value stays in
            // the projection) and is no longer offered until the next start of synchronisation, so
            // that everything behind it goes on, in full batches again.
            SetAsidePushed({batch.front()}, TooLargeReason, token);
            batchLimit = fullBatch;
            continue;
        }
        if (failure)
            std::rethrow_exception(failure);
        const Response& response = *answer;
        if (response.IsSuccess()) {
            SyncServerRequests::Read<Core::PushResponse>(response);
            m_requests.TakeServerTime(response, sentAt);
            acknowledged = true;
            m_sent += batch.size();
            QStringList ids;
            ids.reserve(batch.size());
            for (const Core::Operation& operation : batch) {
                ids.append(operation.OpId);
                m_unanswered.remove(operation.OpId);
            }
            // The whole batch is acknowledged, whatever the answer says about duplicates.
            Write([ids](LocalStore& store) { store.Acknowledge(ids); }, token);
            Acknowledged(batch, body);
            SyncState next = State();
            next.PendingCount = m_store->PendingCount();
            Publish(next);
            breaksLeft = PushBreakBudget(fullBatch);
            continue;
        }

        const Core::SyncError error = SyncServerRequests::ReadError(response);
        SyncServerRequests::ThrowIfSignedOut(response, error);
        // Operations the server names as ones it will never take (a device could not apply them)
        // are set aside like one too large, and the rest of the batch goes again.
        if (response.StatusCode == 400 && error.Error == u"invalid_request") {
            const QList<Core::Operation> rejected = Named(batch, error.RejectedOpIds);
            if (!rejected.isEmpty()) {
                SetAsidePushed(rejected, QStringLiteral("The server refuses this operation: ") + error.Message,
                               token);
                continue;
            }
        }
        if (error.Error == u"clock_ahead" && error.ServerTimeMs) {
            if (++restamps > m_options.MaxRestamps) {
                // Every re-stamp still lies beyond the server's tolerance: its time is behind the
                // stamps this device has given or follows. Everything pending waits for it, and the
                // pull goes on.
                HoldForServerClock(error);
                KeepHeldBack(heldBack, heldReason, sizes);
                throw SyncServerException(error.Error,
                                          QStringLiteral("The server still refuses this device's stamps after %1 "
                                                         "re-stamps: ")
                                                  .arg(m_options.MaxRestamps) +
                                              error.Message);
            }
            // Every pending operation of this device from the first one refused on is re-stamped,
            // also those this push holds back: they follow the re-stamped ones under their new ids.
            const auto pairs = Restamp(error, batch, token);
            for (Core::Operation& held : heldBack)
                for (const auto& [old, restamped] : pairs)
                    if (old.OpId == held.OpId) {
                        held = restamped;
                        break;
                    }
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

QList<std::pair<Core::Operation, Core::Operation>>
SyncClient::Restamp(const Core::SyncError& refusal, const QList<Core::Operation>& batch, std::stop_token token)
{
    if (!refusal.ServerTimeMs)
        throw Foundation::ArgumentException(QStringLiteral("The refusal carries no server time."),
                                            QStringLiteral("refusal"));
    // A server that names no operation refused the whole batch.
    QStringList refused = refusal.RejectedOpIds.value_or(QStringList());
    if (refused.isEmpty())
        for (const Core::Operation& operation : batch)
            refused.append(operation.OpId);
    // What the server may hold: the refused batch (a refusal takes nothing of it, and what it did
    // not name lies within its rule) and whatever went without an answer before, up to the greatest
    // stamp the account held as the refusal states it.
    QStringList batchIds;
    batchIds.reserve(batch.size());
    for (const Core::Operation& operation : batch)
        batchIds.append(operation.OpId);
    const QStringList unanswered(m_unanswered.cbegin(), m_unanswered.cend());
    // Read again for a refusal given here directly: the requests refused one that does not read
    // before its time was told.
    const std::optional<HeldStamps> held = SyncServerRequests::StatedHeldStamps(refusal);
    // In one writer job, so that no local edit is stamped between the realignment and the rows it
    // re-stamps.
    auto pairs = std::make_shared<QList<std::pair<Core::Operation, Core::Operation>>>();
    Write(
        [clock = m_clock, pairs, serverMs = *refusal.ServerTimeMs, skew = refusal.MaxSkewMs, refused,
         batchIds = std::move(batchIds), unanswered, held](LocalStore& store) {
            *pairs = store.RestampAhead(*clock, serverMs, skew, refused, batchIds, unanswered, held);
        },
        token);
    // The server holds none it named; the old ids of the re-stamped rows are gone.
    for (const QString& id : std::as_const(refused))
        m_unanswered.remove(id);
    for (const auto& [old, restamped] : std::as_const(*pairs))
        m_unanswered.remove(old.OpId);
    return *pairs;
}

void SyncClient::PullAll(std::stop_token token, int waitSeconds)
{
    bool snapshotApplied = false;
    for (;;) {
        const std::int64_t cursor = m_store->PullCursor();
        const std::chrono::milliseconds started = m_time->Monotonic();
        const QString path = QStringLiteral("/v1/sync/pull?after=%1&limit=%2&wait=%3")
                                 .arg(cursor)
                                 .arg(m_options.PullLimit)
                                 .arg(waitSeconds);
        // A page takes as long as its bytes keep coming, however large it is; only a long poll may
        // be silent while the server holds it.
        const Response response = m_requests.Send("GET", path, std::nullopt, token, waitSeconds >= 1);
        if (response.IsSuccess()) {
            const Core::PullResponse page = ReadPage<Core::PullResponse>(response);
            m_requests.TakeServerTime(response, started);
            const bool quickEmpty = waitSeconds >= 1 && page.Operations->isEmpty() && page.NextAfter == cursor &&
                                    m_time->Monotonic() - started < QuickAnswer;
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
        const std::chrono::milliseconds snapshotSentAt = m_time->Monotonic();
        const Response snapshotResponse = m_requests.Send("GET", QStringLiteral("/v1/sync/snapshot"), std::nullopt, token);
        SyncServerRequests::EnsureSuccess(snapshotResponse, QStringLiteral("Snapshot"));
        const Core::SnapshotResponse snapshot = ReadPage<Core::SnapshotResponse>(snapshotResponse);
        m_requests.TakeServerTime(snapshotResponse, snapshotSentAt);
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
    QList<SetAsideOperation> refused;
    operations.reserve(page.size());
    for (const StoredOperationDto& stored : page) {
        if (!stored.Operation)
            throw SyncServerException(QStringLiteral("invalid_page"),
                                      QStringLiteral("A stored operation without its operation cannot be applied."));
        Core::Operation operation = stored.Operation->ToOperation();
        if (std::optional<QString> reason = PulledRefusal(operation)) {
            SetAsideOperation entry;
            entry.Direction = SetAsideDirection::Pull;
            entry.ServerSeq = stored.Seq;
            entry.Operation = std::move(operation);
            entry.Reason = std::move(*reason);
            refused.append(std::move(entry));
            continue;
        }
        operations.append(std::move(operation));
    }
    m_received += page.size();
    // No operation holds the cursor: what this device cannot apply is set aside with the page.
    auto result = std::make_shared<PulledPageResult>();
    Write(
        [clock = m_clock, operations = std::move(operations), refused = std::move(refused), cursor,
         result](LocalStore& store) {
            // Later local stamps must not be older than what other devices wrote, nor than this
            // device's own operations the server holds (they come back here too): an edit stamped
            // below one of them would lose to it everywhere. Observed on the writer, where every
            // stamp is given and a re-stamp moves the clock, so that a push's re-stamp beside this
            // pull neither misses these stamps nor drops them from the clock.
            for (const Core::Operation& operation : operations)
                clock->Observe(operation.Hlc);
            *result = store.ApplyPulledPage(operations, refused, cursor);
        },
        token);
    LogSetAside(result->SetAside);
}

} // namespace Quillmere::Tasks::Sync::Client
