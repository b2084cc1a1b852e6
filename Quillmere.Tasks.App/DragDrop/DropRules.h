#pragma once

#include "Quillmere.Tasks.App/DragDrop/DropTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropSidebarTarget.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Views::DragDrop {

// The bridge between the list's drop types and the store's.
class DropRules {
public:
    // The store's view of the same member (both number their members alike); a value outside the
    // members gives -1, which no rule accepts.
    static Sync::Client::Commands::DropListView SharedView(RowView view);
    // The same members, the view mapped.
    static Sync::Client::Commands::DropListTarget SharedTarget(const DropTarget& target);
    static Sync::Client::Commands::DropSidebarTarget SharedTarget(const SidebarDropTarget& target);
    // Whether rows dragged in the list showing `view` may land at the target.
    static bool Accepts(RowView view, const DropTarget& target);
    // The sidebar entry of a sidebar key ("list:inbox", "project:" + id, ...), or none.
    static std::optional<SidebarDropTarget> SidebarTarget(const std::optional<QString>& key);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
