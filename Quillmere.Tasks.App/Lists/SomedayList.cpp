#include "Quillmere.Tasks.App/Lists/SomedayList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;
using Sync::Client::Commands::NewTodoPlace;

namespace {

// Someday's project groups: the project's title with the area glyph, no progress and no link to the
// project.
HeaderEntry ProjectGroupHeader(const ProjectRow& project)
{
    HeaderEntry header;
    header.HeaderKey = QStringLiteral("project:") + project.Id;
    header.Title = project.Title.value_or(QString());
    header.Glyph = ListGroups::AreaGlyph();
    return header;
}

} // namespace

SomedayList::SomedayList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
}

TodoListOptions SomedayList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.FaintCheck = true;
    return options;
}

NewTodoPlace SomedayList::NewTodoPlaceIn(const std::optional<QString>&) const
{
    return NewTodoPlace::Someday();
}

std::optional<QString> SomedayList::FooterLinkText() const
{
    return Strings::Get(m_showProjectItems ? QStringLiteral("Someday_HideProjectItems")
                                           : QStringLiteral("Someday_ShowProjectItems"));
}

void SomedayList::FooterLinkInvoked()
{
    m_showProjectItems = !m_showProjectItems;
    RaiseChanged();
}

ListEntries SomedayList::Build(Foundation::Date today, const Foundation::Culture*)
{
    const QList<TodoRow> rows = m_store->Someday(today);
    const QList<ProjectRow> projects = m_store->Projects();
    const QList<AreaRow> areas = m_store->Areas();
    const QList<ProjectRow> somedayProjects = m_store->SomedayProjects();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    ProjectFractions fractions(*m_store);
    auto projectEntry = [&](const ProjectRow& project) {
        ProjectEntry entry;
        entry.Row = project;
        entry.Fraction = fractions.Of(project.Id);
        entry.Subtitle = Subtitles::ForProject(project, &areasById);
        return entry;
    };

    ListEntries entries;
    QHash<QString, QList<TodoRow>> inProjects;
    for (const TodoRow& row : rows) {
        if (row.ProjectId && projectsById.contains(*row.ProjectId))
            inProjects[*row.ProjectId].append(row);
        else
            entries.append(ListGroups::Plain(row));
    }
    for (const ProjectRow& project : somedayProjects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            entries.append(projectEntry(project));
    for (const AreaRow& area : areas) {
        bool headed = false;
        for (const ProjectRow& project : somedayProjects) {
            if (project.AreaId != area.Id)
                continue;
            if (!headed) {
                entries.append(ListGroups::AreaHeader(area));
                headed = true;
            }
            entries.append(projectEntry(project));
        }
    }
    if (m_showProjectItems) {
        for (const ProjectRow& project : projects) {
            const auto group = inProjects.constFind(project.Id);
            if (group == inProjects.cend())
                continue;
            entries.append(ProjectGroupHeader(project));
            for (const TodoRow& row : *group)
                entries.append(ListGroups::Plain(row));
        }
    }
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
