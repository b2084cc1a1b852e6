#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Sidebar.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarDropZone.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarOrderChange.h"
#include "Quillmere.Tasks.Sync.Client/ProjectRow.h"

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Plans a drop in the sidebar: an area among the areas, or a project before or after another
// project, into an area, or before or after an area row. Nothing is read or written; keys, ids and
// ranks compare ordinally.
class SidebarOrderCommands {
public:
    // The changes for dropping the row with draggedKey on the row with targetKey, or none when the
    // drop is not allowed or changes nothing. collapsedAreas may be null (nothing collapsed).
    // A null sidebar fails with ArgumentNullException ("sidebar").
    static std::optional<SidebarOrderChange> Move(const Sidebar* sidebar, const QString& draggedKey,
                                                  const QString& targetKey, SidebarDropZone zone, QChar rankDigit,
                                                  const QSet<QString>* collapsedAreas);

    // Move for a dragged project; projects are all the sidebar's projects in sidebar order.
    // A null sidebar fails with ArgumentNullException ("sidebar").
    static std::optional<SidebarOrderChange> MoveProject(const Sidebar* sidebar, const QList<ProjectRow>& projects,
                                                         const ProjectRow& dragged, const QString& targetKey,
                                                         SidebarDropZone zone, QChar rankDigit,
                                                         const QSet<QString>* collapsedAreas);

    // The "project_placement" change that puts the project into the area (none: no area) at rank.
    static FieldChange PlacementChange(const ProjectRow& project, const std::optional<QString>& areaId,
                                       const QString& rank);

    // New ranks for a list in its new order after the item at index moved: one pair (rank, index)
    // when the neighbours leave room, otherwise fresh ranks for the whole list, one pair per index.
    static QList<std::pair<QString, qsizetype>> Ranks(const QList<std::optional<QString>>& ranks, qsizetype index,
                                                      QChar rankDigit);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
