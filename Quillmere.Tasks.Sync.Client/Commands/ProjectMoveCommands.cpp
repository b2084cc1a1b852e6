/*
 * Lists the areas a project can move to and plans the move itself. Move rejects moves that change
 * nothing or have no live target, finds the greatest order key in the target group, and builds a
 * placement after it, with the old area and key as the inverse. It works only on the rows passed
 * in, so they should be current.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ProjectMoveCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

QList<std::optional<QString>> ProjectMoveCommands::Destinations(const QList<AreaRow>& areas)
{
    QList<std::optional<QString>> ids{std::nullopt};
    for (const AreaRow& area : areas) {
        if (!area.Trashed && !area.Deleted)
            ids.append(area.Id);
    }
    return ids;
}

std::optional<FieldChange> ProjectMoveCommands::Move(const ProjectRow* project, const QList<ProjectRow>& projects,
                                                     const QList<AreaRow>& areas, const std::optional<QString>& areaId,
                                                     QChar rankDigit)
{
    if (!project)
        throw Foundation::ArgumentNullException(QStringLiteral("project"));
    // Absent areas compare equal, so moving a project without an area to no area also plans
    // nothing.
    if (project->AreaId == areaId || project->Trashed || project->Deleted)
        return std::nullopt;
    if (areaId && std::none_of(areas.begin(), areas.end(), [&](const AreaRow& area) {
            return area.Id == *areaId && !area.Trashed && !area.Deleted;
        }))
        return std::nullopt;

    QString last;
    for (const ProjectRow& other : projects) {
        // Skipping the project by id keeps its own key from serving as the neighbour, even if the
        // list already shows it in the target area.
        if (other.Id == project->Id || other.AreaId != areaId || other.Trashed || other.Deleted ||
            !ListOrder::Orderable(other.Rank))
            continue;
        if (last.isNull() || QString::compare(last, *other.Rank, Qt::CaseSensitive) < 0)
            last = *other.Rank;
    }
    // With no orderable key in the group, last is still null and both bounds are open.
    const ProjectPlacement placement{areaId, Sync::Core::Rank::Between(last, QString(), rankDigit)};
    // Area and key travel in one field, so undoing the move restores the old position together
    // with the old area.
    return FieldChange{
        project->Id,
        {{QStringLiteral("project_placement"), FieldJson::Of(placement)}},
        {{QStringLiteral("project_placement"), FieldJson::Of(ProjectPlacement{project->AreaId, project->Rank})}}};
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
