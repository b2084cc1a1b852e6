#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Host/LastSession.h"
#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"

#include <memory>
#include <optional>

namespace Quillmere::Tasks::App::Platform {

// Reads the system's records of a native crash of the previous session, between its start and the
// upper bound. Failures of the system's own interface are thrown (CrashEventsError or any other).
class ICrashEventReader {
public:
    virtual ~ICrashEventReader() = default;
    virtual std::optional<NativeCrashEvent> Read(const PreviousSession& previous, Foundation::Instant upperBound,
                                                 const std::shared_ptr<Foundation::ILogger>& logger) = 0;
};

// A failure of the system's event records, with the system's error code.
class CrashEventsError : public Foundation::Exception {
public:
    CrashEventsError(QString message, std::int32_t nativeErrorCode)
        : Exception(std::move(message)), m_nativeErrorCode(nativeErrorCode)
    {
    }
    std::int32_t NativeErrorCode() const noexcept { return m_nativeErrorCode; }

private:
    std::int32_t m_nativeErrorCode;
};

// The system's crash records. This platform keeps no event log of application crashes, so the reader
// finds nothing; rendered events from elsewhere go through NativeCrashSelection all the same.
class WindowsCrashEvents final : public ICrashEventReader {
public:
    // At most this many events are examined per lookup.
    static constexpr int MaxEvents = 64;

    std::optional<NativeCrashEvent> Read(const PreviousSession& previous, Foundation::Instant upperBound,
                                         const std::shared_ptr<Foundation::ILogger>& logger) override;
};

} // namespace Quillmere::Tasks::App::Platform
