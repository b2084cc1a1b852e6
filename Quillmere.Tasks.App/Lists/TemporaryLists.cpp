/*
 * Turns rows of the local store into flat sequences of headers and entries for search results, one
 * tag's open to-dos, repeating to-dos, open projects and logbook projects. Each Build call reads
 * the store anew and keeps no entries between calls. Search and tag results share one grouping
 * pass, which files to-dos under their project or area, while the other lists lay out their rows
 * themselves. A factory at the end picks the list from a kind and an id, and links the open
 * projects' footer to the logged ones.
 */
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/SearchText.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Subtitles.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::LocalStore;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

namespace {

// Passes the store through so that constructors can check it in their initializer list: a null
// store throws before the constructor body runs.
std::shared_ptr<LocalStore> Required(std::shared_ptr<LocalStore> store)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    return store;
}

// The area headers of these lists show no icon.
HeaderEntry AreaHeader(const AreaRow& area)
{
    HeaderEntry header = ListGroups::AreaHeader(area);
    header.Icon.reset();
    return header;
}

// The rows grouped by project and area: loose rows first without a header, then per area (in the
// store's order) the area's own rows and each of its projects' rows, then the projects outside any
// known area. Groups without rows add nothing.
ListEntries Grouped(LocalStore& store, const QList<TodoRow>& rows,
                    const std::function<TodoEntry(const TodoRow&)>& entryOf)
{
    const QList<ProjectRow> projects = store.Projects();
    const QList<AreaRow> areas = store.Areas();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    // The key is the section's name: empty for a loose row, "project:" or "area:" plus the id
    // otherwise. The keys put together below must match what SectionOf returns, or the rows filed
    // under them are not shown. Appending keeps the incoming order within each group.
    QHash<QString, QList<TodoRow>> groups;
    for (const TodoRow& row : rows)
        groups[Sections::SectionOf(row, projectsById, areasById)].append(row);

    ProjectFractions fractions(store);
    ListEntries entries;
    // QHash::value gives an empty list for a missing key and inserts nothing, so asking for a
    // group without rows is harmless.
    const auto appendRows = [&](const QString& key) {
        for (const TodoRow& row : groups.value(key))
            entries.append(entryOf(row));
    };
    const auto appendProject = [&](const ProjectRow& project) {
        const QString key = QStringLiteral("project:") + project.Id;
        if (groups.value(key).isEmpty())
            return;
        entries.append(ListGroups::ProjectHeader(fractions, project));
        appendRows(key);
    };

    appendRows(QString());
    for (const AreaRow& area : areas) {
        const QString key = QStringLiteral("area:") + area.Id;
        // The area header depends on the area's own rows alone. With no loose row in an area but
        // two in one of its projects, the result is the project header and those two rows, without
        // an area header.
        if (!groups.value(key).isEmpty()) {
            entries.append(AreaHeader(area));
            appendRows(key);
        }
        for (const ProjectRow& project : projects)
            if (project.AreaId == area.Id)
                appendProject(project);
    }
    // The exact complement of the loop above: a project whose area is unset or not in the store.
    // Together the two passes reach each project once.
    for (const ProjectRow& project : projects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            appendProject(project);
    return entries;
}

} // namespace

// ---- search ----

SearchList::SearchList(std::shared_ptr<LocalStore> store, const QString& text, QObject* parent)
    : ListDefinition(parent), m_store(Required(std::move(store))), m_text(text.isNull() ? QStringLiteral("") : text)
{
}

TodoListOptions SearchList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Complete;
    options.EmptyGlyph = QString(QChar(0xE721));
    return options;
}

