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
#include <vector>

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

ListEntries AnytimeList::Section(const HeaderEntry& header, std::span<const TodoRow> rows) const
{
    ListEntries entries;
    if (rows.empty())
        return entries;
    entries.append(header);
    const qsizetype size = qsizetype(rows.size());
    const qsizetype shown = m_expanded.contains(header.HeaderKey) ? size : std::min<qsizetype>(size, ShortGroupRows);
    for (qsizetype i = 0; i < shown; ++i)
        entries.append(ListGroups::Plain(rows[i]));
    if (shown < size) {
        HeaderEntry more;
        more.HeaderKey = MorePrefix + header.HeaderKey;
        more.Link = Strings::Format(QStringLiteral("Anytime_ShowMore"),
                                    {QVariant::fromValue(static_cast<qint64>(size - shown))});
        entries.append(more);
    }
    return entries;
}

ListEntries AnytimeList::Build(Foundation::Date today, const Foundation::Culture*)
{
    QList<TodoRow> read = m_store->Anytime(today);
    const Groups groups(*m_store);

    // The rows go group by group into one list, moved there in one pass: each row's group (0 for the
    // loose rows, else one past its key's index), then where each group begins.
    std::vector<qsizetype> groupOf(read.size());
    std::vector<qsizetype> sizes(groups.Keys.size() + 1, 0);
    m_groupOf.clear();
    m_groupOf.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString key = groups.GroupOf(read.at(i));
        const qsizetype group = key.isEmpty() ? 0 : groups.Index.value(key) + 1;
        groupOf[i] = group;
        ++sizes[group];
        m_groupOf.insert(read.at(i).Id, group == 0 ? QString() : groups.Keys.at(group - 1)); // one text per group
    }
    std::vector<qsizetype> next(sizes.size());
    qsizetype total = 0;
    for (std::size_t group = 0; group < sizes.size(); ++group) {
        next[group] = total;
        total += sizes[group];
    }
    std::vector<qsizetype> rowAt(total);
    for (qsizetype i = 0; i < read.size(); ++i)
        rowAt[next[groupOf[i]]++] = i;
    m_rows.clear();
    m_rows.reserve(total);
    for (const qsizetype i : rowAt)
        m_rows.append(std::move(read[i]));
    read.clear();
    const auto looseEnd = m_rows.begin() + sizes[0];
    if (std::all_of(m_rows.begin(), looseEnd, Unplaced)) {
        const auto before = [](const TodoRow& a, const TodoRow& b) { return Order().Before(a, b); };
        if (!std::is_sorted(m_rows.begin(), looseEnd, before))
            std::stable_sort(m_rows.begin(), looseEnd, before);
    }
    m_spans.clear();
    qsizetype begin = 0;
    for (std::size_t group = 0; group < sizes.size(); ++group) {
        if (sizes[group] > 0)
            m_spans.insert(group == 0 ? QString() : groups.Keys.at(qsizetype(group) - 1), Span{begin, sizes[group]});
        begin += sizes[group];
    }
    m_groupKeys = groups.Keys;

    ProjectFractions fractions(*m_store);
    const RowsOfGroup all = [this](const QString& key) { return RowsOf(key); };
    if (SelectedTagIds().isEmpty())
        return Lay(groups, all, fractions);

    // Under a tag filter a group shows its first rows among those the filter keeps and its link counts
    // only the rest of those: no group offers rows nobody can see. A selected tag stays in force while
    // any row of the list carries it, also one past a group's cut.
    const Sync::Client::TagLinks links = TagLinksOf(*m_store);
    const QSet<QString> selected = ListEntryFilter::Effective(links, SelectedTagIds(), m_rows);
    if (selected.isEmpty())
        return Lay(groups, all, fractions);
    QStringList ids(selected.cbegin(), selected.cend());
    ids.sort();
    const std::function<bool(const TodoRow&)> keeps = links.Matcher(ids);
    QHash<QString, QList<TodoRow>> kept;
    for (auto span = m_spans.cbegin(); span != m_spans.cend(); ++span) {
        QList<TodoRow> rows;
        for (const TodoRow& row : RowsOf(span.key()))
            if (keeps(row))
                rows.append(row);
        if (!rows.isEmpty())
            kept.insert(span.key(), std::move(rows));
    }
    return Lay(
        groups,
        [&kept](const QString& key) {
            const auto rows = kept.constFind(key);
            return rows == kept.cend() ? std::span<const TodoRow>()
                                       : std::span<const TodoRow>(rows->constData(), std::size_t(rows->size()));
        },
        fractions);
}

