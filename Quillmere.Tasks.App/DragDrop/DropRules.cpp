/*
 * Translates drop types between the list and the shared command rules, and leaves the decisions to
 * DropCommandRules. Targets are copied field by field with their view passed through SharedView,
 * and sidebar answers are translated back.
 */
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"

#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"

namespace Quillmere::Tasks::App::Views::DragDrop {

namespace Commands = Sync::Client::Commands;

Commands::DropListView DropRules::SharedView(RowView view)
{
    const int value = static_cast<int>(view);
    // Views are converted by number, so both enums must keep the same numbering. A new RowView
    // member numbered beyond Repeating would give -1 until this range is widened.
    if (value < static_cast<int>(RowView::Inbox) || value > static_cast<int>(RowView::Repeating))
        return static_cast<Commands::DropListView>(-1);
    return static_cast<Commands::DropListView>(value);
}

Commands::DropListTarget DropRules::SharedTarget(const DropTarget& target)
{
    Commands::DropListTarget shared;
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

bool DropRules::Accepts(RowView view, const DropTarget& target)
{
    // The showing list's view and the target's own view are mapped separately, because the rules
    // receive both.
    const Commands::DropListTarget shared = SharedTarget(target);
    return Commands::DropCommandRules::Accepts(SharedView(view), &shared);
}

std::optional<SidebarDropTarget> DropRules::SidebarTarget(const std::optional<QString>& key)
{
    const std::optional<Commands::DropSidebarTarget> shared = Commands::DropCommandRules::SidebarTarget(key);
    if (!shared)
        return std::nullopt;
    // The way back also goes by number and depends on the same matching order.
    return SidebarDropTarget{static_cast<RowView>(static_cast<int>(shared->View)), shared->Id};
}

} // namespace Quillmere::Tasks::App::Views::DragDrop
