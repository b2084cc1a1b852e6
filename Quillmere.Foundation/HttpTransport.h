#pragma once

#include "Quillmere.Foundation/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>

namespace Quillmere::Foundation {

// Which redirects a transport follows by itself. A redirect it does not follow is answered as the
// redirect response (its status, headers and body).
enum class HttpRedirects {
    SameOrigin, // only to the same scheme, host and port, so credentials never leave the origin
    None,       // none
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request: method, absolute URL, headers in order, body (sent only when not null).
//
// StallLimit bounds the silence of the exchange, not its length: the request fails when nothing has
// been sent or received for that long (connecting and waiting for the answer's head included), so a
// large body over a slow link takes what it needs while a dead connection is noticed. None: no
// bound of that kind.
struct HttpRequest {
    QByteArray Method = "GET";
    QUrl Url;
    HttpHeaders Headers;
    QByteArray Body;
    HttpRedirects Redirects = HttpRedirects::SameOrigin;
    std::optional<std::chrono::milliseconds> StallLimit;

    void SetHeader(const QByteArray& name, const QByteArray& value);
    // The first header of that name (names compare without regard to ASCII case).
    std::optional<QByteArray> Header(QByteArrayView name) const;
};

// One complete response: the body has been read whole.
struct HttpResponse {
    int StatusCode = 0;
    QString ReasonPhrase; // as the server sent it; may be empty
    HttpHeaders Headers;
    QByteArray Body;

    bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
    std::optional<QByteArray> Header(QByteArrayView name) const;
    // The declared Content-Length, when there is a valid one.
    std::optional<std::int64_t> ContentLength() const;
};

// A request that failed without a usable response: no connection, a broken transfer, a refused
// redirect of the protocol layer. StatusCode is the status when one was received.
//
// NothingSent: the transport knows that nothing of the request reached the server. It is set when
// the connection could not be made (refused, unreachable, a name that does not resolve) and, for a
// request with a body, when no byte of the body had left this program; false when some may have
// reached it or the transport cannot tell.
class HttpRequestError : public Exception {
public:
    explicit HttpRequestError(QString message, std::optional<int> statusCode = std::nullopt, bool nothingSent = false)
        : Exception(std::move(message)), m_statusCode(statusCode), m_nothingSent(nothingSent)
    {
    }
    std::optional<int> StatusCode() const noexcept { return m_statusCode; }
    bool NothingSent() const noexcept { return m_nothingSent; }

private:
    std::optional<int> m_statusCode;
    bool m_nothingSent;
};

// A request the transport ended because nothing moved for its stall limit: a cancellation that
// the caller did not ask for. NothingSent as for HttpRequestError (a connection that never came
// up, a body of which no byte left).
class HttpStalledError : public OperationCanceledException {
public:
    HttpStalledError(QString message, bool nothingSent)
        : OperationCanceledException(std::move(message)), m_nothingSent(nothingSent)
    {
    }
    bool NothingSent() const noexcept { return m_nothingSent; }

private:
    bool m_nothingSent;
};

// Sends HTTP requests. Any thread may call SendAsync.
//
// The future completes with the whole response for every status the server answers (errors
// included), or fails:
// - with OperationCanceledException when the caller's token stops, the deadline passes or the
//   request's stall limit passes without a byte sent or received (each aborts the request; the
//   deadline is an overall bound measured on the system clock from the call, the stall limit is
//   measured from the last byte that moved either way); a transport that tells a stall apart fails
//   it with HttpStalledError;
// - with HttpRequestError for a network or protocol failure.
class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    virtual QFuture<HttpResponse> SendAsync(HttpRequest request, std::stop_token token,
                                            std::optional<std::chrono::milliseconds> deadline) = 0;
};

} // namespace Quillmere::Foundation
