/*
 * Translates drop targets from the list's types into the store's, with both target overloads
 * sending their view through SharedView.
 */
#include "Quillmere.Tasks.App/Views/DragDrop/DropRules.h"

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace Commands = Sync::Client::Commands;

Commands::DropListView DropRules::SharedView(RowView view)
{
    // The cast goes by number, so reordering or inserting a member in only one of the enums would
    // silently select another view.
    return static_cast<Commands::DropListView>(static_cast<int>(view));
}

Commands::DropListTarget DropRules::SharedTarget(const DropTarget& target)
{
    Commands::DropListTarget shared;
    // Fields are copied one by one; a field added to both types must be added here too.
    shared.View = SharedView(target.View);
    shared.GroupKey = target.GroupKey;
    shared.ProjectId = target.ProjectId;
    shared.AreaId = target.AreaId;
    shared.HeadingId = target.HeadingId;
    shared.GroupedToday = target.GroupedToday;
    shared.HasHiddenRows = target.HasHiddenRows;
    shared.Today = target.Today;
    return shared;
}

Commands::DropSidebarTarget DropRules::SharedTarget(const SidebarDropTarget& target)
{
    return Commands::DropSidebarTarget{SharedView(target.View), target.Id};
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
