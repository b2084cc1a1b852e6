// links: QuillmereTasksIntegrationsToDo
// The sign-in listener on the loopback address takes a request head from whatever local process
// connects: any bytes must get one of its three answers, and only a "GET" of the path "/" may be
// taken as the callback.
#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Integrations::ToDo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The listener reads at most 16 KiB of head.
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(std::min<std::size_t>(size, 16384)));
    const LoopbackRedirect::HeadAnswer answer = LoopbackRedirect::Read(head);
    const bool known = answer.Status == "200 OK" || answer.Status == "400 Bad Request" ||
                       answer.Status == "404 Not Found";
    if (!known || answer.Text.isEmpty() || answer.Query.has_value() != (answer.Status == "200 OK"))
        __builtin_trap();
    if (answer.Query) {
        if (!head.startsWith("GET "))
            __builtin_trap();
        // Reading the callback's parameters, as the sign-in does.
        (void)answer.Query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        (void)answer.Query->queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        (void)answer.Query->queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    }
    return 0;
}
