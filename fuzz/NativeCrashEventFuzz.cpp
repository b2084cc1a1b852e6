// links: QuillmereTasksApp
// Rendered crash events come from the system's records, written by other programs: any text must
// give a well-shaped crash or none, and the selection must take any sequence of them.
#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"
#include "Quillmere.Tasks.App/Host/NativeCrashSelection.h"

#include "Quillmere.Foundation/Utf8.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::App;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString xml = FromUtf8Lenient(QByteArrayView(data, qsizetype(size)));
    const Instant start = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 9, 0, 0);
    const Instant bound = Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 11, 0, 0);
    const PreviousSession previous{true, start, 4242};
    const std::optional<NativeCrashEvent> crash = NativeCrashEvent::ParseCandidate(xml, previous, bound);
    if (crash) {
        if (crash->Time < start || crash->Time > bound || crash->ExceptionCode.size() != 10 ||
            !crash->FaultingOffset.startsWith(QStringLiteral("0x")) || !NativeCrashEvent::SafeModule(crash->Module) ||
            !NativeCrashEvent::Version(crash->AppVersion) || (crash->ProcessId && *crash->ProcessId < 1))
            __builtin_trap();
    }
    NativeCrashSelection selection(previous, bound);
    selection.Observe(xml);
    selection.Observe(xml);
    const std::optional<NativeCrashEvent> chosen = selection.Result();
    if (chosen && !crash)
        __builtin_trap();
    return 0;
}
