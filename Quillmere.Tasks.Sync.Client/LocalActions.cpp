/*
 * Carries out a local action: checks the arguments, snapshots the to-dos it touches, stamps and
 * appends each field write while collecting the values that undo it, then compares fresh snapshots
 * with the old ones to write journal entries. WriteLocalAction opens the transaction through the
 * store, and AppendLocalAction does the work inside it. The order matters, because the first
 * snapshots and NewEntityInverses must see the store before the first append, and the second
 * snapshots must see it after the last field write.
 */
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/JournalTodoChanges.h"

#include <QSet>

#include <utility>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentException;
using Foundation::ArgumentNullException;
using Foundation::SqliteStatement;

namespace {

const QString Todo = QStringLiteral("todo");
const QString JournalEntryType = QStringLiteral("journal_entry");

// Catches a number cast to the enum outside 0 to 5; a kind added after HistoryReplay must also
// move the upper bound.
bool KnownKind(LocalActionKind kind)
{
    const auto value = static_cast<std::int32_t>(kind);
    return value >= static_cast<std::int32_t>(LocalActionKind::User)
        && value <= static_cast<std::int32_t>(LocalActionKind::HistoryReplay);
}

bool WritesJournal(LocalActionKind kind) { return kind == LocalActionKind::User || kind == LocalActionKind::Source; }

std::int64_t CountOf(LocalStore& store, const QString& sql, const QString& id)
{
    const QList<std::int64_t> counts = store.Query<std::int64_t>(
        sql, [](const SqliteStatement& row) { return row.Int64(0); }, {{QStringLiteral("$id"), id}});
    return counts.isEmpty() ? 0 : counts.front();
}

} // namespace

const QString& LocalActions::ClockMessage()
{
    static const QString text = QStringLiteral("The action clock must belong to this store.");
    return text;
}

const QString& LocalActions::TagMessage()
{
    static const QString text = QStringLiteral("Expected a known origin and a source key for source actions.");
    return text;
}

LocalActionResult LocalActions::WriteLocalAction(LocalStore* store, DeviceClock* clock, const QList<LocalField>& fields,
                                                 const LocalActionTag& tag, const LocalStore::LocalExtraWrite& extraWrite)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!clock)
        throw ArgumentNullException(QStringLiteral("clock"));
    if (clock->DeviceId() != store->DeviceId())
        throw ArgumentException(ClockMessage(), QStringLiteral("clock"));
    if (!KnownKind(tag.Kind)
        || (tag.Kind == LocalActionKind::Source && (!tag.Source || tag.Source->trimmed().isEmpty())))
        throw ArgumentException(TagMessage(), QStringLiteral("tag"));
    // Returns before the commit, so extraWrite does not run either when there are no fields.
    if (fields.isEmpty())
        return {};
    return store->CommitLocalAction(
        [&](const LocalStore::LocalAppend& append) {
            return AppendLocalAction(*store, append, *clock, fields, tag);
        },
        extraWrite, clock);
}

