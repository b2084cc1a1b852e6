/*
 * Applies a batch of status changes inside one CommitLocalAction call and gathers the inverses and
 * journal entries into a single result. For each change it writes the status fields first; a
 * reopening may then delete the repeat copy that followed the to-do, while a completion or
 * cancellation in a series may create the next copy. Those follow-up writes carry the Repeat tag,
 * the user's own edit the User tag. The order of reads and writes matters, since later steps look
 * at what earlier ones stored.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/TodoStatusActions.h"

#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatTemplates.h"
#include "Quillmere.Tasks.Sync.Client/Commands/StatusCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldNames.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

namespace Quillmere::Tasks::Sync::Client::Commands {

using Foundation::Date;

namespace {

const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};
const LocalActionTag RepeatTag{LocalActionKind::Repeat, std::nullopt};

// Appends in the order of writing, so the combined lists follow the sequence in which the parts
// were made.
void Collect(LocalActionResult& into, const LocalActionResult& part)
{
    into.Inverse.append(part.Inverse);
    into.JournalEntries.append(part.JournalEntries);
}

// A stored field value read as a JSON string; none for null, for anything that is not a string and
// for text that is not JSON.
std::optional<QString> JsonString(const QString& json)
{
    try {
        const Foundation::JsonValue value = Foundation::JsonReader::Parse(json);
        if (value.IsString())
            return value.AsString();
    } catch (const Foundation::FormatException&) {
    }
    return std::nullopt;
}

} // namespace

LocalActionResult TodoStatusActions::Write(LocalStore& store, DeviceClock& clock,
                                           const QList<TodoStatusChange>& changes,
                                           const Foundation::OffsetInstant& completion, Date today,
                                           const std::shared_ptr<Foundation::TimeProvider>& time,
                                           const RepeatCopyCallback& onCopy)
{
    return store.CommitLocalAction([&](const LocalStore::LocalAppend& append) {
        // Runs once, ahead of all changes. Nothing from it is collected, so the result covers only
        // the writes made in the loop.
        RepeatTemplates(&store, &clock).Normalize(append);

        LocalActionResult result;
        for (const TodoStatusChange& change : changes) {
            const QString& id = change.State.Id;
            // Has to be looked up before the status is written: the reopening replaces the stored
            // completion time with null, and the lookup needs that time to find the copy.
            const std::optional<QString> successor =
                change.Reopen ? PendingSuccessor(store, id, time) : std::nullopt;

            const FieldChange status = change.Reopen
                ? StatusCommands::Reopen(&change.State)
                : StatusCommands::CompleteEntity(id, change.Cancel, completion);
            // The additional fields go into the same append as the status, after it, and so share
            // its User tag.
            QList<LocalField> fields;
            for (const auto& [field, value] : status.Fields + change.AdditionalFields)
                fields.append(LocalField{TodoType(), id, field, value});
            Collect(result, LocalActions::AppendLocalAction(store, append, clock, fields, UserTag));

            if (successor) {
                const QList<LocalField> deletion{LocalField{TodoType(), *successor, DeletedField(),
                                                            TrueJson()}};
                Collect(result, LocalActions::AppendLocalAction(store, append, clock, deletion, RepeatTag));
            }

            // Only completing or cancelling a to-do that belongs to a series can lead to a new
            // copy.
            if (change.Reopen || !change.State.SeriesId)
                continue;

            // Read now, so that the completion just written counts.
            const QString& seriesId = *change.State.SeriesId;
            RepeatInstances instances(&store, &clock);
            // Fetched anew on each pass, so when two to-dos of one series are in the batch, the
            // second pass works with the first one's completion already stored.
            const QList<TodoRow> rows = store.SeriesInstances(seriesId);
            const auto state = instances.State(&rows, false);
            if (!state)
                continue;
            const auto plan = RepeatDates::Materialize(*state, today);
            if (!plan)
                continue;
            const RepeatCreation copy = instances.BuildCopy(seriesId, *plan);
            Collect(result, LocalActions::AppendLocalAction(store, append, clock, copy.Fields, RepeatTag));
            // Prefers the to-do as it is stored now, completion included; the source of the copy
            // is used when no row is found.
            store.RecordRepeatCreation(store.TodoById(id).value_or(copy.Source), copy.Id);
            // Called while the commit is still in progress, with the completed to-do's id first
            // and the copy's id second.
            if (onCopy)
                onCopy(id, copy.Id);
        }
        return result;
    }, {}, &clock);
}

std::optional<QString> TodoStatusActions::PendingSuccessor(LocalStore& store, const QString& todoId,
                                                           const std::shared_ptr<Foundation::TimeProvider>& time)
{
    // Reads the stored fields and not the caller's state, which was captured when the change was
    // requested and may be older. A status that is no JSON string means there is no successor to
    // remove.
    const auto status = JsonString(store.FieldValue(TodoType(), todoId, StatusField()));
    const auto completedAt = JsonString(store.FieldValue(TodoType(), todoId, CompletedAtField()));
    // Once the log book policy no longer counts the completion as pending, the copy is kept and
    // reopening changes only the to-do itself.
    if (!status || !store.LogbookPolicy().IsPending(*status, completedAt, time))
        return std::nullopt;
    return store.UntouchedRepeatSuccessor(todoId, completedAt);
}

} // namespace Quillmere::Tasks::Sync::Client::Commands
