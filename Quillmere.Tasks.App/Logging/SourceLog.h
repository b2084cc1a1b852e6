/*
 * Offers typed, stateless calls for logging what sources do, so that callers need neither the
 * event ids nor the order of the values.
 */
#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"

namespace Quillmere::Tasks::App::Logging {

// The events of the sources, category "Source".
class SourceLog {
public:
    static void Checked(const Logger& logger, const QString& code);
    static void Failed(const Logger& logger, const QString& failure);
    // The values are logged in the order of these parameters, so swapping two here means changing
    // the event's template too.
    static void CheckResult(const Logger& logger, const QString& provider, std::int64_t count, double milliseconds,
                            const QString& code);
    static void Action(const Logger& logger, const QString& provider, const QString& action, const QString& id);
    static void Connection(const Logger& logger, const QString& provider, bool connected);
    static void LinkSkipped(const Logger& logger, const QString& provider, const QString& todoId);
};

} // namespace Quillmere::Tasks::App::Logging
