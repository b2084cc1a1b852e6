#pragma once

#include "Quillmere.Foundation/Date.h"

#include <QTimeZone>

#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::App {

// Tells the shell's day timer when the local day or the time-zone rules changed since the last
// tick. UI thread only.
class LocalDayRefresh {
public:
    // False on the first tick. Later: true when the local date differs from the last tick's; on the
    // same date, true when the zone's id differs (ordinal, ignoring case) or, with the same id, when
    // its rules differ: another standard offset now, or other transitions within a year either side
    // of now. A missing provider: ArgumentNullException ("time").
    bool Tick(const Foundation::TimeProvider* time);

    // Whether two zones with the same id keep different rules around the instant.
    static bool RulesDiffer(const QTimeZone& before, const QTimeZone& after, const QDateTime& around);

private:
    std::optional<Foundation::Date> m_date;
    QTimeZone m_zone;
};

} // namespace Quillmere::Tasks::App
