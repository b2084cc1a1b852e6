/*
 * Turns the store's rows into the entries of a project or area list. Project and Area collect the
 * rows, split them with Partition, enter the main part themselves and leave the later sections and
 * their link to AppendLater. Besides the entries they return the rows behind them, hidden later
 * ones included, so the caller can filter and reveal without reading the store again. Around
 * stands apart: it finds the two ranks a new to-do goes between.
 */
#include "Quillmere.Tasks.App/Lists/LaterItems.h"

#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/ListGroups.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::HeadingRow;
using Sync::Client::LocalStore;
using Sync::Client::ProjectRow;
using Sync::Client::TodoRow;

namespace {

// While the section is hidden only the row with revealId gets through, so a hidden section is
// either its header with that one row or nothing at all.
void AppendSection(ListEntries& entries, const QString& key, const ListDescriptor& list,
                   const QList<TodoRow>& rows, bool shown,
                   const std::function<std::optional<QString>(const TodoRow&)>& subtitleOf,
                   const std::optional<QString>& revealId)
{
    QList<TodoRow> kept;
    for (const TodoRow& row : rows)
        if (shown || (revealId && row.Id == *revealId))
            kept.append(row);
    if (kept.isEmpty())
        return;
    HeaderEntry header;
    header.HeaderKey = key;
    header.Title = list.Title;
    header.Glyph = list.Glyph;
    entries.append(header);
    // An empty subtitleOf, as Project passes, must be tested first: calling an empty std::function
    // throws.
    for (const TodoRow& row : kept)
        entries.append(TodoEntry{row, subtitleOf ? subtitleOf(row) : std::nullopt, {}, true, false, {}});
}

} // namespace

LaterPartition LaterItems::Partition(const QList<TodoRow>& rows, Foundation::Date today, const Keep& keep)
{
    LaterPartition partition;
    for (const TodoRow& row : rows) {
        // A keep test replaces the open check rather than adding to it, so it may let through a
        // row whose status is not open.
        if (keep ? !keep(row) : row.Status != u"open")
            continue;
        if (row.WhenDate == u"someday") {
            partition.Someday.append(row);
            continue;
        }
        const std::optional<Foundation::Date> when = DeadlineText::TryDate(row.WhenDate);
        // The comparison is strict: a row dated today goes to Main, one dated tomorrow to
        // Upcoming. A row for which TryDate gives no date lands in Main too.
        if (when && *when > today)
            partition.Upcoming.append(row);
        else
            partition.Main.append(row);
    }
    return partition;
}

// A heading without a rank still gets an entry, holding none, which keeps it distinct from a
// heading that is absent.
ProjectOrder LaterListEntries::OrderOf(const QList<HeadingRow>& headings)
{
    QHash<QString, std::optional<QString>> ranks;
    ranks.reserve(headings.size());
    for (const HeadingRow& heading : headings)
        ranks.insert(heading.Id, heading.Rank);
    return ProjectOrder(std::move(ranks));
}

LaterListContent LaterListEntries::Project(LocalStore& store, const QString& projectId, bool showLogged,
                                           bool laterShown, Foundation::Date today,
                                           const std::optional<QString>& revealId)
{
    const Sync::Client::ProjectContents contents = store.ProjectContents(projectId);
    const QList<HeadingRow>& headings = *contents.Headings;
    // The project's one order: the rows of each heading, and the source rows, stand in it.
    QList<TodoRow> todos = *contents.Todos;
    // Must come before the split and the loops below: they all keep the order they find and
    // nothing sorts again.
    OrderOf(headings).Arrange(todos);
    const auto working = [&store](const TodoRow& row) { return store.Working(row); };
    const LaterPartition partition = LaterItems::Partition(todos, today, working);

    QList<TodoRow> logged;
    // A closed row the store still holds as pending does not count as logged.
    for (const TodoRow& row : todos)
        if (row.Status != u"open" && !store.IsPending(row))
            logged.append(row);

    QSet<QString> headingIds;
    for (const HeadingRow& heading : headings)
        headingIds.insert(heading.Id);
    // The heading a row stands under: none for no or an unknown heading.
    const auto groupOf = [&](const TodoRow& row) -> QString {
        // A heading id not among the project's headings maps to the empty group; otherwise its row
        // would match no group and vanish from the list.
        return row.HeadingId && headingIds.contains(*row.HeadingId) ? *row.HeadingId : QString();
    };
    // Walks all main rows once for each group, then the logged ones, so logged rows end their own
    // heading's group and not the whole list.
    const auto appendGroup = [&](ListEntries& entries, const QString& group) {
        for (const TodoRow& row : partition.Main)
            if (groupOf(row) == group)
                entries.append(ListGroups::Plain(row));
        if (showLogged)
            for (const TodoRow& row : logged)
                if (groupOf(row) == group)
                    entries.append(ListGroups::Plain(row));
    };

    LaterListContent content;
    appendGroup(content.Entries, QString());
    for (const HeadingRow& heading : headings) {
        content.Entries.append(HeadingEntry{heading});
        appendGroup(content.Entries, heading.Id);
    }
    AppendLater(content.Entries, partition, laterShown, {}, revealId);
    // Taken from the partition and not from the entries, so it is complete while the sections are
    // hidden.
    content.LaterRows = partition.Upcoming + partition.Someday;
    for (const TodoRow& row : todos)
        if (store.Working(row) || showLogged)
            content.SourceRows.append(row);
    // Counted whether or not the logged rows show, so the list can offer them while they are
    // hidden.
    content.LoggedCount = int(logged.size());
    for (const TodoRow& row : logged)
        content.LoggedIds.append(row.Id);
    return content;
}

