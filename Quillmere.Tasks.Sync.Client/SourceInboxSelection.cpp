/*
 * Holds the selection as a set of (area id, item id) pairs next to a copy of the item list it
 * applies to. Sync has to come first: until then the list is empty and Select ignores every click.
 * SelectedItems walks the list rather than the set, which is what gives its result an order.
 */
#include "Quillmere.Tasks.Sync.Client/SourceInboxSelection.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Sources::Abstractions::SourceItem;

namespace {

SourceItemPair PairOf(const SourceItem& item)
{
    return {item.AreaId, item.Id};
}

} // namespace

void SourceInboxSelection::Sync(const QList<SourceItem>& items)
{
    m_items = items;
    SourceItemPairs current;
    current.reserve(items.size());
    for (const SourceItem& item : items)
        current.insert(PairOf(item));
    m_selected.intersect(current);
}

void SourceInboxSelection::SelectAll()
{
    for (const SourceItem& item : m_items)
        m_selected.insert(PairOf(item));
}

void SourceInboxSelection::Select(const SourceItem& item, const QList<SourceItem>& visible, bool extend, bool toggle)
{
    const SourceItemPair pair = PairOf(item);
    QList<SourceItemPair> pairs;
    pairs.reserve(visible.size());
    for (const SourceItem& v : visible)
        pairs.append(PairOf(v));
    const qsizetype position = pairs.indexOf(pair);
    if (position < 0)
        return;
    if (std::none_of(m_items.begin(), m_items.end(), [&](const SourceItem& c) { return PairOf(c) == pair; }))
        return;
    // An anchor missing from the visible items gives -1. An extending click then acts as a plain
    // or toggling one and sets a new anchor.
    const qsizetype anchor = m_anchor ? pairs.indexOf(*m_anchor) : -1;
    if (!toggle)
        m_selected.clear();
    if (extend && anchor >= 0) {
        // Works in both directions: anchor 4 and a click at 1 select 1 to 4. The anchor stays put,
        // so the next extending click spans from the same item again.
        for (qsizetype i = std::min(anchor, position); i <= std::max(anchor, position); ++i)
            m_selected.insert(pairs[i]);
        return;
    }
    if (toggle && m_selected.contains(pair))
        m_selected.remove(pair);
    else
        m_selected.insert(pair);
    m_anchor = pair;
}

QList<SourceItem> SourceInboxSelection::SelectedItems() const
{
    QList<SourceItem> selected;
    for (const SourceItem& item : m_items) {
        if (m_selected.contains(PairOf(item)))
            selected.append(item);
    }
    return selected;
}

} // namespace Quillmere::Tasks::Sync::Client
