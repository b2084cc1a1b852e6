#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

namespace Quillmere::Tasks::App::Logging {

// The events of the update host, category "Update".
class UpdateLog {
public:
    static void Downloaded(const Logger& logger, const QString& version);
    static void CheckFailed(const Logger& logger, std::exception_ptr error);
    static void Restarting(const Logger& logger, const QString& version);
    static void ApplyFailed(const Logger& logger, const QString& version, std::exception_ptr error);
};

} // namespace Quillmere::Tasks::App::Logging
