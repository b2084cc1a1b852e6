#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// When a to-do is scheduled: a day, "someday", or the evening of a day. Compared by value over its
// three members.
struct WhenValue {
    // The scheduled day; absent for "someday".
    std::optional<Foundation::Date> Date;
    bool Someday = false;
    // The evening of Date.
    bool Evening = false;

    static WhenValue OnDate(Foundation::Date date) { return WhenValue{date, false, false}; }
    static WhenValue EveningOf(Foundation::Date date) { return WhenValue{date, false, true}; }
    static WhenValue SomedayValue() { return WhenValue{std::nullopt, true, false}; }

    // The stored form of the when_date field: "someday", the date as "yyyy-MM-dd", or none.
    // Not part of equality.
    std::optional<QString> WhenDate() const;

    bool operator==(const WhenValue&) const = default;
};

} // namespace Quillmere::Tasks::Core
