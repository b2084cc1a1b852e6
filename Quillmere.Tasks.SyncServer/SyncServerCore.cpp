#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Tasks.SyncServer/Credentials.h"

#include "Quillmere.Tasks.Sync.Core/Compaction.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationValidation.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace Quillmere::Tasks::SyncServer {

namespace {

using Clock = std::chrono::steady_clock;
using PromisePtr = std::shared_ptr<QPromise<SyncServerResponse>>;

SyncServerResponse Json(int status, QByteArray body)
{
    return SyncServerResponse{status, std::move(body), QString()};
}

SyncServerResponse Refuse(int status, const QString& code, const QString& message, SyncError extra = {})
{
    extra.Error = code;
    extra.Message = message;
    return SyncServerResponse{status, SyncJsonContext::SerializeUtf8(extra), code};
}

SyncServerResponse InvalidRequest(const QString& message)
{
    return Refuse(400, QStringLiteral("invalid_request"), message);
}

SyncServerResponse Unavailable(std::chrono::seconds retryAfter)
{
    SyncServerResponse response =
        Refuse(503, QStringLiteral("unavailable"), QStringLiteral("The server is stopping; try again shortly."));
    response.RetryAfterSeconds = int(std::max<std::int64_t>(1, retryAfter.count()));
    response.Close = true;
    return response;
}

// Whether the text holds a control character (C0, DEL or C1): e-mail addresses, device ids and
// device names are shown and logged, and such a character has no place in any of them.
bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            return true;
    }
    return false;
}

SyncServerResponse Unauthorized()
{
    return Refuse(401, QStringLiteral("unauthorized"), QStringLiteral("A valid bearer token is required."));
}

// A thrown refusal ends a handler early with its answer.
struct Refusal {
    SyncServerResponse Response;
};

OffsetInstant AtUtc(std::int64_t ms)
{
    return OffsetInstant{Instant::FromUnixMilliseconds(ms), 0};
}

std::optional<OffsetInstant> AtUtc(const std::optional<std::int64_t>& ms)
{
    if (!ms)
        return std::nullopt;
    return AtUtc(*ms);
}

// "after", "limit", "wait": plain decimal digits (after percent-decoding); none for anything else.
std::optional<std::int64_t> PlainNumber(const QByteArray& raw)
{
    const QByteArray text = QByteArray::fromPercentEncoding(raw);
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The first value of each query parameter, by its percent-decoded name.
std::optional<QByteArray> QueryValue(const QByteArray& query, QByteArrayView name)
{
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        if (key == name)
            return eq < 0 ? QByteArray() : pair.mid(eq + 1);
    }
    return std::nullopt;
}

