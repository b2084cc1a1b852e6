#include "Quillmere.Tasks.App/Lists/ListTagCounts.h"

#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <utility>

namespace Quillmere::Tasks::App {

using Sync::Client::TodoRow;

ListTagCounts::ListTagCounts(Sync::Client::TagLinks links, const QList<TodoRow>& rows) : m_links(std::move(links))
{
    for (const TodoRow& row : rows)
        Apply(row, 1);
    m_presenceChanged = false;
}

QSet<QString> ListTagCounts::Present() const
{
    QSet<QString> present;
    if (m_counts.isEmpty())
        return present;
    for (const Sync::Client::TagRow& tag : m_links.Tags())
        if (!tag.Deleted && m_counts.contains(tag.Id))
            present.insert(tag.Id);
    return present;
}

bool ListTagCounts::TakePresenceChanged()
{
    return std::exchange(m_presenceChanged, false);
}

void ListTagCounts::Apply(const TodoRow& row, int by)
{
    for (const QString& id : OwnTags(row.Tags))
        Bump(id, by);
    // The own set the links hold is left out: the row's own text is the one counted, so that a row a
    // patch read after the full read counts as it stands.
    const QSet<QString>* sets[3];
    m_links.CarriedBy(row, sets);
    for (const QSet<QString>* set : {sets[1], sets[2]})
        for (const QString& id : *set)
            Bump(id, by);
}

void ListTagCounts::Bump(const QString& tagId, int by)
{
    const auto count = m_counts.find(tagId);
    if (count == m_counts.end()) {
        if (by <= 0)
            return; // never added: nothing to take away
        m_counts.insert(tagId, by);
        m_presenceChanged = true;
        return;
    }
    *count += by;
    if (*count <= 0) {
        m_counts.erase(count);
        m_presenceChanged = true;
    }
}

const QStringList& ListTagCounts::OwnTags(const std::optional<QString>& tagsJson)
{
    static const QStringList none;
    if (!tagsJson || tagsJson->size() <= 2) // absent, blank or "[]"
        return none;
    auto parsed = m_parsed.find(*tagsJson);
    if (parsed == m_parsed.end())
        parsed = m_parsed.insert(*tagsJson, Sync::Client::TagTree::ParseIds(QStringView(*tagsJson)));
    return *parsed;
}

} // namespace Quillmere::Tasks::App
