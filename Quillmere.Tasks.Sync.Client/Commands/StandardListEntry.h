#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// One entry of a standard list snapshot: a group header or a to-do. It carries keys, kinds and
// invariant dates only; the lists turn them into display text.
struct StandardListEntry {
    // A header's group key ("day:yyyy-MM-dd", "month:yyyy-MM", "overdue", "today", "repeating"), or
    // the to-do's id.
    QString Key;
    // "day", "month", "overdue", "today" or "repeating" for headers; "todo" for to-dos.
    QString Kind;
    std::optional<TodoRow> Todo;
    std::optional<ProjectRow> Project;
    std::optional<QString> Title;
    std::optional<double> Fraction;
    std::optional<QString> ProjectId;
    std::optional<QString> Icon;
    // A date as "yyyy-MM-dd".
    std::optional<QString> Date;
    // The capsule of the row: "date", "weekday" or "ended".
    std::optional<QString> Capsule;
    // The title of the to-do's project or area.
    std::optional<QString> Subtitle;
    std::int32_t Count = 0;
    // The open to-do is due today (dated or due on or before today).
    bool IsToday = false;
    // The repeat state of a to-do that belongs to a series.
    std::optional<SeriesSnapshot> Series;
    bool DeadlineWaiting = false;

    bool operator==(const StandardListEntry&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
