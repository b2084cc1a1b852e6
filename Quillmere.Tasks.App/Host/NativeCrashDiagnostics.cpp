/*
 * Turns the previous session's native crash, if a reader finds one, into a log entry. Recover
 * checks the session first, then reads and records inside one try block, so a failure at either
 * step ends as a logged error name and code from FailureCode. No state is kept between calls.
 */
#include "Quillmere.Tasks.App/Host/NativeCrashDiagnostics.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Host/WindowsCrashEvents.h"

#include <new>

namespace Quillmere::Tasks::App {

std::int64_t NativeCrashDiagnostics::FailureCode(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Platform::CrashEventsError& e) {
        return e.NativeErrorCode();
    } catch (const Foundation::InvalidOperationException&) {
        // The 32-bit cast makes the value negative before it widens to the 64-bit result:
        // 0x80131509 is returned as -2146233079, not as a large positive number.
        return std::int32_t(0x80131509);
    } catch (const Foundation::IOException&) {
        return std::int32_t(0x80131620);
    } catch (...) {
        return std::int32_t(0x80131500);
    }
}

void NativeCrashDiagnostics::Recover(const std::shared_ptr<Foundation::ILogger>& logger,
                                     const PreviousSession& previous, Foundation::Instant upperBound,
                                     Platform::ICrashEventReader* reader)
{
    if (!previous.EndedUnexpectedly || !previous.StartedUtc)
        return;
    try {
        // Constructed inside the try, so an exception from its constructor is logged like a failed
        // read.
        Platform::WindowsCrashEvents system;
        const std::optional<NativeCrashEvent> crash = (reader ? *reader : system).Read(previous, upperBound, logger);
        if (crash)
            Record(logger, *crash);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // An exception from Record also ends here, not only one from the reader.
        Logging::AppLog::NativeCrashReadFailed(logger, Foundation::ErrorTypeName(error), FailureCode(error));
    }
}

void NativeCrashDiagnostics::Record(const std::shared_ptr<Foundation::ILogger>& logger, const NativeCrashEvent& crash)
{
    Logging::AppLog::NativeCrash(logger, Foundation::OffsetInstant{crash.Time, 0}.ToRoundTripText(),
                                 crash.ExceptionCode, crash.Module, crash.ModuleVersion, crash.FaultingOffset,
                                 crash.AppVersion);
}

} // namespace Quillmere::Tasks::App
