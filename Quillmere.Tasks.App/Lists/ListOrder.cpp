/*
 * Sorts to-do rows and finds, by binary search, where a single row belongs among entries already
 * sorted. ByRank compares rank and then id, while ProjectOrder compares the rank of the heading
 * before these two. Both classes give the same comparison to the sort and to the search, which is
 * what makes a patched row land where a full read would put it. The search relies on sorted
 * entries and does not check them.
 */
#include "Quillmere.Tasks.App/Lists/ListOrder.h"

#include "Quillmere.Tasks.Sync.Client/AnytimeOrder.h"

#include <algorithm>
#include <variant>

namespace Quillmere::Tasks::App::Views {

using Sync::Client::AnytimeOrder;
using Sync::Client::TodoRow;

namespace {

int CompareRankAndId(const TodoRow& a, const TodoRow& b)
{
    const int byRank = AnytimeOrder::Compare(a.Rank, b.Rank);
    if (byRank != 0)
        return byRank;
    return AnytimeOrder::Compare(std::optional<QString>(a.Id), std::optional<QString>(b.Id));
}

bool RankThenId(const TodoRow& a, const TodoRow& b)
{
    return CompareRankAndId(a, b) < 0;
}

// The first index of from..to whose to-do entry the row stands before (the entries stand in the order).
template <typename Before>
qsizetype IndexAmong(const ListEntries& entries, qsizetype from, qsizetype to, const TodoRow& row, const Before& before)
{
    // With entries 4 to 7 ranked a, c, e, g and a row ranked d, the middle is 6 (e), so to becomes
    // 6; then 5 (c) stands before the row, so from becomes 6, the result. An equal entry ends up
    // after the row.
    while (from < to) {
        const qsizetype middle = from + (to - from) / 2;
        if (before(std::get<TodoEntry>(entries.at(middle)).Row, row))
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

template <typename Before> void ArrangeBy(QList<TodoRow>& rows, const Before& before)
{
    // The check reads through const iterators, so rows already in order do not make a shared QList
    // copy its data.
    if (!std::is_sorted(rows.cbegin(), rows.cend(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
}

} // namespace

const ListOrder& ListOrder::ByRank()
{
    static const ListOrder order(&RankThenId);
    return order;
}

void ListOrder::Arrange(QList<TodoRow>& rows) const
{
    ArrangeBy(rows, m_less);
}

qsizetype ListOrder::IndexIn(const ListEntries& entries, qsizetype from, qsizetype to, const TodoRow& row) const
{
    return IndexAmong(entries, from, to, row, m_less);
}

ProjectOrder::ProjectOrder(QHash<QString, std::optional<QString>> headingRanks)
    : m_headingRanks(std::move(headingRanks))
{
}

bool ProjectOrder::Knows(const TodoRow& row) const
{
    return !row.HeadingId || m_headingRanks.contains(*row.HeadingId);
}

std::optional<QString> ProjectOrder::HeadingRankOf(const TodoRow& row) const
{
    // An unknown heading gives the same empty rank as no heading, so callers must ask Knows first.
    return row.HeadingId ? m_headingRanks.value(*row.HeadingId) : std::nullopt;
}

bool ProjectOrder::Before(const TodoRow& a, const TodoRow& b) const
{
    // Rows under one heading skip the lookup. Different headings of equal rank fall through to the
    // rows' own rank and id.
    if (a.HeadingId != b.HeadingId) {
        const int byHeading = AnytimeOrder::Compare(HeadingRankOf(a), HeadingRankOf(b));
        if (byHeading != 0)
            return byHeading < 0;
    }
    return CompareRankAndId(a, b) < 0;
}

void ProjectOrder::Arrange(QList<TodoRow>& rows) const
{
    // Before would treat an unknown heading as having no rank and pull its rows to the front, so
    // one such row leaves the whole list untouched.
    if (!std::all_of(rows.cbegin(), rows.cend(), [this](const TodoRow& row) { return Knows(row); }))
        return;
    ArrangeBy(rows, [this](const TodoRow& a, const TodoRow& b) { return Before(a, b); });
}

qsizetype ProjectOrder::IndexIn(const ListEntries& entries, qsizetype from, qsizetype to, const TodoRow& row) const
{
    return IndexAmong(entries, from, to, row, [this](const TodoRow& a, const TodoRow& b) { return Before(a, b); });
}

} // namespace Quillmere::Tasks::App::Views
