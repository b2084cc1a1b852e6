#pragma once

#include "Quillmere.Foundation/HttpTransport.h"

#include <chrono>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {

// A transport with an optional base address and an optional stall limit for the requests that
// bring none of their own (the sync host's client: the server address and a limit longer than a
// long poll's wait). A request is never bounded by its total time here: a large body over a slow
// link takes what it needs while its bytes flow. Shared by its users; keeps no other state.
class HttpClient {
public:
    // A missing transport fails with ArgumentNullException ("transport"); a base address that is
    // not absolute with ArgumentException ("baseAddress"); a limit below zero with
    // ArgumentOutOfRangeException ("stallLimit").
    explicit HttpClient(std::shared_ptr<IHttpTransport> transport, std::optional<QUrl> baseAddress = std::nullopt,
                        std::optional<std::chrono::milliseconds> stallLimit = std::nullopt);

    const std::optional<QUrl>& BaseAddress() const { return m_baseAddress; }
    std::optional<std::chrono::milliseconds> StallLimit() const { return m_stallLimit; }
    const std::shared_ptr<IHttpTransport>& Transport() const { return m_transport; }

    // The request's URL resolved against the base address (a path that begins with "/" replaces
    // the base address's path). A relative URL without a base address fails with
    // InvalidOperationException.
    QUrl Resolve(const QUrl& url) const;

    // Sends the request with its URL resolved and, when it has no stall limit of its own, this
    // client's. Failures as IHttpTransport tells them.
    QFuture<HttpResponse> SendAsync(HttpRequest request, std::stop_token token = {}) const;
    // The same, blocking the calling thread (cancellable).
    HttpResponse Send(HttpRequest request, std::stop_token token = {}) const;

private:
    std::shared_ptr<IHttpTransport> m_transport;
    std::optional<QUrl> m_baseAddress;
    std::optional<std::chrono::milliseconds> m_stallLimit;
};

} // namespace Quillmere::Foundation
