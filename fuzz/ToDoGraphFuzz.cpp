// links: QuillmereTasksIntegrationsToDo
// A Graph answer is whatever the service (or anyone in between) sent: reading it as a page of lists
// or of tasks, and mapping every task to an item, must give a value or a source failure or a format
// error, never a crash.
#include "Quillmere.Tasks.Integrations.ToDo/GraphJson.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoGraph.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpTransport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Quillmere::Tasks::Integrations::ToDo;

namespace {

class NoTransport final : public Quillmere::Foundation::IHttpTransport {
public:
    QFuture<Quillmere::Foundation::HttpResponse> SendAsync(Quillmere::Foundation::HttpRequest, std::stop_token,
                                                           std::optional<std::chrono::milliseconds>) override
    {
        __builtin_trap(); // the mapping never sends
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        GraphJson::ReadListPage(bytes);
    } catch (const Quillmere::Foundation::FormatException&) {
    }
    static const ToDoGraph graph(std::make_shared<NoTransport>());
    const Quillmere::Tasks::Sources::Abstractions::SourceArea area{QStringLiteral("l1"), QStringLiteral("List")};
    try {
        const auto page = GraphJson::ReadTaskPage(bytes);
        if (page && page->Value) {
            for (const auto& task : *page->Value) {
                if (!task)
                    continue;
                try {
                    const auto item = graph.ToItem(area, *task);
                    if (item.Id != task->Id || !item.Url.isValid())
                        __builtin_trap();
                } catch (const Quillmere::Tasks::Sources::Abstractions::SourceException&) {
                }
            }
        }
        if (page && page->NextLink) {
            try {
                ToDoGraph::NextPage(*page->NextLink);
            } catch (const Quillmere::Tasks::Sources::Abstractions::SourceException&) {
            }
        }
    } catch (const Quillmere::Foundation::FormatException&) {
    }
    return 0;
}
