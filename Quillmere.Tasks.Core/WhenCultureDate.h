#pragma once

#include "Quillmere.Foundation/Culture.h"

#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Core {

// A day and month read from a culture's date text, with the year when one was written.
struct WhenCultureDateReading {
    int Month = 0;
    int Day = 0;
    // The year as written: four digits, or a one- or two-digit year taken as 2000-2049 or 1950-1999.
    std::optional<int> Year;
    // True when the year was written with four digits.
    bool FullYear = false;

    bool operator==(const WhenCultureDateReading&) const = default;
};

// Reads a date typed in a culture's conventions; the last step of the When parser.
//
// The accepted forms are a deliberate subset of what a culture's date patterns allow:
// - Two or three numeric parts in the culture's day/month/year order (with the year left out when there
//   are two parts: day.month or month/day). A leading four-digit part always means year-month-day.
// - A month word with a day, and optionally a year: "5 May", "May 5", "5 May 2025", "May 5, 2025",
//   "2025 May 5". Month words are the culture's full, abbreviated and genitive names (abbreviated
//   genitive too), matched whole and ignoring case, "ё" read as "е", a trailing "." allowed.
// - Parts are separated by white space with at most one of "/", ".", "-" or "," among it; one "." may
//   end the text ("31.12.").
// - A time of day "H:mm" or "H:mm:ss" may follow the date after white space; it is checked and ignored.
// - Numbers are ASCII digits: days and months one or two digits, years one, two or four digits.
// - Day and month must make a real date: with the year written, in that year; without it, in a leap
//   year (so "2/29" is read, and the caller places it in a concrete year).
// The culture's conventions are tried first; when they give no date, the invariant culture's
// (month/day/year order, English month words) are tried.
class WhenCultureDate {
public:
    static std::optional<WhenCultureDateReading> Read(QStringView text, const Foundation::Culture& culture);
};

} // namespace Quillmere::Tasks::Core
