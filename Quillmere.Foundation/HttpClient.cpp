/*
 * Completes each request with the client's defaults and hands it to the transport; the blocking
 * Send is SendAsync plus a wait.
 */
#include "Quillmere.Foundation/HttpClient.h"

#include "Quillmere.Foundation/Async.h"

namespace Quillmere::Foundation {

HttpClient::HttpClient(std::shared_ptr<IHttpTransport> transport, std::optional<QUrl> baseAddress,
                       std::optional<std::chrono::milliseconds> stallLimit)
    : m_transport(std::move(transport)), m_baseAddress(std::move(baseAddress)), m_stallLimit(stallLimit)
{
    // The checks read the members, since the parameters have already been moved from.
    if (!m_transport)
        throw ArgumentNullException(QStringLiteral("transport"));
    if (m_baseAddress && (!m_baseAddress->isValid() || m_baseAddress->isRelative()))
        throw ArgumentException(QStringLiteral("The base address must be an absolute URI."),
                                QStringLiteral("baseAddress"));
    if (m_stallLimit && m_stallLimit->count() < 0)
        throw ArgumentOutOfRangeException(QStringLiteral("stallLimit"));
}

QUrl HttpClient::Resolve(const QUrl& url) const
{
    if (!url.isRelative())
        return url;
    if (!m_baseAddress)
        throw InvalidOperationException(QStringLiteral("An invalid request URI was provided. Either the request URI "
                                                       "must be an absolute URI or BaseAddress must be set."));
    // Standard URL resolution drops what follows the last slash of the base path: "items" against
    // "/api/v1" gives "/api/items", against "/api/v1/" it gives "/api/v1/items".
    return m_baseAddress->resolved(url);
}

QFuture<HttpResponse> HttpClient::SendAsync(HttpRequest request, std::stop_token token) const
{
    // Resolve may throw, and that exception leaves this call directly instead of arriving through
    // the future.
    request.Url = Resolve(request.Url);
    if (!request.StallLimit)
        request.StallLimit = m_stallLimit;
    // The empty last argument means no overall deadline.
    return m_transport->SendAsync(std::move(request), std::move(token), std::nullopt);
}

HttpResponse HttpClient::Send(HttpRequest request, std::stop_token token) const
{
    // The token is copied into the request because the wait needs it as well.
    return Async::Await(SendAsync(std::move(request), token), token);
}

} // namespace Quillmere::Foundation
