/*
 * Builds the Today list and keeps it current, either by a full Build or by patching single rows.
 * Build reads the entries from the store, settles the acknowledged day, refreshes the new marks
 * and notes which settings it went by. PatchEntries then edits those entries for the written
 * to-dos, but only while EntriesFollowStore finds the same settings. Both take the marks from the
 * shared marks object, and a dismissed notice moves the acknowledged day that decides them.
 * Placing and ranking a new to-do is passed on to TodayCreation.
 */
#include "Quillmere.Tasks.App/Lists/TodayList.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayListEntries.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::App::Views {

using Sync::Client::Commands::NewTodoPlace;

// The settings are held as a plain pointer and not owned, so they must outlive this list.
TodayList::TodayList(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
                     std::shared_ptr<TodayNewMarks> marks, AppSettings* settings,
                     std::shared_ptr<TodayBaseline> baseline, QObject* parent)
    : ListDefinition(parent), m_store(std::move(store)), m_time(std::move(time)), m_marks(std::move(marks)),
      m_settings(settings), m_baseline(std::move(baseline))
{
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    if (!m_marks)
        throw Foundation::ArgumentNullException(QStringLiteral("marks"));
    if (!m_settings)
        throw Foundation::ArgumentNullException(QStringLiteral("settings"));
    if (!m_baseline)
        throw Foundation::ArgumentNullException(QStringLiteral("baseline"));
}

TodayList::~TodayList() = default;

TodoListOptions TodayList::DefaultOptions()
{
    TodoListOptions options;
    options.AllowCreate = true;
    options.Check = CheckMode::Complete;
    options.AllowTrash = true;
    options.AllowUndo = true;
    return options;
}

// "project:p1" gives ProjectId "p1" and "area:a1" gives AreaId "a1"; an absent or other key leaves
// both as Today's place has them.
NewTodoPlace TodayList::NewTodoPlaceIn(const std::optional<QString>& groupKey) const
{
    static const QString projectPrefix = QStringLiteral("project:");
    static const QString areaPrefix = QStringLiteral("area:");
    NewTodoPlace place = NewTodoPlace::Today(DeadlineText::Today(m_time), groupKey == TodayListEntries::EveningKey());
    if (groupKey && groupKey->startsWith(projectPrefix, Qt::CaseSensitive))
        place.ProjectId = groupKey->mid(projectPrefix.size());
    else if (groupKey && groupKey->startsWith(areaPrefix, Qt::CaseSensitive))
        place.AreaId = groupKey->mid(areaPrefix.size());
    return place;
}

std::optional<TodayCreationContext> TodayList::NewTodoCreation(const QList<QObject*>& items, TodoItem* anchor)
{
    return TodayCreation::Context(&items, anchor, DeadlineText::Today(m_time));
}

std::optional<TodayCreationRanks> TodayList::NewTodoCreationRanks(const QList<QObject*>& items, TodoItem* draft,
                                                                  TodoItem* rowAbove, QChar rankDigit)
{
    return TodayCreation::Ranks(&items, draft, rowAbove, m_settings->GroupTodayByProjectOrArea, rankDigit);
}

std::optional<QString> TodayList::NoticeText() const
{
    const qsizetype marked = m_marks->MarkedIds().size();
    if (marked == 0)
        return std::nullopt;
    return Strings::Plural(QStringLiteral("Today_NewToDos"), marked);
}

void TodayList::NoticeDismissed()
{
    // The day is set before publishing and raising Changed, so the baseline and a rebuild both see
    // the new value. If it differs from the day the last Build used, EntriesFollowStore is false
    // until the next Build.
    m_settings->TodaySeenOn = DeadlineText::Today(m_time).ToIso();
    m_settings->Save();
    m_baseline->PublishFrom(*m_settings);
    RaiseChanged();
}

bool TodayList::MarkViewed(const QString& todoId)
{
    return m_marks->MarkViewed(todoId);
}

ListEntries TodayList::Build(Foundation::Date today, const Foundation::Culture*)
{
    ListEntries entries = TodayListEntries::Build(m_store.get(), today, m_settings->GroupTodayByProjectOrArea);
    // The first day marks nothing: what is in Today at first use counts as seen.
    if (!m_settings->TodaySeenOn) {
        // Set before the publication and the refresh below, so both already work with today
        // instead of an absent day.
        m_settings->TodaySeenOn = today.ToIso();
        m_settings->Save();
    }
    m_baseline->PublishFrom(*m_settings);

    QList<Sync::Client::TodoRow> rows;
    for (const ListEntry& entry : std::as_const(entries))
        if (const auto* todo = std::get_if<TodoEntry>(&entry))
            rows.append(todo->Row);
    // Refresh takes all the shown to-dos at once and must come before the next loop, which reads
    // the resulting marks.
    m_marks->Refresh(rows, today, m_settings->TodaySeenOn);

    for (ListEntry& entry : entries)
        if (auto* todo = std::get_if<TodoEntry>(&entry))
            todo->HasNewMark = m_marks->IsMarked(todo->Row.Id);
    // These settings shaped the result; EntriesFollowStore compares them later to tell whether the
    // entries can still be patched.
    m_built = true;
    m_builtGrouped = m_settings->GroupTodayByProjectOrArea;
    m_builtSeenOn = m_settings->TodaySeenOn;
    return entries;
}

bool TodayList::EntriesFollowStore() const
{
    return m_built && m_settings->GroupTodayByProjectOrArea == m_builtGrouped && m_settings->TodaySeenOn == m_builtSeenOn;
}

