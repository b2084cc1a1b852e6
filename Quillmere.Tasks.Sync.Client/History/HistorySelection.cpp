/*
 * Remembers which rows to select after a replay has changed the list. Capture fixes the targets
 * and ranks the other visible rows; Resolve later tests both against the rows then present. Rows
 * match by kind and id together, except in the search for hidden ids.
 */
#include "Quillmere.Tasks.Sync.Client/History/HistorySelection.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::History {

HistorySelection HistorySelection::Capture(const QList<HistoryRow>& visible, const QList<HistoryRow>& selected,
                                           const QStringList& affected, bool backwards)
{
    // Affected ids the list does not show yet (a new or restored to-do) are the targets; only the id
    // counts here, whatever the kind of the visible row.
    QList<HistoryRow> hidden;
    for (const QString& id : affected) {
        const bool shown = std::any_of(visible.begin(), visible.end(),
                                       [&](const HistoryRow& row) { return row.Id == id; });
        if (!shown)
            hidden.append(HistoryRow{QStringLiteral("todo"), id});
    }

    HistorySelection selection;
    // When no affected id is hidden, the current selection becomes the target, even where it
    // differs from the affected ids.
    selection.Targets = hidden.isEmpty() ? selected : hidden;
    if (selection.Targets.isEmpty())
        return selection;

    const auto isTarget = [&](const HistoryRow& row) { return selection.Targets.contains(row); };

    qsizetype start = visible.size();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (!isTarget(visible[i]))
            continue;
        start = i;
        if (!backwards)
            break;
    }

    // Neighbours are taken downwards from start, then upwards. With rows A B C D and targets A and
    // C, forwards starts at A and gives B, D; backwards starts at C and gives D, B. With no
    // visible target, start equals the list size, so only the upward pass adds rows, beginning
    // with the last.
    for (qsizetype i = start; i < visible.size(); ++i) {
        if (!isTarget(visible[i]))
            selection.Neighbors.append(visible[i]);
    }
    for (qsizetype i = start - 1; i >= 0; --i) {
        if (!isTarget(visible[i]))
            selection.Neighbors.append(visible[i]);
    }
    return selection;
}

QList<HistoryRow> HistorySelection::Resolve(const QList<HistoryRow>& present) const
{
    QList<HistoryRow> found;
    for (const HistoryRow& target : Targets) {
        if (present.contains(target))
            found.append(target);
    }
    if (!found.isEmpty())
        return found;
    for (const HistoryRow& neighbor : Neighbors) {
        if (present.contains(neighbor))
            return {neighbor};
    }
    return {};
}

} // namespace Quillmere::Tasks::Sync::Client::History
