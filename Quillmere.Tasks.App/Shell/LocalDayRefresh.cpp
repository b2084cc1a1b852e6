/*
 * Compares the local date and time zone of each tick with those kept from the tick before and then
 * replaces them.
 */
#include "Quillmere.Tasks.App/Shell/LocalDayRefresh.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"

namespace Quillmere::Tasks::App {

namespace {

// Compares moments and offsets in order; abbreviations are left out, so a mere renaming is no
// change.
bool SameTransitions(const QTimeZone::OffsetDataList& a, const QTimeZone::OffsetDataList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].atUtc != b[i].atUtc || a[i].offsetFromUtc != b[i].offsetFromUtc ||
            a[i].standardTimeOffset != b[i].standardTimeOffset || a[i].daylightTimeOffset != b[i].daylightTimeOffset)
            return false;
    }
    return true;
}

} // namespace

bool LocalDayRefresh::RulesDiffer(const QTimeZone& before, const QTimeZone& after, const QDateTime& around)
{
    if (before.isValid() != after.isValid())
        return true;
    // Needed besides the transitions: two zones with fixed offsets have none, so their lists would
    // match even at +1 and +2 hours.
    if (before.standardTimeOffset(around) != after.standardTimeOffset(around) ||
        before.offsetFromUtc(around) != after.offsetFromUtc(around))
        return true;
    const QDateTime from = around.addYears(-1);
    const QDateTime to = around.addYears(1);
    return !SameTransitions(before.transitions(from, to), after.transitions(from, to));
}

bool LocalDayRefresh::Tick(const Foundation::TimeProvider* time)
{
    if (!time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    const QTimeZone zone = time->LocalTimeZone();
    const QDateTime now = time->UtcNow().ToQDateTime();
    const Foundation::Date date = *Foundation::Date::FromQDate(now.toTimeZone(zone).date());

    bool changed = false;
    // Cheapest test first; the rules are compared only when date and id are equal.
    if (m_date) {
        if (date != *m_date) {
            changed = true;
        } else if (QString::fromLatin1(zone.id()).compare(QString::fromLatin1(m_zone.id()), Qt::CaseInsensitive) != 0) {
            changed = true;
        } else {
            changed = RulesDiffer(m_zone, zone, now);
        }
    }
    // Stored on every tick, so a change is reported once: ticks at 23:59, 00:00 and 00:01 answer
    // false, true, false after an earlier tick that day.
    m_date = date;
    m_zone = zone;
    return changed;
}

} // namespace Quillmere::Tasks::App