LaterListContent LaterListEntries::Area(LocalStore& store, const QString& areaId, bool laterShown,
                                        Foundation::Date today, const std::optional<QString>& revealId)
{
    const Sync::Client::AreaContents contents = store.AreaContents(areaId);
    const auto working = [&store](const TodoRow& row) { return store.Working(row); };
    LaterListContent content;
    QHash<QString, QString> openProjectTitles;
    ProjectFractions fractions(store);

    for (const ProjectRow& project : *contents.Projects) {
        if (project.Status != u"open")
            continue;
        // Kept for the subtitles below: the later sections mix rows of several projects.
        openProjectTitles.insert(project.Id, project.Title.value_or(QString()));
        QList<TodoRow> current;
        const Sync::Client::ProjectContents projectContents = store.ProjectContents(project.Id);
        for (const TodoRow& row : *projectContents.Todos)
            if (store.Working(row))
                current.append(row);
        content.SourceRows.append(current);
        HeaderEntry header = ListGroups::ProjectHeader(fractions, project);
        // Counts the later rows as well: 3 main and 2 upcoming rows give 5, though only 3 stand
        // under the header.
        header.Count = int(current.size());
        content.Entries.append(header);
        for (const TodoRow& row : LaterItems::Partition(current, today, working).Main)
            content.Entries.append(ListGroups::Plain(row));
    }

    QList<TodoRow> own;
    for (const TodoRow& row : *contents.Todos)
        if (store.Working(row))
            own.append(row);
    content.SourceRows.append(own);
    const QList<TodoRow> ownMain = LaterItems::Partition(own, today, working).Main;
    if (!ownMain.isEmpty()) {
        // Without an open project nothing stands above the area's own rows, so they need no
        // separator.
        if (!content.Entries.isEmpty()) {
            HeaderEntry separator;
            separator.HeaderKey = QStringLiteral("area:") + areaId;
            content.Entries.append(separator);
        }
        for (const TodoRow& row : ownMain)
            content.Entries.append(ListGroups::Plain(row));
    }

    const auto subtitleOf = [&openProjectTitles](const TodoRow& row) -> std::optional<QString> {
        if (row.ProjectId && openProjectTitles.contains(*row.ProjectId))
            return openProjectTitles.value(*row.ProjectId);
        return std::nullopt;
    };
    // A second split, over the rows of all open projects and the area together, gives one Upcoming
    // and one Someday section for the whole list. Its Main part goes unused, as those rows were
    // entered above.
    const LaterPartition partition = LaterItems::Partition(content.SourceRows, today, working);
    AppendLater(content.Entries, partition, laterShown, subtitleOf, revealId);
    content.LaterRows = partition.Upcoming + partition.Someday;
    return content;
}

void LaterListEntries::AppendLater(ListEntries& entries, const LaterPartition& partition, bool shown,
                                   const std::function<std::optional<QString>(const TodoRow&)>& subtitleOf,
                                   const std::optional<QString>& revealId)
{
    AppendSection(entries, QStringLiteral("later-upcoming"), Lists::Upcoming(), partition.Upcoming, shown,
                  subtitleOf, revealId);
    AppendSection(entries, QStringLiteral("later-someday"), Lists::Someday(), partition.Someday, shown, subtitleOf,
                  revealId);
    // Tests the partition and not what was appended: while both sections are hidden the link must
    // still stand, or they could not be shown again.
    if (partition.Upcoming.isEmpty() && partition.Someday.isEmpty())
        return;
    HeaderEntry link;
    link.HeaderKey = QStringLiteral("later-items");
    link.Link = Strings::Get(shown ? QStringLiteral("Later_HideItems") : QStringLiteral("Later_ShowItems"));
    entries.append(link);
}

// Gives the rank below and the rank above the new row; none means that end is open. An anchor that
// is not in the place is ignored, and the row goes last.
std::pair<std::optional<QString>, std::optional<QString>>
InsertionRanks::Around(const QList<TodoRow>& rows, const Sync::Client::Commands::NewTodoPlace& place,
                       const std::optional<QString>& anchorId)
{
    QList<const TodoRow*> siblings;
    // All three ids must agree, and a missing id matches only a missing one: a place with a
    // project but no heading takes just the rows outside any heading.
    for (const TodoRow& row : rows)
        if (row.ProjectId == place.ProjectId && row.HeadingId == place.HeadingId && row.AreaId == place.AreaId)
            siblings.append(&row);
    // Rows without a rank sort first, as none sorts before any text.
    std::stable_sort(siblings.begin(), siblings.end(), [](const TodoRow* a, const TodoRow* b) {
        return a->Rank.value_or(QString()) < b->Rank.value_or(QString());
    });
    if (anchorId) {
        for (const TodoRow* sibling : siblings) {
            if (sibling->Id != *anchorId)
                continue;
            const std::optional<QString> before = sibling->Rank;
            const QString floor = before.value_or(QString());
            // Looks for the first rank strictly above the anchor's, not for the next row, as ranks
            // can be equal. With ranks a, b, b, d and the first b as anchor the answer is b and d;
            // b and b would leave no room between them.
            for (const TodoRow* next : siblings)
                if (next->Rank && *next->Rank > floor)
                    return {before, next->Rank};
            return {before, std::nullopt};
        }
    }
    if (siblings.isEmpty())
        return {std::nullopt, std::nullopt};
    // Also none when no row of the place has a rank, which leaves both ends open.
    return {siblings.last()->Rank, std::nullopt};
}

} // namespace Quillmere::Tasks::App::Views
