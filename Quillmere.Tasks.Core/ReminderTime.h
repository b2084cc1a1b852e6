#pragma once

#include "Quillmere.Foundation/Culture.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// Reads a typed reminder time into the stored form "HH:mm" (two-digit hour 00-23, colon, two-digit minute).
class ReminderTime {
public:
    // Accepts, after trimming: 3 or 4 digits as hours and minutes ("930", "0745"); the culture-neutral
    // forms "H:mm", "HH:mm", "H", "HHmm", "Hmm" and the 12-hour forms "h:mm tt", "h tt", "h:mmtt", "htt"
    // with "AM" or "PM" in any case ("9:30 PM", "9pm"); otherwise the culture's own time formats. Seconds
    // are dropped. None for absent, blank or unreadable text. Absent culture:
    // ArgumentNullException("culture").
    static std::optional<QString> Parse(const QString& text, const Quillmere::Foundation::Culture* culture);
};

} // namespace Quillmere::Tasks::Core
