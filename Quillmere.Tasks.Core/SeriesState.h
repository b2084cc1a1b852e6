#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/RepeatRule.h"

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Core {

// One repeat series as the instance builder sees it. Compared by value.
struct SeriesState {
    RepeatRule Rule;
    // The occurrence number of the newest instance.
    std::int32_t LastOccurrence = 0;
    // The date of the newest instance.
    std::optional<Foundation::Date> LastDate;
    // The day the newest instance was completed.
    std::optional<Foundation::Date> LastCompletedOn;
    bool HasOpenInstance = false;
    bool Stopped = false;

    bool operator==(const SeriesState&) const = default;
};

} // namespace Quillmere::Tasks::Core
