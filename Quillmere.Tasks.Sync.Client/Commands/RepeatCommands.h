#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans setting, changing and clearing the repeat rule of a to-do.
class RepeatCommands {
public:
    // For a to-do that is not stored yet: the rule goes on the to-do itself (the repeat engine later
    // moves it to a template), and a rule on a to-do outside any series makes it instance 1 of a
    // series named by its own id. None when the rule (normalised) is the one it has. A missing
    // state: ArgumentNullException ("todo"). Pure.
    static std::optional<FieldChange> Set(const TodoState* todo, const std::optional<Tasks::Core::RepeatRule>& rule);

    // For a stored to-do, on the writer thread. No rule: stops the to-do's series (no writes outside
    // a series). A to-do outside any series becomes instance 1 of a new series whose template takes
    // the rule and the to-do's content; the series is named by the to-do's id unless entities of a
    // former series of that name still exist, when it gets a new id. In a series, the template's
    // rule is replaced. "Unknown to-do" and "Expected live series template" are ArgumentExceptions
    // naming "id"; a missing store or clock: ArgumentNullException ("store", "clock").
    static SeriesChange PlanSetRepeat(LocalStore* store, DeviceClock* clock, const QString& todoId,
                                      const std::optional<Tasks::Core::RepeatRule>& rule, Foundation::Date today);

    // True when a to-do or checklist item with the series id + "#..." ids exists, deleted ones
    // included: a series named by that id would write over them.
    static bool SeriesIdTaken(LocalStore& store, const QString& seriesId);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
