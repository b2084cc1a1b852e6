#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Client/SecretWipe.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Core/StampAcceptance.h"

#include <QSet>
#include <QUrl>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;
using Foundation::HttpRequest;

static_assert(SyncClient::LongPollSeconds <= SyncServerRequests::LongPollWait.count(),
              "a long poll's stall limit must cover the wait the server holds it for");

namespace {

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The statuses a gateway answers when the server behind it is down, unreachable or too slow.
bool IsGatewayFailure(int status)
{
    return status == 502 || status == 503 || status == 504;
}

// The member "error" of a body of the server's refusal's shape: a JSON object with a member of that
// name (any letter case, as the message reader matches it; the last of repeated names, as it reads
// them), whatever its value, which names the refusal's code when the refusal reads. None for any
// other body.
const Foundation::JsonValue* ErrorMember(const Foundation::JsonValue& root)
{
    if (!root.IsObject())
        return nullptr;
    const Foundation::JsonValue* error = nullptr;
    for (const auto& [name, value] : root.Members())
        if (name.compare(u"error", Qt::CaseInsensitive) == 0)
            error = &value;
    return error;
}

// What a JSON value is, in words, for a message about a member that should have been a text.
QString KindOf(const Foundation::JsonValue& value)
{
    switch (value.Kind()) {
    case Foundation::JsonKind::Null:
        return QStringLiteral("null");
    case Foundation::JsonKind::Bool:
        return QStringLiteral("a boolean");
    case Foundation::JsonKind::Number:
        return QStringLiteral("a number");
    case Foundation::JsonKind::String:
        return QStringLiteral("a text");
    case Foundation::JsonKind::Array:
        return QStringLiteral("a list");
    case Foundation::JsonKind::Object:
        return QStringLiteral("an object");
    }
    return QString();
}

} // namespace

SyncServerRequests::SyncServerRequests(std::shared_ptr<LocalStore> store,
                                       std::shared_ptr<const Foundation::HttpClient> http,
                                       std::shared_ptr<ITokenProtector> protector,
                                       std::shared_ptr<Foundation::TimeProvider> time,
                                       std::chrono::milliseconds stallLimit, ServerTimeSeen serverTime)
    : m_store(std::move(store)), m_http(std::move(http)), m_protector(std::move(protector)), m_time(std::move(time)),
      m_stallLimit(stallLimit), m_serverTime(std::move(serverTime))
{
    if (!m_store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!m_http)
        throw ArgumentNullException(QStringLiteral("http"));
    if (!m_protector)
        throw ArgumentNullException(QStringLiteral("protector"));
    if (!m_time)
        throw ArgumentNullException(QStringLiteral("time"));
    if (m_stallLimit.count() < 0)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("stallLimit"));
}

SyncServerRequests::Response SyncServerRequests::Send(const QByteArray& method, const QString& path,
                                                      const std::optional<Core::PushRequest>& body,
                                                      std::stop_token token, bool longPoll) const
{
    const LocalStore::Credentials credentials = m_store->LoadCredentials();
    if (!credentials.Found || !credentials.ProtectedToken)
        throw SyncSignedOutException(QStringLiteral("signed_out"), QStringLiteral("Not signed in."));
    QByteArray plain = m_protector->Unprotect(*credentials.ProtectedToken);
    QString bearer = Foundation::FromUtf8Lenient(plain);
    Wipe(plain);
    try {
        Response response = Send(method, path, body, bearer, std::move(token), longPoll);
        Wipe(bearer);
        return response;
    } catch (...) {
        Wipe(bearer);
        throw;
    }
}

