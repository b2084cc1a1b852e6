/*
 * Turns a finished drag into a plan of field changes, each drop kind ending in a DropChange that
 * names the rows to select and the edits to make. The to-do paths first drop duplicate or
 * unsuitable rows, then get order keys from ListOrder::Between and hand each row with its key to
 * DropCommandRules, which decides the fields that change. OnHeading is a front for InList, which
 * falls back to Rebalance when a gap cannot hold new keys. Heading does its own ordering and
 * re-ranking, since the project's contents already hold the headings it needs. Sidebar asks the
 * store for the destination and its greatest key.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Sync::Core::Rank;

namespace {

// Compares UTF-16 code units, so the order does not depend on the user's locale: "Z" sorts before
// "a". Every key comparison here goes through it, because mixing in a locale-aware order would
// make gaps look reversed.
bool OrdinalLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// An absent key becomes the empty string, which is how an open end is passed to
// ListOrder::Between.
QString KeyOf(const std::optional<QString>& rank)
{
    return rank ? *rank : QString();
}

// The first row of each id, in the given order.
QList<TodoRow> FirstOfEach(const QList<TodoRow>& rows)
{
    QList<TodoRow> kept;
    QSet<QString> seen;
    for (const TodoRow& row : rows) {
        // A repeated id would otherwise be given two keys and two changes; ids A, B, A leave A, B.
        if (!seen.contains(row.Id)) {
            seen.insert(row.Id);
            kept.append(row);
        }
    }
    return kept;
}

QStringList IdsOf(const QList<TodoRow>& rows)
{
    QStringList ids;
    for (const TodoRow& row : rows)
        ids.append(row.Id);
    return ids;
}

// The greatest key Rank can order: new rows go after it.
std::optional<QString> Greatest(const QList<TodoRow>& rows, bool withoutHeadingOnly = false)
{
    std::optional<QString> greatest;
    for (const TodoRow& row : rows) {
        if (withoutHeadingOnly && row.HeadingId)
            continue;
        // The Orderable test has to come before the comparison, which dereferences the row's key.
        if (ListOrder::Orderable(row.Rank) && (!greatest || OrdinalLess(*greatest, *row.Rank)))
            greatest = row.Rank;
    }
    return greatest;
}

// Fresh keys for the whole destination; the dragged rows get their drop change, every other row
// whose key moves a plain re-rank.
QList<FieldChange> Rebalance(const QList<TodoRow>& rows, const DropListTarget& target,
                             const QList<TodoRow>* destinationOrder, QChar rankDigit)
{
    // InList passes its destination order on unchecked when the neighbours leave no gap, so a
    // caller that gave none gets the exception from here.
    if (!destinationOrder)
        throw ArgumentNullException(QStringLiteral("destinationOrder"));
    const QList<TodoRow> destination = FirstOfEach(*destinationOrder);
    // Holds pointers into rows, which stays untouched for the whole call. An id that was not
    // dragged looks up as null, and that is what separates the two cases in the loop below.
    QHash<QString, const TodoRow*> dragged;
    for (const TodoRow& row : rows)
        dragged.insert(row.Id, &row);
    const QStringList destinationIds = IdsOf(destination);
    const QSet<QString> present(destinationIds.begin(), destinationIds.end());
    // Checked before anything is planned: a dragged row missing from the order would otherwise get
    // no change at all, without a sign to the caller.
    for (const TodoRow& row : rows) {
        if (!present.contains(row.Id))
            throw ArgumentException(QStringLiteral("The destination order must contain every moved row."),
                                    QStringLiteral("destinationOrder"));
    }

    // Both ends are open, so the old keys play no part; fresh[i] belongs to destination[i], which
    // is why duplicates had to be removed first.
    const QStringList fresh = ListOrder::Between(QString(), QString(), destination.size(), rankDigit);
    QList<FieldChange> changes;
    for (qsizetype i = 0; i < destination.size(); ++i) {
        const TodoRow& row = destination[i];
        // A dragged row is judged by the copy from rows, not by the one in the destination order,
        // and goes through the drop rules so that its placement changes together with its key.
        if (const TodoRow* moved = dragged.value(row.Id)) {
            if (auto change = DropCommandRules::Change(moved, &target, fresh[i]))
                changes.append(*change);
        } else if (row.Rank != fresh[i]) {
            // Reached for an absent key too, since none differs from any string, so rows that had
            // no key receive one here.
            changes.append(ListCommands::ChangeRank(&row, fresh[i]));
        }
    }
    return changes;
}

// The part of a heading that ordering needs, so the lists can be sorted, cut and compared without
// whole heading rows.
struct RankedHeading {
    QString Id;
    std::optional<QString> Rank;
};

} // namespace

bool DropCommands::InGap(const QList<TodoRow>& rows, const std::optional<QString>& above,
                         const std::optional<QString>& below)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].Rank)
            return false;
        // Both keys are known to exist here: this row's was just tested and the previous row's in
        // the round before. Equal keys fail, as they fix no order.
        if (i > 0 && !OrdinalLess(*rows[i - 1].Rank, *rows[i].Rank))
            return false;
    }
    // Must precede the neighbour tests, because first() and last() need a non-empty list.
    if (rows.isEmpty())
        return true;
    if (above && !OrdinalLess(*above, *rows.first().Rank))
        return false;
    if (below && !OrdinalLess(*rows.last().Rank, *below))
        return false;
    return true;
}

std::optional<DropChange> DropCommands::InList(DropListView view, const QList<TodoRow>* items,
                                               const DropListTarget& target, const std::optional<QString>& above,
                                               const std::optional<QString>& below, QChar rankDigit,
                                               const QList<TodoRow>* destinationOrder, bool unchanged)
{
    if (!items)
        throw ArgumentNullException(QStringLiteral("items"));
    // Refusal is decided before the rows are looked at, so an empty drag gives none on a refused
    // target but an empty DropChange on an accepted one.
    if (!DropCommandRules::Accepts(view, &target))
        return std::nullopt;

    const QList<TodoRow> rows = FirstOfEach(*items);
    const QStringList selection = IdsOf(rows);
    if (rows.isEmpty())
        return DropChange{TodoType(), selection, {}};

    // Keeping the order is not enough to skip the drop: a row can stay between the same keys and
    // still cross into another group or heading. The unchanged flag therefore replaces only the
    // key test, and each row must also have nothing to change under its own key.
    if (unchanged || InGap(rows, above, below)) {
        // A row without a key never counts as in place: it is ranked anew with the others.
        const bool inPlace = std::all_of(rows.begin(), rows.end(), [&](const TodoRow& row) {
            // The presence and emptiness tests guard the call, since Change throws on an empty
            // rank.
            return row.Rank && !row.Rank->isEmpty() && !DropCommandRules::Change(&row, &target, *row.Rank);
        });
        if (inPlace)
            return DropChange{TodoType(), selection, {}};
    }

    // A neighbour whose key Rank cannot order (stored before keys were checked): the destination is
    // ranked anew, which gives that row a key too; without the destination's order it counts as absent.
    const bool unorderable = (above && !ListOrder::Orderable(above)) || (below && !ListOrder::Orderable(below));
    if (unorderable && destinationOrder)
        return DropChange{TodoType(), selection, Rebalance(rows, target, destinationOrder, rankDigit)};
    // From here on each bound is either none, meaning an open end, or a key that Rank can order.
    const std::optional<QString> lower = ListOrder::Orderable(above) ? above : std::nullopt;
    const std::optional<QString> upper = ListOrder::Orderable(below) ? below : std::nullopt;
    // Equal neighbours count as no room as well: nothing fits between "b" and "b". This is the one
    // path that cannot do without the destination order.
    if (lower && upper && !OrdinalLess(*lower, *upper))
        return DropChange{TodoType(), selection, Rebalance(rows, target, destinationOrder, rankDigit)};

    // One key per row, so ranks[i] goes to rows[i] and the drag order is kept.
    const QStringList ranks = ListOrder::Between(KeyOf(lower), KeyOf(upper), rows.size(), rankDigit);
    const bool tooLong =
        std::any_of(ranks.begin(), ranks.end(), [](const QString& rank) { return Rank::NeedsRebalance(rank); });
    // Without the destination order the long keys are used as they are; they still sort correctly,
    // and only the re-ranking is left out.
    if (tooLong && destinationOrder)
        return DropChange{TodoType(), selection, Rebalance(rows, target, destinationOrder, rankDigit)};

    QList<FieldChange> changes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row without a change is skipped here but stays in the selection.
        if (auto change = DropCommandRules::Change(&rows[i], &target, ranks[i]))
            changes.append(*change);
    }
    return DropChange{TodoType(), selection, changes};
}

std::optional<DropChange> DropCommands::OnHeading(const ProjectContents* contents, const QStringList* ids,
                                                  const QString& projectId, const QString& headingId, QChar rankDigit)
{
    if (!contents)
        throw ArgumentNullException(QStringLiteral("contents"));
    if (!ids)
        throw ArgumentNullException(QStringLiteral("ids"));

    QHash<QString, TodoRow> live;
    for (const TodoRow& todo : *contents->Todos) {
        if (!todo.Deleted && !todo.Trashed && !live.contains(todo.Id))
            live.insert(todo.Id, todo);
    }
    QList<TodoRow> dragged;
    // One id that is unknown, deleted or trashed refuses the whole drop, so a drag is never
    // applied in part.
    for (const QString& id : *ids) {
        const auto found = live.constFind(id);
        if (found == live.constEnd())
            return std::nullopt;
        dragged.append(*found);
    }
    const bool headingLive =
        std::any_of(contents->Headings->begin(), contents->Headings->end(), [&](const HeadingRow& heading) {
            return heading.Id == headingId && !heading.Trashed && !heading.Deleted;
        });
    if (!headingLive)
        return std::nullopt;

    // Dragged rows must not act as their own neighbour. With keys "a", "b", "c" under the heading
    // and "c" dragged, the last other key is "b", so "c" already lies in the gap and can count as
    // in place.
    const QSet<QString> draggedIds(ids->begin(), ids->end());
    std::optional<QString> last;
    for (const TodoRow& todo : *contents->Todos) {
        if (todo.HeadingId != headingId || draggedIds.contains(todo.Id) || !ListOrder::Orderable(todo.Rank))
            continue;
        if (!last || OrdinalLess(*last, *todo.Rank))
            last = todo.Rank;
    }

    // HasHiddenRows is false because the drop goes to the heading itself and not to a visible gap
    // in the list.
    const DropListTarget target{DropListView::Project, std::nullopt, projectId, std::nullopt, headingId, false, false,
                                std::nullopt};
    // The lower bound is orderable or none and there is no upper one, so none of InList's
    // re-ranking branches that need a destination order can be entered.
    return InList(DropListView::Project, &dragged, target, last, std::nullopt, rankDigit);
}

std::optional<DropChange> DropCommands::Heading(const ProjectContents* contents, const QString& headingId,
                                                const QString& projectId, const std::optional<QString>& aboveId,
                                                const std::optional<QString>& belowId, QChar rankDigit)
{
    if (!contents)
        throw ArgumentNullException(QStringLiteral("contents"));

    QList<RankedHeading> headings;
    for (const HeadingRow& heading : *contents->Headings) {
        if (!heading.Trashed && !heading.Deleted)
            headings.append(RankedHeading{heading.Id, heading.Rank});
    }
    // By key (an absent key first), then id, both ordinally.
    std::stable_sort(headings.begin(), headings.end(), [](const RankedHeading& a, const RankedHeading& b) {
        if (a.Rank != b.Rank) {
            if (!a.Rank || !b.Rank)
                return !a.Rank;
            return OrdinalLess(*a.Rank, *b.Rank);
        }
        // Equal keys fall back to the id, which gives the same order on every call.
        return OrdinalLess(a.Id, b.Id);
    });

    const auto indexOf = [](const QList<RankedHeading>& list, const QString& id) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].Id == id)
                return i;
        }
        return -1;
    };
    const qsizetype draggedIndex = indexOf(headings, headingId);
    if (draggedIndex < 0)
        return std::nullopt;

    // The order with the dragged heading between its new neighbours, which must be adjacent.
    QList<RankedHeading> order = headings;
    // Taken out before the neighbours are looked up, so both indexes refer to the list without it,
    // and naming the dragged heading as its own neighbour refuses the drop.
    const RankedHeading dragged = order.takeAt(draggedIndex);
    // The ends get virtual positions, -1 above the first heading and size() below the last, so the
    // adjacency test needs no special cases.
    qsizetype aboveIndex = -1;
    if (aboveId) {
        aboveIndex = indexOf(order, *aboveId);
        if (aboveIndex < 0)
            return std::nullopt;
    }
    qsizetype belowIndex = order.size();
    if (belowId) {
        belowIndex = indexOf(order, *belowId);
        if (belowIndex < 0)
            return std::nullopt;
    }
    // With A, B, C, D and D dragged, the remaining list is A, B, C: between A and B gives 1 == 0 +
    // 1 and passes, between A and C gives 2 and is refused.
    if (belowIndex != aboveIndex + 1)
        return std::nullopt;
    // Read before the insert below, which shifts the lower neighbour away from belowIndex.
    const std::optional<QString> aboveRank = aboveId ? order[aboveIndex].Rank : std::nullopt;
    const std::optional<QString> belowRank = belowId ? order[belowIndex].Rank : std::nullopt;
    order.insert(belowIndex, dragged);

    const bool same = std::equal(order.begin(), order.end(), headings.begin(), headings.end(),
                                 [](const RankedHeading& a, const RankedHeading& b) { return a.Id == b.Id; });
    if (same)
        return DropChange{HeadingType(), {headingId}, {}};

    // Neighbours out of order, or with a key Rank cannot order, leave no gap: every heading is ranked anew.
    std::optional<QString> rank;
    const bool orderable =
        (!aboveRank || ListOrder::Orderable(aboveRank)) && (!belowRank || ListOrder::Orderable(belowRank));
    if (orderable && (!aboveRank || !belowRank || OrdinalLess(*aboveRank, *belowRank)))
        rank = ListOrder::Between(KeyOf(aboveRank), KeyOf(belowRank), 1, rankDigit).first();

    // (index in the new order, new key)
    QList<std::pair<qsizetype, QString>> assigned;
    // Re-ranking covers the project's live headings in their new order, including the dragged one.
    if (!rank || Rank::NeedsRebalance(*rank)) {
        const QStringList fresh = ListOrder::Between(QString(), QString(), order.size(), rankDigit);
        for (qsizetype i = 0; i < order.size(); ++i)
            assigned.append({i, fresh[i]});
    } else {
        // After the insert, belowIndex is the position of the dragged heading itself.
        assigned.append({belowIndex, *rank});
    }

    QList<FieldChange> changes;
    for (const auto& [index, newRank] : assigned) {
        const RankedHeading& heading = order.at(index);
        if (heading.Rank == newRank)
            continue;
        // The whole placement is written as one value, new first and then previous; the project is
        // the same in both, so only the key differs.
        changes.append(FieldChange{
            heading.Id,
            {{QStringLiteral("heading_placement"), FieldJson::Of(HeadingPlacement{projectId, newRank})}},
            {{QStringLiteral("heading_placement"), FieldJson::Of(HeadingPlacement{projectId, heading.Rank})}}});
    }
    return DropChange{HeadingType(), {headingId}, changes};
}

std::optional<DropChange> DropCommands::Sidebar(LocalStore* store, const QList<TodoRow>* items,
                                                const DropSidebarTarget& target, Foundation::Date today,
                                                QChar rankDigit)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!items)
        throw ArgumentNullException(QStringLiteral("items"));
    if (!SidebarDestinationExists(*store, target))
        return std::nullopt;

    QList<TodoRow> kept;
    for (const TodoRow& row : FirstOfEach(*items)) {
        // A trial run without a key finds the rows that the drop itself would change. Rows already
        // at the destination fall out here, so they neither use up a key nor move to the end.
        if (DropCommandRules::SidebarChange(&row, &target, today, std::nullopt))
            kept.append(row);
    }

    QStringList ranks;
    // Entries that do not place rows leave ranks empty, and the loop below then passes no key, so
    // those rows keep theirs.
    if (DropCommandRules::PlacesSidebar(target) && !kept.isEmpty())
        ranks = ListOrder::Between(KeyOf(LastSidebarRank(*store, target)), QString(), kept.size(), rankDigit);

    QList<FieldChange> changes;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const std::optional<QString> rank = ranks.isEmpty() ? std::nullopt : std::optional<QString>(ranks[i]);
        if (auto change = DropCommandRules::SidebarChange(&kept[i], &target, today, rank))
            changes.append(*change);
    }
    return DropChange{TodoType(), IdsOf(kept), changes};
}

bool DropCommands::SidebarDestinationExists(LocalStore& store, const DropSidebarTarget& target)
{
    // Comes first so that a project, area or contact is only looked up with a non-blank id.
    if (!DropCommandRules::AcceptsSidebar(target))
        return false;
    const QString id = KeyOf(target.Id);
    switch (target.View) {
    case DropListView::Project: {
        const QList<ProjectRow> projects = store.Projects();
        return std::any_of(projects.begin(), projects.end(),
                           [&](const ProjectRow& project) { return project.Id == id && project.Status == u"open"; });
    }
    case DropListView::Area: {
        const QList<AreaRow> areas = store.Areas();
        return std::any_of(areas.begin(), areas.end(), [&](const AreaRow& area) { return area.Id == id; });
    }
    case DropListView::Person:
        return ContactQueries::Contact(&store, id).has_value();
    default:
        // Built-in lists that passed the check above have no record to look up.
        return true;
    }
}

std::optional<QString> DropCommands::LastSidebarRank(LocalStore& store, const DropSidebarTarget& target)
{
    switch (target.View) {
    case DropListView::Inbox:
        return Greatest(store.Inbox(store.LocalToday()));
    case DropListView::Project:
        // Rows under headings are skipped, so a large key there does not push the new rows further
        // than needed. The temporary contents live until the return expression ends, which covers
        // the whole scan.
        return Greatest(*store.ProjectContents(KeyOf(target.Id)).Todos, true);
    case DropListView::Area:
        return Greatest(*store.AreaContents(KeyOf(target.Id)).Todos);
    default:
        // An entry without an order of its own; Sidebar asks for the last key only when
        // PlacesSidebar holds.
        return std::nullopt;
    }
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
