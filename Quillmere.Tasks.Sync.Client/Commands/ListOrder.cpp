/*
 * Computes new order keys for items that move within a group, while the keys of the others stay as
 * they are wherever Rank can order them. Shift and ToEdge first check that the group's keys rise,
 * then build the wanted order in memory and hand both orders to Assign, which turns the difference
 * into keys. Under and Between make keys for new rows and do not go through Assign. Every new key
 * comes from Rank::Between, where a null string stands for an open end.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Sync::Core::Rank;

namespace {

QString KeyOf(const std::optional<QString>& rank) { return rank ? *rank : QString(); }

// The key as a bound for Rank::Between: none when Rank cannot order it.
QString BoundOf(const std::optional<QString>& rank)
{
    return ListOrder::Orderable(rank) ? *rank : QString();
}

} // namespace

bool ListOrder::Orderable(const std::optional<QString>& rank)
{
    return rank && Rank::IsValid(*rank);
}

RankAssignment ListOrder::Shift(const QList<RankedId>& group, const QSet<QString>& selected, int direction,
                                QChar rankDigit)
{
    // Assign takes unselected items' keys as bounds, so a group whose keys do not rise leaves no
    // reliable gaps to fill.
    if (direction == 0 || !Ascending(group))
        return {};
    QList<RankedId> working = group;
    if (direction < 0) {
        // Walking away from the edge being moved to keeps a block together. With B and C selected
        // in A B C D, i = 1 gives B A C D and i = 2 gives B C A D. A selected item at the top has
        // no neighbour to pass, and a selected one right below it stays too.
        for (qsizetype i = 1; i < working.size(); ++i) {
            if (selected.contains(working[i].first) && !selected.contains(working[i - 1].first))
                std::swap(working[i], working[i - 1]);
        }
    } else {
        // The mirror of the loop above: going from the bottom up lets the lowest selected item
        // move first and make room for the next.
        for (qsizetype i = working.size() - 2; i >= 0; --i) {
            if (selected.contains(working[i].first) && !selected.contains(working[i + 1].first))
                std::swap(working[i], working[i + 1]);
        }
    }
    return Assign(group, working, selected, rankDigit);
}

RankAssignment ListOrder::ToEdge(const QList<RankedId>& group, const QSet<QString>& selected, bool toTop,
                                 QChar rankDigit)
{
    if (!Ascending(group))
        return {};
    QList<RankedId> chosen;
    QList<RankedId> others;
    // Both lists keep the group's order, so with B and D selected in A B C D, moving to the top
    // gives B D A C.
    for (const RankedId& item : group)
        (selected.contains(item.first) ? chosen : others).append(item);
    const QList<RankedId> order = toTop ? chosen + others : others + chosen;
    return Assign(group, order, selected, rankDigit);
}

QStringList ListOrder::Under(const QList<RankedId>& group, const QStringList& originals, QChar rankDigit)
{
    QStringList ranks;
    ranks.reserve(originals.size());
    for (const QString& id : originals) {
        const auto at = std::find_if(group.begin(), group.end(), [&id](const RankedId& item) {
            return item.first.compare(id, Qt::CaseSensitive) == 0;
        });
        if (at == group.end())
            throw Foundation::ArgumentException(QStringLiteral("Row ") + id + QStringLiteral(" is not in the group."),
                                                QStringLiteral("originals"));
        const QString lower = BoundOf(at->second);
        QString upper;
        const auto next = at + 1;
        // The following key is a bound only when it is above the lower one; otherwise the upper
        // end stays open, as it does for the last item.
        if (next != group.end() && Orderable(next->second) &&
            (lower.isNull() || QString::compare(*next->second, lower, Qt::CaseSensitive) > 0))
            upper = *next->second;
        ranks.append(Rank::Between(lower, upper, rankDigit));
    }
    return ranks;
}

QStringList ListOrder::Between(const QString& lower, const QString& upper, qsizetype count, QChar rankDigit)
{
    if (count < 0)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("count"));
    QStringList ranks;
    // Bounds are cleaned once, before the loop; a key Rank cannot order becomes an open end.
    QString previous = BoundOf(lower.isNull() ? std::nullopt : std::optional(lower));
    const QString bound = BoundOf(upper.isNull() ? std::nullopt : std::optional(upper));
    for (qsizetype i = 0; i < count; ++i) {
        // Each new key is the lower bound of the next one, which makes the run ascend. A count of
        // 0 gives an empty list.
        previous = Rank::Between(previous, bound, rankDigit);
        ranks.append(previous);
    }
    return ranks;
}

RankAssignment ListOrder::Assign(const QList<RankedId>& oldOrder, const QList<RankedId>& newOrder,
                                 const QSet<QString>& selected, QChar rankDigit)
{
    // Only ids are compared, so an unchanged order writes nothing, even when some item holds a key
    // that Rank cannot order.
    const bool same = oldOrder.size() == newOrder.size()
        && std::equal(oldOrder.begin(), oldOrder.end(), newOrder.begin(),
                      [](const RankedId& a, const RankedId& b) { return a.first == b.first; });
    if (same)
        return {};

    // The items that get a key: the selected ones and those with a key that cannot be a bound.
    const auto moves = [&](const RankedId& item) {
        // An unselected item with an absent key is not given one; only a present key that cannot
        // be ordered is replaced.
        return selected.contains(item.first) || (item.second && !Orderable(item.second));
    };
    RankAssignment assignment;
    // The lower bound for the next new key: the key of the item just passed, whether kept or
    // freshly made. It starts null, which is an open lower end.
    QString previous;
    for (qsizetype i = 0; i < newOrder.size(); ++i) {
        if (!moves(newOrder[i])) {
            previous = KeyOf(newOrder[i].second);
            continue;
        }
        QString upper;
        // Items that get a new key are skipped, since their old keys no longer mark a position. In
        // A X Y B with X and Y selected, X falls between A and B, then Y between X's new key and
        // B. With no kept item further on, the upper end stays open.
        for (qsizetype j = i + 1; j < newOrder.size(); ++j) {
            if (!moves(newOrder[j])) {
                upper = KeyOf(newOrder[j].second);
                break;
            }
        }
        previous = Rank::Between(previous, upper, rankDigit);
        assignment.append({newOrder[i].first, previous});
    }
    return assignment;
}

bool ListOrder::Ascending(const QList<RankedId>& group)
{
    // An empty group or a single item passes without a comparison.
    for (qsizetype i = 1; i < group.size(); ++i) {
        const auto& before = group[i - 1].second;
        const auto& rank = group[i].second;
        if (!rank)
            return false; // nothing is lower than an absent key
        // Equal keys fail too, because no key fits between them.
        if (before && QString::compare(*before, *rank, Qt::CaseSensitive) >= 0)
            return false;
    }
    return true;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