SyncServerRequests::Response SyncServerRequests::Send(const QByteArray& method, const QString& path,
                                                      const std::optional<Core::PushRequest>& body,
                                                      const QString& bearerToken, std::stop_token token,
                                                      bool longPoll) const
{
    // A token that is no valid header value could split the request; refuse it before sending.
    for (const QChar c : bearerToken)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw Foundation::FormatException(QStringLiteral("The bearer token is not a valid header value."));

    HttpRequest request;
    request.Method = method;
    // The path is a relative reference that begins with "/": it replaces any path of the base address.
    request.Url = QUrl(path, QUrl::StrictMode);
    request.Redirects = Foundation::HttpRedirects::SameOrigin;
    QByteArray authorization = QByteArrayLiteral("Bearer ") + Foundation::ToUtf8(bearerToken);
    request.SetHeader("Authorization", authorization);
    Wipe(authorization);
    if (body) {
        request.Body = Core::SyncJsonContext::SerializeUtf8(*body);
        request.SetHeader("Content-Type", "application/json; charset=utf-8");
    }

    request.StallLimit = longPoll ? m_stallLimit + LongPollWait : m_stallLimit;
    const std::chrono::milliseconds sentAt = m_time->Monotonic();
    Response response = m_http->Send(std::move(request), token);
    if (!response.IsSuccess()) {
        ThrowIfOutOfReach(response);
        // A refusal whose members do not read, or that states a time no server's clock reads, is
        // malformed as a whole: checked before its header tells the time, so that nothing of it
        // moves the clock.
        if (const std::optional<Core::SyncError> error = CheckedRefusal(response))
            if (error->ServerTimeMs && !Core::ServerTimes::Plausible(*error->ServerTimeMs))
                throw ImplausibleServerTime(response, *error->ServerTimeMs,
                                            QStringLiteral("its refusal (%1)").arg(error->Error));
        // A refusal of the server's own tells its time; one without the header (a proxy's own
        // refusal, or a server that writes no such header) tells none and is read by its status.
        TakeServerTime(response, sentAt);
    }
    return response;
}

void SyncServerRequests::TakeServerTime(const Response& response, std::chrono::milliseconds sentAt) const
{
    const std::optional<std::int64_t> serverTime = ServerTime(response);
    if (!serverTime)
        return;
    if (!Core::ServerTimes::Plausible(*serverTime))
        throw ImplausibleServerTime(response, *serverTime,
                                    QStringLiteral("its %1 header").arg(QLatin1StringView(Core::ServerTimeHeader)));
    if (m_serverTime)
        m_serverTime(*serverTime, m_time->Monotonic() - sentAt);
}

SyncServerException SyncServerRequests::ImplausibleServerTime(const Response& response, std::int64_t milliseconds,
                                                              const QString& where)
{
    return SyncServerException(
        SyncAnswerCodes::ImpossibleServerTime,
        QStringLiteral("The server sent the time %1 (Unix milliseconds) in %2, which no server's clock reads: a "
                       "server's time lies from %3 to %4.")
            .arg(milliseconds)
            .arg(where, Foundation::Instant::FromUnixMilliseconds(Core::ServerTimes::Earliest).ToUtcText(),
                 Foundation::Instant::FromUnixMilliseconds(Core::ServerTimes::Latest).ToUtcText()));
}

bool SyncServerRequests::OutOfReach(const Response& response)
{
    return !response.IsSuccess() && IsGatewayFailure(response.StatusCode) && !ServerTime(response);
}

void SyncServerRequests::ThrowIfOutOfReach(const Response& response)
{
    if (!OutOfReach(response))
        return;
    // A gateway's page over a server that is down, unreachable or too slow: the server itself was
    // not reached, as without a connection. Its status is not the server's, so the error carries
    // none.
    throw Foundation::HttpRequestError(
        QStringLiteral("The server could not be reached: something in front of it answered %1.")
            .arg(QStringLiteral("%1 %2").arg(response.StatusCode).arg(response.ReasonPhrase).trimmed()),
        std::nullopt, true);
}

QFuture<SyncServerRequests::Response> SyncServerRequests::SendAsync(QByteArray method, QString path,
                                                                    std::optional<Core::PushRequest> body,
                                                                    std::stop_token token, bool longPoll) const
{
    return Foundation::Async::Run<Response>([this, method = std::move(method), path = std::move(path),
                                             body = std::move(body), token,
                                             longPoll] { return Send(method, path, body, token, longPoll); });
}

