#include "Quillmere.Foundation/QtHttpTransport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/ThreadHandOff.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace Quillmere::Foundation {

namespace {

using Clock = std::chrono::steady_clock;

// The errors Qt derives from an HTTP status: the server answered, so the answer is the response.
bool IsStatusError(QNetworkReply::NetworkError error, int status)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return status == 407;
    case QNetworkReply::InsecureRedirectError:
        // A redirect the policy refused to follow: answered as the redirect itself.
        return status >= 300 && status <= 399;
    default:
        return false;
    }
}

// The errors of a connection that was never made: nothing of the request can have reached the
// server.
bool ConnectionNotMade(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return true;
    default:
        return false;
    }
}

// What the system's socket buffers may hold of a body once it has left this program: Linux lets
// a connection's send buffer grow to 4 MiB by itself (tcp_wmem).
constexpr std::int64_t UnseenUploadBytes = 4 * 1024 * 1024;
// The slowest uplink over which a body handed to those buffers is still waited for.
constexpr std::int64_t SlowestUplinkBytesPerSecond = 32 * 1024;

// How long the part of a body the socket buffers may hold can take to leave them.
std::chrono::milliseconds UnseenUploadTime(std::int64_t bodyBytes)
{
    return std::chrono::milliseconds(std::min(bodyBytes, UnseenUploadBytes) * 1000 / SlowestUplinkBytesPerSecond);
}

} // namespace

// Why a call ended without the server's answer.
enum class CallEnd {
    Answered, // not ended that way
    Stopped,  // the caller's token, or the transport's end
    Deadline, // the overall deadline passed
    Stalled,  // nothing moved for the stall limit
};

// One request on its way: completed exactly once, on the network thread.
struct HttpCall {
    QPromise<HttpResponse> Promise;
    HttpRequest Request;
    std::optional<std::chrono::milliseconds> Deadline;
    Clock::time_point StartedAt;
    QPointer<QNetworkReply> Reply;
    std::optional<std::stop_callback<std::function<void()>>> OnStop;
    bool Done = false;
    CallEnd End = CallEnd::Answered;
    // The most of the body the reply has reported handed to the connection.
    qint64 BodySent = 0;

    // Whether no byte of the body had left this program (for a request with one).
    bool BodyUnsent() const { return !Request.Body.isNull() && BodySent <= 0; }
};

class QtHttpTransport::Worker {
public:
    Worker()
    {
        m_thread.setObjectName(QStringLiteral("HttpTransport"));
        m_context = new QObject();
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_manager = new QNetworkAccessManager(m_context);
                m_manager->setCookieJar(nullptr);
                m_manager->setCache(nullptr);
            },
            Qt::BlockingQueuedConnection);
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                std::set<std::shared_ptr<HttpCall>> calls;
                {
                    std::lock_guard lock(m_mutex);
                    calls = m_calls;
                }
                for (const auto& call : calls)
                    Abort(call, CallEnd::Stopped);
                delete m_context; // the manager and every reply with it
                m_context = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QFuture<HttpResponse> Send(HttpRequest request, std::stop_token token,
                               std::optional<std::chrono::milliseconds> deadline)
    {
        auto call = std::make_shared<HttpCall>();
        call->Request = std::move(request);
        call->Deadline = deadline;
        call->StartedAt = Clock::now();
        QFuture<HttpResponse> future = call->Promise.future();
        call->Promise.start();
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) {
                call->Promise.setException(std::make_exception_ptr(OperationCanceledException()));
                HandOff::Finish(call->Promise);
                return future;
            }
            m_calls.insert(call);
            QObject* context = m_context;
            if (token.stop_possible()) {
                // Registered before the call reaches the network thread, which alone touches it
                // afterwards. Runs at once when the token has already stopped (the abort is then
                // queued ahead of the start); otherwise on the stopping thread.
                std::weak_ptr<HttpCall> weak = call;
                call->OnStop.emplace(token, std::function<void()>([this, weak, context] {
                                         QMetaObject::invokeMethod(
                                             context,
                                             [this, weak] {
                                                 if (auto c = weak.lock())
                                                     Abort(c, CallEnd::Stopped);
                                             },
                                             Qt::QueuedConnection);
                                     }));
            }
            QMetaObject::invokeMethod(
                context, [this, call] { Start(call); }, Qt::QueuedConnection);
        }
        return future;
    }

    void SetExtraTrusted(QList<QSslCertificate> certificates)
    {
        std::lock_guard lock(m_mutex);
        m_extraTrusted = std::move(certificates);
    }

