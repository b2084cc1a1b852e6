/*
 * Supplies the building blocks for grouped lists: plain to-do entries, id lookups for projects and
 * areas, and their group headers. A project header takes its fraction from a ProjectFractions,
 * which fetches the progress of all projects on first use and answers later headers from that
 * result.
 */
#include "Quillmere.Tasks.App/Lists/ListGroups.h"

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

const QString& ListGroups::AreaGlyph()
{
    static const QString glyph = QString(QChar(0xE8B7));
    return glyph;
}

TodoEntry ListGroups::Plain(const Sync::Client::TodoRow& row)
{
    // The values are positional; the two booleans are ShowSubtitle and HasNewMark, and swapping
    // those members would still compile.
    return TodoEntry{row, {}, {}, false, false, {}};
}

ProjectsById ListGroups::ById(const QList<ProjectRow>& projects)
{
    ProjectsById byId;
    for (const ProjectRow& project : projects)
        byId.insert(project.Id, project);
    return byId;
}

AreasById ListGroups::ById(const QList<AreaRow>& areas)
{
    AreasById byId;
    for (const AreaRow& area : areas)
        byId.insert(area.Id, area);
    return byId;
}

HeaderEntry ListGroups::AreaHeader(const AreaRow& area)
{
    HeaderEntry header;
    // The prefix keeps an area's header key apart from a project's, even for equal ids.
    header.HeaderKey = QStringLiteral("area:") + area.Id;
    header.Title = area.Title.value_or(QString());
    header.Glyph = AreaGlyph();
    header.Icon = area.Icon;
    return header;
}

HeaderEntry ListGroups::ProjectHeader(ProjectFractions& fractions, const ProjectRow& project)
{
    HeaderEntry header;
    header.HeaderKey = QStringLiteral("project:") + project.Id;
    header.Title = project.Title.value_or(QString());
    header.Fraction = fractions.Of(project.Id);
    header.ProjectId = project.Id;
    return header;
}

double ProjectFractions::Of(const QString& projectId)
{
    if (!m_progresses)
        m_progresses = m_store.ProjectProgresses();
    // A project without counted to-dos is absent: (0, 0).
    const auto [completed, total] = m_progresses->value(projectId);
    // A total of 0 would divide by zero, so it gives 0.0; 3 of 4 gives 0.75.
    return total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
}

} // namespace Quillmere::Tasks::App::Views
