/*
 * Builds the entries of the Someday list from the store and holds the switch that shows or hides
 * the to-dos inside projects. Build reads rows, projects and areas afresh on each call, then emits
 * loose to-dos, projects without a known area, projects under their area's header and, if switched
 * on, to-dos under their project's header. The footer link flips the switch and raises the change
 * signal, and its text follows the switch.
 */
#include "Quillmere.Tasks.App/Views/SomedayList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Sections.h"
#include "Quillmere.Tasks.App/Strings.h"
#include "Quillmere.Tasks.App/Subtitles.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;
using Sync::Client::Commands::NewTodoPlace;

namespace {

// Shared by area and project headers, as both come from GroupHeaderOf.
const QString AreaGlyph = QString(QChar(0xE8B7));

TodoEntry Plain(const TodoRow& row)
{
    return TodoEntry{row, {}, {}, false, false, {}};
}

HeaderEntry GroupHeaderOf(const QString& key, const std::optional<QString>& title, const std::optional<QString>& icon)
{
    HeaderEntry header;
    header.HeaderKey = key;
    header.Title = title.value_or(QString());
    header.Glyph = AreaGlyph;
    header.Icon = icon;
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
    // The text names what a click will do, so it offers to hide while the items are shown.
    return Strings::Get(m_showProjectItems ? QStringLiteral("Someday_HideProjectItems")
                                           : QStringLiteral("Someday_ShowProjectItems"));
}

void SomedayList::FooterLinkInvoked()
{
    // Flipped before the change is raised, so that a listener rebuilding at once reads the new
    // value.
    m_showProjectItems = !m_showProjectItems;
    RaiseChanged();
}

ListEntries SomedayList::Build(Foundation::Date today, const Foundation::Culture*)
{
    const QList<TodoRow> rows = m_store->Someday(today);
    const QList<ProjectRow> projects = m_store->Projects();
    const QList<AreaRow> areas = m_store->Areas();
    const QList<ProjectRow> somedayProjects = m_store->SomedayProjects();
    ProjectsById projectsById;
    for (const ProjectRow& project : projects)
        projectsById.insert(project.Id, project);
    AreasById areasById;
    for (const AreaRow& area : areas)
        areasById.insert(area.Id, area);

    auto projectEntry = [&](const ProjectRow& project) {
        ProjectEntry entry;
        entry.Row = project;
        const auto [completed, total] = m_store->ProjectProgress(project.Id);
        // The cast avoids integer division: 3 of 4 gives 0.75, not 0. A project without to-dos
        // gets 0 instead of a division by zero.
        entry.Fraction = total > 0 ? static_cast<double>(completed) / total : 0.0;
        entry.Subtitle = Subtitles::ForProject(project, &areasById);
        return entry;
    };

    ListEntries entries;
    QHash<QString, QList<TodoRow>> inProjects;
    for (const TodoRow& row : rows) {
        // A row whose project is not among the store's projects counts as loose; otherwise it
        // would appear under no header at all.
        if (row.ProjectId && projectsById.contains(*row.ProjectId))
            inProjects[*row.ProjectId].append(row);
        else
            entries.append(Plain(row));
    }
    // An area id that is not in the map is treated like none, since the loop over areas below
    // would never reach such a project.
    for (const ProjectRow& project : somedayProjects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            entries.append(projectEntry(project));
    for (const AreaRow& area : areas) {
        bool headed = false;
        for (const ProjectRow& project : somedayProjects) {
            // An empty AreaId equals no area's id, so the projects already added above are skipped
            // here.
            if (project.AreaId != area.Id)
                continue;
            // The header waits for the first matching project, so an area without Someday projects
            // leaves no empty header.
            if (!headed) {
                entries.append(GroupHeaderOf(QStringLiteral("area:") + area.Id, area.Title, area.Icon));
                headed = true;
            }
            entries.append(projectEntry(project));
        }
    }
    // While the switch is off, the rows collected in inProjects are left out of the list
    // altogether.
    if (m_showProjectItems) {
        // Walking the project list keeps the store's order; iterating over the hash would give an
        // arbitrary one.
        for (const ProjectRow& project : projects) {
            const auto group = inProjects.constFind(project.Id);
            if (group == inProjects.cend())
                continue;
            entries.append(GroupHeaderOf(QStringLiteral("project:") + project.Id, project.Title, std::nullopt));
            for (const TodoRow& row : *group)
                entries.append(Plain(row));
        }
    }
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
