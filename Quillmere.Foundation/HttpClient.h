#pragma once

#include "Quillmere.Foundation/HttpTransport.h"

#include <chrono>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {

// A transport with an optional base address and an optional overall limit per request (the sync
// host's client: the server address and 45 seconds). Shared by its users; keeps no other state.
class HttpClient {
public:
    // A missing transport fails with ArgumentNullException ("transport"); a base address that is
    // not absolute with ArgumentException ("baseAddress"); a limit below zero with
    // ArgumentOutOfRangeException ("timeout").
    explicit HttpClient(std::shared_ptr<IHttpTransport> transport, std::optional<QUrl> baseAddress = std::nullopt,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    const std::optional<QUrl>& BaseAddress() const { return m_baseAddress; }
    std::optional<std::chrono::milliseconds> Timeout() const { return m_timeout; }
    const std::shared_ptr<IHttpTransport>& Transport() const { return m_transport; }

    // The request's URL resolved against the base address (a path that begins with "/" replaces
    // the base address's path). A relative URL without a base address fails with
    // InvalidOperationException.
    QUrl Resolve(const QUrl& url) const;

    // Sends the request with its URL resolved, bounded by the overall limit. Failures as
    // IHttpTransport tells them.
    QFuture<HttpResponse> SendAsync(HttpRequest request, std::stop_token token = {}) const;
    // The same, blocking the calling thread (cancellable).
    HttpResponse Send(HttpRequest request, std::stop_token token = {}) const;

private:
    std::shared_ptr<IHttpTransport> m_transport;
    std::optional<QUrl> m_baseAddress;
    std::optional<std::chrono::milliseconds> m_timeout;
};

} // namespace Quillmere::Foundation