QFuture<SyncServerRequests::Response> SyncServerRequests::SendAsync(QByteArray method, QString path,
                                                                    std::optional<Core::PushRequest> body,
                                                                    QString bearerToken, std::stop_token token,
                                                                    bool longPoll) const
{
    return Foundation::Async::Run<Response>([this, method = std::move(method), path = std::move(path),
                                             body = std::move(body), bearerToken = std::move(bearerToken), token,
                                             longPoll]() mutable {
        Response response = Send(method, path, body, bearerToken, token, longPoll);
        Wipe(bearerToken);
        return response;
    });
}

void SyncServerRequests::EnsureSuccess(const Response& response, const QString& word)
{
    if (response.IsSuccess())
        return;
    const Core::SyncError error = ReadError(response);
    ThrowIfSignedOut(response, error);
    throw SyncServerException(error.Error, word + QStringLiteral(" refused (") + error.Error + QStringLiteral("): ") +
                                               error.Message);
}

std::optional<Core::SyncError> SyncServerRequests::ErrorBody(const Response& response)
{
    if (response.ContentLength() == std::optional<std::int64_t>(0) || response.Body.isEmpty() ||
        IsJsonNull(response.Body))
        return std::nullopt;
    try {
        Core::SyncError error = Core::SyncJsonContext::DeserializeUtf8<Core::SyncError>(response.Body);
        // A body that names no code (an object of another shape) is read by its status: no
        // refusal reads with an empty code.
        if (error.Error.isEmpty())
            return std::nullopt;
        return error;
    } catch (const Foundation::FormatException&) {
        // Not a usable error body (an HTML page of a proxy, say).
        return std::nullopt;
    }
}

std::optional<Core::SyncError> SyncServerRequests::CheckedRefusal(const Response& response)
{
    if (response.ContentLength() == std::optional<std::int64_t>(0) || response.Body.isEmpty() ||
        IsJsonNull(response.Body))
        return std::nullopt;
    Foundation::JsonValue root;
    try {
        root = Foundation::JsonReader::ParseUtf8(response.Body);
    } catch (const Foundation::FormatException&) {
        // Not JSON (an HTML page of a proxy, say): read by its status.
        return std::nullopt;
    }
    const Foundation::JsonValue* code = ErrorMember(root);
    if (!code)
        return std::nullopt;
    // An "error" that is an object or a list is the error page of something in front of the server
    // (a gateway's {"error":{"code":413,"message":...}}): read by its status like any page of another
    // shape, so that a proxy's 413 is still the push too large, and its 401 still a sign-in to renew.
    if (code->IsObject() || code->IsArray())
        return std::nullopt;
    const QString status = QStringLiteral("%1 %2").arg(response.StatusCode).arg(response.ReasonPhrase).trimmed();
    if (!code->IsString() || code->AsString().isEmpty()) {
        // Without the server's time header the page is not the server's: something in front of it
        // wrote it (a gateway's {"error":true,"message":...}), and it is read by its status like any
        // other such page, so that its 413 is still the push too large and its 401 still signs out.
        if (!ServerTime(response))
            return std::nullopt;
        // The server's own refusal whose code is null, a number, a boolean or an empty text names no
        // code the client could show or act on: it is malformed, never read by its status.
        throw SyncServerException(
            SyncAnswerCodes::Malformed,
            QStringLiteral("The server sent a malformed refusal (%1): its code is %2. Path: $.error.")
                .arg(status, code->IsString() ? QStringLiteral("empty") : KindOf(*code)));
    }
    Core::SyncError error;
    try {
        error = Core::SyncJsonContext::FromValue<Core::SyncError>(root);
    } catch (const Foundation::FormatException& e) {
        // A member of the wrong JSON type: nothing of the refusal can be trusted, its code and
        // time included.
        const QString message = QStringLiteral("The server sent a malformed refusal (%1, %2): %3");
        throw SyncServerException(SyncAnswerCodes::Malformed,
                                  message.arg(status, code->AsString().left(40), e.Message()));
    }
    if (error.Error == u"clock_ahead")
        StatedHeldStamps(error);
    return error;
}

