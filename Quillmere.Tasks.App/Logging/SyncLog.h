#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

namespace Quillmere::Tasks::App::Logging {

// The events of the sync host, category "Sync".
class SyncLog {
public:
    static void SignedIn(const Logger& logger);
    static void Registered(const Logger& logger);
    static void SignedOut(const Logger& logger, std::int64_t pending);
    // failure: the kind of refusal by its member name; code: the server's machine code.
    static void SignInFailed(const Logger& logger, const QString& failure, const std::optional<QString>& code);
    static void StopTimedOut(const Logger& logger, Foundation::LogDuration limit);
    static void Started(const Logger& logger, const QString& state, bool configured);
    static void ReconnectFailed(const Logger& logger, std::exception_ptr error);
    static void DeclineFailed(const Logger& logger, const std::optional<QString>& code);
    static void DevicesFailed(const Logger& logger, const QString& action, const std::optional<QString>& code);
    static void DeviceRevoked(const Logger& logger);
    static void InsecureServer(const Logger& logger, const QString& server);
    // Raised by the sync client: a sign-in was stored, a later best-effort step failed.
    static void SignInStepFailed(const Logger& logger, const QString& step, const QString& code);
};

} // namespace Quillmere::Tasks::App::Logging
