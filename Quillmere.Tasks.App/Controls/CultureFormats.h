#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <QString>
#include <QStringView>

namespace Quillmere::Tasks::App::Controls {

// The date patterns of the UI cultures that Qt's locale data does not give in the form the program
// uses: the month-day pattern ("MMMM d" in English, "d MMMM" in Russian) and the year-month pattern
// ("MMMM yyyy"), the short date and time patterns ("M/d/yyyy", "h:mm tt" in English) and the first
// day of the week (Sunday 0 .. Saturday 6). Day and month names come from the culture (Qt's locale
// data).
struct CulturePatterns {
    QString MonthDay;
    QString YearMonth;
    QString ShortDate;
    QString ShortTime;
    int FirstDayOfWeek = 0;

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

    // The first day of the culture's week, Sunday 0 .. Saturday 6.
    static int FirstDayOfWeek(const Foundation::Culture& culture) { return PatternsOf(culture).FirstDayOfWeek; }
    // The date in the culture's short date pattern ("3/5/2026", "05.03.2026").
    static QString ShortDate(Foundation::Date date, const Foundation::Culture& culture)
    {
        return Format(date, PatternsOf(culture).ShortDate, culture);
    }
    // The date in the culture's month-day pattern ("March 5", "5 марта").
    static QString MonthDay(Foundation::Date date, const Foundation::Culture& culture)
    {
        return Format(date, PatternsOf(culture).MonthDay, culture);
    }

    // The culture of the UI language in effect (QLocale's default), the invariant culture when it is not
    // one of the five UI cultures.
    static const Foundation::Culture& Current();
};

} // namespace Quillmere::Tasks::App::Controls
