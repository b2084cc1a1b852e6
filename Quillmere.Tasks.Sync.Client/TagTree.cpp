/*
 * Turns flat tag rows into an ordered tree and answers questions about it, all without keeping
 * state between calls. Order drops deleted rows, groups the rest by parent, sorts each group with
 * Siblings and walks the groups depth first, giving each tag its depth. WithDescendants follows
 * the same parent links downwards but collects only ids. ParseIds stands apart and reads the tag
 * ids held in a JSON field. Both walks remember the ids already met, so repeated ids and parent
 * cycles cannot make them loop.
 */
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/RecordText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace Quillmere::Tasks::Sync::Client {

QStringList TagTree::ParseIds(QStringView tagsJson)
{
    if (tagsJson.trimmed().isEmpty())
        return {};
    Foundation::JsonValue root;
    try {
        root = Foundation::JsonReader::Parse(tagsJson);
    } catch (const Foundation::FormatException&) {
        return {};
    }
    if (!root.IsArray())
        return {};
    QStringList ids;
    // The set answers whether an id has been met, while the list keeps the order: ["a", "", 3,
    // "a", "b"] gives a, b.
    QSet<QString> seen;
    for (const auto& element : root.Elements()) {
        if (!element.IsString() || element.AsString().isEmpty())
            continue;
        if (seen.contains(element.AsString()))
            continue;
        seen.insert(element.AsString());
        ids.append(element.AsString());
    }
    return ids;
}

QStringList TagTree::ParseIds(const std::optional<QString>& tagsJson)
{
    return tagsJson ? ParseIds(QStringView(*tagsJson)) : QStringList();
}

} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client {

QList<TagRow> TagTree::Siblings(QList<TagRow> tags)
{
    // The id breaks rank ties, so the result depends on input order only for rows that share both
    // rank and id.
    std::stable_sort(tags.begin(), tags.end(), [](const TagRow& a, const TagRow& b) {
        const int byRank = QString::compare(a.Rank.value_or(QString()), b.Rank.value_or(QString()), Qt::CaseSensitive);
        if (byRank != 0)
            return byRank < 0;
        return QString::compare(a.Id, b.Id, Qt::CaseSensitive) < 0;
    });
    return tags;
}

QList<TagNode> TagTree::Order(const QList<TagRow>& tags)
{
    QList<TagRow> kept;
    QSet<QString> ids;
    for (const TagRow& tag : tags) {
        if (tag.Deleted)
            continue;
        kept.append(tag);
        ids.insert(tag.Id);
    }
    // Grouping needs the full set of live ids first, because a child may come before its parent in
    // the input.
    QHash<QString, QList<TagRow>> children; // by parent key; the empty text is the root
    for (const TagRow& tag : kept) {
        const QString parent = tag.ParentId && ids.contains(*tag.ParentId) ? *tag.ParentId : QString();
        children[parent].append(tag);
    }
    for (auto it = children.begin(); it != children.end(); ++it)
        it.value() = Siblings(it.value());

    QList<TagNode> result;
    result.reserve(kept.size());
    QSet<QString> visited;
    // An explicit stack keeps deep chains off the call stack.
    const auto walk = [&](const TagRow& start) {
        std::vector<std::pair<TagRow, std::int32_t>> stack{{start, 0}};
        while (!stack.empty()) {
            // The entry is moved out before pop_back destroys it; a reference into the stack would
            // dangle.
            auto [tag, depth] = std::move(stack.back());
            stack.pop_back();
            if (visited.contains(tag.Id))
                continue;
            visited.insert(tag.Id);
            result.append(TagNode{tag, depth});
            const auto found = children.constFind(tag.Id);
            if (found == children.constEnd())
                continue;
            // Children are pushed last to first so that the first sibling is popped next, and its
            // whole subtree is finished before the second sibling comes up.
            for (auto child = found->crbegin(); child != found->crend(); ++child)
                stack.emplace_back(*child, depth + 1);
        }
    };
    // A tag whose id is empty would be its own root key; such a tag is walked as a root only.
    for (const TagRow& root : children.value(QString()))
        walk(root);
    // What is left belongs to a parent cycle or hangs below one. With A under B and B under A, the
    // one that sorts first is listed at depth 0 and the other at depth 1; the link back is then
    // skipped as visited.
    QList<TagRow> rest;
    for (const TagRow& tag : kept) {
        if (!visited.contains(tag.Id))
            rest.append(tag);
    }
    for (const TagRow& tag : Siblings(rest))
        walk(tag);
    return result;
}

// Breadth-first search from tagId, which is in the result even when no row has that id. A deleted
// tag is never queued as a child, so live tags below it are not reached through it.
QSet<QString> TagTree::WithDescendants(const QList<TagRow>& tags, const QString& tagId)
{
    if (tagId.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("tagId"));
    if (tagId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("The value cannot be an empty string."), QStringLiteral("tagId"));
    QHash<QString, QList<QString>> children;
    for (const TagRow& tag : tags) {
        if (!tag.Deleted && tag.ParentId)
            children[*tag.ParentId].append(tag.Id);
    }
    QSet<QString> result{tagId};
    std::deque<QString> queue{tagId};
    while (!queue.empty()) {
        const QString id = queue.front();
        queue.pop_front();
        for (const QString& child : children.value(id)) {
            if (result.contains(child))
                continue;
            result.insert(child);
            queue.push_back(child);
        }
    }
    return result;
}

QString TagNode::ToString() const
{
    return RecordText(u"TagNode").Add(u"Tag", Tag.ToString()).Add(u"Depth", std::int64_t{Depth}).Text();
}

} // namespace Quillmere::Tasks::Sync::Client
