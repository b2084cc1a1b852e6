#pragma once

#include "Quillmere.Tasks.Sync.Client/TagNode.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The tag hierarchy.
class TagTree {
public:
    // The tag ids of a "tags" field value: the array's string elements in order, without empty
    // texts and without repeats (the first kept). Any other text (absent, blank, not JSON, not an
    // array) gives an empty list. Never fails.
    static QStringList ParseIds(QStringView tagsJson);
    static QStringList ParseIds(const std::optional<QString>& tagsJson);

    // The tags that are not deleted in depth-first tree order: parents before children, a whole
    // subtree before the next sibling. A tag whose parent is missing or deleted is top-level; tags
    // caught in a parent cycle follow every rooted tag.
    static QList<TagNode> Order(const QList<TagRow>& tags);
    // The tags by rank (an absent rank first), then id, both ordinal; stable.
    static QList<TagRow> Siblings(QList<TagRow> tags);
    // The tag id and the ids of all its descendants that are not deleted. A null tag id fails with
    // ArgumentNullException ("tagId"), an empty one with ArgumentException ("tagId").
    static QSet<QString> WithDescendants(const QList<TagRow>& tags, const QString& tagId);
};

} // namespace Quillmere::Tasks::Sync::Client