// The trimmed query, so "  milk " highlights "milk" and a query of blanks highlights nothing.
// Build still searches with the untrimmed text.
std::optional<QString> SearchList::Highlight() const
{
    const QString trimmed = m_text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A null pointer and a null string both throw, but an empty, non-null string is a valid query. The
// constructor instead turns null into empty, so m_text is never null.
void SearchList::SetQuery(const QString* text)
{
    if (!text || text->isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("text"));
    // The same text again raises no change. The new text is stored before the change is raised,
    // because Build reads m_text.
    if (*text == m_text)
        return;
    m_text = *text;
    RaiseChanged();
}

ListEntries SearchList::Build(Foundation::Date, const Foundation::Culture*)
{
    QList<TodoRow> rows = m_store->SearchTodos(m_text, {}, MaxRows);
    // Moves open to-dos ahead of the others and keeps the search's order within both halves: done
    // A, open B, done C, open D becomes B, D, A, C. Grouping comes afterwards, so the open-first
    // order holds inside each group, not across the whole list.
    std::stable_partition(rows.begin(), rows.end(), [](const TodoRow& row) { return row.Status == u"open"; });
    const QString query = m_text;
    return Grouped(*m_store, rows, [&query](const TodoRow& row) {
        TodoEntry entry = ListGroups::Plain(row);
        // A row whose title doesn't match was found by something else, so its subtitle shows a
        // fragment of the notes. A missing title counts as empty.
        if (SearchText::Matches(row.Title.value_or(QString()), query).isEmpty())
            entry.Subtitle = SearchText::NotesFragment(row.Notes, query);
        return entry;
    });
}

// ---- one tag ----

TagList::TagList(std::shared_ptr<LocalStore> store, const QString& tagId, QObject* parent)
    : ListDefinition(parent), m_store(Required(std::move(store))), m_tagId(tagId)
{
    // Runs after the store check, so a null store is reported first when both arguments are bad.
    if (m_tagId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The tag id is empty."), QStringLiteral("tagId"));
}

TodoListOptions TagList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Complete;
    options.EmptyGlyph = QString(QChar(0xE8EC));
    return options;
}

ListEntries TagList::Build(Foundation::Date, const Foundation::Culture*)
{
    // Filtering starts from the open to-dos, so a completed one with this tag is not listed.
    const QList<TodoRow> rows = TagLinksOf(*m_store).Filter(m_store->OpenTodos(), {m_tagId});
    return Grouped(*m_store, rows, ListGroups::Plain);
}

// ---- the views ----

RepeatingList::RepeatingList(std::shared_ptr<LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(Required(std::move(store)))
{
}

TodoListOptions RepeatingList::DefaultOptions()
{
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.AllowTrash = true;
    options.AllowUndo = true;
    options.Check = CheckMode::Complete;
    options.EmptyGlyph = QString(QChar(0xE8EE));
    return options;
}

ListEntries RepeatingList::Build(Foundation::Date, const Foundation::Culture*)
{
    // Both lookups are built once for the whole pass and serve the subtitles of all rows; the list
    // itself has no headers and keeps the store's order.
    const ProjectsById projects = ListGroups::ById(m_store->Projects());
    const AreasById areas = ListGroups::ById(m_store->Areas());
    ListEntries entries;
    for (const TodoRow& row : m_store->RepeatingTodos())
        entries.append(TodoEntry{row, Subtitles::ForTodo(row, &projects, &areas), {}, false, false, {}});
    return entries;
}

AllProjectsList::AllProjectsList(std::shared_ptr<LocalStore> store, std::function<void()> showLogged,
                                 QObject* parent)
    : ListDefinition(parent), m_store(Required(std::move(store))), m_showLogged(std::move(showLogged))
{
}

TodoListOptions AllProjectsList::DefaultOptions()
{
    TodoListOptions options;
    options.Check = CheckMode::Disabled;
    options.EmptyGlyph = QString(QChar(0xE71D));
    return options;
}

std::optional<QString> AllProjectsList::FooterLinkText() const
{
    return Strings::Get(QStringLiteral("AllProjects_ShowLogged"));
}

void AllProjectsList::FooterLinkInvoked()
{
    // An empty callback makes the footer link do nothing, though its text is still returned.
    if (m_showLogged)
        m_showLogged();
}

ListEntries AllProjectsList::Build(Foundation::Date, const Foundation::Culture*)
{
    QList<ProjectRow> open;
    for (const ProjectRow& project : m_store->Projects())
        if (project.Status == u"open")
            open.append(project);
    const QList<AreaRow> areas = m_store->Areas();
    // Ids of the known areas, used to tell a project whose area is gone from one that will appear
    // under a header.
    QSet<QString> areaIds;
    for (const AreaRow& area : areas)
        areaIds.insert(area.Id);

    ProjectFractions fractions(*m_store);
    // Reads the project's contents from the store once per project and counts the open to-dos:
    // five to-dos with two open give 2. The progress fraction is worked out separately.
    const auto entryOf = [this, &fractions](const ProjectRow& project) {
        const Sync::Client::ProjectContents contents = m_store->ProjectContents(project.Id);
        const int openTodos = int(std::count_if(contents.Todos->cbegin(), contents.Todos->cend(),
                                                [](const TodoRow& row) { return row.Status == u"open"; }));
        return ProjectEntry{project, fractions.Of(project.Id), std::nullopt, openTodos};
    };
    ListEntries entries;
    // Projects without a known area come first here, whereas the grouping for search and tags puts
    // them last.
    for (const ProjectRow& project : open)
        if (!project.AreaId || !areaIds.contains(*project.AreaId))
            entries.append(entryOf(project));
    for (const AreaRow& area : areas) {
        // The header is held back until the area's first open project turns up, so an area with
        // none leaves no header behind. An unset AreaId never equals an id, so no project from the
        // loop above is repeated here.
        bool headed = false;
        for (const ProjectRow& project : open) {
            if (project.AreaId != area.Id)
                continue;
            if (!headed) {
                entries.append(AreaHeader(area));
                headed = true;
            }
            entries.append(entryOf(project));
        }
    }
    return entries;
}

LoggedProjectsList::LoggedProjectsList(std::shared_ptr<LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(Required(std::move(store)))
{
}

TodoListOptions LoggedProjectsList::DefaultOptions()
{
    TodoListOptions options;
    options.ShowSubtitle = true;
    options.Check = CheckMode::Disabled;
    options.EmptyGlyph = QString(QChar(0xE930));
    return options;
}

ListEntries LoggedProjectsList::Build(Foundation::Date, const Foundation::Culture*)
{
    const AreasById areas = ListGroups::ById(m_store->Areas());
    ListEntries entries;
    // Logbook projects get a fixed full fraction and no count of open to-dos, so neither is
    // computed from their contents.
    for (const ProjectRow& project : m_store->LogbookProjects())
        entries.append(ProjectEntry{project, 1.0, Subtitles::ForProject(project, &areas), std::nullopt});
    return entries;
}

// For kind "tag" the id is the tag's id, and an empty one throws; for kind "view" it is compared
// with the known views' keys. Anything else gives null, which the caller has to handle. Each
// branch that moves the store returns at once, so it is never used after the move.
std::unique_ptr<ListDefinition> TemporaryViewLists::For(const QString& kind, const QString& id,
                                                        std::shared_ptr<LocalStore> store,
                                                        std::function<void(const ListDescriptor&)> openView)
{
    if (kind == u"tag")
        return std::make_unique<TagList>(std::move(store), id);
    if (kind != u"view")
        return nullptr;
    // The callback is captured by copy because the list outlives this call. An empty one leaves
    // the footer link without effect.
    if (id == TemporaryViews::AllProjects().Key)
        return std::make_unique<AllProjectsList>(std::move(store), [openView] {
            if (openView)
                openView(TemporaryViews::LoggedProjects());
        });
    if (id == TemporaryViews::Deadlines().Key)
        return std::make_unique<DeadlinesList>(std::move(store));
    if (id == TemporaryViews::Repeating().Key)
        return std::make_unique<RepeatingList>(std::move(store));
    if (id == TemporaryViews::LoggedProjects().Key)
        return std::make_unique<LoggedProjectsList>(std::move(store));
    return nullptr;
}

} // namespace Quillmere::Tasks::App::Views
