/*
 * Asks a sync server which optional features it offers and how large a push body it takes, and
 * keeps the answer in the local store under a key made from the server's address. A refresh enters
 * the gate, checks the time of the last attempt, fetches, and hands the result to the injected
 * write operation; Features reads it back from the store, not from a copy in memory. Fetch
 * separates an answer, even one that announces nothing, which replaces the stored values, from no
 * usable answer, which leaves them alone. The constructor works out the key first, because both
 * the store binding and the device discovery need it.
 */
#include "Quillmere.Tasks.Sync.Client/ServerCapabilities.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/LinkedStopSource.h"

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;
using Foundation::FormatException;
using Foundation::JsonReader;
using Foundation::JsonValue;

namespace {

constexpr std::chrono::milliseconds Day = std::chrono::hours(24);

// For any other scheme this gives -1, which matches no explicit port, so ServerKey then keeps
// whatever port the address states.
int DefaultPort(const QString& scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    return -1;
}

} // namespace

std::optional<CapabilitiesResponse> ReadCapabilities(const QByteArray& utf8)
{
    const JsonValue root = JsonReader::ParseUtf8(utf8);
    if (root.IsNull())
        return std::nullopt;
    if (!root.IsObject())
        throw FormatException(QStringLiteral("The capabilities answer is not a JSON object."));
    CapabilitiesResponse response;
    for (const auto& [name, value] : root.Members()) {
        // Member names are exact; the last of repeated names wins, others are skipped.
        if (name == u"api") {
            response.Api = value.IsNull() ? std::nullopt : std::optional<QString>(value.AsString());
        } else if (name == u"features") {
            if (value.IsNull()) {
                // Clears a list read earlier, since the last member wins: a list followed by a
                // null leaves no list.
                response.Features.reset();
                continue;
            }
            if (!value.IsArray())
                throw FormatException(QStringLiteral("The capabilities \"features\" member is not a list."));
            QStringList features;
            for (const JsonValue& element : value.Elements())
                features.append(element.AsString());
            response.Features = std::move(features);
        } else if (name == u"limits") {
            // Reset before looking, so that a later "limits" without a usable number also cancels
            // an earlier one. Unlike the other two members, a value of the wrong kind here is not
            // an error.
            response.PushBodyLimit.reset();
            const JsonValue* push = value.IsObject() ? value.Find(u"push_body_bytes") : nullptr;
            if (push) {
                const std::optional<std::int64_t> bytes = push->AsInt64();
                if (bytes && *bytes > 0)
                    response.PushBodyLimit = bytes;
            }
        }
    }
    return response;
}

QString ServerFeatures::ToFlags() const
{
    // FromFlags reads these characters by position, so the order must stay the same in both. Long
    // poll and work logs without the journal give "101".
    QString flags;
    flags += SyncLongPoll ? u'1' : u'0';
    flags += Journal ? u'1' : u'0';
    flags += WorkLogs ? u'1' : u'0';
    return flags;
}

ServerFeatures ServerFeatures::FromFlags(const QString& flags)
{
    // Also guards the three index reads below. The push limit is not part of the text, so it stays
    // empty here and Features adds it.
    if (flags.size() != 3)
        return {};
    return {flags[0] == u'1', flags[1] == u'1', flags[2] == u'1', std::nullopt};
}

ServerFeatures ServerFeatures::FromList(const QStringList& features)
{
    // Names other than these three are ignored, so a server may announce more without disturbing
    // the result.
    return {features.contains(QStringLiteral("sync.long_poll"), Qt::CaseSensitive),
            features.contains(QStringLiteral("journal"), Qt::CaseSensitive),
            features.contains(QStringLiteral("worklogs"), Qt::CaseSensitive), std::nullopt};
}

QString ServerKey(const Foundation::HttpClient& http)
{
    if (!http.BaseAddress())
        return {};
    const QUrl& url = *http.BaseAddress();
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyDecoded).toLower();
    // QUrl gives an IPv6 host without its brackets. They are put back so that the colons of the
    // host cannot be confused with the one before the port.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString key = scheme + QStringLiteral("://") + host;
    const int port = url.port();
    // QUrl reports -1 when no port is stated. An https address with port 443 thus gets the same
    // key as one without a port, while port 8443 stays in the key.
    if (port != -1 && port != DefaultPort(scheme))
        key += u':' + QString::number(port);
    return key;
}

