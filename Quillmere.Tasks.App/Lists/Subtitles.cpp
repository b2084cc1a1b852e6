/*
 * Finds the subtitle of a to-do or project row by looking up its project's or area's title in maps
 * the caller has already read. The public methods check their maps and choose which id counts;
 * TitleIn does the lookup for them all.
 */
#include "Quillmere.Tasks.App/Lists/Subtitles.h"

#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::App {

namespace {

template <typename Map> std::optional<QString> TitleIn(const Map& rows, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    // The title is trimmed only to test for blankness; a title with surrounding spaces is returned
    // as stored.
    const auto found = rows.constFind(*id);
    if (found == rows.constEnd() || !found->Title || found->Title->trimmed().isEmpty())
        return std::nullopt;
    return found->Title;
}

} // namespace

std::optional<QString> Subtitles::ForTodo(const Sync::Client::TodoRow& row, const ProjectsById* projects)
{
    // Checked before the row is looked at, so a null map fails even for a to-do without a project.
    if (!projects)
        throw Foundation::ArgumentNullException(QStringLiteral("projects"));
    return TitleIn(*projects, row.ProjectId);
}

std::optional<QString> Subtitles::ForTodo(const Sync::Client::TodoRow& row, const ProjectsById* projects,
                                          const AreasById* areas)
{
    if (!projects)
        throw Foundation::ArgumentNullException(QStringLiteral("projects"));
    if (!areas)
        throw Foundation::ArgumentNullException(QStringLiteral("areas"));
    // A to-do in an unknown or untitled project shows nothing rather than its area.
    if (row.ProjectId)
        return TitleIn(*projects, row.ProjectId);
    return TitleIn(*areas, row.AreaId);
}

std::optional<QString> Subtitles::ForProject(const Sync::Client::ProjectRow& project, const AreasById* areas)
{
    if (!areas)
        throw Foundation::ArgumentNullException(QStringLiteral("areas"));
    return TitleIn(*areas, project.AreaId);
}

} // namespace Quillmere::Tasks::App
