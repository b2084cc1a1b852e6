#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Core/WhenValue.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Core {

// Reads the When and deadline pickers' typed text: named days ("today", "tom", "we", "завтра",
// the culture's weekday names), a day of the month ("31"), counts ("in 2 weeks", "через 3 дня"),
// a day with a month word ("5 May", "may 5", "5 мая") and dates in the culture's conventions.
// Pure: a function of the text, today and the culture; safe from any thread.
class WhenParser {
public:
    // The text's reading, or none when it has none (empty, ambiguous, unreadable, or past
    // 9999-12-31). A null text reads as empty. A null culture fails with
    // ArgumentNullException("culture") before the text is looked at.
    static std::optional<WhenValue> Parse(const QString& text, Foundation::Date today,
                                          const Foundation::Culture* culture);

    // The first date strictly after date that falls on dayOfWeek (Sunday 0 .. Saturday 6): a Monday's
    // next Monday is a week later. A day of week outside 0..6 fails with
    // ArgumentOutOfRangeException("dayOfWeek"); a result past 9999-12-31 fails with the date range error.
    static Foundation::Date Next(Foundation::Date date, int dayOfWeek);

    // The comparable form of typed text and of names: trimmed, lower-cased with culture-neutral rules,
    // "ё" as "е", trailing dots removed.
    static QString Normalize(const QString& text);
};

} // namespace Quillmere::Tasks::Core
