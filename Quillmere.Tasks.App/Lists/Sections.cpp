/*
 * Picks a to-do's group key, a known project winning over a known area; ids missing from the maps
 * fall through to the empty key.
 */
#include "Quillmere.Tasks.App/Lists/Sections.h"

namespace Quillmere::Tasks::App {

QString Sections::SectionOf(const Sync::Client::TodoRow& row, const ProjectsById& projects, const AreasById& areas)
{
    if (row.ProjectId && projects.contains(*row.ProjectId))
        return QStringLiteral("project:") + *row.ProjectId;
    if (row.AreaId && areas.contains(*row.AreaId))
        return QStringLiteral("area:") + *row.AreaId;
    return QStringLiteral("");
}

} // namespace Quillmere::Tasks::App
