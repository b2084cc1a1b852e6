#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesChange.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans actions on a whole repeat series. Reads the store; runs on the writer thread.
class SeriesCommands {
public:
    // action "stop": the template becomes an ordinary open to-do dated on the series' next date
    // (today after completion, or when the schedule has none), every instance an ordinary to-do.
    // Errors (ArgumentException): "Unknown series action" ("action"), "Unknown to-do", "Expected
    // series", "Expected live series template" ("id"), "Expected series copy" (no name); a missing
    // store or clock: ArgumentNullException ("store", "clock").
    static SeriesChange Plan(LocalStore* store, DeviceClock* clock, const QString& todoId, const QString& action,
                             Foundation::Date today);

    static const QString& UnknownTodoMessage();
    static const QString& LiveTemplateMessage();
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
