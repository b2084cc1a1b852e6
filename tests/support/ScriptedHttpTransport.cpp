/*
 * Plays the server's side of HTTP requests from a queue of handlers, so that tests decide each
 * answer and its timing. SendAsync records the request and takes its handler on the calling
 * thread, then runs the handler on a worker under the caller's token, the deadline and the stall
 * limit. One mutex guards the script, the records and the in-flight count, and one condition tells
 * waiters of arrivals and endings. Tests with a fake clock drive it through AdvanceWhileWaiting.
 */
#include "tests/support/ScriptedHttpTransport.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/LinkedStopSource.h"

#include <condition_variable>
#include <thread>

namespace Quillmere::Testing {

using Foundation::HttpRequest;
using Foundation::HttpResponse;

ScriptedHttpTransport::ScriptedHttpTransport(std::shared_ptr<Foundation::TimeProvider> clock)
    : m_clock(clock ? std::move(clock) : Foundation::TimeProvider::SystemShared())
{
}

ScriptedHttpTransport::~ScriptedHttpTransport()
{
    // Handlers hold this transport; wait until every one has ended (a test cancels hung ones).
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inFlight == 0; });
}

void ScriptedHttpTransport::Enqueue(HttpResponse response)
{
    // The response is copied out on each call, and the handler goes through the overloads below,
    // so canned answers, plain handlers and transfer handlers share one queue and keep their
    // common order.
    Enqueue([response = std::move(response)](const HttpRequest&, std::stop_token) { return response; });
}

void ScriptedHttpTransport::Enqueue(Handler handler)
{
    Enqueue(TransferHandler([handler = std::move(handler)](const HttpRequest& request, Exchange& exchange) {
        return handler(request, exchange.Token());
    }));
}

void ScriptedHttpTransport::Enqueue(TransferHandler handler)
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
    // The answer is chosen before the worker starts, so the script follows the order of the
    // SendAsync calls and not the order in which workers happen to run.
    TransferHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        m_lastDeadline = deadline;
        m_lastStallLimit = request.StallLimit;
        if (!m_script.empty()) {
            handler = std::move(m_script.front());
            m_script.pop_front();
        } else if (m_fallback) {
            // Holds a copy of the fallback, so a later SetFallback does not change a request that
            // is already under way.
            handler = [fallback = m_fallback](const HttpRequest& r, Exchange& exchange) {
                return fallback(r, exchange.Token());
            };
        }
        // Counted here and not on the worker, so the destructor also waits for a request whose
        // worker has not started yet.
        ++m_inFlight;
    }
    m_changed.notify_all();
    return Foundation::Async::Run<HttpResponse>([this, handler = std::move(handler), request = std::move(request),
                                                 token, deadline]() -> HttpResponse {
        // Lowers the count on every way out, exceptions included. Declared first, it is destroyed
        // last: the stop sources and the exchange, which use the transport's clock and move
        // counter, are gone before the destructor may go on.
        struct Done {
            ScriptedHttpTransport* Owner;
            ~Done()
            {
                // Notified under the lock: the destructor, once it sees no request in flight, may
                // free the condition at once.
                std::lock_guard lock(Owner->m_mutex);
                --Owner->m_inFlight;
                Owner->m_changed.notify_all();
            }
        } done{this};
        if (!handler)
            throw Foundation::HttpRequestError(QStringLiteral("No scripted answer for %1 %2.")
                                                   .arg(QString::fromLatin1(request.Method), request.Url.toString()));
        // The deadline runs on the system clock even when the transport has a fake one, so
        // advancing the fake clock can trip the stall limit but not the deadline.
        std::unique_ptr<Foundation::LinkedStopSource> overall =
            deadline ? Foundation::LinkedStopSource::SystemClock(token, *deadline)
                     : std::make_unique<Foundation::LinkedStopSource>(token);
        // A second source linked to the first keeps the causes apart: a timeout of this one is
        // reported as a stall, while a stop passed on from the caller or the deadline gives the
        // plain cancellation.
        std::unique_ptr<Foundation::LinkedStopSource> limits =
            request.StallLimit
                ? std::make_unique<Foundation::LinkedStopSource>(overall->Token(), *request.StallLimit, *m_clock)
                : std::make_unique<Foundation::LinkedStopSource>(overall->Token());
        Exchange exchange(*limits, request.StallLimit, *m_clock, m_moves);
        // The stall is tested first, since it also stops the token and would otherwise lose its
        // message. Both stall tests need a stall limit to be true, so reading the limit here is
        // valid.
        const auto endIfStopped = [&] {
            if (limits->TimedOut() || exchange.Stalled())
                throw Foundation::OperationCanceledException(
                    QStringLiteral("The request stalled: nothing was sent or received for %1 ms.")
                        .arg(request.StallLimit->count()));
            if (limits->StopRequested())
                throw Foundation::OperationCanceledException();
        };
        // A request that is stopped already ends without running its handler, though it has used
        // up its place in the script.
        endIfStopped();
        HttpResponse response;
        try {
            response = handler(request, exchange);
        } catch (const Foundation::OperationCanceledException&) {
            // A handler woken by the token throws a plain cancellation; this puts the stall
            // message in its place when a stall was the cause. If no limit has stopped the
            // request, the handler's own exception goes on.
            endIfStopped();
            throw;
        }
        // An answer that comes too late is dropped, even from a handler that ignores its token.
        // With a stall limit of 1000 ms and nothing moved, an answer at 1000 ms on the transport's
        // clock already counts as stalled.
        endIfStopped();
        return response;
    });
}

