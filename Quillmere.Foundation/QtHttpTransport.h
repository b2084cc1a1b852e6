#pragma once

#include "Quillmere.Foundation/HttpTransport.h"

#include <QList>
#include <QSslCertificate>

#include <memory>

namespace Quillmere::Foundation {

// The transport over QNetworkAccessManager. The manager lives on a network thread of the
// transport's own, so callers on any thread (with or without an event loop) can send; the deadline
// and the stall limit are timers of ours on that thread that abort the reply (the stall timer starts
// again whenever the reply reports progress of the upload or the answer). No cookies are stored or sent, and no
// cache is used. Destroying the transport aborts the requests still under way (they fail with
// OperationCanceledException) and ends the thread.
class QtHttpTransport final : public IHttpTransport {
public:
    QtHttpTransport();
    QtHttpTransport(const QtHttpTransport&) = delete;
    QtHttpTransport& operator=(const QtHttpTransport&) = delete;
    ~QtHttpTransport() override;

    QFuture<HttpResponse> SendAsync(HttpRequest request, std::stop_token token,
                                    std::optional<std::chrono::milliseconds> deadline) override;

    // Certificates trusted beside the system's for the requests sent from now on. Only tests set
    // them (their loopback https servers use a self-signed certificate).
    void SetExtraTrustedCertificates(QList<QSslCertificate> certificates);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace Quillmere::Foundation
