#pragma once

#include "Quillmere.Foundation/HttpTransport.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace Quillmere::Testing {

// An IHttpTransport that answers from a script: each request takes the next answer in the order
// they were queued (a canned response or a handler), and every request is recorded. Handlers run
// on a worker of the async kit; a request with no answer left fails with HttpRequestError
// ("No scripted answer"). The caller's token and the deadline end a request as a real transport
// does: with OperationCanceledException, also while a handler waits (see Hang).
class ScriptedHttpTransport final : public Foundation::IHttpTransport {
public:
    // A handler gets the request and a token that stops when the caller's token stops or the
    // deadline passes.
    using Handler = std::function<Foundation::HttpResponse(const Foundation::HttpRequest&, std::stop_token)>;

    ~ScriptedHttpTransport() override;

    void Enqueue(Foundation::HttpResponse response);
    void Enqueue(Handler handler);
    // Answers every request once the queue is empty.
    void SetFallback(Handler handler);

    QFuture<Foundation::HttpResponse> SendAsync(Foundation::HttpRequest request, std::stop_token token,
                                                std::optional<std::chrono::milliseconds> deadline) override;

    QList<Foundation::HttpRequest> Requests() const;
    int RequestCount() const;
    std::optional<std::chrono::milliseconds> LastDeadline() const;
    // Requests whose handler is still running.
    int InFlight() const;
    // Blocks until at least count requests have arrived; false after the limit.
    bool WaitForRequests(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // A response with a JSON body and a matching Content-Length header.
    static Foundation::HttpResponse Json(int status, const QByteArray& body, const QString& reason = {});
    // A response with that body and no Content-Length header (a chunked answer).
    static Foundation::HttpResponse Body(int status, const QByteArray& body, const QString& reason = {},
                                         const QByteArray& contentType = "application/json");
    // A handler that never answers: it waits until its token stops and fails with
    // OperationCanceledException.
    static Handler Hang();
    // A handler that fails with HttpRequestError.
    static Handler NetworkFailure(const QString& message, std::optional<int> status = std::nullopt);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Handler> m_script;
    Handler m_fallback;
    QList<Foundation::HttpRequest> m_requests;
    std::optional<std::chrono::milliseconds> m_lastDeadline;
    int m_inFlight = 0;
};

} // namespace Quillmere::Testing
