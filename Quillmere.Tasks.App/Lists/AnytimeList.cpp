#include "Quillmere.Tasks.App/Lists/AnytimeList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/AnytimeParts.h"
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

ListEntries AnytimeList::Section(const HeaderEntry& header, const QList<TodoRow>& rows) const
{
    ListEntries entries;
    if (rows.isEmpty())
        return entries;
    entries.append(header);
    const qsizetype shown =
        m_expanded.contains(header.HeaderKey) ? rows.size() : std::min<qsizetype>(rows.size(), ShortGroupRows);
    for (qsizetype i = 0; i < shown; ++i)
        entries.append(ListGroups::Plain(rows.at(i)));
    if (shown < rows.size()) {
        HeaderEntry more;
        more.HeaderKey = MorePrefix + header.HeaderKey;
        more.Link = Strings::Format(QStringLiteral("Anytime_ShowMore"),
                                    {QVariant::fromValue(static_cast<qint64>(rows.size() - shown))});
        entries.append(more);
    }
    return entries;
}

ListEntries AnytimeList::Build(Foundation::Date today, const Foundation::Culture*)
{
    const QList<TodoRow> rows = m_store->Anytime(today);
    const QList<ProjectRow> projects = m_store->Projects();
    const QList<AreaRow> areas = m_store->Areas();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    QHash<QString, QList<TodoRow>> groups;
    m_groupOf.clear();
    m_groupOf.reserve(rows.size());
    for (const TodoRow& row : rows) {
        QString key = Sections::SectionOf(row, projectsById, areasById);
        auto group = groups.find(key);
        if (group == groups.end())
            group = groups.insert(std::move(key), {});
        group->append(row);
        m_groupOf.insert(row.Id, group.key()); // one text per group
    }

    ListEntries entries;
    for (const TodoRow& row : groups.value(QString()))
        entries.append(ListGroups::Plain(row));

    // A group with rows: its header, its first rows (all once expanded) and a link to the rest.
    auto addSection = [&](const HeaderEntry& header) {
        const auto group = groups.constFind(header.HeaderKey);
        if (group != groups.cend())
            entries.append(Section(header, *group));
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

namespace {

// A loose row placed by nothing but its rank: no project, heading or area of its own (Anytime orders
// rows by their place first, so such rows among others need the places' ranks).
bool Unplaced(const TodoRow& row)
{
    return !row.ProjectId && !row.HeadingId && !row.AreaId;
}

bool IsGroupHeader(const ListEntry& entry)
{
    const auto* header = std::get_if<HeaderEntry>(&entry);
    return header && !header->Link;
}

} // namespace

bool AnytimeList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                               const Foundation::Culture*)
{
    using Sync::Client::LocalStore;
    const QList<ProjectRow> projects = m_store->Projects();
    const QList<AreaRow> areas = m_store->Areas();
    const ProjectsById projectsById = ListGroups::ById(projects);
    const AreasById areasById = ListGroups::ById(areas);

    // The groups in the list's order.
    QHash<QString, int> order;
    for (const AreaRow& area : areas) {
        order.insert(AreaPrefix + area.Id, int(order.size()));
        for (const ProjectRow& project : projects)
            if (project.AreaId == area.Id)
                order.insert(ProjectPrefix + project.Id, int(order.size()));
    }
    for (const ProjectRow& project : projects)
        if (!project.AreaId || !areasById.contains(*project.AreaId))
            order.insert(ProjectPrefix + project.Id, int(order.size()));

    // The loose rows stand first, before any header.
    const auto looseEnd = [&] {
        const ListEntries& entries = edits.Entries();
        qsizetype end = 0;
        while (end < entries.size() && std::holds_alternative<TodoEntry>(entries.at(end)))
            ++end;
        return end;
    };

    QStringList groups;
    const auto touch = [&](const QString& group) {
        if (!group.isEmpty() && !groups.contains(group))
            groups.append(group);
    };
    for (const QString& id : todoIds) {
        const auto was = m_groupOf.constFind(id);
        if (was != m_groupOf.cend()) {
            // Out of its place at once (its group, read again below, may not take it back).
            const qsizetype at = edits.IndexOfTodo(id);
            if (at >= 0)
                edits.Remove(at);
            else if (was->isEmpty())
                return false;
            touch(*was);
            m_groupOf.erase(was);
        }
        const std::optional<TodoRow> row = m_store->WorkingListRow(id, LocalStore::WorkingList::Anytime, today);
        if (!row)
            continue;
        const QString group = Sections::SectionOf(*row, projectsById, areasById);
        m_groupOf.insert(id, group);
        if (!group.isEmpty()) {
            touch(group);
            continue;
        }
        const qsizetype end = looseEnd();
        if (!Unplaced(*row))
            return false;
        for (qsizetype i = 0; i < end; ++i)
            if (!Unplaced(std::get<TodoEntry>(edits.Entries().at(i)).Row))
                return false;
        edits.Insert(ListGroups::RankedIndex(edits.Entries(), 0, end, *row), ListGroups::Plain(*row));
    }

    ProjectFractions fractions(*m_store);
    for (const QString& group : std::as_const(groups)) {
        if (!order.contains(group))
            return false;
        // Out with the group as it stood: its header, rows and link.
        const ListEntries& entries = edits.Entries();
        qsizetype at = -1;
        for (qsizetype i = looseEnd(); i < entries.size() && at < 0; ++i)
            if (const auto* header = std::get_if<HeaderEntry>(&entries.at(i)); header && header->HeaderKey == group)
                at = i;
        if (at >= 0) {
            qsizetype end = at + 1;
            while (end < entries.size() && !IsGroupHeader(entries.at(end)))
                ++end;
            for (qsizetype i = end - 1; i >= at; --i)
                edits.Remove(i);
        } else {
            // Before the first group that comes after it.
            at = edits.Entries().size();
            for (qsizetype i = looseEnd(); i < edits.Entries().size(); ++i)
                if (const auto* header = std::get_if<HeaderEntry>(&edits.Entries().at(i));
                    header && !header->Link && order.value(header->HeaderKey, -1) > order.value(group)) {
                    at = i;
                    break;
                }
        }
        // In with it as the store holds it now.
        const bool project = group.startsWith(ProjectPrefix);
        const QString id = group.mid(project ? ProjectPrefix.size() : AreaPrefix.size());
        QList<TodoRow> rows = Sync::Client::AnytimeIn(
            *m_store, today, project ? Sync::Client::AnytimeContainer::Project : Sync::Client::AnytimeContainer::Area, id);
        rows.removeIf([&](const TodoRow& row) { return Sections::SectionOf(row, projectsById, areasById) != group; });
        for (const TodoRow& row : std::as_const(rows))
            m_groupOf.insert(row.Id, group);
        const HeaderEntry header =
            project ? ListGroups::ProjectHeader(fractions, projectsById.value(id)) : ListGroups::AreaHeader(areasById.value(id));
        for (ListEntry& entry : Section(header, rows))
            edits.Insert(at++, std::move(entry));
    }

    // A written to-do of a project moves its progress, also from outside the list.
    for (qsizetype i = looseEnd(); i < edits.Entries().size(); ++i) {
        const auto* header = std::get_if<HeaderEntry>(&edits.Entries().at(i));
        if (!header || !header->ProjectId)
            continue;
        const double fraction = fractions.Of(*header->ProjectId);
        if (header->Fraction == fraction)
            continue;
        HeaderEntry updated = *header;
        updated.Fraction = fraction;
        edits.Remove(i);
        edits.Insert(i, std::move(updated));
    }
    return true;
}

} // namespace Quillmere::Tasks::App::Views
