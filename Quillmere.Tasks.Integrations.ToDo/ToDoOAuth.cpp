/*
 * Carries out the network steps of an OAuth sign-in with PKCE: the browser address, the token
 * requests and the local listener that catches the redirect. The order matters: LoopbackRedirect
 * listens from its construction, its RedirectUri goes into AuthorizeUrl together with a challenge
 * and a state, and Wait returns the query the browser brings back. RedeemCode then needs the same
 * redirect address and the verifier behind that challenge. RedeemCode and Refresh share Post,
 * which reads the answer and reports failures as exceptions.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Json.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>

namespace Quillmere::Tasks::Integrations::ToDo {

using Foundation::FormatException;
using Foundation::HttpRequest;
using Foundation::HttpResponse;
using Foundation::JsonValue;
using Foundation::OperationCanceledException;

namespace {

// The URL-safe alphabet without padding, as PKCE challenges and ID tokens use it.
constexpr auto Base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A missing member and one of another type both give an empty string, so callers need only test
// for empty.
QString StringMember(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    return value != nullptr && value->IsString() ? value->AsString() : QString();
}

} // namespace

// Eight 32-bit words from the system's secure generator make 32 bytes, or 43 characters of
// unpadded base64. That is the shortest length PKCE allows for a verifier, so fewer words would
// break the sign-in.
QByteArray RandomToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    QByteArray token = bytes.toBase64(Base64Url);
    bytes.fill(0);
    words.fill(0);
    return token;
}

Pkce Pkce::Create()
{
    Pkce pkce;
    pkce.Verifier = RandomToken();
    pkce.Challenge = ChallengeOf(pkce.Verifier);
    return pkce;
}

// Hashes the verifier's text as it is sent, not the 32 bytes it encodes, because the service
// repeats this calculation on the text it receives.
QByteArray Pkce::ChallengeOf(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(Base64Url);
}

ToDoOAuthClient::ToDoOAuthClient(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints)
    : m_http(std::move(http)), m_endpoints(std::move(endpoints))
{
    if (!m_http)
        throw Foundation::ArgumentNullException(QStringLiteral("http"));
}

// The method S256 must match the hash in ChallengeOf. Setting the query replaces one already
// present in the configured address.
QUrl ToDoOAuthClient::AuthorizeUrl(const QString& redirectUri, const QByteArray& challenge,
                                   const QByteArray& state) const
{
    QUrl url = m_endpoints.AuthorizeUrl;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_endpoints.ClientId);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("query"));
    query.addQueryItem(QStringLiteral("scope"), ToDoScopes);
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(state));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    url.setQuery(query);
    return url;
}

// The redirect address must equal the one given to AuthorizeUrl, because the service compares the
// two.
TokenAnswer ToDoOAuthClient::RedeemCode(const QString& code, const QByteArray& verifier, const QString& redirectUri,
                                        std::stop_token cancellation) const
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    return Post(std::move(form), std::move(cancellation));
}

TokenAnswer ToDoOAuthClient::Refresh(const QString& refreshToken, std::stop_token cancellation) const
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    return Post(std::move(form), std::move(cancellation));
}

// Adds the fields common to both grants and sends the form. Transport failures and cancellation
// pass through unchanged; a refusal by the service becomes TokenRefusedError, and an unusable
// answer SignInError.
TokenAnswer ToDoOAuthClient::Post(QUrlQuery form, std::stop_token cancellation) const
{
    // The form holds a code or a refresh token, so it is sent over https only.
    if (m_endpoints.TokenUrl.scheme() != u"https" || !m_endpoints.TokenUrl.isValid())
        throw SignInError(QStringLiteral("The token address is not an https address."));
    form.addQueryItem(QStringLiteral("client_id"), m_endpoints.ClientId);
    form.addQueryItem(QStringLiteral("scope"), ToDoScopes);
    HttpRequest request;
    request.Method = "POST";
    request.Url = m_endpoints.TokenUrl;
    request.Redirects = Foundation::HttpRedirects::None;
    request.SetHeader("Content-Type", "application/x-www-form-urlencoded");
    request.SetHeader("Accept", "application/json");
    // A form body: every reserved character percent-encoded (QUrlQuery leaves some as they are).
    QByteArray body;
    // Decodes the items and encodes them again in full. A "+" in a code must leave as "%2B",
    // because a form reader takes a bare "+" as a space.
    for (const auto& [name, value] : form.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    request.Body = body;
    body.fill(0);
    HttpResponse response = Foundation::Async::Await(
        m_http->SendAsync(std::move(request), cancellation, std::chrono::seconds(100)), cancellation);
    // Parsing comes before the status check because a refusal carries JSON too. A parse failure is
    // only noted here, so a refusal with an unreadable body still reports its HTTP status.
    JsonValue root;
    bool readable = true;
    try {
        root = Foundation::JsonReader::ParseUtf8(response.Body);
    } catch (const FormatException&) {
        readable = false;
    }
    response.Body.fill(0);
    if (!response.IsSuccess()) {
        QStringList codes;
        QString error;
        if (readable && root.IsObject()) {
            error = StringMember(root, u"error");
            if (const JsonValue* list = root.Find(u"error_codes"); list != nullptr && list->IsArray()) {
                // Codes may be numbers or strings. Other kinds become empty strings, which
                // DiagnosticText leaves out.
                for (const JsonValue& code : list->Elements())
                    codes.append(code.IsNumber() ? code.NumberText() : code.IsString() ? code.AsString() : QString());
            }
        }
        throw TokenRefusedError(response.StatusCode, error, codes);
    }
    if (!readable || !root.IsObject())
        throw SignInError(QStringLiteral("The token answer could not be read."));
    TokenAnswer answer;
    answer.AccessToken = StringMember(root, u"access_token");
    answer.RefreshToken = StringMember(root, u"refresh_token");
    const JsonValue* expires = root.Find(u"expires_in");
    const std::optional<std::int64_t> seconds = expires != nullptr ? expires->AsInt64() : std::nullopt;
    // The access token and a lifetime from 0 to 366 days (31622400 seconds) are required. A
    // missing refresh token is accepted and stays empty.
    if (answer.AccessToken.isEmpty() || !seconds || *seconds < 0 || *seconds > 366LL * 24 * 3600)
        throw SignInError(QStringLiteral("The token answer lacks a token."));
    answer.ExpiresIn = std::chrono::seconds(*seconds);
    if (const QString idToken = StringMember(root, u"id_token"); !idToken.isEmpty())
        ReadIdToken(idToken, answer);
    return answer;
}

// Fills in the account from the token's middle part, the claims; a token has three parts separated
// by dots.
void ToDoOAuthClient::ReadIdToken(const QString& idToken, TokenAnswer& answer)
{
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        throw SignInError(QStringLiteral("The ID token could not be read."));
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        Base64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw SignInError(QStringLiteral("The ID token could not be read."));
    JsonValue claims;
    try {
        claims = Foundation::JsonReader::ParseUtf8(*decoded);
    } catch (const FormatException&) {
        throw SignInError(QStringLiteral("The ID token could not be read."));
    }
    if (!claims.IsObject())
        throw SignInError(QStringLiteral("The ID token could not be read."));
    const QString oid = StringMember(claims, u"oid");
    const QString tid = StringMember(claims, u"tid");
    // The object id and tenant id are joined by a dot, so "a1" and "b2" give "a1.b2". If either is
    // missing, the subject claim stands in; with no id at all the sign-in fails, while an empty
    // user name is accepted.
    answer.HomeAccountId = !oid.isEmpty() && !tid.isEmpty() ? oid + u'.' + tid : StringMember(claims, u"sub");
    answer.UserName = StringMember(claims, u"preferred_username");
    if (answer.HomeAccountId.isEmpty())
        throw SignInError(QStringLiteral("The ID token names no account."));
}

LoopbackRedirect::LoopbackRedirect() : m_server(std::make_unique<QTcpServer>())
{
    // Port 0 lets the system pick a free port. Only the IPv4 loopback address is bound, so other
    // machines cannot connect.
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw SignInError(QStringLiteral("The sign-in listener could not start."));
}

LoopbackRedirect::~LoopbackRedirect() = default;

QString LoopbackRedirect::RedirectUri() const
{
    // Names the bound address itself, since "localhost" could resolve to IPv6. Read it before Wait
    // ends: a closed server reports port 0.
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort());
}

QHostAddress LoopbackRedirect::Address() const
{
    return m_server->serverAddress();
}

quint16 LoopbackRedirect::Port() const
{
    return m_server->serverPort();
}

namespace {

void Answer(QTcpSocket& socket, const QByteArray& status, const QByteArray& text)
{
    socket.write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    // Blocks until the bytes are written, for at most two seconds, since Wait runs no event loop
    // that would send them and destroys the socket soon after.
    socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
}

} // namespace

// Serves connections one at a time until a request for "/" arrives, and returns its query as
// received; looking for a code or an error and comparing the state are left to the caller.
// Reaching the limit and a requested stop both end in OperationCanceledException.
QUrlQuery LoopbackRedirect::Wait(std::stop_token cancellation, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Closes the listener on every way out, exceptions included, so an object can wait only once.
    struct Closer {
        QTcpServer& server;
        ~Closer() { server.close(); }
    } closer{*m_server};
    for (;;) {
        if (cancellation.stop_requested() || std::chrono::steady_clock::now() >= end)
            throw OperationCanceledException();
        // Short waits of 50 ms let the loop notice a stop or the time limit soon.
        if (!m_server->waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> socket(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // The request head only; a slow or oversized one is dropped.
        QByteArray head;
        const auto readEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!head.contains("\r\n\r\n") && head.size() < 16384 && std::chrono::steady_clock::now() < readEnd &&
               !cancellation.stop_requested()) {
            // Data already buffered is taken first, since waitForReadyRead reports only new data.
            // The read size keeps the head within 16384 bytes, and a closed connection ends the
            // loop without using up the five seconds.
            if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(50))
                head += socket->read(16384 - head.size());
            else if (socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        HeadAnswer answer = Read(head);
        Answer(*socket, answer.Status, answer.Text);
        // Without a query the request was not the redirect, such as a browser asking for an icon,
        // and waiting goes on.
        if (answer.Query)
            return *std::move(answer.Query);
    }
}

LoopbackRedirect::HeadAnswer LoopbackRedirect::Read(const QByteArray& head)
{
    // Only the request line counts, for example "GET /?code=abc&state=xyz HTTP/1.1", which splits
    // into three parts. An empty head, from a connection that sent nothing, gives one part and is
    // answered with 400.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET")
        return {"400 Bad Request", "Bad request.", std::nullopt};
    const QUrl target = QUrl::fromEncoded(requestLine[1], QUrl::StrictMode);
    if (!target.isValid() || target.path() != u"/")
        return {"404 Not Found", "Not found.", std::nullopt};
    return {"200 OK", "Sign-in finished. You can close this window.", QUrlQuery(target)};
}

} // namespace Quillmere::Tasks::Integrations::ToDo