namespace {

// The part of the grouped day part (the entries before `end`, the evening header or the end) that holds
// the rows of the group `key` (the loose rows for the empty key): true with from and to around its rows;
// false, with from where the group's header goes, when the part has no such group.
bool GroupSpan(const ListEntries& entries, const QString& key, const TodayGroups& groups, qsizetype& from,
               qsizetype& to)
{
    // On entry "to" is the end of the day part; it is saved because "to" is reused for the end of
    // the group.
    const qsizetype end = to;
    const auto headerAt = [&](qsizetype i) { return std::get_if<HeaderEntry>(&entries.at(i)); };
    qsizetype start = 0;
    if (!key.isEmpty()) {
        start = -1;
        for (qsizetype i = 0; i < end && start < 0; ++i)
            if (const HeaderEntry* header = headerAt(i); header && header->HeaderKey == key)
                start = i + 1;
        if (start < 0) {
            // Before the first group that comes after it.
            const int order = groups.IndexOf(key);
            // With groups ordered A, B, C and only A and C shown, B's header goes at the index of
            // C's header; when no later group is shown, it goes at the end of the day part.
            from = end;
            for (qsizetype i = 0; i < end; ++i)
                if (const HeaderEntry* header = headerAt(i); header && groups.IndexOf(header->HeaderKey) > order) {
                    from = i;
                    break;
                }
            return false;
        }
    }
    // For the empty key start is still 0, so the span runs from the top to the first header.
    from = start;
    to = start;
    while (to < end && !headerAt(to))
        ++to;
    return true;
}

} // namespace

// Each id is removed, read again and inserted, so one path covers a new, changed, moved or
// departed to-do. False can come after some edits are already made, so the edits are a complete
// result only when the answer is true.
bool TodayList::PatchEntries(EntryEdits& edits, const QStringList& todoIds, Foundation::Date today,
                             const Foundation::Culture*)
{
    using Sync::Client::LocalStore;
    if (!EntriesFollowStore())
        return false;
    const QString todayIso = today.ToIso();
    // Searched anew at each use, because inserts and removals shift the header's index.
    const auto eveningAt = [&]() -> qsizetype {
        const ListEntries& entries = edits.Entries();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (const auto* header = std::get_if<HeaderEntry>(&entries.at(i));
                header && header->HeaderKey == TodayListEntries::EveningKey())
                return i;
        return -1;
    };
    // Grouped: the groups' order and headers (a write of evening rows alone may still move a shown
    // project's progress).
    std::optional<TodayGroups> groups;
    if (m_builtGrouped)
        groups.emplace(*m_store);
    for (const QString& id : todoIds) {
        if (const qsizetype at = edits.IndexOfTodo(id); at >= 0)
            edits.Remove(at);
        const std::optional<Sync::Client::TodoRow> row = m_store->WorkingListRow(id, LocalStore::WorkingList::Today, today);
        // Observe is also told of a to-do that is no longer in Today (as null), and it must run
        // before IsMarked is asked about this id below.
        if (!m_marks->Observe(id, row ? &*row : nullptr, today, m_settings->TodaySeenOn))
            return false;
        if (!row)
            continue;
        qsizetype header = eveningAt();
        qsizetype from = 0;
        qsizetype to = header < 0 ? edits.Entries().size() : header;
        if (m_builtGrouped && !TodayListEntries::IsThisEvening(*row, todayIso)) {
            const QString key = groups->GroupOf(*row);
            if (!GroupSpan(edits.Entries(), key, *groups, from, to)) {
                // A key unknown to the groups has no position among them, so patching stops before
                // a header is inserted for it.
                if (groups->IndexOf(key) < 0)
                    return false;
                edits.Insert(from, groups->Header(key));
                // With the header put at 4, from and to both become 5: an empty span right under
                // it, where the row lands.
                to = ++from;
            }
        } else if (TodayListEntries::IsThisEvening(*row, todayIso)) {
            // With 6 entries and no evening part, the header goes to 6 and the row's span is empty
            // at 7.
            if (header < 0) {
                header = edits.Entries().size();
                edits.Insert(header, TodayListEntries::EveningHeader());
            }
            from = header + 1;
            to = edits.Entries().size();
        }
        TodoEntry entry = ListGroups::Plain(*row);
        entry.HasNewMark = m_marks->IsMarked(id);
        // The search is limited to the span, so a row is ranked only against rows of its own group
        // or part.
        edits.Insert(TodayListEntries::Order().IndexIn(edits.Entries(), from, to, *row), std::move(entry));
    }
    if (groups) {
        // A group of the day part left without rows goes; a written to-do of a project moves its progress.
        const qsizetype evening = eveningAt();
        // Walks backwards so that removing a header leaves the indices still to be visited
        // unchanged.
        for (qsizetype i = (evening < 0 ? edits.Entries().size() : evening) - 1; i >= 0; --i) {
            const auto* group = std::get_if<HeaderEntry>(&edits.Entries().at(i));
            if (!group)
                continue;
            // A header has no rows when the list ends after it or another header follows, which
            // may be the evening one.
            const bool empty =
                i + 1 == edits.Entries().size() || std::holds_alternative<HeaderEntry>(edits.Entries().at(i + 1));
            if (empty) {
                edits.Remove(i);
            } else if (group->ProjectId) {
                const double fraction = groups->FractionOf(*group->ProjectId);
                if (group->Fraction != fraction) {
                    // Copied before the removal, since group points into the entries being
                    // changed.
                    HeaderEntry updated = *group;
                    updated.Fraction = fraction;
                    edits.Remove(i);
                    edits.Insert(i, std::move(updated));
                }
            }
        }
    }
    // An evening part left without rows goes.
    if (const qsizetype header = eveningAt(); header >= 0 && header == edits.Entries().size() - 1)
        edits.Remove(header);
    return true;
}

} // namespace Quillmere::Tasks::App::Views
