#pragma once

// The network between one device and the server for the end-to-end tests that follow edits through
// re-stamps: the real transport, with one fault the test chooses and can change while it runs.

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QFuture>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace Quillmere::Testing {

enum class LinkFault {
    None,
    // Every upload over 64 KiB is reset before the server sees any of it.
    ResetsLargeUploads,
    // The next push reaches the server, which acts on it; the device gets a gateway's 504 page in
    // place of the server's answer, and the link then goes offline. Once only: the fault is None
    // after it.
    LosesNextPushAnswer,
};

// Offline while told to: no connection is made, and no answer of a request under way (a long
// poll) comes back. Otherwise the real transport with the fault. Keeps what each clock_ahead
// refusal that came back named and stated.
class FaultyLink final : public Foundation::IHttpTransport {
public:
    static constexpr qsizetype LargeUpload = 64 * 1024;

    // One clock_ahead refusal as it came back.
    struct ClockAhead {
        QStringList Named;
        std::optional<QString> GreatestStamp;
    };

    FaultyLink(std::shared_ptr<Foundation::IHttpTransport> inner, LinkFault initial)
        : fault(initial), m_inner(std::move(inner))
    {
    }

    QFuture<Foundation::HttpResponse> SendAsync(Foundation::HttpRequest request, std::stop_token token,
                                                std::optional<std::chrono::milliseconds> deadline) override
    {
        if (offline)
            return Foundation::Async::FromException<Foundation::HttpResponse>(std::make_exception_ptr(
                Foundation::HttpRequestError(QStringLiteral("Connection refused"), std::nullopt, true)));
        if (fault == LinkFault::ResetsLargeUploads && request.Body.size() > LargeUpload) {
            ++faults;
            return Foundation::Async::FromException<Foundation::HttpResponse>(
                std::make_exception_ptr(Foundation::HttpRequestError(QStringLiteral("Connection reset by peer"))));
        }
        const bool push = request.Url.path().endsWith(QStringLiteral("/v1/sync/push"));
        // The answer is awaited on the kit's pool, not followed by a continuation: the client waits
        // for the future this returns, and the inner one is never given a continuation it might
        // also be waited through.
        const QFuture<Foundation::HttpResponse> answer = m_inner->SendAsync(std::move(request), token, deadline);
        return Foundation::Async::Run<Foundation::HttpResponse>(
            [this, answer, token, push]() -> Foundation::HttpResponse {
                Foundation::HttpResponse response = Foundation::Async::Await(answer, token);
                if (offline)
                    throw Foundation::HttpRequestError(QStringLiteral("Connection reset by peer"), std::nullopt, true);
                LinkFault losing = LinkFault::LosesNextPushAnswer;
                if (push && fault.compare_exchange_strong(losing, LinkFault::None)) {
                    offline = true;
                    ++faults;
                    Foundation::HttpResponse page;
                    page.StatusCode = 504;
                    page.ReasonPhrase = QStringLiteral("Gateway Time-out");
                    page.Headers.append({QByteArray("Content-Type"), QByteArray("text/html")});
                    page.Body = "<html><head><title>504 Gateway Time-out</title></head><body><center><h1>504 "
                                "Gateway Time-out</h1></center><hr><center>nginx</center></body></html>\r\n";
                    return page;
                }
                if (response.StatusCode == 409 && response.Body.contains("clock_ahead")) {
                    const auto error =
                        Tasks::Sync::Core::SyncJsonContext::DeserializeUtf8<Tasks::Sync::Core::SyncError>(
                            response.Body);
                    std::lock_guard lock(m_mutex);
                    m_clockAhead.append(ClockAhead{error.RejectedOpIds.value_or(QStringList()), error.GreatestStamp});
                }
                return response;
            });
    }

    // The op ids named by each clock_ahead refusal so far.
    QList<QStringList> ClockAheadRefusals() const
    {
        std::lock_guard lock(m_mutex);
        QList<QStringList> named;
        for (const ClockAhead& refusal : m_clockAhead)
            named.append(refusal.Named);
        return named;
    }
    // Each clock_ahead refusal so far.
    QList<ClockAhead> ClockAheadAnswers() const
    {
        std::lock_guard lock(m_mutex);
        return m_clockAhead;
    }

    std::atomic<LinkFault> fault;
    std::atomic<bool> offline{false};
    // How often the fault struck: uploads reset, answers lost.
    std::atomic<int> faults{0};

private:
    std::shared_ptr<Foundation::IHttpTransport> m_inner;
    mutable std::mutex m_mutex;
    QList<ClockAhead> m_clockAhead;
};

} // namespace Quillmere::Testing
