/*
 * Answers position questions by walking the displayed rows up or down from a clamped index,
 * casting each row to learn its kind. Later sections mix to-dos of several projects, so the rank
 * queries first take an owner from LaterOwner and then count only to-dos that SameOwner matches.
 * HeadingAbove uses that same owner to find its heading by id instead of by place. Nothing is
 * cached between calls except the two constant keys.
 */
#include "Quillmere.Tasks.App/Lists/ListPositions.h"

#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::HeadingRow;
using Sync::Client::TodoRow;

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseSensitive) == 0;
}

bool Same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two absent ids are equal and an absent one differs from a present one, so to-dos that both
    // lack a project can still share an owner.
    if (!a || !b)
        return !a && !b;
    return Same(*a, *b);
}

// Group headers (links included) and headings end a walk: ranks never reach across them.
bool EndsWalk(const QObject* row)
{
    return qobject_cast<const GroupHeader*>(row) || qobject_cast<const HeadingItem*>(row);
}

int Clamp(const QList<QObject*>& rows, int index)
{
    // The row count itself is a valid result, meaning the place after the last row, so callers
    // must step back or check bounds before reading a row.
    return std::clamp(index, 0, static_cast<int>(rows.size()));
}

bool InLaterSection(const QList<QObject*>& rows, int index)
{
    const GroupHeader* group = ListPositions::GroupAbove(rows, index);
    return group && (Same(group->Key(), ListPositions::LaterUpcomingKey()) ||
                     Same(group->Key(), ListPositions::LaterSomedayKey()));
}

// The rank of the first ranked to-do of the owner met walking from the index by the step.
std::optional<QString> WalkRank(const QList<QObject*>& rows, int from, int step, const std::optional<TodoRow>& owner)
{
    // The start may lie outside the rows: the walk up from index 0 begins at -1 and answers none
    // at once.
    for (int i = from; i >= 0 && i < rows.size(); i += step) {
        const QObject* row = rows[i];
        if (EndsWalk(row))
            return std::nullopt;
        const auto* todo = qobject_cast<const TodoItem*>(row);
        // A to-do without a rank or of another owner is passed over and does not end the walk.
        if (todo && todo->Rank() && ListPositions::SameOwner(*todo, owner))
            return todo->Rank();
    }
    return std::nullopt;
}

} // namespace

const QString& ListPositions::LaterUpcomingKey()
{
    static const QString key = QStringLiteral("later-upcoming");
    return key;
}

const QString& ListPositions::LaterSomedayKey()
{
    static const QString key = QStringLiteral("later-someday");
    return key;
}

RankBounds ListPositions::RankNeighbours(const QList<QObject*>& rows, int index)
{
    const std::optional<TodoRow> owner = LaterOwner(rows, index);
    const int at = Clamp(rows, index);
    // Both walks leave out the row itself: in to-dos A, B, C with index 1, they start at 0 and 2
    // and give the ranks of A and C.
    return RankBounds{WalkRank(rows, at - 1, -1, owner), WalkRank(rows, at + 1, 1, owner)};
}

RankBounds ListPositions::GapNeighbours(const QList<QObject*>& rows, int gap)
{
    const std::optional<TodoRow> owner = LaterOwner(rows, gap);
    const int at = Clamp(rows, gap);
    // The row at the gap index lies below the gap, so the walk down starts on it: in A, B, C with
    // gap 1, the ranks are those of A and B.
    return RankBounds{WalkRank(rows, at - 1, -1, owner), WalkRank(rows, at, 1, owner)};
}

std::optional<TodoRow> ListPositions::LaterOwner(const QList<QObject*>& rows, int index)
{
    if (!InLaterSection(rows, index))
        return std::nullopt;
    // The search starts one above the index, so a row standing at the position never decides its
    // own owner.
    for (int i = Clamp(rows, index) - 1; i >= 0; --i) {
        const QObject* row = rows[i];
        if (EndsWalk(row))
            return std::nullopt;
        const auto* todo = qobject_cast<const TodoItem*>(row);
        if (todo && todo->Row())
            return todo->Row();
    }
    return std::nullopt;
}

