#pragma once

#include "Quillmere.Tasks.Sync.Client/History/HistoryRow.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Quillmere::Tasks::Sync::Client::History {

// Which rows a list selects after an undo or redo step: the rows the step was about when they
// exist after the replay, else the nearest surviving row. Pure and immutable.
struct HistorySelection {
    // The rows to select, all of them, when they exist.
    QList<HistoryRow> Targets;
    // Fallback rows, most preferred first; the first present one is selected when no target is.
    QList<HistoryRow> Neighbors;

    // Records the selection when a step is recorded. visible: the rows shown now, in display order;
    // selected: the rows selected now; affected: the ids the step touches; backwards: the fallback
    // search starts from the last visible target instead of the first. Never fails.
    static HistorySelection Capture(const QList<HistoryRow>& visible, const QList<HistoryRow>& selected,
                                    const QStringList& affected, bool backwards);

    // What to select among the rows that exist after the replay: every present target, or else the
    // first present neighbour, or nothing.
    QList<HistoryRow> Resolve(const QList<HistoryRow>& present) const;

    bool operator==(const HistorySelection&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::History
