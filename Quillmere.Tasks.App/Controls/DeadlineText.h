#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::App {

// The program's "today" and the short date texts of deadlines.
class DeadlineText {
public:
    // The local calendar date of the provider's local now: the one today of every list build, row
    // command, Quick Entry and the day tracking. A null provider fails with ArgumentNullException ("time").
    static Foundation::Date Today(const Foundation::TimeProvider* time);
    static Foundation::Date Today(const std::shared_ptr<Foundation::TimeProvider>& time) { return Today(time.get()); }

    // The date of a text in exactly the form "yyyy-MM-dd"; none for any other text.
    static std::optional<Foundation::Date> TryDate(const std::optional<QString>& text);
    static std::optional<Foundation::Date> TryDate(QStringView text);
    static std::optional<Foundation::Date> TryDate(const QString& text) { return TryDate(QStringView(text)); }

    // "Today", "Tomorrow", "3 days left", "2 days ago" within 30 days ahead and 60 days back; otherwise
    // the short month and day (this year) or month and year (another year). A null culture fails with
    // ArgumentNullException ("culture").
    static QString For(Foundation::Date deadline, Foundation::Date today, const Foundation::Culture* culture);
    // As For, but tomorrow reads as "1 day left" (a deadline being chosen).
    static QString ForDraft(Foundation::Date deadline, Foundation::Date today, const Foundation::Culture* culture);

    // The date in the culture's month-day pattern with the month shortened ("May 5", "5 мая").
    static QString MonthDay(Foundation::Date date, const Foundation::Culture& culture);
    // The pattern with every "MMMM" replaced by "MMM".
    static QString Abbreviated(const QString& pattern);
};

} // namespace Quillmere::Tasks::App
