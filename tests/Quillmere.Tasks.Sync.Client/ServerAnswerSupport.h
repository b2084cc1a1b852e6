#pragma once

#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerRequests.h"

#include "tests/support/ScriptedHttpTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Quillmere::Testing {

// The answers of a fake sync server. The sync server writes its time on every answer of its own,
// whatever the status (Quillmere::Tasks::Sync::Core::ServerTimeHeader); a gateway's or a captive portal's page
// never has it, and a test makes one with ScriptedHttpTransport::Json or Body alone. The server's
// clock is the test's clock shifted by Skew (0: the device's own time). Copies share the skew, so a
// script holding one follows the test's.
class ServerAnswers {
public:
    explicit ServerAnswers(std::shared_ptr<Foundation::TimeProvider> time, std::int64_t skewMilliseconds = 0)
        : m_state(std::make_shared<State>(std::move(time), skewMilliseconds))
    {
    }

    // The server's time now, in Unix milliseconds.
    std::int64_t Now() const { return m_state->Time->UtcNow().ToUnixMilliseconds() + m_state->Skew.load(); }
    void SetSkew(std::int64_t milliseconds) { m_state->Skew = milliseconds; }

    // The answer as the server writes it now.
    Foundation::HttpResponse Own(Foundation::HttpResponse response) const { return At(std::move(response), Now()); }
    // The same with a JSON body and a matching Content-Length.
    Foundation::HttpResponse Json(int status, const QByteArray& body, const QString& reason = {}) const
    {
        return Own(ScriptedHttpTransport::Json(status, body, reason));
    }
    // The same without a Content-Length (a chunked answer).
    Foundation::HttpResponse Body(int status, const QByteArray& body, const QString& reason = {},
                                  const QByteArray& contentType = "application/json") const
    {
        return Own(ScriptedHttpTransport::Body(status, body, reason, contentType));
    }

    // The answer as the server writes it at that time.
    static Foundation::HttpResponse At(Foundation::HttpResponse response, std::int64_t serverMilliseconds)
    {
        response.Headers.append({Tasks::Sync::Core::ServerTimeHeader,
                                 QByteArray::number(static_cast<qint64>(serverMilliseconds))});
        return response;
    }

private:
    struct State {
        State(std::shared_ptr<Foundation::TimeProvider> time, std::int64_t skew) : Time(std::move(time)), Skew(skew) {}
        std::shared_ptr<Foundation::TimeProvider> Time;
        std::atomic<std::int64_t> Skew;
    };
    std::shared_ptr<State> m_state;
};

} // namespace Quillmere::Testing
