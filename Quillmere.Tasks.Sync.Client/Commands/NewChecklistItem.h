#pragma once

#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// One checklist line of a new to-do as the user typed it.
struct NewChecklistItem {
    QString Title;
    bool Checked = false;

    bool operator==(const NewChecklistItem&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
