#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The titles and capsules of dated sections.
class DeadlineSections {
public:
    // The full month name in today's year, else the date in the year-month pattern. A null culture fails
    // with ArgumentNullException ("culture").
    static QString MonthTitle(Foundation::Date date, Foundation::Date today, const Foundation::Culture* culture);

    // The capsule of a future When date: none for no date or a date not after today; the abbreviated day
    // name 1 to 6 days ahead; the short month and day 7 or more days ahead. A null row or culture fails
    // with ArgumentNullException ("row", "culture").
    static std::optional<QString> Capsule(const Sync::Client::TodoRow* row, Foundation::Date today,
                                          const Foundation::Culture* culture);
    static std::optional<QString> Capsule(const Sync::Client::TodoRow& row, Foundation::Date today,
                                          const Foundation::Culture* culture)
    {
        return Capsule(&row, today, culture);
    }

    // The "yyyy-MM-dd" date of a text, or none.
    static std::optional<Foundation::Date> Date(const std::optional<QString>& text);
};

} // namespace Quillmere::Tasks::App
