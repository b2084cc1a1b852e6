/*
 * Tracks which to-dos carry the new mark in Today, using three sets of ids that belong to one
 * baseline of day and seen-on text. Refresh and ObserveDepartures look at the whole list and
 * rebind when the baseline changes, while Observe and ConsumeDepartures handle single ids and
 * refuse to work on a different baseline. An id that was new and stops being so moves to the
 * viewed set, which keeps it unmarked until the next rebind.
 */
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::TodoRow;

bool TodayNewMarks::MarkViewed(const QString& todoId)
{
    // The id stays in the current set, since the row itself is still new; the viewed set is what
    // keeps later refreshes from marking it again.
    if (!m_marked.remove(todoId))
        return false;
    m_viewed.insert(todoId);
    return true;
}

void TodayNewMarks::Refresh(const QList<TodoRow>* rows, Foundation::Date today, const std::optional<QString>& seenOn)
{
    // Observing must come first, because a changed baseline clears the viewed set before the
    // departures are added to it.
    for (const QString& id : ObserveDepartures(rows, today, seenOn))
        m_viewed.insert(id);
    m_marked = m_current;
    m_marked.subtract(m_viewed);
}

bool TodayNewMarks::Observe(const QString& todoId, const TodoRow* row, Foundation::Date today,
                            const std::optional<QString>& seenOn)
{
    if (!m_bound || m_day != today || m_seenOn != seenOn)
        return false;
    // A row still in Today also departs when it is no longer new, for instance once completed. An
    // id that was not current changes nothing here.
    if (row && IsNew(*row, today.ToIso(), seenOn)) {
        m_current.insert(todoId);
        if (!m_viewed.contains(todoId))
            m_marked.insert(todoId);
    } else if (m_current.remove(todoId)) {
        // A departure: viewed for the rest of the baseline.
        m_viewed.insert(todoId);
        m_marked.remove(todoId);
    }
    return true;
}

QStringList TodayNewMarks::ObserveDepartures(const QList<TodoRow>* rows, Foundation::Date today,
                                             const std::optional<QString>& seenOn)
{
    if (!rows)
        throw Foundation::ArgumentNullException(QStringLiteral("rows"));
    if (!m_bound || m_day != today || m_seenOn != seenOn) {
        m_bound = true;
        m_day = today;
        m_seenOn = seenOn;
        m_viewed.clear();
        m_current.clear();
    }
    const QString todayIso = today.ToIso();
    QSet<QString> current;
    for (const TodoRow& row : *rows)
        if (IsNew(row, todayIso, seenOn))
            current.insert(row.Id);
    QStringList departures;
    for (const QString& id : std::as_const(m_current))
        if (!current.contains(id))
            departures.append(id);
    // A QSet has no defined iteration order, so the sort makes the answer repeatable.
    std::sort(departures.begin(), departures.end());
    m_current = std::move(current);
    return departures;
}

bool TodayNewMarks::ConsumeDepartures(const QStringList& ids, Foundation::Date today,
                                      const std::optional<QString>& seenOn)
{
    if (!m_bound || m_day != today || m_seenOn != seenOn)
        return false;
    for (const QString& id : ids) {
        m_viewed.insert(id);
        m_marked.remove(id);
    }
    return true;
}

bool TodayNewMarks::IsNew(const TodoRow& row, const QString& todayIso, const std::optional<QString>& seenOn)
{
    if (!seenOn || row.Status != u"open" || row.Trashed || row.Deleted)
        return false;
    // The earliest of the dates that put the row into Today; "someday" and malformed texts put it nowhere.
    std::optional<QString> earliest;
    // With seen-on the 10th and today the 12th, a When date of the 9th and a deadline of the 12th
    // give the 9th, so the row is not new; without that When date the 12th counts and it is.
    for (const std::optional<QString>* date : {&row.WhenDate, &row.Deadline}) {
        if (!*date || (*date)->size() != 10 || QString::compare(**date, todayIso, Qt::CaseSensitive) > 0)
            continue;
        if (!earliest || QString::compare(**date, *earliest, Qt::CaseSensitive) < 0)
            earliest = **date;
    }
    return earliest && QString::compare(*earliest, *seenOn, Qt::CaseSensitive) > 0;
}

} // namespace Quillmere::Tasks::App::Views
