#pragma once

#include "Quillmere.Tasks.Sync.Client/JournalTodoState.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionResult.h"
#include "Quillmere.Tasks.Sync.Client/LocalActionTag.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client {

class DeviceClock;

// One user-level change made on this device: its field writes stamped, journaled as pending and
// applied, the writes that undo it, and (when the server keeps per-to-do change journals) the
// change-journal entries it causes, all in one immediate transaction. Writer thread only.
class LocalActions {
public:
    // Missing store or clock: ArgumentNullException ("store", "clock"). A clock of another device:
    // ArgumentException ClockMessage ("clock"). An unknown kind, or a Source action without a source
    // key: ArgumentException TagMessage ("tag"). No fields: an empty result, nothing written and no
    // Changed. Otherwise one LocalStore::CommitLocalAction of AppendLocalAction, with the extra write
    // (run with the writer connection after the field writes, inside the same transaction).
    static LocalActionResult WriteLocalAction(LocalStore* store, DeviceClock* clock, const QList<LocalField>& fields,
                                              const LocalActionTag& tag,
                                              const LocalStore::LocalExtraWrite& extraWrite = {});

    // The body of a local action inside a transaction the caller holds open through
    // LocalStore::CommitLocalAction; append is the appender it hands out. Several calls may share one
    // transaction (the caller concatenates their results).
    static LocalActionResult AppendLocalAction(LocalStore& store, const LocalStore::LocalAppend& append,
                                               DeviceClock& clock, const QList<LocalField>& fields,
                                               const LocalActionTag& tag);

    // ("type", id, "deleted", "true") for every entity of the fields, in order of first appearance,
    // whose table declares "deleted" and that has no row yet (so the action creates it).
    static QList<LocalField> NewEntityInverses(LocalStore& store, const QList<LocalField>& fields);

    // The to-do as far as its change journal cares, read through the store (inside a local action:
    // the writer connection, seeing the action's own writes).
    static JournalTodoState CaptureJournalTodo(LocalStore& store, const QString& todoId);

    static const QString& ClockMessage();
    static const QString& TagMessage();
};

} // namespace Quillmere::Tasks::Sync::Client
