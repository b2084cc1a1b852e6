#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include <QList>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The planned change of a tag's shortcut key.
struct TagShortcutChange {
    bool Valid = false;                      // the requested shortcut is acceptable
    QList<FieldChange> Changes;              // empty when not valid or nothing changes
    std::optional<TagRow> PreviousOwner;     // the other tag that had the shortcut and loses it

    bool operator==(const TagShortcutChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
