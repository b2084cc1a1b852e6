/*
 * Turns typed calls into entries of the event catalogue by pairing a fixed id with a list of
 * values. LogEvents::Raise fills the template by position, so the order in a list must match the
 * placeholders of that id.
 */
#include "Quillmere.Tasks.App/Logging/SourceLog.h"

#include "Quillmere.Tasks.App/Logging/LogEvents.h"

namespace Quillmere::Tasks::App::Logging {

void SourceLog::Checked(const Logger& logger, const QString& code)
{
    LogEvents::Raise(logger, 404, {code});
}

void SourceLog::Failed(const Logger& logger, const QString& failure)
{
    LogEvents::Raise(logger, 405, {failure});
}

void SourceLog::CheckResult(const Logger& logger, const QString& provider, std::int64_t count, double milliseconds,
                            const QString& code)
{
    // The count is converted explicitly because std::int64_t can be long, for which QVariant has
    // no constructor of its own.
    LogEvents::Raise(logger, 406, {provider, QVariant::fromValue<qint64>(count), milliseconds, code});
}

void SourceLog::Action(const Logger& logger, const QString& provider, const QString& action, const QString& id)
{
    LogEvents::Raise(logger, 407, {provider, action, id});
}

void SourceLog::Connection(const Logger& logger, const QString& provider, bool connected)
{
    LogEvents::Raise(logger, 408, {provider, connected});
}

void SourceLog::LinkSkipped(const Logger& logger, const QString& provider, const QString& todoId)
{
    LogEvents::Raise(logger, 409, {provider, todoId});
}

} // namespace Quillmere::Tasks::App::Logging
