#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A sidebar entry rows are dropped on: a built-in list (Inbox, Today, Anytime, Someday, Trash; no
// id) or an entity (Project, Area, Person; its id).
struct DropSidebarTarget {
    DropListView View = DropListView::Inbox;
    std::optional<QString> Id;

    bool operator==(const DropSidebarTarget&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
