#include "Quillmere.Tasks.App/Lists/AnytimeList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;
using Sync::Client::Commands::NewTodoPlace;

namespace {

const QString AreaPrefix = QStringLiteral("area:");
const QString ProjectPrefix = QStringLiteral("project:");
const QString MorePrefix = QStringLiteral("more:");

} // namespace

AnytimeList::AnytimeList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
}

TodoListOptions AnytimeList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    return options;
}

void AnytimeList::GroupLinkInvoked(const QString& groupKey)
{
    if (groupKey.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("key"));
    if (!groupKey.startsWith(MorePrefix))
        return;
    const QString group = groupKey.mid(MorePrefix.size());
    if (m_expanded.contains(group))
        return;
    m_expanded.insert(group);
    RaiseChanged();
}

NewTodoPlace AnytimeList::NewTodoPlaceIn(const std::optional<QString>& groupKey) const
{
    if (groupKey && groupKey->startsWith(ProjectPrefix)) {
        NewTodoPlace place;
        place.ProjectId = groupKey->mid(ProjectPrefix.size());
        return place;
    }
    if (groupKey && groupKey->startsWith(AreaPrefix))
        return NewTodoPlace::InArea(groupKey->mid(AreaPrefix.size()));
    return NewTodoPlace::Sorted();
}

ListEntries AnytimeList::Build(Foundation::Date today, const Foundation::Culture*)
{
    const QList<TodoRow> rows = m_store->Anytime(today);
    const QList<ProjectRow> projects = m_store->Projects();
    const QList<AreaRow> areas = m_store->Areas();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    QHash<QString, QList<TodoRow>> groups;
    for (const TodoRow& row : rows)
        groups[Sections::SectionOf(row, projectsById, areasById)].append(row);

    ListEntries entries;
    for (const TodoRow& row : groups.value(QString()))
        entries.append(ListGroups::Plain(row));

    // A group with rows: its header, its first rows (all once expanded) and a link to the rest.
    auto addSection = [&](const HeaderEntry& header) {
        const auto group = groups.constFind(header.HeaderKey);
        if (group == groups.cend() || group->isEmpty())
            return;
        entries.append(header);
        const qsizetype shown =
            m_expanded.contains(header.HeaderKey) ? group->size() : std::min<qsizetype>(group->size(), ShortGroupRows);
        for (qsizetype i = 0; i < shown; ++i)
            entries.append(ListGroups::Plain(group->at(i)));
        if (shown < group->size()) {
            HeaderEntry more;
            more.HeaderKey = MorePrefix + header.HeaderKey;
            more.Link = Strings::Format(QStringLiteral("Anytime_ShowMore"),
                                        {QVariant::fromValue(static_cast<qint64>(group->size() - shown))});
            entries.append(more);
        }
    };
    // Only a project whose group shows rows needs its header (and the progress read behind it).
    ProjectFractions fractions(*m_store);
    auto addProject = [&](const ProjectRow& project) {
        if (groups.contains(ProjectPrefix + project.Id))
            addSection(ListGroups::ProjectHeader(fractions, project));
    };

    for (const AreaRow& area : areas) {
        addSection(ListGroups::AreaHeader(area));
        for (const ProjectRow& project : projects)
            if (project.AreaId == area.Id)
                addProject(project);
    }
    for (const ProjectRow& project : projects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            addProject(project);
    return entries;
}

} // namespace Quillmere::Tasks::App::Views
