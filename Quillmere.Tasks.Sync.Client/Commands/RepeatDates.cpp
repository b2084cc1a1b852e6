/*
 * Puts questions to RepeatScheduler and turns its ArgumentOutOfRangeException into an ordinary
 * answer: no value where a date or plan is asked for, true where the question is whether the
 * series has ended. Other exceptions still reach the caller.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/RepeatScheduler.h"

#include <limits>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Tasks::Core::RepeatScheduler;
using Foundation::ArgumentOutOfRangeException;
using Foundation::Date;

std::optional<Date> RepeatDates::NextAfter(const Tasks::Core::RepeatRule& rule, Date after)
{
    try {
        return RepeatScheduler::NextAfter(rule, after);
    } catch (const ArgumentOutOfRangeException&) {
        return std::nullopt;
    }
}

bool RepeatDates::HasEnded(const Tasks::Core::RepeatRule& rule, std::int64_t occurrence, Date after)
{
    // An occurrence number that cannot grow has no successor.
    if (occurrence == std::numeric_limits<std::int64_t>::max())
        return true;
    try {
        return RepeatScheduler::HasEnded(rule, occurrence, after);
    } catch (const ArgumentOutOfRangeException&) {
        // A schedule that runs out of calendar has no further date, which for the caller is the
        // same as having ended.
        return true;
    }
}

std::optional<Tasks::Core::InstancePlan> RepeatDates::Materialize(const Tasks::Core::SeriesState& series, Date today)
{
    try {
        return RepeatScheduler::Materialize(series, today);
    } catch (const ArgumentOutOfRangeException&) {
        // RepeatInstances::Plan reads this as no copy being due.
        return std::nullopt;
    }
}

std::optional<Date> RepeatDates::ShiftDeadline(Date deadline, std::optional<Date> oldWhen, Date fallback,
                                               Date newWhen)
{
    try {
        return RepeatScheduler::ShiftDeadline(deadline, oldWhen, fallback, newWhen);
    } catch (const ArgumentOutOfRangeException&) {
        // RepeatInstances::BuildCopy then makes the copy without a deadline.
        return std::nullopt;
    }
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
