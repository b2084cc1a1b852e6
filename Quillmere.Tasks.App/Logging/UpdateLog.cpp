/*
 * Forwards update events to LogEvents::Raise under fixed ids, with the version as a template value
 * where there is one and the exception as a separate argument.
 */
#include "Quillmere.Tasks.App/Logging/UpdateLog.h"

#include "Quillmere.Tasks.App/Logging/LogEvents.h"

namespace Quillmere::Tasks::App::Logging {

void UpdateLog::Downloaded(const Logger& logger, const QString& version)
{
    LogEvents::Raise(logger, 300, {version});
}

void UpdateLog::CheckFailed(const Logger& logger, std::exception_ptr error)
{
    LogEvents::Raise(logger, 301, {}, std::move(error));
}

void UpdateLog::Restarting(const Logger& logger, const QString& version)
{
    LogEvents::Raise(logger, 302, {version});
}

void UpdateLog::ApplyFailed(const Logger& logger, const QString& version, std::exception_ptr error)
{
    // The version fills the template, while the exception is passed on beside it.
    LogEvents::Raise(logger, 303, {version}, std::move(error));
}

} // namespace Quillmere::Tasks::App::Logging
