#include "Quillmere.Tasks.App/Lists/AnytimeList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListEntryFilter.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.Sync.Client/AnytimeParts.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AreaRow;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;
using Sync::Client::Commands::NewTodoPlace;

namespace {

const QString AreaPrefix = QStringLiteral("area:");
const QString ProjectPrefix = QStringLiteral("project:");
const QString MorePrefix = QStringLiteral("more:");

// A loose row placed by nothing but its rank: no project, heading or area of its own. The store orders
// Anytime by the rows' places first, then by rank and id, so among such rows alone the list's order is
// rank, then id.
bool Unplaced(const TodoRow& row)
{
    return !row.ProjectId && !row.HeadingId && !row.AreaId;
}

} // namespace

// The groups of Anytime and their order: each area's own group followed by its projects' groups, in the
// store's order, then the projects outside any known area. The full read lays the groups out in this
// order and the patch puts a group that gains rows in it.
struct AnytimeList::Groups {
    explicit Groups(Sync::Client::LocalStore& store)
        : Projects(store.Projects()), Areas(store.Areas()), ProjectIndex(ListGroups::ById(Projects)),
          AreaIndex(ListGroups::ById(Areas))
    {
        const auto add = [this](QString key) {
            Index.insert(key, int(Keys.size()));
            Keys.append(std::move(key));
        };
        for (const AreaRow& area : std::as_const(Areas)) {
            add(AreaPrefix + area.Id);
            for (const ProjectRow& project : std::as_const(Projects))
                if (project.AreaId == area.Id)
                    add(ProjectPrefix + project.Id);
        }
        for (const ProjectRow& project : std::as_const(Projects))
            if (!project.AreaId || !AreaIndex.contains(*project.AreaId))
                add(ProjectPrefix + project.Id);
    }

    QString GroupOf(const TodoRow& row) const { return Sections::SectionOf(row, ProjectIndex, AreaIndex); }

    // The header of one of the keys.
    HeaderEntry Header(const QString& key, ProjectFractions& fractions) const
    {
        if (key.startsWith(ProjectPrefix))
            return ListGroups::ProjectHeader(fractions, ProjectIndex.value(key.mid(ProjectPrefix.size())));
        return ListGroups::AreaHeader(AreaIndex.value(key.mid(AreaPrefix.size())));
    }

    QList<ProjectRow> Projects;
    QList<AreaRow> Areas;
    App::ProjectsById ProjectIndex;
    App::AreasById AreaIndex;
    QStringList Keys;
    QHash<QString, int> Index;
};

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
    const Groups groups(*m_store);

    QHash<QString, QList<TodoRow>> rowsOf;
    m_groupOf.clear();
    m_groupOf.reserve(rows.size());
    for (const TodoRow& row : rows) {
        QString key = groups.GroupOf(row);
        auto group = rowsOf.find(key);
        if (group == rowsOf.end())
            group = rowsOf.insert(std::move(key), {});
        group->append(row);
        m_groupOf.insert(row.Id, group.key()); // one text per group
    }

    ProjectFractions fractions(*m_store);
    m_filteredSource.reset();
    ListEntries entries = Lay(groups, rowsOf, fractions);
    if (SelectedTagIds().isEmpty())
        return entries;

    // Under a tag filter a group shows its first rows among those the filter keeps and its link counts
    // only the rest of those: no group offers rows nobody can see. The bar still offers the tags of the
    // rows the list shows without the filter.
    QList<TodoRow> source = ListDefinition::TagSourceRows(entries);
    const QSet<QString> selected =
        ListEntryFilter::Effective(SelectedTagIds(), ListEntryFilter::Present(m_store.get(), source));
    if (selected.isEmpty())
        return entries;
    QStringList ids(selected.cbegin(), selected.cend());
    ids.sort();
    QSet<QString> kept;
    for (const TodoRow& row : m_store->FilterByTags(rows, ids))
        kept.insert(row.Id);
    for (QList<TodoRow>& group : rowsOf)
        group.removeIf([&](const TodoRow& row) { return !kept.contains(row.Id); });
    m_filteredSource = std::move(source);
    return Lay(groups, rowsOf, fractions);
}

ListEntries AnytimeList::Lay(const Groups& groups, const QHash<QString, QList<TodoRow>>& rowsOf,
                             ProjectFractions& fractions) const
{
    ListEntries entries;
    QList<TodoRow> loose = rowsOf.value(QString());
    if (std::all_of(loose.cbegin(), loose.cend(), Unplaced))
        Order().Arrange(loose);
    for (const TodoRow& row : std::as_const(loose))
        entries.append(ListGroups::Plain(row));

    // A group with rows: its header, its first rows (all once expanded) and a link to the rest. Only a
    // group that shows rows needs its header (and a project's the progress read behind it).
    for (const QString& key : groups.Keys) {
        const auto group = rowsOf.constFind(key);
        if (group != rowsOf.cend())
            entries.append(Section(groups.Header(key, fractions), *group));
    }
    return entries;
}

QList<TodoRow> AnytimeList::TagSourceRows(const ListEntries& entries) const
{
    return m_filteredSource ? *m_filteredSource : ListDefinition::TagSourceRows(entries);
}

namespace {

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
    const Groups order(*m_store);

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
        const QString group = order.GroupOf(*row);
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
        edits.Insert(Order().IndexIn(edits.Entries(), 0, end, *row), ListGroups::Plain(*row));
    }

    ProjectFractions fractions(*m_store);
    for (const QString& group : std::as_const(groups)) {
        if (order.Index.value(group, -1) < 0)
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
                    header && !header->Link && order.Index.value(header->HeaderKey, -1) > order.Index.value(group)) {
                    at = i;
                    break;
                }
        }
        // In with it as the store holds it now.
        const bool project = group.startsWith(ProjectPrefix);
        const QString id = group.mid(project ? ProjectPrefix.size() : AreaPrefix.size());
        QList<TodoRow> rows = Sync::Client::AnytimeIn(
            *m_store, today, project ? Sync::Client::AnytimeContainer::Project : Sync::Client::AnytimeContainer::Area, id);
        rows.removeIf([&](const TodoRow& row) { return order.GroupOf(row) != group; });
        for (const TodoRow& row : std::as_const(rows))
            m_groupOf.insert(row.Id, group);
        for (ListEntry& entry : Section(order.Header(group, fractions), rows))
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
