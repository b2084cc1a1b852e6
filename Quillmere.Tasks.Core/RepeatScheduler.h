#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/InstancePlan.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"
#include "Quillmere.Tasks.Core/SeriesState.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Core {

// The date arithmetic of repeat rules. Stateless and pure; safe from any thread.
//
// Dates past 9999-12-31 are never produced: arithmetic that would pass it fails with
// ArgumentOutOfRangeException "The added or subtracted value results in an un-representable DateTime.",
// and so does a weekly walk that reaches that day without finding a date.
class RepeatScheduler {
public:
    // The rule's next date strictly after `after`, or none when the rule gives no date within its search
    // window (400 years for months and years).
    static std::optional<Foundation::Date> NextAfter(const RepeatRule& rule, Foundation::Date after);

    // False when EndAfter is less than occurrence or EndOn is before date.
    static bool Allows(const RepeatRule& rule, std::int64_t occurrence, Foundation::Date date);

    // True when the rule has no date after `after`, or that date is not allowed as occurrence + 1.
    static bool HasEnded(const RepeatRule& rule, std::int64_t occurrence, Foundation::Date after);

    // Up to count coming dates after `after`, numbered from 1 for the end conditions.
    static QList<Foundation::Date> Preview(const RepeatRule& rule, Foundation::Date after, int count);

    // The plan of the instance after the newest one. After completion the date counts from
    // lastCompletedOn (none without it); on a schedule it follows lastDate (or today), skipping dates
    // before today. None when the rule gives no date, the end conditions refuse it, or the occurrence
    // number would pass the 32-bit range.
    static std::optional<InstancePlan> Next(const RepeatRule& rule, std::int32_t lastOccurrence,
                                            std::optional<Foundation::Date> lastDate,
                                            std::optional<Foundation::Date> lastCompletedOn, Foundation::Date today);

    // The next instance of a series: none while an instance is open, once the series is stopped, or
    // before its newest instance was completed; otherwise Next.
    static std::optional<InstancePlan> Materialize(const SeriesState& series, Foundation::Date today);

    // Moves a deadline by as many days as the When date moved (from oldWhen, or fallback without it,
    // to newWhen).
    static Foundation::Date ShiftDeadline(Foundation::Date deadline, std::optional<Foundation::Date> oldWhen,
                                          Foundation::Date fallback, Foundation::Date newWhen);
};

} // namespace Quillmere::Tasks::Core