std::optional<HeldStamps> SyncServerRequests::StatedHeldStamps(const Core::SyncError& refusal)
{
    if (!refusal.GreatestStamp)
        return std::nullopt;
    if (refusal.GreatestStamp->isEmpty())
        return HeldStamps{};
    const std::optional<Core::StampPosition> greatest = Core::StampPosition::FromText(*refusal.GreatestStamp);
    if (!greatest)
        throw SyncServerException(SyncAnswerCodes::Malformed,
                                  QStringLiteral("The server stated a greatest stamp that does not read: '%1'.")
                                      .arg(refusal.GreatestStamp->left(40)));
    // The refused edits go strictly above the stated stamp, one step each, those the refusal names
    // at least: the last of them must lie at a time a server's clock may read. Past it (or past
    // the top of the stamp range) no edit can follow the stamp.
    const QStringList named = refusal.RejectedOpIds.value_or(QStringList());
    const qsizetype refused = std::max<qsizetype>(QSet<QString>(named.begin(), named.end()).size(), 1);
    if (Core::StampAcceptance::Advance(*greatest, refused).Milliseconds > Core::ServerTimes::Latest) {
        const QString latest = Foundation::Instant::FromUnixMilliseconds(Core::ServerTimes::Latest).ToUtcText();
        if (refused == 1)
            throw SyncServerException(SyncAnswerCodes::Malformed,
                                      QStringLiteral("The server stated a greatest stamp that leaves no room above it: "
                                                     "'%1': the stamp after it would lie past %2, the last time a "
                                                     "server's clock reads. Path: $.greatest_stamp.")
                                          .arg(*refusal.GreatestStamp, latest));
        throw SyncServerException(SyncAnswerCodes::Malformed,
                                  QStringLiteral("The server stated a greatest stamp that leaves no room above it for "
                                                 "the %1 edits it refuses: '%2': the last of them would lie past %3, "
                                                 "the last time a server's clock reads. Path: $.greatest_stamp.")
                                      .arg(refused)
                                      .arg(*refusal.GreatestStamp, latest));
    }
    return HeldStamps{greatest};
}

Core::SyncError SyncServerRequests::ReadError(const Response& response)
{
    if (std::optional<Core::SyncError> read = ErrorBody(response))
        return *read;
    Core::SyncError made;
    made.Error = response.StatusCode == 401 ? QStringLiteral("unauthorized") : QString::number(response.StatusCode);
    made.Message = StatusMessage(response);
    return made;
}

void SyncServerRequests::ThrowIfSignedOut(const Response& response, const Core::SyncError& error)
{
    if (response.StatusCode != 401)
        return;
    if (error.Error == QStringLiteral("token_revoked"))
        throw SyncSignedOutException(error.Error,
                                     QStringLiteral("This device was revoked by the account owner; sign in again."));
    throw SyncSignedOutException(error.Error, QStringLiteral("The server does not accept this device's token (") +
                                                  error.Error + QStringLiteral("); sign in again."));
}

QString SyncServerRequests::RevokePath(const QString& deviceId)
{
    return QStringLiteral("/v1/auth/devices/") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId)) +
           QStringLiteral("/revoke");
}

QString SyncServerRequests::StatusMessage(const Response& response)
{
    return QStringLiteral("The server answered %1 %2.").arg(response.StatusCode).arg(response.ReasonPhrase);
}

std::optional<std::int64_t> SyncServerRequests::ServerTime(const Response& response)
{
    const std::optional<QByteArray> value = response.Header(Core::ServerTimeHeader);
    if (!value || value->isEmpty() || value->size() > 15)
        return std::nullopt;
    std::int64_t milliseconds = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        milliseconds = milliseconds * 10 + (c - '0');
    }
    return milliseconds;
}

bool SyncServerRequests::IsJsonNull(QByteArrayView body)
{
    qsizetype begin = 0;
    qsizetype end = body.size();
    while (begin < end && IsJsonSpace(body[begin]))
        ++begin;
    while (end > begin && IsJsonSpace(body[end - 1]))
        --end;
    return body.sliced(begin, end - begin) == QByteArrayView("null");
}

} // namespace Quillmere::Tasks::Sync::Client
