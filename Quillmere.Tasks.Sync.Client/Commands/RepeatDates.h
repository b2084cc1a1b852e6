#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/InstancePlan.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Core/SeriesState.h"

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The repeat scheduler as the store's repeat engine uses it: a schedule that would run past the last
// calendar day (the scheduler's range error) simply has no next date. A stored rule can describe
// such a schedule, and one such series must not stop a completion, the daily run or a read of the
// other series. Stateless; any thread.
class RepeatDates {
public:
    static std::optional<Foundation::Date> NextAfter(const Tasks::Core::RepeatRule& rule, Foundation::Date after);
    // True also when the next date would lie past the last calendar day.
    static bool HasEnded(const Tasks::Core::RepeatRule& rule, std::int64_t occurrence, Foundation::Date after);
    static std::optional<Tasks::Core::InstancePlan> Materialize(const Tasks::Core::SeriesState& series, Foundation::Date today);
    // None when the shifted deadline would lie outside the calendar.
    static std::optional<Foundation::Date> ShiftDeadline(Foundation::Date deadline,
                                                         std::optional<Foundation::Date> oldWhen,
                                                         Foundation::Date fallback, Foundation::Date newWhen);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
