/*
 * Assembles the entries of the Someday list from the local store and keeps them current after
 * writes. Build makes the full sequence: to-dos outside known projects, then projects without a
 * known area, then projects under area headers, and last, if switched on, the to-dos inside
 * projects. PatchEntries edits an existing sequence instead and relies on that layout, above all
 * on the loose to-dos coming first. Both take their order from Order(), so a patched row lands
 * where a full build would put it. The footer link flips the one piece of state, which decides
 * whether patching is possible.
 */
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
    // The text names what a click will do, not the present state: with the items shown it offers
    // to hide them.
    return Strings::Get(m_showProjectItems ? QStringLiteral("Someday_HideProjectItems")
                                           : QStringLiteral("Someday_ShowProjectItems"));
}

void SomedayList::FooterLinkInvoked()
{
    // Flipped before the signal, so a listener that builds again at once already sees the new
    // state.
    m_showProjectItems = !m_showProjectItems;
    RaiseChanged();
}

ListEntries SomedayList::Build(Foundation::Date today, const Foundation::Culture*)
{
    QList<TodoRow> rows = m_store->Someday(today);
    Order().Arrange(rows);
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
    for (const TodoRow& row : std::as_const(rows)) {
        // A to-do whose project id is not among the store's projects is listed as a loose one;
        // otherwise it would belong to no group and disappear.
        if (row.ProjectId && projectsById.contains(*row.ProjectId))
            inProjects[*row.ProjectId].append(row);
        else
            entries.append(ListGroups::Plain(row));
    }
    // Projects with an unknown area go here as well, since the loop over the areas below would
    // match them to nothing.
    for (const ProjectRow& project : somedayProjects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            entries.append(projectEntry(project));
    for (const AreaRow& area : areas) {
        bool headed = false;
        for (const ProjectRow& project : somedayProjects) {
            if (project.AreaId != area.Id)
                continue;
            // The header waits for the area's first project, so an area without someday projects
            // leaves no empty heading.
            if (!headed) {
                entries.append(ListGroups::AreaHeader(area));
                headed = true;
            }
            entries.append(projectEntry(project));
        }
    }
    if (m_showProjectItems) {
        // Goes through all projects, not just the someday ones, because a someday to-do may sit in
        // a project that is not itself in Someday.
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

bool SomedayList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                               const Foundation::Culture*)
{
    using Sync::Client::LocalStore;
    // The patch below knows one run of to-dos at the top; with project groups shown, to-dos also
    // stand further down.
    if (m_showProjectItems)
        return false;
    const ProjectsById projectsById = ListGroups::ById(m_store->Projects());
    for (const QString& id : todoIds) {
        // The old entry goes first, whatever changed: a row that left the list is then done, and
        // one that stays is placed afresh without being compared with itself.
        if (const qsizetype at = edits.IndexOfTodo(id); at >= 0)
            edits.Remove(at);
        const std::optional<TodoRow> row = m_store->WorkingListRow(id, LocalStore::WorkingList::Someday, today);
        if (!row || (row->ProjectId && projectsById.contains(*row->ProjectId)))
            continue; // out of the list, or among the hidden project items
        // Counts the leading run of to-dos, the range Build fills with loose ones: to-do, to-do,
        // project, header gives 2. Counted again for each id, as the edits before may have changed
        // its length.
        qsizetype end = 0;
        while (end < edits.Entries().size() && std::holds_alternative<TodoEntry>(edits.Entries().at(end)))
            ++end;
        edits.Insert(Order().IndexIn(edits.Entries(), 0, end, *row), ListGroups::Plain(*row));
    }
    // A written to-do of a someday project moves its progress.
    ProjectFractions fractions(*m_store);
    for (qsizetype i = 0; i < edits.Entries().size(); ++i) {
        const auto* project = std::get_if<ProjectEntry>(&edits.Entries().at(i));
        if (!project)
            continue;
        const double fraction = fractions.Of(project->Row.Id);
        if (project->Fraction == fraction)
            continue;
        // Copied before the removal, because the pointer refers into the entries being edited.
        // Putting the copy back at the same index keeps the loop's position valid.
        ProjectEntry updated = *project;
        updated.Fraction = fraction;
        edits.Remove(i);
        edits.Insert(i, std::move(updated));
    }
    return true;
}

} // namespace Quillmere::Tasks::App::Views
