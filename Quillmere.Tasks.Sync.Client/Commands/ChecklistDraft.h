#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A line made by Enter that has no id yet; it is stored only once text is typed into it.
struct ChecklistDraft {
    QString TodoId;
    // The item it follows; none for the top of the checklist.
    std::optional<QString> AfterItemId;
    // Its order key, already chosen.
    QString Rank;

    bool operator==(const ChecklistDraft&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
