#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App::Views {

// Which to-dos carry Today's new mark: those whose earliest date that put them into Today lies after the
// day the user acknowledged (seen-on). A to-do loses its mark for the rest of the baseline (one day and
// one seen-on text) once the user acts on it or it leaves Today; coming back does not mark it again.
//
// Plain sets without a lock: each object is used from one thread only (the list's on the UI thread, the
// shell's departure observer on the writer thread).
class TodayNewMarks {
public:
    // Unmarks a marked to-do and remembers it as viewed: true; false when it was not marked.
    bool MarkViewed(const QString& todoId);

    // Observes the rows, counts the departures as viewed and marks the new rows that were not viewed.
    // A null list fails with ArgumentNullException ("rows").
    void Refresh(const QList<Sync::Client::TodoRow>* rows, Foundation::Date today,
                 const std::optional<QString>& seenOn);
    void Refresh(const QList<Sync::Client::TodoRow>& rows, Foundation::Date today, const std::optional<QString>& seenOn)
    {
        Refresh(&rows, today, seenOn);
    }

    // Observes one to-do as Refresh would with every other row as it last observed them: its row now, or
    // none when it is no longer in Today. False, changing nothing, when not bound to that day and seen-on
    // (Refresh must then observe every row).
    bool Observe(const QString& todoId, const Sync::Client::TodoRow* row, Foundation::Date today,
                 const std::optional<QString>& seenOn);

    // Rebinds to (today, seen-on) when either changed (forgetting viewed and current ids), takes the new
    // rows as the current ids and answers the ids that were new at the last observation and are not any
    // more, in ordinal order. A null list fails with ArgumentNullException ("rows").
    QStringList ObserveDepartures(const QList<Sync::Client::TodoRow>* rows, Foundation::Date today,
                                  const std::optional<QString>& seenOn);
    QStringList ObserveDepartures(const QList<Sync::Client::TodoRow>& rows, Foundation::Date today,
                                  const std::optional<QString>& seenOn)
    {
        return ObserveDepartures(&rows, today, seenOn);
    }

    // When bound to that same day and seen-on text: the ids count as viewed and lose their marks, true.
    // Otherwise nothing happens: false.
    bool ConsumeDepartures(const QStringList& ids, Foundation::Date today, const std::optional<QString>& seenOn);

    bool IsMarked(const QString& todoId) const { return m_marked.contains(todoId); }
    const QSet<QString>& MarkedIds() const { return m_marked; }

    // Whether the row is new against seen-on: open, live, and the smallest of its When date and deadline
    // that is a "yyyy-MM-dd" text not after today is after seen-on (all ordinal). False without seen-on.
    static bool IsNew(const Sync::Client::TodoRow& row, const QString& todayIso, const std::optional<QString>& seenOn);

private:
    QSet<QString> m_marked;
    QSet<QString> m_current;
    QSet<QString> m_viewed;
    bool m_bound = false;
    Foundation::Date m_day;
    std::optional<QString> m_seenOn;
};

} // namespace Quillmere::Tasks::App::Views
