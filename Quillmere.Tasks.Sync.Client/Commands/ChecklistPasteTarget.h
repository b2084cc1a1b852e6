#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Where pasted checklist lines land.
struct ChecklistPasteTarget {
    QString TodoId;
    // The id of the first pasted line: the existing item's id when pasting into an item, otherwise a
    // new id made by the caller.
    QString FirstId;
    // The item whose text the first line replaces, or none.
    std::optional<QString> ExistingId;
    // Without an existing item: the item after which the new lines go; none for the top.
    std::optional<QString> AfterId;

    bool operator==(const ChecklistPasteTarget&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