bool ListPositions::SameOwner(const TodoItem& todo, const std::optional<TodoRow>& owner)
{
    if (!owner)
        return true;
    const std::optional<TodoRow>& row = todo.Row();
    // A to-do without a stored row matches no owner, so its rank is ignored in a later section.
    return row && Same(row->ProjectId, owner->ProjectId) && Same(row->HeadingId, owner->HeadingId) &&
           Same(row->AreaId, owner->AreaId);
}

std::optional<HeadingPosition> ListPositions::HeadingAbove(const QList<QObject*>& rows, int index,
                                                           const QList<HeadingRow>* headings)
{
    if (InLaterSection(rows, index)) {
        const std::optional<TodoRow> owner = LaterOwner(rows, index);
        if (!owner || !owner->HeadingId)
            return std::nullopt;
        const QString& headingId = *owner->HeadingId;
        const HeadingRow* stored = nullptr;
        if (headings) {
            const auto it = std::find_if(headings->begin(), headings->end(), [&](const HeadingRow& heading) {
                return Same(heading.Id, headingId) && !heading.Trashed && !heading.Deleted;
            });
            // When the caller supplies headings, they decide: one that is missing, trashed or
            // deleted gives none, even if a row still shows it.
            if (it == headings->end())
                return std::nullopt;
            stored = &*it;
        }
        // The owner names the heading by id, so the whole list is searched, not just the rows
        // above. A shown row wins over the stored heading.
        for (QObject* row : rows) {
            auto* heading = qobject_cast<HeadingItem*>(row);
            if (heading && heading->Rank() && Same(heading->Id(), headingId))
                return HeadingPosition{heading->Id(), heading->Rank(), heading->Title(), heading};
        }
        if (!stored)
            return std::nullopt;
        return HeadingPosition{stored->Id, stored->Rank, stored->Title.value_or(QString()), nullptr};
    }
    // Unlike the rank walks, this one passes group headers and unranked headings, so a ranked
    // heading above a group header is still found.
    for (int i = Clamp(rows, index) - 1; i >= 0; --i) {
        auto* heading = qobject_cast<HeadingItem*>(rows[i]);
        if (heading && heading->Rank())
            return HeadingPosition{heading->Id(), heading->Rank(), heading->Title(), heading};
    }
    return std::nullopt;
}

GroupHeader* ListPositions::GroupAbove(const QList<QObject*>& rows, int index)
{
    for (int i = Clamp(rows, index) - 1; i >= 0; --i) {
        auto* header = qobject_cast<GroupHeader*>(rows[i]);
        // Link headers are skipped here although they end a rank walk, so a position below a link
        // still belongs to the group above it.
        if (header && !header->Link())
            return header;
    }
    return nullptr;
}

int ListPositions::GroupEnd(const QList<QObject*>& rows, const QObject* start)
{
    const int count = static_cast<int>(rows.size());
    if (!start)
        return count;
    const int at = static_cast<int>(rows.indexOf(start));
    if (at < 0)
        return count;
    // Only a heading ends the part; group headers in between are counted into it.
    for (int i = at + 1; i < count; ++i)
        if (qobject_cast<const HeadingItem*>(rows[i]))
            return i;
    return count;
}

QList<QList<TodoItem*>> ListPositions::RankedGroups(const QList<QObject*>& rows, const QObject* excluded)
{
    // One run exists from the start, so there is always a last one to append to. To-do a, a
    // header, a heading, then to-do b give three runs: a, empty, b.
    QList<QList<TodoItem*>> groups(1);
    for (QObject* row : rows) {
        if (EndsWalk(row)) {
            groups.append(QList<TodoItem*>());
            continue;
        }
        auto* todo = qobject_cast<TodoItem*>(row);
        // The excluded row is dropped without splitting its run, so the to-dos on either side of
        // it become neighbours.
        if (todo && todo != excluded && todo->Rank() && todo->Row())
            groups.last().append(todo);
    }
    return groups;
}

} // namespace Quillmere::Tasks::App::Views
