/*
 * Raises one numbered event for each kind of failed tag write, passing the operation as the only
 * message argument and moving the exception on to the log.
 */
#include "Quillmere.Tasks.App/Controls/TagLog.h"

#include "Quillmere.Tasks.App/Logging/LogEvents.h"

namespace Quillmere::Tasks::App::Controls {

void TagLog::PickerWriteFailed(const Logging::Logger& logger, const QString& operation, std::exception_ptr error)
{
    Logging::LogEvents::Raise(logger, 480, {operation}, std::move(error));
}

void TagLog::PaneWriteFailed(const Logging::Logger& logger, const QString& operation, std::exception_ptr error)
{
    Logging::LogEvents::Raise(logger, 481, {operation}, std::move(error));
}

} // namespace Quillmere::Tasks::App::Controls