std::optional<QByteArray> HeaderValue(const SyncServerRequest& request, QByteArrayView name)
{
    for (const auto& [key, value] : request.Headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Counts attempts per key over a sliding window. Keys whose attempts have all aged out are dropped,
// so that a stream of made-up e-mail addresses cannot grow it without bound.
class AttemptCounter {
public:
    explicit AttemptCounter(std::chrono::seconds window) : m_window(window) {}

    int Count(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_attempts.find(key);
        if (it == m_attempts.end())
            return 0;
        Prune(it->second);
        const int count = int(it->second.size());
        if (count == 0)
            m_attempts.erase(it);
        return count;
    }
    void Add(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        if (m_attempts.size() >= SweepAt) {
            for (auto it = m_attempts.begin(); it != m_attempts.end();) {
                Prune(it->second);
                it = it->second.empty() ? m_attempts.erase(it) : std::next(it);
            }
        }
        m_attempts[key].push_back(Clock::now());
    }
    void Clear(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_attempts.erase(key);
    }

private:
    static constexpr std::size_t SweepAt = 10'000;

    void Prune(std::deque<Clock::time_point>& times) const
    {
        const auto oldest = Clock::now() - m_window;
        while (!times.empty() && times.front() < oldest)
            times.pop_front();
    }

    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::map<QString, std::deque<Clock::time_point>> m_attempts;
};

// Failed logins per (client address, e-mail) pair: after the free ones, the pair waits a delay that
// doubles with each further failure. A pair's failures age out together once its last one is older
// than the window; pairs are swept like the attempt counter's keys.
class LoginThrottle {
public:
    LoginThrottle(int free, std::chrono::milliseconds delay, std::chrono::milliseconds maxDelay,
                  std::chrono::seconds window)
        : m_free(std::max(0, free)), m_delay(delay), m_maxDelay(maxDelay), m_window(window)
    {
    }

    // How long the pair must still wait; zero when it may try now.
    std::chrono::milliseconds Wait(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pairs.find(key);
        if (it == m_pairs.end())
            return {};
        const auto now = Clock::now();
        if (now - it->second.Last > m_window) {
            m_pairs.erase(it);
            return {};
        }
        const auto until = it->second.Last + DelayAfter(it->second.Failures);
        return until > now ? std::chrono::ceil<std::chrono::milliseconds>(until - now) : std::chrono::milliseconds{};
    }
    void Fail(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        if (m_pairs.size() >= SweepAt) {
            for (auto it = m_pairs.begin(); it != m_pairs.end();)
                it = now - it->second.Last > m_window ? m_pairs.erase(it) : std::next(it);
        }
        Pair& pair = m_pairs[key];
        if (pair.Failures > 0 && now - pair.Last > m_window)
            pair.Failures = 0;
        pair.Failures += 1;
        pair.Last = now;
    }
    void Clear(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        m_pairs.erase(key);
    }

private:
    static constexpr std::size_t SweepAt = 10'000;
    struct Pair {
        int Failures = 0;
        Clock::time_point Last;
    };

    std::chrono::milliseconds DelayAfter(int failures) const
    {
        if (failures < m_free || failures <= 0)
            return {};
        const int doublings = std::min(failures - m_free, 30);
        const long double delay = (long double)m_delay.count() * (long double)(std::int64_t{1} << doublings);
        return std::chrono::milliseconds(std::int64_t(std::min<long double>(delay, (long double)m_maxDelay.count())));
    }

    int m_free;
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_maxDelay;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::map<QString, Pair> m_pairs;
};

struct Caller {
    QString AccountId;
    QString DeviceId;
};

} // namespace

class SyncServerCore::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(std::shared_ptr<ServerStore> store, SyncServerOptions options, TimeProvider& time,
         std::shared_ptr<ILogger> logger)
        : m_store(std::move(store)), m_options(std::move(options)),
          m_clock(time, m_options.MaxSkewMs, std::move(logger)), m_failedLogins(m_options.AttemptWindow),
          m_registrations(m_options.AttemptWindow),
          m_loginPairs(m_options.FreeFailedLoginsPerPair, m_options.LoginDelay, m_options.MaxLoginDelay,
                       m_options.AttemptWindow)
    {
        if (!m_store)
            throw ArgumentNullException(QStringLiteral("store"));
        m_pool.setMaxThreadCount(std::max(1, m_options.WorkerThreads));
        // Made now, so that even the first login of an unknown e-mail takes as long as a known one.
        m_dummyHash =
            Credentials::HashPassword(Credentials::NewToken(), m_options.PasswordOpsLimit, m_options.PasswordMemLimit);
        m_expiry = std::thread([this] { ExpireLoop(); });
    }

    ~Impl()
    {
        Stop();
        m_pool.waitForDone();
    }

    // Waits for the work under way; the owner calls it, so the last reference never drops on a worker.
    void WaitIdle() { m_pool.waitForDone(); }

    const SyncServerOptions& Options() const { return m_options; }
    const ServerClock& Clock() const { return m_clock; }

    QFuture<SyncServerResponse> HandleAsync(SyncServerRequest request)
    {
        auto promise = std::make_shared<QPromise<SyncServerResponse>>();
        promise->start();
        QFuture<SyncServerResponse> future = promise->future();
        auto self = shared_from_this();
        m_pool.start(
            [self, promise, request = std::move(request)]() mutable { self->Run(std::move(request), promise); });
        return future;
    }

    void Stop()
    {
        std::vector<Waiter> released;
        {
            std::lock_guard lock(m_waitMutex);
            if (m_stopping)
                return;
            m_stopping = true;
            for (auto& [deadline, waiter] : m_waiters)
                released.push_back(std::move(waiter));
            m_waiters.clear();
        }
        m_waitChanged.notify_all();
        if (m_expiry.joinable())
            m_expiry.join();
        for (Waiter& waiter : released)
            Resolve(waiter.Promise, Unavailable(m_options.RetryAfter));
    }

    bool Stopping() const
    {
        std::lock_guard lock(m_waitMutex);
        return m_stopping;
    }

    void Compact()
    {
        std::lock_guard lock(m_compactMutex);
        const std::int64_t cutoff = NowMs() - std::int64_t(m_options.CompactionRetention.count());
        for (const QString& account : m_store->AccountIds()) {
            m_store->Compact(account, cutoff, [](const QList<StoredOperation>& stored) {
                QList<Operation> operations;
                operations.reserve(stored.size());
                for (const StoredOperation& s : stored)
                    operations.append(s.Operation);
                const Compaction::Result result = Compaction::Partition(operations);
                // Losers keep input order, so one walk pairs each with its sequence number.
                QList<std::int64_t> seqs;
                qsizetype next = 0;
                for (const StoredOperation& s : stored) {
                    if (next < result.Losers.size() && result.Losers[next] == s.Operation) {
                        seqs.append(s.Seq);
                        ++next;
                    }
                }
                return seqs;
            });
        }
    }

    int WaitingPulls() const
    {
        std::lock_guard lock(m_waitMutex);
        return int(m_waiters.size());
    }

private:
    struct Waiter {
        QString AccountId;
        std::int64_t After = 0;
        int Limit = 0;
        std::int64_t CompactedThrough = 0;
        PromisePtr Promise;
        // Ends the wait when the client goes away; shared so the waiters can be copied into pool work.
        std::shared_ptr<std::stop_callback<std::function<void()>>> OnAbandoned;
    };

    std::int64_t NowMs() const { return m_clock.NowMs(); }

    static void Resolve(const PromisePtr& promise, SyncServerResponse response)
    {
        promise->addResult(std::move(response));
        promise->finish();
    }

    void Run(SyncServerRequest request, const PromisePtr& promise)
    {
        SyncServerResponse response;
        try {
            Dispatch(request, promise); // a held pull is answered later by a push, its wait or the stop
            return;
        } catch (const Refusal& refusal) {
            response = refusal.Response;
        } catch (const std::exception&) {
            // Storage failures (their transaction already rolled back) and anything unforeseen.
            response = Refuse(500, QStringLiteral("internal_error"),
                              QStringLiteral("The server failed to handle the request."));
        }
        Resolve(promise, std::move(response));
    }

    // Answers through the promise; false when the request is held.
    bool Dispatch(const SyncServerRequest& request, const PromisePtr& promise)
    {
        const QByteArray& path = request.Path;
        const QByteArray& method = request.Method;
        if (Stopping()) {
            Resolve(promise, Unavailable(m_options.RetryAfter));
            return true;
        }
        auto only = [&](const char* allowed) {
            if (method != allowed)
                throw Refusal{
                    Refuse(405, QStringLiteral("method_not_allowed"),
                           QStringLiteral("This path does not take %1.").arg(QString::fromLatin1(method.left(16))))};
        };
        if (path == "/v1/capabilities") {
            only("GET");
            Resolve(promise, Capabilities());
        } else if (path == "/v1/auth/register") {
            only("POST");
            Resolve(promise, Register(request));
        } else if (path == "/v1/auth/login") {
            only("POST");
            Resolve(promise, Login(request));
        } else if (path == "/v1/auth/devices") {
            only("GET");
            Resolve(promise, Devices(Authorize(request)));
        } else if (path.startsWith("/v1/auth/devices/") && path.endsWith("/revoke") &&
                   path.size() > qsizetype(sizeof("/v1/auth/devices//revoke") - 1) &&
                   !path.mid(17, path.size() - 17 - 7).contains('/')) {
            only("POST");
            const Caller caller = Authorize(request);
            Resolve(promise, Revoke(caller, path.mid(17, path.size() - 17 - 7)));
        } else if (path == "/v1/sync/push") {
            only("POST");
            const Caller caller = Authorize(request);
            Resolve(promise, Push(caller, request));
        } else if (path == "/v1/sync/pull") {
            only("GET");
            return Pull(Authorize(request), request, promise);
        } else if (path == "/v1/sync/snapshot") {
            only("GET");
            Resolve(promise, Snapshot(Authorize(request)));
        } else {
            throw Refusal{Refuse(404, QStringLiteral("not_found"), QStringLiteral("No such endpoint."))};
        }
        return true;
    }

    SyncServerResponse Capabilities() const
    {
        JsonWriter w;
        w.StartObject();
        w.Name(u"api");
        w.String(u"v1");
        w.Name(u"features");
        w.StartArray();
        for (const QString& feature : m_options.Features)
            w.String(feature);
        w.EndArray();
        // Clients keep their pushes under it: a body over it is refused with 413, and the socket
        // layer may close the connection before a client has read that answer.
        w.Name(u"limits");
        w.StartObject();
        w.Name(u"push_body_bytes");
        w.Int64(m_options.MaxPushBodyBytes);
        w.EndObject();
        w.EndObject();
        return Json(200, w.Text().toUtf8());
    }

    void CheckSmallBody(const SyncServerRequest& request) const
    {
        if (request.Body.size() > m_options.MaxSmallBodyBytes)
            throw Refusal{
                Refuse(413, QStringLiteral("payload_too_large"), QStringLiteral("The request body is too large."))};
    }

    template <class T> static T ReadBody(const SyncServerRequest& request)
    {
        try {
            return SyncJsonContext::DeserializeUtf8<T>(request.Body);
        } catch (const FormatException&) {
            throw Refusal{InvalidRequest(QStringLiteral("The body is not a valid request."))};
        }
    }

    static QString EmailKey(const QString& email) { return email.trimmed().toCaseFolded(); }

    static bool IsEmail(const QString& trimmed) { return !trimmed.isEmpty() && trimmed.contains(u'@'); }

    SyncServerResponse Register(const SyncServerRequest& request)
    {
        CheckSmallBody(request);
        const RegisterRequest body = ReadBody<RegisterRequest>(request);
        const QString email = body.Email.trimmed();
        if (body.Email.isNull() || !IsEmail(email))
            return InvalidRequest(QStringLiteral("An e-mail address is required."));
        if (HasControl(body.Email))
            return InvalidRequest(QStringLiteral("The e-mail address holds a control character."));
        if (body.Password.isNull() || body.Password.size() < 8)
            return InvalidRequest(QStringLiteral("The password must have at least 8 characters."));
        const QString peerKey = QStringLiteral("peer:") + request.Peer;
        if (m_registrations.Count(peerKey) >= m_options.MaxRegistrationsPerPeer)
            return TooManyAttempts(m_options.AttemptWindow);
        m_registrations.Add(peerKey);
        const QString hash =
            Credentials::HashPassword(body.Password, m_options.PasswordOpsLimit, m_options.PasswordMemLimit);
        const QString accountId = Credentials::NewAccountId();
        if (!m_store->CreateAccount(NewAccount{accountId, email, EmailKey(email), hash, NowMs()}))
            return Refuse(409, QStringLiteral("email_taken"),
                          QStringLiteral("An account with this e-mail address exists."));
        return Json(201, SyncJsonContext::SerializeUtf8(RegisterResponse{accountId}));
    }

    static SyncServerResponse TooManyAttempts(std::chrono::milliseconds retryAfter = {})
    {
        SyncServerResponse response =
            Refuse(429, QStringLiteral("too_many_attempts"), QStringLiteral("Too many attempts; try again later."));
        response.RetryAfterSeconds = int(std::chrono::ceil<std::chrono::seconds>(retryAfter).count());
        return response;
    }

    SyncServerResponse Login(const SyncServerRequest& request)
    {
        CheckSmallBody(request);
        const LoginRequest body = ReadBody<LoginRequest>(request);
        if (body.Email.isNull() || body.Password.isNull())
            return InvalidRequest(QStringLiteral("An e-mail address and a password are required."));
        if (body.DeviceId.isEmpty())
            return InvalidRequest(QStringLiteral("A device id is required."));
        if (body.DeviceId.size() > 256 || body.DeviceName.size() > 256)
            return InvalidRequest(QStringLiteral("Device ids and names have at most 256 characters."));
        if (HasControl(body.Email) || HasControl(body.DeviceId) || HasControl(body.DeviceName))
            return InvalidRequest(
                QStringLiteral("E-mail addresses, device ids and device names hold no control characters."));
        // The pair key: the address never holds a line feed, so the two parts cannot run together.
        const QString pairKey = request.Peer + u'\n' + EmailKey(body.Email);
        const QString peerKey = QStringLiteral("peer:") + request.Peer;
        if (const auto wait = m_loginPairs.Wait(pairKey); wait.count() > 0)
            return TooManyAttempts(wait);
        if (m_failedLogins.Count(peerKey) >= m_options.MaxFailedLoginsPerPeer)
            return TooManyAttempts(m_options.AttemptWindow);
        const std::optional<AccountLogin> account = m_store->FindAccount(EmailKey(body.Email));
        // An unknown e-mail checks a dummy hash, so both refusals take about as long.
        const bool matches = Credentials::VerifyPassword(account ? account->PasswordHash : m_dummyHash, body.Password);
        if (!account || !matches) {
            m_loginPairs.Fail(pairKey);
            m_failedLogins.Add(peerKey);
            return Refuse(401, QStringLiteral("invalid_credentials"),
                          QStringLiteral("The e-mail address or the password is wrong."));
        }
        m_loginPairs.Clear(pairKey);
        const QString token = Credentials::NewToken();
        m_store->SaveLogin(account->AccountId, body.DeviceId, body.DeviceName, Credentials::TokenHash(token), NowMs());
        return Json(200, SyncJsonContext::SerializeUtf8(LoginResponse{account->AccountId, body.DeviceId, token}));
    }

    Caller Authorize(const SyncServerRequest& request)
    {
        const std::optional<QByteArray> header = HeaderValue(request, "Authorization");
        if (!header)
            throw Refusal{Unauthorized()};
        const QByteArray value = header->trimmed();
        const qsizetype space = value.indexOf(' ');
        if (space < 0 || value.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
            throw Refusal{Unauthorized()};
        const QString token = QString::fromLatin1(value.mid(space + 1).trimmed());
        if (!Credentials::IsTokenShaped(token))
            throw Refusal{Unauthorized()};
        const std::optional<TokenOwner> owner = m_store->FindToken(Credentials::TokenHash(token));
        if (!owner)
            throw Refusal{Unauthorized()};
        if (owner->DeviceRevoked)
            throw Refusal{Refuse(401, QStringLiteral("token_revoked"), QStringLiteral("This device was revoked."))};
        const std::int64_t now = NowMs();
        if (!owner->LastSeenMs || now - *owner->LastSeenMs >= 60'000)
            m_store->SetLastSeen(owner->AccountId, owner->DeviceId, now);
        return Caller{owner->AccountId, owner->DeviceId};
    }

    SyncServerResponse Devices(const Caller& caller)
    {
        QList<DeviceDto> devices;
        for (const DeviceRecord& d : m_store->Devices(caller.AccountId))
            devices.append(DeviceDto{d.DeviceId, d.Name, AtUtc(d.RegisteredMs), AtUtc(d.LastSeenMs), AtUtc(d.RevokedMs),
                                     d.DeviceId == caller.DeviceId});
        return Json(200, SyncJsonContext::SerializeUtf8(DevicesResponse{devices}));
    }

    SyncServerResponse Revoke(const Caller& caller, const QByteArray& encodedId)
    {
        const std::optional<QString> deviceId = FromUtf8Strict(QByteArray::fromPercentEncoding(encodedId));
        if (!deviceId || !m_store->RevokeDevice(caller.AccountId, *deviceId, NowMs()))
            return Refuse(404, QStringLiteral("not_found"), QStringLiteral("This account has no such device."));
        return SyncServerResponse{204, QByteArray(), QString()};
    }

    SyncServerResponse Push(const Caller& caller, const SyncServerRequest& request)
    {
        if (request.Body.size() > m_options.MaxPushBodyBytes)
            return Refuse(413, QStringLiteral("payload_too_large"), QStringLiteral("The batch is too large."));
        PushRequest body;
        try {
            const JsonValue root = JsonReader::ParseUtf8(request.Body);
            body = SyncJsonContext::FromValue<PushRequest>(root);
            if (!IsIntegerMember(root, u"schema_version"))
                return InvalidRequest(QStringLiteral("The batch has no valid schema version."));
        } catch (const FormatException&) {
            return InvalidRequest(QStringLiteral("The body is not a valid request."));
        }
        if (!body.Operations)
            return InvalidRequest(QStringLiteral("The batch has no operations list."));
        if (body.SchemaVersion < 1)
            return InvalidRequest(QStringLiteral("The batch has no valid schema version."));
        if (body.SchemaVersion > m_options.SchemaVersion) {
            SyncError extra;
            extra.SupportedSchemaVersion = m_options.SchemaVersion;
            return Refuse(409, QStringLiteral("schema_too_new"),
                          QStringLiteral("This server supports schema version %1.").arg(m_options.SchemaVersion),
                          extra);
        }
        QStringList malformed;
        QList<StampPosition> stamps;
        for (const OperationDto& op : *body.Operations) {
            std::optional<StampPosition> stamp = WellFormedStamp(op);
            if (!stamp)
                malformed.append(op.OpId.isNull() ? QStringLiteral("") : op.OpId);
            stamps.append(stamp.value_or(StampPosition{}));
        }
        if (!malformed.isEmpty()) {
            SyncError extra;
            extra.RejectedOpIds = malformed;
            return Refuse(400, QStringLiteral("invalid_request"),
                          QStringLiteral("%1 operation(s) of the batch are malformed.").arg(malformed.size()), extra);
        }
        for (const OperationDto& op : *body.Operations) {
            if (op.Device != caller.DeviceId)
                return Refuse(403, QStringLiteral("device_mismatch"),
                              QStringLiteral("The batch holds operations of another device."));
        }
        // A stamp is taken when it lies within the tolerance past the server's time, or no more than
        // a few steps past the greatest stamp the account held when the batch came, by its place in
        // the batch (StampAcceptance): following a held stamp needs no skew, however far ahead of
        // the server's time that stamp lies (taken while the server's clock ran ahead, under a
        // tolerance since lowered) and whatever its counter, while a stamp past both is refused.
        // The greatest held is read once for the batch, so the rows of one batch move it at most
        // their count of steps past the allowance: no sequence of pushes carries the account's time
        // further than the tolerance and a few thousandths of a millisecond. A refusal takes
        // nothing of the batch, names what it refuses and states the server's time, which the
        // device realigns to, and the greatest stamp the rule read: a stamp above it that the
        // device sent without hearing the answer is not here, and moves with what was named.
        const std::int64_t now = NowMs();
        std::optional<std::optional<StampPosition>> greatest; // read only when a stamp lies past the tolerance
        QStringList ahead;
        for (qsizetype i = 0; i < body.Operations->size(); ++i) {
            if (StampAcceptance::WithinTolerance(stamps[i].Milliseconds, now, m_options.MaxSkewMs))
                continue;
            if (!greatest)
                greatest.emplace(m_store->GreatestStamp(caller.AccountId));
            if (!StampAcceptance::FollowsGreatest(stamps[i], i, *greatest))
                ahead.append((*body.Operations)[i].OpId);
        }
        if (!ahead.isEmpty()) {
            SyncError extra;
            extra.ServerTimeMs = now;
            extra.MaxSkewMs = m_options.MaxSkewMs;
            extra.RejectedOpIds = ahead;
            extra.GreatestStamp = *greatest ? (*greatest)->ToText() : QStringLiteral("");
            return Refuse(
                409, QStringLiteral("clock_ahead"),
                QStringLiteral("%1 stamp(s) lie too far ahead of the server clock and of the stamps it holds.")
                    .arg(ahead.size()),
                extra);
        }
        QList<Operation> operations;
        operations.reserve(body.Operations->size());
        for (const OperationDto& op : *body.Operations)
            operations.append(op.ToOperation());
        // What a device would fail to apply never reaches the store: every device pulling it would
        // stop there. The first such operation is named by its place in the batch and its id.
        for (qsizetype i = 0; i < operations.size(); ++i) {
            if (const std::optional<QString> reason = OperationValidation::Check(operations[i])) {
                SyncError extra;
                extra.RejectedOpIds = QStringList{operations[i].OpId};
                return Refuse(400, QStringLiteral("invalid_request"),
                              QStringLiteral("Operation %1 of the batch cannot be applied: %2").arg(i).arg(*reason),
                              extra);
            }
        }
        const AppendResult result = m_store->Append(caller.AccountId, operations, now);
        if (result.Accepted > 0)
            WakePulls(caller.AccountId);
        return Json(200,
                    SyncJsonContext::SerializeUtf8(PushResponse{result.MaxSeq, result.Accepted, result.Duplicates}));
    }

    // Whether the object's member (matched as the message reader matches names: without regard to
    // case, the last of repeated names) is a JSON integer literal, not a string or a fraction.
    static bool IsIntegerMember(const JsonValue& root, QStringView name)
    {
        if (!root.IsObject())
            return false;
        const JsonValue* found = nullptr;
        for (const auto& [key, value] : root.Members())
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                found = &value;
        return found && found->IsIntegerLiteral();
    }

    // The stamp's milliseconds and counter when the operation is well formed; none otherwise.
    static std::optional<StampPosition> WellFormedStamp(const OperationDto& op)
    {
        if (op.OpId.isEmpty() || op.EntityType.isEmpty() || op.EntityId.isEmpty() || op.Field.isEmpty() ||
            op.Device.isEmpty() || op.Hlc.isNull() || op.Value.isNull())
            return std::nullopt;
        HlcParts parts;
        try {
            parts = HlcStamp::Parse(op.Hlc);
        } catch (const Exception&) {
            return std::nullopt;
        }
        if (parts.Device != op.Device)
            return std::nullopt;
        try {
            (void)JsonReader::Parse(op.Value);
        } catch (const FormatException&) {
            return std::nullopt;
        }
        return StampPosition::Of(parts);
    }

    static std::optional<std::int64_t> QueryNumber(const SyncServerRequest& request, const char* name, bool required)
    {
        const std::optional<QByteArray> raw = QueryValue(request.Query, name);
        if (!raw) {
            if (required)
                throw Refusal{InvalidRequest(QStringLiteral("The query needs \"%1\".").arg(QLatin1String(name)))};
            return std::nullopt;
        }
        const std::optional<std::int64_t> value = PlainNumber(*raw);
        if (!value)
            throw Refusal{
                InvalidRequest(QStringLiteral("\"%1\" takes plain decimal digits.").arg(QLatin1String(name)))};
        return value;
    }

    bool Pull(const Caller& caller, const SyncServerRequest& request, const PromisePtr& promise)
    {
        const std::int64_t after = *QueryNumber(request, "after", true);
        const int limit =
            int(std::clamp<std::int64_t>(*QueryNumber(request, "limit", true), 1, m_options.MaxPullLimit));
        const int wait =
            int(std::clamp<std::int64_t>(QueryNumber(request, "wait", false).value_or(0), 0, m_options.MaxWaitSeconds));
        for (;;) {
            const std::uint64_t version = VersionOf(caller.AccountId);
            OperationPage page = m_store->ReadPage(caller.AccountId, after, limit, m_options.MaxPullPageBytes);
            if (after < page.Cursor.CompactedThrough || after > page.Cursor.MaxSeq) {
                SyncError extra;
                extra.CompactedThrough = page.Cursor.CompactedThrough;
                Resolve(promise,
                        Refuse(410, QStringLiteral("snapshot_required"),
                               QStringLiteral("The cursor lies outside what this server holds; fetch the snapshot."),
                               extra));
                return true;
            }
            if (!page.Operations.isEmpty() || wait == 0) {
                Resolve(promise, PageResponse(std::move(page), after));
                return true;
            }
            Waiter waiter{caller.AccountId, after, limit, page.Cursor.CompactedThrough, promise, nullptr};
            // Registered before the waiter is parked, outside the lock: a token already stopped runs the
            // callback here at once, and it finds nothing to release; the check below answers instead.
            if (request.Abandoned.stop_possible())
                waiter.OnAbandoned = std::make_shared<std::stop_callback<std::function<void()>>>(
                    request.Abandoned, std::function<void()>([weak = weak_from_this(), held = promise.get()] {
                        if (const auto self = weak.lock())
                            self->Abandon(held);
                    }));
            {
                std::lock_guard lock(m_waitMutex);
                if (m_stopping || request.Abandoned.stop_requested()) {
                    Resolve(promise, EmptyPage(waiter));
                    return true;
                }
                if (m_versions.value(caller.AccountId) == version) {
                    m_waiters.emplace(Clock::now() + std::chrono::seconds(wait), std::move(waiter));
                    m_waitChanged.notify_all();
                    return false;
                }
            }
            // A push committed between the read and now: read again.
        }
    }

    // The bytes of SerializeUtf8(PullResponse), made a part at a time: each part serializes the
    // next operations of the page and lets go of their texts, so the page's text is never held
    // whole beside the page. A page smaller than a part is answered as one body.
    static SyncServerResponse PageResponse(OperationPage page, std::int64_t after)
    {
        constexpr qsizetype PartBytes = 256 * 1024;
        struct Parts {
            QList<StoredOperation> Operations;
            qsizetype Next = 0;
            QByteArray Tail;
            bool Started = false;
            bool Ended = false;
        };
        auto parts = std::make_shared<Parts>();
        const std::int64_t nextAfter = page.Operations.isEmpty() ? after : page.Operations.last().Seq;
        parts->Tail = "],\"next_after\":" + QByteArray::number(nextAfter) +
                      ",\"has_more\":" + (page.HasMore ? "true" : "false") +
                      ",\"compacted_through\":" + QByteArray::number(page.Cursor.CompactedThrough) + '}';
        qsizetype textChars = 0;
        for (const StoredOperation& s : page.Operations)
            textChars += s.Operation.Value.size() + s.Operation.OpId.size() + s.Operation.Hlc.size();
        parts->Operations = std::move(page.Operations);
        std::function<QByteArray()> next = [parts]() -> QByteArray {
            if (parts->Ended)
                return {};
            QByteArray part;
            if (!parts->Started) {
                parts->Started = true;
                part = "{\"operations\":[";
            }
            while (parts->Next < parts->Operations.size() && part.size() < PartBytes) {
                StoredOperation& stored = parts->Operations[parts->Next];
                if (parts->Next > 0)
                    part += ',';
                part += SyncJsonContext::SerializeUtf8(
                    StoredOperationDto{stored.Seq, OperationDto::From(stored.Operation)});
                stored.Operation = Operation{};
                ++parts->Next;
            }
            if (parts->Next == parts->Operations.size()) {
                part += parts->Tail;
                parts->Ended = true;
            }
            return part;
        };
        SyncServerResponse response{200, QByteArray(), QString()};
        if (textChars < PartBytes) {
            for (QByteArray part = next(); !part.isEmpty(); part = next())
                response.Body += part;
        } else {
            response.NextPart = std::move(next);
        }
        return response;
    }

    static SyncServerResponse EmptyPage(const Waiter& waiter)
    {
        OperationPage page;
        page.Cursor.CompactedThrough = waiter.CompactedThrough;
        return PageResponse(page, waiter.After);
    }

    // The client of a held pull went away: its answer, an empty page, goes nowhere, but its place
    // and its promise are released now.
    void Abandon(const QPromise<SyncServerResponse>* held)
    {
        std::optional<Waiter> released;
        {
            std::lock_guard lock(m_waitMutex);
            for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
                if (it->second.Promise.get() == held) {
                    released = std::move(it->second);
                    m_waiters.erase(it);
                    break;
                }
            }
        }
        if (released)
            Resolve(released->Promise, EmptyPage(*released));
    }

    std::uint64_t VersionOf(const QString& accountId)
    {
        std::lock_guard lock(m_waitMutex);
        return m_versions.value(accountId);
    }

    void WakePulls(const QString& accountId)
    {
        std::vector<Waiter> woken;
        {
            std::lock_guard lock(m_waitMutex);
            m_versions[accountId] += 1;
            for (auto it = m_waiters.begin(); it != m_waiters.end();) {
                if (it->second.AccountId == accountId) {
                    woken.push_back(std::move(it->second));
                    it = m_waiters.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (woken.empty())
            return;
        auto self = shared_from_this();
        m_pool.start([self, woken = std::move(woken)] {
            for (const Waiter& waiter : woken) {
                try {
                    OperationPage page = self->m_store->ReadPage(waiter.AccountId, waiter.After, waiter.Limit,
                                                                 self->m_options.MaxPullPageBytes);
                    Resolve(waiter.Promise, PageResponse(std::move(page), waiter.After));
                } catch (const std::exception&) {
                    Resolve(waiter.Promise, Refuse(500, QStringLiteral("internal_error"),
                                                   QStringLiteral("The server failed to handle the request.")));
                }
            }
        });
    }

    // One thread answers the pulls whose wait has run out, each with an empty page.
    void ExpireLoop()
    {
        std::unique_lock lock(m_waitMutex);
        while (!m_stopping) {
            if (m_waiters.empty()) {
                m_waitChanged.wait(lock);
                continue;
            }
            const auto first = m_waiters.begin()->first;
            if (Clock::now() < first) {
                m_waitChanged.wait_until(lock, first);
                continue;
            }
            std::vector<Waiter> expired;
            const auto now = Clock::now();
            while (!m_waiters.empty() && m_waiters.begin()->first <= now) {
                expired.push_back(std::move(m_waiters.begin()->second));
                m_waiters.erase(m_waiters.begin());
            }
            lock.unlock();
            for (const Waiter& waiter : expired)
                Resolve(waiter.Promise, EmptyPage(waiter));
            // Dropped unlocked: dropping a waiter's abandon callback waits for a run of it that takes
            // the lock on another thread.
            expired.clear();
            lock.lock();
        }
    }

    // Sent page by page, in the member order and form of SnapshotResponse: neither the account's
    // whole list of operations nor its whole text is ever held. The operations are those up to the
    // sequence number read first; what a push adds meanwhile is left to the pulls.
    SyncServerResponse Snapshot(const Caller& caller)
    {
        struct Pages {
            std::shared_ptr<ServerStore> Store;
            QString AccountId;
            AccountCursor Cursor;
            std::int32_t SchemaVersion = 0;
            std::int64_t PageBytes = 0;
            std::int64_t After = 0;
            bool Started = false;
            bool More = true;
            bool Ended = false;
        };
        auto pages = std::make_shared<Pages>();
        pages->Store = m_store;
        pages->AccountId = caller.AccountId;
        pages->Cursor = m_store->Cursor(caller.AccountId);
        pages->SchemaVersion = m_options.SchemaVersion;
        pages->PageBytes = m_options.MaxPullPageBytes;
        pages->More = pages->Cursor.MaxSeq > 0;
        SyncServerResponse response{200, QByteArray(), QString()};
        response.NextPart = [pages]() -> QByteArray {
            constexpr int PageSize = 1000;
            if (pages->Ended)
                return {};
            QByteArray part;
            if (!pages->Started) {
                pages->Started = true;
                part = "{\"schema_version\":" + QByteArray::number(pages->SchemaVersion) + ",\"operations\":[";
            }
            if (pages->More) {
                const OperationPage page =
                    pages->Store->ReadPage(pages->AccountId, pages->After, PageSize, pages->PageBytes);
                for (const StoredOperation& s : page.Operations) {
                    if (s.Seq > pages->Cursor.MaxSeq) {
                        pages->More = false;
                        break;
                    }
                    if (pages->After > 0)
                        part += ',';
                    part += SyncJsonContext::SerializeUtf8(StoredOperationDto{s.Seq, OperationDto::From(s.Operation)});
                    pages->After = s.Seq;
                }
                pages->More = pages->More && page.HasMore && !page.Operations.isEmpty();
                if (!part.isEmpty())
                    return part;
            }
            pages->Ended = true;
            return part + "],\"seq\":" + QByteArray::number(pages->Cursor.MaxSeq) +
                   ",\"compacted_through\":" + QByteArray::number(pages->Cursor.CompactedThrough) + '}';
        };
        return response;
    }

    std::shared_ptr<ServerStore> m_store;
    SyncServerOptions m_options;
    ServerClock m_clock;
    AttemptCounter m_failedLogins;
    AttemptCounter m_registrations;
    LoginThrottle m_loginPairs;
    QString m_dummyHash;
    std::mutex m_compactMutex;

    mutable std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    std::multimap<Clock::time_point, Waiter> m_waiters;
    QHash<QString, std::uint64_t> m_versions;
    bool m_stopping = false;
    std::thread m_expiry;

    QThreadPool m_pool; // last member: destroyed first, after Stop has released every waiter
};

SyncServerCore::SyncServerCore(std::shared_ptr<ServerStore> store, SyncServerOptions options, TimeProvider& time,
                               std::shared_ptr<ILogger> logger)
    : m_impl(std::make_shared<Impl>(std::move(store), std::move(options), time, std::move(logger)))
{
}

SyncServerCore::~SyncServerCore()
{
    m_impl->Stop();
    m_impl->WaitIdle();
}

QFuture<SyncServerResponse> SyncServerCore::HandleAsync(SyncServerRequest request)
{
    return m_impl->HandleAsync(std::move(request));
}

SyncServerResponse SyncServerCore::Handle(SyncServerRequest request)
{
    QFuture<SyncServerResponse> future = HandleAsync(std::move(request));
    future.waitForFinished();
    SyncServerResponse response = future.result();
    if (response.NextPart) {
        for (QByteArray part = response.NextPart(); !part.isEmpty(); part = response.NextPart())
            response.Body += part;
        response.NextPart = nullptr;
    }
    return response;
}

void SyncServerCore::Stop()
{
    m_impl->Stop();
}

void SyncServerCore::Compact()
{
    m_impl->Compact();
}

int SyncServerCore::WaitingPulls() const
{
    return m_impl->WaitingPulls();
}

const SyncServerOptions& SyncServerCore::Options() const
{
    return m_impl->Options();
}

const ServerClock& SyncServerCore::Clock() const
{
    return m_impl->Clock();
}

} // namespace Quillmere::Tasks::SyncServer