ServerCapabilities::ServerCapabilities(std::shared_ptr<LocalStore> store,
                                       std::shared_ptr<const Foundation::HttpClient> http,
                                       std::shared_ptr<Foundation::TimeProvider> time, WriteOperation write,
                                       JournalDeviceDiscovery::FetchOperation devices,
                                       std::shared_ptr<Foundation::ILogger> logger)
    : m_store(std::move(store)), m_http(std::move(http)), m_time(std::move(time)), m_write(std::move(write))
{
    if (!m_store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!m_http)
        throw ArgumentNullException(QStringLiteral("http"));
    if (!m_time)
        throw ArgumentNullException(QStringLiteral("time"));
    if (!m_write)
        throw ArgumentNullException(QStringLiteral("write"));
    // Comes after the null checks because it dereferences the client.
    m_server = ServerKey(*m_http);
    m_store->UseCapabilityServer(m_server);
    m_discovery =
        std::make_unique<JournalDeviceDiscovery>(m_store, m_time, m_server, std::move(devices), std::move(logger));
    m_gate = Foundation::AsyncGate::Create(QStringLiteral("ServerCapabilities"));
}

ServerCapabilities::~ServerCapabilities()
{
    Dispose();
}

ServerFeatures ServerCapabilities::Features() const
{
    ServerFeatures features = ServerFeatures::FromFlags(m_store->LoadCapabilityFlags(m_server));
    features.PushBodyLimit = m_store->LoadCapabilityPushLimit(m_server);
    return features;
}

void ServerCapabilities::Refresh(bool force, std::stop_token token)
{
    // The lease is held through the fetch and the write, so an unforced caller that waited here
    // finds the new attempt time and returns without a second request.
    Foundation::AsyncGate::Lease lease = m_gate->Enter(token);
    const std::chrono::milliseconds now = m_time->Monotonic();
    // After an attempt at hour 1, a call at hour 20 returns, and one at hour 25 fetches because
    // exactly 24 hours is no longer less than a day. The time lives in memory only, so the first
    // refresh of a new object fetches.
    if (!force && m_lastAttempt && now - *m_lastAttempt < Day)
        return;
    // Remembered before fetching, so a failed fetch also waits a day unless forced.
    m_lastAttempt = now;
    const std::optional<ServerFeatures> features = Fetch(token);
    if (!features)
        return;
    const QString flags = features->ToFlags();
    // The action holds its own copies of the key, flags and limit, so it does not reach back into
    // this object. Awaiting it keeps the gate closed until the write has finished.
    Foundation::Async::Await(m_write([server = m_server, flags, limit = features->PushBodyLimit](LocalStore& store) {
        store.SaveCapabilityFlags(server, flags, limit);
    }));
}

QFuture<void> ServerCapabilities::RefreshAsync(bool force, std::stop_token token)
{
    // The task works on this object, which therefore has to outlive it.
    return Foundation::Async::Run<void>([this, force, token] { Refresh(force, token); });
}

std::optional<ServerFeatures> ServerCapabilities::Fetch(std::stop_token token)
{
    // Stops the request when the caller cancels or when FetchTimeout has passed, whichever comes
    // first.
    const auto limit = Foundation::LinkedStopSource::SystemClock(token, FetchTimeout);
    try {
        Foundation::HttpRequest request;
        request.Method = "GET";
        request.Url = QUrl(QStringLiteral("/v1/capabilities"));
        const Foundation::HttpResponse response = m_http->Send(std::move(request), limit->Token());
        // A definite answer: all flags false and no limit, which Refresh stores over earlier
        // values. A 503, by contrast, gives none and changes nothing.
        if (response.StatusCode == 404)
            return ServerFeatures{};
        if (!response.IsSuccess())
            return std::nullopt;
        const std::optional<CapabilitiesResponse> body = ReadCapabilities(response.Body);
        // A null body, a missing "api" and any version but "v1" all count as a server that
        // announces nothing, and the limit is dropped too.
        if (!body || body->Api != QStringLiteral("v1"))
            return ServerFeatures{};
        ServerFeatures features = body->Features ? ServerFeatures::FromList(*body->Features) : ServerFeatures{};
        features.PushBodyLimit = body->PushBodyLimit;
        return features;
    } catch (const Foundation::HttpRequestError&) {
        return std::nullopt;
    } catch (const FormatException&) {
        return std::nullopt;
    } catch (const Foundation::OperationCanceledException&) {
        // The time-out and the caller's cancellation arrive as the same exception; the caller's
        // own token tells them apart.
        if (token.stop_requested())
            throw;
        return std::nullopt; // our time-out or the HTTP client's own
    }
}

QFuture<void> ServerCapabilities::SaveDevicesAsync(QList<Core::DeviceDto> devices)
{
    // Read before the write is handed over, so the list carries the time of this call even if the
    // action runs later.
    Foundation::OffsetInstant at;
    at.Utc = m_time->UtcNow();
    return m_write([server = m_server, devices = std::move(devices), at](LocalStore& store) {
        JournalDeviceCache::Save(store, server, devices, at);
    });
}

void ServerCapabilities::Dispose()
{
    if (m_gate)
        m_gate->Dispose();
    if (m_discovery)
        m_discovery->Dispose();
}

} // namespace Quillmere::Tasks::Sync::Client
