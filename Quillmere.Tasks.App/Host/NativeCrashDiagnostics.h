#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Host/LastSession.h"
#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"

#include <memory>

namespace Quillmere::Tasks::App {

namespace Platform {
class ICrashEventReader;
}

// Writes a native crash of the previous session into the log ("App" events 111 and 112).
class NativeCrashDiagnostics {
public:
    // Only for a session that ended unexpectedly with a known start: asks the reader (the system's
    // records when none is given) and records a crash it finds. Any failure but running out of memory
    // is logged as a failed read, never thrown.
    static void Recover(const std::shared_ptr<Foundation::ILogger>& logger, const PreviousSession& previous,
                        Foundation::Instant upperBound, Platform::ICrashEventReader* reader = nullptr);
    static void Record(const std::shared_ptr<Foundation::ILogger>& logger, const NativeCrashEvent& crash);
    // The code written with a failed read: the system's error code when the failure carries one,
    // otherwise the failure kind's general code.
    static std::int64_t FailureCode(std::exception_ptr error);
};

} // namespace Quillmere::Tasks::App
