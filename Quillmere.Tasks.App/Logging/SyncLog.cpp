/*
 * Gives the sync events typed entry points that hand an id, its values and sometimes an exception
 * to LogEvents::Raise. Values are matched to the template by position, and an optional one passes
 * through Text so that it keeps its place when absent.
 */
#include "Quillmere.Tasks.App/Logging/SyncLog.h"

#include "Quillmere.Tasks.App/Logging/LogEvents.h"

namespace Quillmere::Tasks::App::Logging {

namespace {

// An absent text becomes an invalid QVariant, which stays distinct from an empty string.
QVariant Text(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

void SyncLog::SignedIn(const Logger& logger)
{
    LogEvents::Raise(logger, 200, {});
}

void SyncLog::Registered(const Logger& logger)
{
    LogEvents::Raise(logger, 201, {});
}

void SyncLog::SignedOut(const Logger& logger, std::int64_t pending)
{
    LogEvents::Raise(logger, 202, {QVariant::fromValue<qint64>(pending)});
}

void SyncLog::SignInFailed(const Logger& logger, const QString& failure, const std::optional<QString>& code)
{
    // The list has two entries even without a code, so the second placeholder still has a value to
    // go with it.
    LogEvents::Raise(logger, 203, {failure, Text(code)});
}

void SyncLog::StopTimedOut(const Logger& logger, Foundation::LogDuration limit)
{
    // LogDuration is not a type QVariant can be constructed from directly, hence fromValue.
    LogEvents::Raise(logger, 204, {QVariant::fromValue(limit)});
}

void SyncLog::Started(const Logger& logger, const QString& state, bool configured)
{
    LogEvents::Raise(logger, 205, {state, configured});
}

void SyncLog::ReconnectFailed(const Logger& logger, std::exception_ptr error)
{
    // The exception travels beside the values and takes no placeholder, so the list is empty.
    LogEvents::Raise(logger, 206, {}, std::move(error));
}

void SyncLog::DeclineFailed(const Logger& logger, const std::optional<QString>& code)
{
    LogEvents::Raise(logger, 207, {Text(code)});
}

void SyncLog::DevicesFailed(const Logger& logger, const QString& action, const std::optional<QString>& code)
{
    LogEvents::Raise(logger, 208, {action, Text(code)});
}

void SyncLog::DeviceRevoked(const Logger& logger)
{
    LogEvents::Raise(logger, 209, {});
}

void SyncLog::InsecureServer(const Logger& logger, const QString& server)
{
    LogEvents::Raise(logger, 212, {server});
}

void SyncLog::SignInStepFailed(const Logger& logger, const QString& step, const QString& code)
{
    LogEvents::Raise(logger, 210, {step, code});
}

} // namespace Quillmere::Tasks::App::Logging
