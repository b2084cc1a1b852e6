/*
 * Carries out the tags pane's edits on the local store. Rename, SetShortcut and Delete read the
 * current rows, let TagCommands work out the field changes, and have Operations stamp them with
 * the device clock; Create stamps its two fields directly. Each job gathers all its operations
 * before a single AppendLocalBatch call, so an edit that touches several entities is stored whole
 * or not at all.
 */
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"

#include "Quillmere.Tasks.Sync.Client/Commands/TagCarrier.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/EntityTag.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QHash>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalStore;
using Sync::Client::TagRow;
using Sync::Client::Commands::FieldChange;
using Sync::Client::Commands::TagCommands;
using Sync::Core::Operation;

namespace {

// Returns a copy of the row, so the result does not depend on how long the list lives.
std::optional<TagRow> FindTag(const QList<TagRow>& tags, const QString& tagId)
{
    for (const TagRow& tag : tags)
        if (tag.Id == tagId)
            return tag;
    return std::nullopt;
}

} // namespace

// Each field gets its own stamp, in the order of the change's fields. A change without fields
// gives an empty list, which callers do not write.
QList<Operation> TagsPaneStore::Operations(DeviceClock& clock, const QString& entityType, const FieldChange& change)
{
    QList<Operation> operations;
    for (const auto& [field, json] : change.Fields)
        operations.append(clock.Stamp(entityType, change.EntityId, field, json));
    return operations;
}

void TagsPaneStore::Append(LocalStore& store, DeviceClock& clock, const QString& entityType, const FieldChange& change)
{
    const QList<Operation> operations = Operations(clock, entityType, change);
    if (!operations.isEmpty())
        store.AppendLocalBatch(operations);
}

std::optional<QString> TagsPaneStore::LastRootRank(LocalStore& store)
{
    std::optional<QString> last;
    for (const TagRow& tag : store.Tags()) {
        // Child tags are ranked under their parent and say nothing about the root order; a tag
        // without a rank cannot be compared.
        if (tag.ParentId || !tag.Rank)
            continue;
        // Ranks compare by code unit, not by culture: "Z" comes before "a" here, which a
        // locale-aware comparison could turn round.
        if (!last || QString::compare(*tag.Rank, *last, Qt::CaseSensitive) > 0)
            last = tag.Rank;
    }
    return last;
}

void TagsPaneStore::Create(LocalStore& store, DeviceClock& clock, const QString& tagId, const QString& title)
{
    const std::optional<QString> last = LastRootRank(store);
    // The empty upper bound leaves the end open, as no root tag follows. Without root tags the
    // lower bound is empty too.
    const QString rank = Sync::Core::Rank::Between(last.value_or(QString()), QString(), clock.RankDigit());
    // No parent is written, which makes this a root tag. Title and rank share one batch, so the
    // tag is not stored without its place.
    store.AppendLocalBatch({clock.Stamp(QStringLiteral("tag"), tagId, QStringLiteral("title"), FieldJson::Of(title)),
                            clock.Stamp(QStringLiteral("tag"), tagId, QStringLiteral("rank"), FieldJson::Of(rank))});
}

void TagsPaneStore::Rename(LocalStore& store, DeviceClock& clock, const QString& tagId, const QString& title)
{
    const std::optional<TagRow> tag = FindTag(store.Tags(), tagId);
    if (!tag)
        return;
    if (const std::optional<FieldChange> change = TagCommands::Rename(&*tag, title))
        Append(store, clock, QStringLiteral("tag"), *change);
}

std::optional<Sync::Client::Commands::TagShortcutChange>
TagsPaneStore::SetShortcut(LocalStore& store, DeviceClock& clock, const QString& tagId, const QString& code)
{
    const QList<TagRow> tags = store.Tags();
    const std::optional<TagRow> tag = FindTag(tags, tagId);
    if (!tag)
        return std::nullopt;
    // An empty code is passed on as no shortcut. The whole tag list goes along, and the answer can
    // hold changes for more than one entity.
    const auto change = TagCommands::SetShortcut(&*tag, code.isEmpty() ? std::nullopt : std::optional(code), &tags);
    QList<Operation> operations;
    for (const FieldChange& part : change.Changes)
        operations.append(Operations(clock, QStringLiteral("tag"), part));
    if (!operations.isEmpty())
        store.AppendLocalBatch(operations);
    // Returned even when there was nothing to write, so an empty result means only that the tag is
    // missing.
    return change;
}

void TagsPaneStore::Delete(LocalStore& store, DeviceClock& clock, const QString& tagId)
{
    const QList<TagRow> tags = store.Tags();
    const std::optional<TagRow> tag = FindTag(tags, tagId);
    if (!tag)
        return;
    // Groups the rows by entity: rows (A, t1), (B, t1), (A, t2) become A with t1 and t2, and B
    // with t1.
    QList<Sync::Client::Commands::TagCarrier> carriers;
    // Holds positions in carriers rather than pointers, since appending can move the elements.
    QHash<QPair<QString, QString>, qsizetype> at;
    for (const Sync::Client::EntityTag& row : store.EntityTags()) {
        const QPair<QString, QString> key(row.EntityType, row.EntityId);
        auto it = at.find(key);
        if (it == at.end()) {
            // The size before the append is the position the new carrier takes.
            it = at.insert(key, carriers.size());
            carriers.append({row.EntityType, row.EntityId, {}});
        }
        carriers[*it].TagIds.append(row.TagId);
    }
    QList<Operation> operations;
    for (const auto& change : TagCommands::Delete(&*tag, &tags, &carriers))
        operations.append(Operations(clock, change.EntityType, change.Change));
    if (!operations.isEmpty())
        store.AppendLocalBatch(operations);
}

} // namespace Quillmere::Tasks::App::Controls
