// links: QuillmereTasksIntegrationsToDo
// The identity service's token answer and the ID token inside it come over the network: any body,
// with a success or a refusal status, must give a token answer, a refusal or a sign-in error, and
// any ID token text an account or a sign-in error.
#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"

#include "Quillmere.Foundation/HttpTransport.h"

#include <QtConcurrent/QtConcurrent>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Quillmere::Tasks::Integrations::ToDo;
using Quillmere::Foundation::HttpResponse;

namespace {

// Answers every request with the body and status of the current input.
class CannedTransport final : public Quillmere::Foundation::IHttpTransport {
public:
    QFuture<HttpResponse> SendAsync(Quillmere::Foundation::HttpRequest, std::stop_token,
                                    std::optional<std::chrono::milliseconds>) override
    {
        return QtFuture::makeReadyFuture(Answer);
    }
    HttpResponse Answer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const auto transport = std::make_shared<CannedTransport>();
    static const ToDoOAuthClient client = [] {
        ToDoEndpoints endpoints;
        endpoints.ClientId = QStringLiteral("fuzz");
        return ToDoOAuthClient(transport, endpoints);
    }();
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
    case 1: {
        transport->Answer = HttpResponse{};
        transport->Answer.StatusCode = data[0] % 3 == 0 ? 200 : 400;
        transport->Answer.Body = rest;
        try {
            const TokenAnswer answer = client.Refresh(QStringLiteral("refresh"), {});
            if (answer.AccessToken.isEmpty() || answer.ExpiresIn.count() < 0)
                __builtin_trap();
        } catch (const TokenRefusedError& refused) {
            if (refused.Status() != 400)
                __builtin_trap();
        } catch (const SignInError&) {
        }
        break;
    }
    default: {
        TokenAnswer answer;
        try {
            ToDoOAuthClient::ReadIdToken(QString::fromUtf8(rest), answer);
            if (answer.HomeAccountId.isEmpty())
                __builtin_trap();
        } catch (const SignInError&) {
        }
        break;
    }
    }
    return 0;
}
