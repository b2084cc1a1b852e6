// links: QuillmereTasksIntegrationsToDo
// The sign-in blob is read back from a file any program of the user may have changed: any bytes
// must give an account, none, or a format or operation error; an account read must write and read
// back to itself.
#include "Quillmere.Tasks.Integrations.ToDo/ToDoTokenCache.h"

#include "Quillmere.Foundation/Errors.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::Integrations::ToDo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<ToDoAccountTokens> account;
    try {
        account = ToDoTokenCache::Read(blob);
    } catch (const Quillmere::Foundation::FormatException&) {
        return 0;
    } catch (const Quillmere::Foundation::InvalidOperationException&) {
        return 0;
    }
    if (account && ToDoTokenCache::Read(ToDoTokenCache::Write(*account)) != account)
        __builtin_trap();
    return 0;
}