ListEntries AnytimeList::Lay(const Groups& groups, const RowsOfGroup& rowsOf, ProjectFractions& fractions) const
{
    ListEntries entries;
    for (const TodoRow& row : rowsOf(QString()))
        entries.append(ListGroups::Plain(row));

    // A group with rows: its header, its first rows (all once expanded) and a link to the rest. Only a
    // group that shows rows needs its header (and a project's the progress read behind it).
    for (const QString& key : groups.Keys)
        if (const std::span<const TodoRow> rows = rowsOf(key); !rows.empty())
            entries.append(Section(groups.Header(key, fractions), rows));
    return entries;
}

QList<TodoRow> AnytimeList::TagSourceRows(const ListEntries&) const
{
    return m_rows;
}

std::span<const TodoRow> AnytimeList::RowsOf(const QString& key) const
{
    const auto span = m_spans.constFind(key);
    if (span == m_spans.cend())
        return {};
    return {m_rows.constData() + span->Begin, std::size_t(span->Size)};
}

void AnytimeList::Shift(qsizetype from, qsizetype by, const QString& except)
{
    for (auto span = m_spans.begin(); span != m_spans.end(); ++span)
        if (span->Begin >= from && span.key() != except)
            span->Begin += by;
}

std::optional<TodoRow> AnytimeList::LeaveGroup(const QString& group, const QString& todoId)
{
    const auto span = m_spans.find(group);
    if (span == m_spans.end())
        return std::nullopt;
    const qsizetype end = span->Begin + span->Size;
    for (qsizetype i = span->Begin; i < end; ++i) {
        if (m_rows.at(i).Id != todoId)
            continue;
        if (!group.isEmpty())
            return m_rows.at(i);
        std::optional<TodoRow> removed = m_rows.takeAt(i);
        if (--span->Size == 0)
            m_spans.erase(span);
        Shift(end, -1, group);
        return removed;
    }
    return std::nullopt;
}

void AnytimeList::InsertLoose(const TodoRow& row)
{
    // The loose rows stand first.
    const qsizetype size = m_spans.value(QString()).Size;
    const auto first = m_rows.cbegin();
    const qsizetype at =
        std::find_if(first, first + size, [&](const TodoRow& other) { return Order().Before(row, other); }) - first;
    m_rows.insert(at, row);
    Shift(size, 1, QString());
    m_spans.insert(QString(), Span{0, size + 1});
}

void AnytimeList::ReplaceGroup(const QString& group, const QList<TodoRow>& rows)
{
    qsizetype at = m_rows.size();
    qsizetype size = 0;
    if (const auto span = m_spans.constFind(group); span != m_spans.cend()) {
        at = span->Begin;
        size = span->Size;
    } else {
        // Before the first group after it in the groups' order that has rows.
        for (qsizetype k = m_groupKeys.indexOf(group) + 1; k < m_groupKeys.size(); ++k)
            if (const auto later = m_spans.constFind(m_groupKeys.at(k)); later != m_spans.cend()) {
                at = later->Begin;
                break;
            }
    }
    // Every row of the list stands in m_rows: the rows after the group move once, and only when its size
    // changed; its own rows are written over in place.
    const qsizetype by = rows.size() - size;
    if (by < 0)
        m_rows.remove(at + rows.size(), -by);
    else if (by > 0)
        m_rows.insert(at + size, by, TodoRow());
    std::copy(rows.cbegin(), rows.cend(), m_rows.begin() + at);
    if (by != 0)
        Shift(at + size, by, group);
    if (rows.isEmpty())
        m_spans.remove(group);
    else
        m_spans.insert(group, Span{at, rows.size()});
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
    // The list's rows stand group by group in the groups' order as last built.
    if (order.Keys != m_groupKeys)
        return false;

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
            if (const std::optional<TodoRow> left = LeaveGroup(*was, id))
                edits.TagSourceRowRemoved(*left);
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
        InsertLoose(*row);
        edits.TagSourceRowAdded(*row);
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
        // Of the group's rows only the written ones can have changed, and those left their group above:
        // the rest stand in it as they stood, and only the written ones join the tag source rows again.
        for (const TodoRow& row : std::as_const(rows)) {
            m_groupOf.insert(row.Id, group);
            if (todoIds.contains(row.Id))
                edits.TagSourceRowAdded(row);
        }
        ReplaceGroup(group, rows);
        for (ListEntry& entry : Section(order.Header(group, fractions),
                                        std::span<const TodoRow>(rows.constData(), std::size_t(rows.size()))))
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
