#include "tests/support/ScriptedHttpTransport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/LinkedStopSource.h"

#include <condition_variable>

namespace Quillmere::Testing {

using Foundation::HttpRequest;
using Foundation::HttpResponse;

ScriptedHttpTransport::~ScriptedHttpTransport()
{
    // Handlers hold this transport; wait until every one has ended (a test cancels hung ones).
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inFlight == 0; });
}

void ScriptedHttpTransport::Enqueue(HttpResponse response)
{
    Enqueue([response = std::move(response)](const HttpRequest&, std::stop_token) { return response; });
}

void ScriptedHttpTransport::Enqueue(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(handler));
}

void ScriptedHttpTransport::SetFallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

QFuture<HttpResponse> ScriptedHttpTransport::SendAsync(HttpRequest request, std::stop_token token,
                                                       std::optional<std::chrono::milliseconds> deadline)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        m_lastDeadline = deadline;
        if (!m_script.empty()) {
            handler = std::move(m_script.front());
            m_script.pop_front();
        } else {
            handler = m_fallback;
        }
        ++m_inFlight;
    }
    m_changed.notify_all();
    return Foundation::Async::Run<HttpResponse>([this, handler = std::move(handler), request = std::move(request),
                                                 token, deadline]() -> HttpResponse {
        struct Done {
            ScriptedHttpTransport* Owner;
            ~Done()
            {
                {
                    std::lock_guard lock(Owner->m_mutex);
                    --Owner->m_inFlight;
                }
                Owner->m_changed.notify_all();
            }
        } done{this};
        if (!handler)
            throw Foundation::HttpRequestError(QStringLiteral("No scripted answer for %1 %2.")
                                                   .arg(QString::fromLatin1(request.Method), request.Url.toString()));
        std::unique_ptr<Foundation::LinkedStopSource> limit =
            deadline ? Foundation::LinkedStopSource::SystemClock(token, *deadline)
                     : std::make_unique<Foundation::LinkedStopSource>(token);
        if (limit->StopRequested())
            throw Foundation::OperationCanceledException();
        HttpResponse response = handler(request, limit->Token());
        if (limit->StopRequested())
            throw Foundation::OperationCanceledException();
        return response;
    });
}

QList<HttpRequest> ScriptedHttpTransport::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedHttpTransport::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

std::optional<std::chrono::milliseconds> ScriptedHttpTransport::LastDeadline() const
{
    std::lock_guard lock(m_mutex);
    return m_lastDeadline;
}

int ScriptedHttpTransport::InFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

bool ScriptedHttpTransport::WaitForRequests(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

HttpResponse ScriptedHttpTransport::Json(int status, const QByteArray& body, const QString& reason)
{
    HttpResponse response = Body(status, body, reason);
    response.Headers.append({"Content-Length", QByteArray::number(body.size())});
    return response;
}

HttpResponse ScriptedHttpTransport::Body(int status, const QByteArray& body, const QString& reason,
                                         const QByteArray& contentType)
{
    HttpResponse response;
    response.StatusCode = status;
    response.ReasonPhrase = reason;
    response.Headers.append({"Content-Type", contentType});
    response.Body = body;
    return response;
}

ScriptedHttpTransport::Handler ScriptedHttpTransport::Hang()
{
    return [](const HttpRequest&, std::stop_token token) -> HttpResponse {
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock lock(mutex);
        cv.wait(lock, token, [] { return false; });
        throw Foundation::OperationCanceledException();
    };
}

ScriptedHttpTransport::Handler ScriptedHttpTransport::NetworkFailure(const QString& message, std::optional<int> status)
{
    return [message, status](const HttpRequest&, std::stop_token) -> HttpResponse {
        throw Foundation::HttpRequestError(message, status);
    };
}

} // namespace Quillmere::Testing
