#include "Quillmere.Tasks.App/Host/WindowsCrashEvents.h"

namespace Quillmere::Tasks::App::Platform {

std::optional<NativeCrashEvent> WindowsCrashEvents::Read(const PreviousSession&, Foundation::Instant,
                                                         const std::shared_ptr<Foundation::ILogger>&)
{
    // This platform records no application crashes for the program to read back.
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App::Platform