QList<HttpRequest> ScriptedHttpTransport::Requests() const
{
    // A list of its own, not a shared copy: the caller's reads must not share the list's storage
    // with appends that move the elements on another thread.
    std::lock_guard lock(m_mutex);
    QList<HttpRequest> copy;
    copy.reserve(m_requests.size());
    for (const HttpRequest& request : m_requests)
        copy.append(request);
    return copy;
}

int ScriptedHttpTransport::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_requests.size());
}

// Tells of the latest SendAsync only; empty before the first request and also when that request
// had no deadline.
std::optional<std::chrono::milliseconds> ScriptedHttpTransport::LastDeadline() const
{
    std::lock_guard lock(m_mutex);
    return m_lastDeadline;
}

std::optional<std::chrono::milliseconds> ScriptedHttpTransport::LastStallLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_lastStallLimit;
}

int ScriptedHttpTransport::InFlight() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

bool ScriptedHttpTransport::WaitForRequests(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Counts requests recorded, not answered: a waiter can wake while the handler is still
    // running.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

// The step should be no shorter than the handler's waits. With Trickle every 500 ms, a step of 250
// ms moves nothing, so the wait after the advance gives up and the result is false.
bool ScriptedHttpTransport::AdvanceWhileWaiting(Foundation::FakeTimeProvider& clock, std::chrono::milliseconds step,
                                                const std::function<bool()>& done) const
{
    const auto until = [](const std::function<bool()>& condition) {
        // Real time, because the fake clock stands still while this polls. The ten seconds hold
        // for each wait, not for the whole drive.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    while (!done()) {
        if (!until([&] { return clock.WaitingDelays() > 0 || done(); }))
            return false;
        if (done())
            break;
        // Both counts are taken before the advance; taken after it, they could already include the
        // handler's progress, and the wait below would miss it.
        const int moves = Moves();
        const int requests = RequestCount();
        clock.Advance(step);
        // The handler wakes, moves its part and waits again, answers, or ends cut off.
        if (!until([&] { return Moves() != moves || RequestCount() != requests || InFlight() == 0 || done(); }))
            return false;
    }
    return true;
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
        // The condition is never notified and its predicate is never true, so only a stop of the
        // token ends the wait.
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

ScriptedHttpTransport::TransferHandler ScriptedHttpTransport::Trickle(HttpResponse response, int parts,
                                                                      std::chrono::milliseconds every)
{
    return [response = std::move(response), parts, every](const HttpRequest&, Exchange& exchange) {
        for (int part = 0; part < parts; ++part) {
            // Each part restarts the stall limit, so only the gap between parts matters: five
            // parts every 500 ms take 2500 ms and pass a limit of 1000 ms, while parts every 1000
            // ms stall. With no parts the answer comes at once.
            exchange.Wait(every);
            exchange.Moved();
        }
        return response;
    };
}

} // namespace Quillmere::Testing
