#pragma once

#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Foundation/TimeProvider.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Quillmere::Testing {

// An IHttpTransport that answers from a script: each request takes the next answer in the order
// they were queued (a canned response or a handler), and every request is recorded. Handlers run
// on a worker of the async kit; a request with no answer left fails with HttpRequestError
// ("No scripted answer"). The caller's token, the deadline and the request's stall limit end a
// request as a real transport does: with OperationCanceledException, also while a handler waits
// (see Hang). The stall limit runs on the transport's clock (the system clock unless one is given)
// and starts again whenever a handler tells that bytes moved (see Exchange and Trickle).
class ScriptedHttpTransport final : public Foundation::IHttpTransport {
public:
    // What a transfer handler is given beside the request.
    class Exchange {
    public:
        Exchange(Foundation::LinkedStopSource& limits, std::optional<std::chrono::milliseconds> stallLimit,
                 Foundation::TimeProvider& clock, std::atomic<int>& moves)
            : m_limits(limits), m_stallLimit(stallLimit), m_clock(clock), m_moves(moves), m_lastMoved(clock.UtcNow())
        {
        }
        // Stops when the caller's token stops, the deadline passes or the stall limit passes.
        std::stop_token Token() const { return m_limits.Token(); }
        // Bytes went one way or the other: the stall limit starts again, unless it has passed
        // already (a fake clock that jumps may wake the handler before it fires the limit).
        void Moved()
        {
            if (Overdue())
                m_stalled = true;
            else
                m_limits.RestartTimeout();
            m_lastMoved = m_clock.UtcNow();
            ++m_moves;
        }
        // Whether the stall limit passed, by the clock, with nothing moving.
        bool Stalled() const { return m_stalled || Overdue(); }
        // Waits on the transport's clock; OperationCanceledException when the token stops first.
        void Wait(std::chrono::milliseconds duration) { m_clock.Delay(duration, Token()); }

    private:
        bool Overdue() const
        {
            return m_stallLimit && m_clock.UtcNow().Ticks() - m_lastMoved.Ticks() >=
                                       m_stallLimit->count() * Foundation::Instant::TicksPerMillisecond;
        }

        Foundation::LinkedStopSource& m_limits;
        std::optional<std::chrono::milliseconds> m_stallLimit;
        Foundation::TimeProvider& m_clock;
        std::atomic<int>& m_moves;
        Foundation::Instant m_lastMoved;
        bool m_stalled = false;
    };

    // A handler gets the request and a token that stops when the caller's token stops, the
    // deadline passes or the stall limit passes (a plain handler never tells of progress).
    using Handler = std::function<Foundation::HttpResponse(const Foundation::HttpRequest&, std::stop_token)>;
    using TransferHandler = std::function<Foundation::HttpResponse(const Foundation::HttpRequest&, Exchange&)>;

    // clock: what the stall limits run on; the system clock when none.
    explicit ScriptedHttpTransport(std::shared_ptr<Foundation::TimeProvider> clock = nullptr);
    ~ScriptedHttpTransport() override;

    void Enqueue(Foundation::HttpResponse response);
    void Enqueue(Handler handler);
    void Enqueue(TransferHandler handler);
    // Answers every request once the queue is empty.
    void SetFallback(Handler handler);

    QFuture<Foundation::HttpResponse> SendAsync(Foundation::HttpRequest request, std::stop_token token,
                                                std::optional<std::chrono::milliseconds> deadline) override;

    QList<Foundation::HttpRequest> Requests() const;
    int RequestCount() const;
    std::optional<std::chrono::milliseconds> LastDeadline() const;
    std::optional<std::chrono::milliseconds> LastStallLimit() const;
    // Requests whose handler is still running.
    int InFlight() const;
    // How often handlers have told that bytes moved, over all requests.
    int Moves() const { return m_moves.load(); }
    // Drives the transport's fake clock for handlers that wait on it (Trickle): whenever a delay
    // waits, advances the clock by the step and waits until a handler has moved bytes or finished,
    // until done() holds. False when nothing waited or moved for seconds of real time.
    bool AdvanceWhileWaiting(Foundation::FakeTimeProvider& clock, std::chrono::milliseconds step,
                             const std::function<bool()>& done) const;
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
    // A handler that moves the exchange's bytes in parts, one after each interval on the
    // transport's clock, and then answers with the response: a large body over a slow link.
    static TransferHandler Trickle(Foundation::HttpResponse response, int parts, std::chrono::milliseconds every);

private:
    std::shared_ptr<Foundation::TimeProvider> m_clock;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<TransferHandler> m_script;
    Handler m_fallback;
    QList<Foundation::HttpRequest> m_requests;
    std::optional<std::chrono::milliseconds> m_lastDeadline;
    std::optional<std::chrono::milliseconds> m_lastStallLimit;
    int m_inFlight = 0;
    std::atomic<int> m_moves{0};
};

} // namespace Quillmere::Testing
