/*
 * Plans taking a to-do out of its project or area as a single placement change, with the old
 * placement as its inverse.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/PlacementCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

std::optional<FieldChange> PlacementCommands::RemoveParent(const TodoRow* row,
                                                           const std::optional<QString>& projectAreaId)
{
    if (!row)
        throw Foundation::ArgumentNullException(QStringLiteral("row"));
    if (!row->ProjectId && !row->AreaId)
        return std::nullopt;
    // The project decides when there is one: leaving a project in area a1 gives area a1, while
    // leaving an area directly gives none. The heading is cleared as well, since it belongs to the
    // project.
    const TodoPlacement next{std::nullopt, std::nullopt, row->ProjectId ? projectAreaId : std::nullopt, row->Rank};
    const TodoPlacement current{row->ProjectId, row->HeadingId, row->AreaId, row->Rank};
    return FieldChange{row->Id,
                       {{QStringLiteral("placement"), FieldJson::Of(next)}},
                       {{QStringLiteral("placement"), FieldJson::Of(current)}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
