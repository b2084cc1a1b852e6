#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::App::Controls {

// The date patterns of the UI cultures that Qt's locale data does not give in the form the program
// uses: the month-day pattern ("MMMM d" in English, "d MMMM" in Russian) and the year-month pattern
// ("MMMM yyyy"). Day and month names come from the culture (Qt's locale data).
struct CulturePatterns {
    QString MonthDay;
    QString YearMonth;

    bool operator==(const CulturePatterns&) const = default;
};

class CultureFormats {
public:
    // The patterns of a culture by its name; the invariant patterns for any culture outside the table.
    static const CulturePatterns& PatternsOf(const Foundation::Culture& culture);

    // Formats a date by a pattern of "d", "dd", "ddd", "dddd", "M", "MM", "MMM", "MMMM", "yy", "yyyy",
    // quoted literals ('...') and other characters copied as they are. Month names take the genitive
    // form when the pattern has a day number, the nominative form otherwise.
    static QString Format(Foundation::Date date, QStringView pattern, const Foundation::Culture& culture);

    // The culture of the UI language in effect (QLocale's default), the invariant culture when it is not
    // one of the five UI cultures.
    static const Foundation::Culture& Current();
};

} // namespace Quillmere::Tasks::App::Controls
