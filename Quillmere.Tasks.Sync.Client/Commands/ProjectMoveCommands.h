#pragma once

#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Moves a project between areas. Nothing is read or written.
class ProjectMoveCommands {
public:
    // None (no area) first, then the id of every live area in the given order.
    static QList<std::optional<QString>> Destinations(const QList<AreaRow>& areas);

    // The project placed at the end of the target area (none = no area), after the last live project
    // already there with a key Rank can order. None when the project is already there, is trashed or
    // deleted, or the area is not a live one of the given areas. Null project:
    // ArgumentNullException("project").
    static std::optional<FieldChange> Move(const ProjectRow* project, const QList<ProjectRow>& projects,
                                           const QList<AreaRow>& areas, const std::optional<QString>& areaId,
                                           QChar rankDigit);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
