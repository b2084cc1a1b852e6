/*
 * Plans tag edits as lists of field changes with their inverses, working purely from the rows
 * passed in. Each method first rejects null arguments, then compares ids and titles
 * case-sensitively and leaves out entities whose value would stay the same. The caller has to
 * apply the changes in list order where several entities are involved, because a shortcut is
 * released before it is given away and a deleted tag is marked last.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/TagCommands.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Core/CaseFolding.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::ArgumentNullException;

namespace {

bool Same(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) == 0; }

// Two absent values are equal, but an absent value differs from a present empty text.
bool SameOptional(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return Same(*a, *b);
}

bool ContainsId(const QStringList& ids, const QString& id)
{
    return std::any_of(ids.cbegin(), ids.cend(), [&](const QString& each) { return Same(each, id); });
}

// Spelled out as ASCII ranges because QChar's own letter and digit tests would also admit
// characters such as é.
bool IsShortcutCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Wraps one field into a change; value and inverse must already be JSON texts, as they are stored
// unconverted.
FieldChange One(const QString& id, const QString& field, const QString& value, const QString& inverse)
{
    return FieldChange{id, {{field, value}}, {{field, inverse}}};
}

} // namespace

QList<FieldChange> TagCommands::Toggle(const QList<TodoState>* rows, const QString& tagId)
{
    if (rows == nullptr)
        throw ArgumentNullException(QStringLiteral("rows"));
    if (tagId.isNull())
        throw ArgumentNullException(QStringLiteral("tagId"));

    // A mixed selection is always completed first: toggling a on rows [a, b] and [b] skips the
    // first and makes the second [b, a], and the next toggle removes a from both. With no rows
    // this is true, but the loop then has nothing to do.
    const bool remove =
        std::all_of(rows->cbegin(), rows->cend(), [&](const TodoState& row) { return ContainsId(row.TagIds, tagId); });
    QList<FieldChange> changes;
    for (const TodoState& row : *rows) {
        QStringList tags = row.TagIds;
        if (remove) {
            const auto first = std::find_if(tags.begin(), tags.end(), [&](const QString& id) { return Same(id, tagId); });
            // Erasing at end() would be undefined, so the iterator is checked even though remove
            // implies a match.
            if (first == tags.end())
                continue;
            tags.erase(first);
        } else {
            if (ContainsId(tags, tagId))
                continue;
            tags.append(tagId);
        }
        changes.append(One(row.Id, QStringLiteral("tags"), FieldJson::Of(tags), FieldJson::Of(row.TagIds)));
    }
    return changes;
}

TagShortcutChange TagCommands::SetShortcut(const TagRow* tag, const std::optional<QString>& shortcut,
                                           const QList<TagRow>* tags)
{
    if (tag == nullptr)
        throw ArgumentNullException(QStringLiteral("tag"));
    if (tags == nullptr)
        throw ArgumentNullException(QStringLiteral("tags"));

    // Empty text is turned into absence before the comparison, so clearing a tag that has no
    // shortcut counts as no change.
    std::optional<QString> wanted = shortcut;
    if (wanted && wanted->isEmpty())
        wanted.reset();
    // Tested before the character rule, so asking for the value the tag already holds is valid
    // even if that rule would refuse it.
    if (SameOptional(wanted, tag->Shortcut))
        return TagShortcutChange{true, {}, std::nullopt};
    // The size counts UTF-16 units, so a character made of a surrogate pair has size 2 and is
    // refused as well.
    if (wanted && (wanted->size() != 1 || !IsShortcutCharacter(wanted->at(0))))
        return TagShortcutChange{false, {}, std::nullopt};

    TagShortcutChange result{true, {}, std::nullopt};
    if (wanted) {
        // Asking for K takes the key from another tag that holds k. The tag itself is skipped, so
        // changing its own k to K is an ordinary change with no previous owner. The search stops
        // at the first match.
        for (const TagRow& other : *tags) {
            if (!Same(other.Id, tag->Id) && other.Shortcut && Tasks::Core::CaseFolding::Equals(*other.Shortcut, *wanted)) {
                result.PreviousOwner = other;
                break;
            }
        }
    }
    // The release goes before the assignment, so that applying the list in order does not have
    // both tags holding the key in between.
    if (result.PreviousOwner) {
        result.Changes.append(One(result.PreviousOwner->Id, QStringLiteral("shortcut"), NullJson(),
                                  FieldJson::Of(result.PreviousOwner->Shortcut)));
    }
    result.Changes.append(
        One(tag->Id, QStringLiteral("shortcut"), FieldJson::Of(wanted), FieldJson::Of(tag->Shortcut)));
    return result;
}

std::optional<FieldChange> TagCommands::Rename(const TagRow* tag, const QString& title)
{
    if (tag == nullptr)
        throw ArgumentNullException(QStringLiteral("tag"));
    if (title.isNull())
        throw ArgumentNullException(QStringLiteral("title"));
    // A tag without a title gets a change for whatever text is given, even an empty one.
    if (tag->Title && Same(*tag->Title, title))
        return std::nullopt;
    return One(tag->Id, QStringLiteral("title"), FieldJson::Of(title), FieldJson::Of(tag->Title));
}

QList<TagEntityChange> TagCommands::Delete(const TagRow* tag, const QList<TagRow>* tags,
                                           const QList<TagCarrier>* carrying)
{
    if (tag == nullptr)
        throw ArgumentNullException(QStringLiteral("tag"));
    if (tags == nullptr)
        throw ArgumentNullException(QStringLiteral("tags"));
    if (carrying == nullptr)
        throw ArgumentNullException(QStringLiteral("carrying"));

    const QString tagType = QStringLiteral("tag");
    QList<TagEntityChange> changes;
    for (const TagRow& child : *tags) {
        // The deleted tag is not its own child, and a child never becomes its own parent (a cycle
        // of two would otherwise leave it pointing at itself).
        if (Same(child.Id, tag->Id) || !child.ParentId || !Same(*child.ParentId, tag->Id))
            continue;
        // With A above B above C, deleting B puts C under A. If B has no parent, the absent value
        // is copied and C moves to the top level.
        std::optional<QString> parent = tag->ParentId;
        if (parent && Same(*parent, child.Id))
            parent.reset();
        changes.append({tagType, One(child.Id, QStringLiteral("parent_id"), FieldJson::Of(parent),
                                     FieldJson::Of(child.ParentId))});
    }
    for (const TagCarrier& carrier : *carrying) {
        if (!ContainsId(carrier.TagIds, tag->Id))
            continue;
        // Unlike Toggle, this drops every occurrence: deleting a from [a, b, a] leaves [b]. The
        // order of the remaining ids is kept.
        QStringList kept;
        for (const QString& id : carrier.TagIds) {
            if (!Same(id, tag->Id))
                kept.append(id);
        }
        changes.append({carrier.EntityType, One(carrier.EntityId, QStringLiteral("tags"), FieldJson::Of(kept),
                                                FieldJson::Of(carrier.TagIds))});
    }
    // The inverse carries the tag's current deleted value, not a fixed false.
    changes.append({tagType, One(tag->Id, DeletedField(), TrueJson(), FieldJson::Of(tag->Deleted))});
    return changes;
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
