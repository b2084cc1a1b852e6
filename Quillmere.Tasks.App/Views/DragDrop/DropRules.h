#pragma once

#include "Quillmere.Tasks.App/Views/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropSidebarTarget.h"

namespace Quillmere::Tasks::App::Views::DragDrop {

// The bridge between the list's drop types and the store's.
class DropRules {
public:
    // The store's view of the same member (both number their members alike).
    static Sync::Client::Commands::DropListView SharedView(RowView view);
    // The same members, the view mapped.
    static Sync::Client::Commands::DropListTarget SharedTarget(const DropTarget& target);
    static Sync::Client::Commands::DropSidebarTarget SharedTarget(const SidebarDropTarget& target);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
