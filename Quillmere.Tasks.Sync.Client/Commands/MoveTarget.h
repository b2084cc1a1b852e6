#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/MoveKind.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// One destination of the "move" command.
struct MoveTarget {
    MoveKind Kind = MoveKind::Inbox;
    // The project, area or heading; none for the Inbox, Today and Someday.
    std::optional<QString> Id;
    // "Inbox", "Today", "Someday" for the built-in places; otherwise the row's title (empty when it has none).
    QString Title;
    // The project that owns a heading; none for every other kind.
    std::optional<QString> ProjectId;

    // The kind's word ("inbox", "today", "someday", "project", "area", "heading"), then ":" and the
    // id when there is one: "project:" + id, "inbox".
    QString Key() const;
    // The title alone.
    QString ToString() const { return Title; }

    bool operator==(const MoveTarget&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
