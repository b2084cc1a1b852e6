// links: QuillmereTasksApp
// Log files may be cut short, edited by hand or hold any bytes: reading the previous session's mark
// from them must never fail, and a process id it finds is always at least 1.
#include "Quillmere.Tasks.App/Host/LastSession.h"

#include "Quillmere.Foundation/Utf8.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::App;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FromUtf8Lenient(QByteArrayView(data, qsizetype(size)));
    const QStringList lines = LastSession::SplitLines(text);
    for (const QString& dataFile : {QStringLiteral("tasks.db"), QStringLiteral("")}) {
        const std::optional<PreviousSession> previous = LastSession::ReadMark(lines, dataFile);
        if (previous && previous->ProcessId && *previous->ProcessId < 1)
            __builtin_trap();
        if (previous && !previous->EndedUnexpectedly && (previous->StartedUtc || previous->ProcessId))
            __builtin_trap();
    }
    for (const QString& line : lines)
        (void)LastSession::MessageOf(line);
    return 0;
}