private:
    QList<QSslCertificate> ExtraTrusted()
    {
        std::lock_guard lock(m_mutex);
        return m_extraTrusted;
    }

    void Start(const std::shared_ptr<HttpCall>& call)
    {
        if (call->Done)
            return;
        const HttpRequest& r = call->Request;
        QNetworkRequest request(r.Url);
        for (const auto& [name, value] : r.Headers)
            request.setRawHeader(name, value);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, r.Redirects == HttpRedirects::SameOrigin
                                                                           ? QNetworkRequest::SameOriginRedirectPolicy
                                                                           : QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (const QList<QSslCertificate> extra = ExtraTrusted(); !extra.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(extra);
            request.setSslConfiguration(ssl);
        }
        QNetworkReply* reply = r.Body.isNull() ? m_manager->sendCustomRequest(request, r.Method)
                                               : m_manager->sendCustomRequest(request, r.Method, r.Body);
        call->Reply = reply;
        QObject::connect(reply, &QNetworkReply::finished, m_context, [this, call] { Finish(call); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, m_context,
                         [call](qint64 sent, qint64) { call->BodySent = std::max(call->BodySent, sent); });
        if (call->Deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*call->Deadline -
                                                                                    (Clock::now() - call->StartedAt));
            auto* timer = new QTimer(reply);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, m_context, [this, call] { Abort(call, CallEnd::Deadline); });
            timer->start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(0)));
        }
        if (r.StallLimit)
            WatchForStall(call, reply, *r.StallLimit);
    }

    // Aborts the call once nothing has moved for the limit: every part of the body handed to the
    // connection and every part of the answer that arrives (its head, then its body) starts the
    // limit again. Once the whole body has been handed over, the system may still hold much of it
    // in its socket buffers and send it at the link's pace with nothing to show for it here, so
    // until the answer begins the limit is extended by the time that part needs on a slow link.
    void WatchForStall(const std::shared_ptr<HttpCall>& call, QNetworkReply* reply, std::chrono::milliseconds limit)
    {
        limit = std::max(limit, std::chrono::milliseconds(0));
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, m_context, [this, call] { Abort(call, CallEnd::Stalled); });
        const auto moved = [timer, limit] { timer->start(limit); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [timer, limit](qint64 sent, qint64 total) {
            timer->start(sent > 0 && sent == total ? limit + UnseenUploadTime(total) : limit);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, moved);
        QObject::connect(reply, &QNetworkReply::downloadProgress, timer, moved);
        timer->start(limit);
    }

    // Ends the call as cancelled (by the caller, the deadline, a stall or the transport's end).
    void Abort(const std::shared_ptr<HttpCall>& call, CallEnd end)
    {
        if (call->Done)
            return;
        call->End = end;
        if (call->Reply && call->Reply->isRunning()) {
            call->Reply->abort(); // emits finished, which completes the call
            if (call->Done)
                return;
        }
        Finish(call);
    }

    void Finish(const std::shared_ptr<HttpCall>& call)
    {
        if (call->Done)
            return;
        call->Done = true;
        {
            std::lock_guard lock(m_mutex);
            m_calls.erase(call);
        }
        QNetworkReply* reply = call->Reply;
        if (reply)
            reply->deleteLater();
        if (call->End == CallEnd::Deadline) {
            call->Promise.setException(std::make_exception_ptr(OperationCanceledException(
                QStringLiteral("The request was canceled when its time limit of %1 ms passed.")
                    .arg(call->Deadline->count()))));
        } else if (call->End == CallEnd::Stalled) {
            call->Promise.setException(std::make_exception_ptr(
                HttpStalledError(QStringLiteral("The request stalled: nothing was sent or received for %1 ms.")
                                     .arg(call->Request.StallLimit->count()),
                                 call->BodyUnsent())));
        } else if (call->End == CallEnd::Stopped) {
            call->Promise.setException(std::make_exception_ptr(OperationCanceledException()));
        } else {
            const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const std::optional<int> status =
                statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
            if (status && IsStatusError(reply->error(), *status)) {
                HttpResponse response;
                response.StatusCode = *status;
                response.ReasonPhrase =
                    QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
                for (const auto& header : reply->rawHeaderPairs())
                    response.Headers.append({header.first, header.second});
                response.Body = reply->readAll();
                call->Promise.addResult(std::move(response));
            } else {
                const bool nothingSent = ConnectionNotMade(reply->error()) || (!status && call->BodyUnsent());
                call->Promise.setException(
                    std::make_exception_ptr(HttpRequestError(reply->errorString(), status, nothingSent)));
            }
        }
        call->OnStop.reset();
        // Continuations run where the future finishes; never on this thread, so none can block it
        // or destroy the transport from inside it.
        Async::Start([call] { HandOff::Finish(call->Promise); });
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    std::mutex m_mutex;
    std::set<std::shared_ptr<HttpCall>> m_calls; // every call not yet completed
    bool m_closed = false;
    QList<QSslCertificate> m_extraTrusted;
};

QtHttpTransport::QtHttpTransport() : m_worker(std::make_unique<Worker>()) {}

QtHttpTransport::~QtHttpTransport() = default;

void QtHttpTransport::SetExtraTrustedCertificates(QList<QSslCertificate> certificates)
{
    m_worker->SetExtraTrusted(std::move(certificates));
}

QFuture<HttpResponse> QtHttpTransport::SendAsync(HttpRequest request, std::stop_token token,
                                                 std::optional<std::chrono::milliseconds> deadline)
{
    if (!request.Url.isValid() || request.Url.isRelative())
        throw ArgumentException(QStringLiteral("The request URI must be absolute."), QStringLiteral("request"));
    return m_worker->Send(std::move(request), std::move(token), deadline);
}

} // namespace Quillmere::Foundation
