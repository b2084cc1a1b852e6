#pragma once

#include "Quillmere.Foundation/Date.h"

#include <cstdint>

namespace Quillmere::Tasks::Core {

// The next instance of a series to create: its occurrence number and date. Compared by value.
struct InstancePlan {
    std::int32_t Occurrence = 0;
    Foundation::Date Date;

    bool operator==(const InstancePlan&) const = default;
};

} // namespace Quillmere::Tasks::Core