LocalActionResult LocalActions::AppendLocalAction(LocalStore& store, const LocalStore::LocalAppend& append,
                                                  DeviceClock& clock, const QList<LocalField>& fields,
                                                  const LocalActionTag& tag)
{
    // Every capture comes before the first write of the action.
    QStringList touched;
    // The set only answers whether an id was met; the list keeps the order of first appearance, so
    // that before[i] later belongs to touched[i].
    QSet<QString> seen;
    for (const LocalField& field : fields)
        if (field.EntityType == Todo && !seen.contains(field.EntityId)) {
            seen.insert(field.EntityId);
            touched.append(field.EntityId);
        }
    QList<JournalTodoState> before;
    before.reserve(touched.size());
    for (const QString& id : touched)
        before.append(CaptureJournalTodo(store, id));

    LocalActionResult result;
    // Goes first in Inverse so that a backward replay deletes a created entity last, after its
    // fields and journal entries are undone.
    result.Inverse = NewEntityInverses(store, fields);
    for (const LocalField& field : fields) {
        // Read just before its own write: a field written twice gets the first new value as its
        // second inverse, so replaying the list backwards restores the value before the action.
        result.Inverse.append(LocalField{field.EntityType, field.EntityId, field.Field,
                                         store.FieldValue(field.EntityType, field.EntityId, field.Field)});
        // For a value A written as B and then C, the inverses are A and B; replayed backwards they
        // write B, then A.
        append(clock.Stamp(field.EntityType, field.EntityId, field.Field, field.Value));
    }

    // Read once, so all entries of this call share one CreatedAt. Returning early here still hands
    // back the full inverse of the field writes.
    const LocalStore::ActionMetadata metadata = store.JournalActionMetadata();
    if (!metadata.JournalEnabled || !metadata.AccountId || !WritesJournal(tag.Kind))
        return result;
    for (qsizetype i = 0; i < touched.size(); ++i) {
        const JournalTodoState after = CaptureJournalTodo(store, touched[i]);
        // Comparing snapshots around the whole action means a field written several times gives at
        // most one change, and one written back to its old text gives none.
        for (const JournalTodoChange& change : JournalTodoChanges::Compare(before[i], after)) {
            const QString id = DeviceClock::NewEntityId();
            const QString entry =
                JournalTodoChanges::Entry(touched[i], *metadata.AccountId, metadata.CreatedAt, change, tag.Source);
            append(clock.Stamp(JournalEntryType, id, QStringLiteral("entry"), entry));
            // Undoing an entry means writing void as true, not removing it;
            // JournalQueries::Journal filters such entries out.
            result.Inverse.append(LocalField{JournalEntryType, id, QStringLiteral("void"), QStringLiteral("true")});
            result.JournalEntries.append(id);
        }
    }
    return result;
}

QList<LocalField> LocalActions::NewEntityInverses(LocalStore& store, const QList<LocalField>& fields)
{
    QList<LocalField> inverses;
    QSet<std::pair<QString, QString>> seen;
    for (const LocalField& field : fields) {
        // The type is part of the key, since the same id under two types names two entities.
        std::pair<QString, QString> key{field.EntityType, field.EntityId};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const TableSpec* table = store.Schema().TableFor(field.EntityType);
        // Without a deleted field there is nothing to write that would undo the creation, so the
        // entity is skipped.
        if (!table || !table->FieldFor(u"deleted"))
            continue;
        // The table name comes from the schema, never from the operation.
        if (CountOf(store, QStringLiteral("SELECT COUNT(*) FROM ") + table->Name + QStringLiteral(" WHERE id = $id"),
                    field.EntityId)
            == 0)
            inverses.append(LocalField{field.EntityType, field.EntityId, QStringLiteral("deleted"), QStringLiteral("true")});
    }
    return inverses;
}

JournalTodoState LocalActions::CaptureJournalTodo(LocalStore& store, const QString& todoId)
{
    JournalTodoState state;
    // Any row counts, trashed or deleted ones included, so only a to-do with no row at all is told
    // as created.
    state.Exists = CountOf(store, QStringLiteral("SELECT COUNT(*) FROM todos WHERE id = $id"), todoId) != 0;
    state.Status = store.FieldValue(Todo, todoId, QStringLiteral("status"));
    state.Trashed = store.FieldValue(Todo, todoId, QStringLiteral("trashed"));
    state.Placement = store.FieldValue(Todo, todoId, QStringLiteral("placement"));
    state.Inbox = store.FieldValue(Todo, todoId, QStringLiteral("inbox"));
    state.WhenDate = store.FieldValue(Todo, todoId, QStringLiteral("when_date"));
    state.WhenEvening = store.FieldValue(Todo, todoId, QStringLiteral("when_evening"));
    state.Deadline = store.FieldValue(Todo, todoId, QStringLiteral("deadline"));
    state.Notes = store.FieldValue(Todo, todoId, QStringLiteral("notes"));
    return state;
}

} // namespace Quillmere::Tasks::Sync::Client
