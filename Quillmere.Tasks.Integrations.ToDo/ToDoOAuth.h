#pragma once

#include "Quillmere.Tasks.Integrations.ToDo/ToDoEndpoints.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpTransport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class QTcpServer;

namespace Quillmere::Tasks::Integrations::ToDo {

// The permissions asked for: reading tasks, plus the user name and a refresh token.
inline const QString ToDoScopes = QStringLiteral("Tasks.Read openid profile offline_access");

// Proof key for the code exchange (S256): a fresh 32-byte verifier and its SHA-256 challenge, both
// base64url without padding.
struct Pkce {
    QByteArray Verifier;
    QByteArray Challenge;
    static Pkce Create();
    static QByteArray ChallengeOf(const QByteArray& verifier);
};

// 32 random bytes from the system's secure source, base64url without padding.
QByteArray RandomToken();

// The identity service refused a token request (it answered with a status outside 200-299).
class TokenRefusedError : public Foundation::Exception {
public:
    TokenRefusedError(int status, QString error, QStringList errorCodes)
        : Exception(QStringLiteral("The token request was refused.")), m_status(status), m_error(std::move(error)),
          m_errorCodes(std::move(errorCodes)) {}
    int Status() const noexcept { return m_status; }
    const QString& Error() const noexcept { return m_error; }
    const QStringList& ErrorCodes() const noexcept { return m_errorCodes; }

private:
    int m_status;
    QString m_error;
    QStringList m_errorCodes;
};

// A sign-in step that cannot go on: a wrong state, no code, an unreadable answer, no refresh token.
class SignInError : public Foundation::Exception {
public:
    using Exception::Exception;
};

// What a token answer holds.
struct TokenAnswer {
    QString AccessToken;
    std::chrono::seconds ExpiresIn{0};
    QString RefreshToken;  // empty when none was given
    QString HomeAccountId; // from the ID token; empty when there was none
    QString UserName;
};

// The token requests of the authorization-code flow with PKCE, over the transport. Tokens go only
// to an https token address; no redirect is followed.
class ToDoOAuthClient {
public:
    ToDoOAuthClient(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints);

    QUrl AuthorizeUrl(const QString& redirectUri, const QByteArray& challenge, const QByteArray& state) const;
    TokenAnswer RedeemCode(const QString& code, const QByteArray& verifier, const QString& redirectUri,
                           std::stop_token cancellation) const;
    TokenAnswer Refresh(const QString& refreshToken, std::stop_token cancellation) const;

    // The account id ("oid.tid", or "sub" without them) and user name of an ID token's claims.
    // The token comes straight from the token address over TLS, so its signature is not checked.
    static void ReadIdToken(const QString& idToken, TokenAnswer& answer);

private:
    TokenAnswer Post(QUrlQuery form, std::stop_token cancellation) const;

    std::shared_ptr<Foundation::IHttpTransport> m_http;
    ToDoEndpoints m_endpoints;
};

// The browser's way back: a listener on 127.0.0.1 (an ephemeral port) that takes exactly one request
// on the redirect path; other paths get 404 and do not count. Blocking, usable on any thread.
class LoopbackRedirect {
public:
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    QString RedirectUri() const; // "http://127.0.0.1:{port}/"
    QHostAddress Address() const;
    quint16 Port() const;
    // The query of the one callback. OperationCanceledException when the token stops or the limit
    // passes first. The listener closes when this returns or throws.
    QUrlQuery Wait(std::stop_token cancellation, std::chrono::milliseconds limit);

    // What the listener makes of one request head (any local process may send one): the status line
    // and text of its answer, and the query when it is the callback ("GET" on the path "/").
    struct HeadAnswer {
        QByteArray Status;
        QByteArray Text;
        std::optional<QUrlQuery> Query;
    };
    static HeadAnswer Read(const QByteArray& head);

private:
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace Quillmere::Tasks::Integrations::ToDo
