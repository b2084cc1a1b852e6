#pragma once

#include "Quillmere.Tasks.Sync.Client/History/HistorySelection.h"
#include "Quillmere.Tasks.Sync.Client/History/ILocalUndoOperation.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoOperation.h"
#include "Quillmere.Tasks.Sync.Client/LocalField.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace Quillmere::Tasks::Sync::Client::History {

// Who replays an entry made by a screen element: nobody in particular; an owner token of an editor
// (compared by identity: the editor replays only entries whose owner is its own token); or the
// sidebar key of an entity moved by sidebar reordering.
using UndoOwner = std::variant<std::monostate, std::shared_ptr<const void>, QString>;

// One undo or redo step. Entries are shared-owned by the undo log's stacks and by the writer jobs
// that fill them. The UI thread reads only Select, RedoSelection, Reopens, IsLocalAction and
// ReplayOwner; once an entry is pushed, Inverse and LocalInverse are touched only by writer jobs
// (the job that performed the step fills them, later replay jobs read them, ordered by the writer's
// queue).
struct UndoEntry {
    // Ids of the rows the step affects; the list selects them after the step is undone.
    QStringList Select;
    // The writes that undo the step, in write order; replayed from the last to the first.
    QList<UndoOperation> Inverse;
    // What the list selects after the step is redone; set by UndoLog::Push.
    std::optional<HistorySelection> RedoSelection;
    // Ids of to-dos the step completed or cancelled (undoing it reopens them).
    QStringList Reopens;
    // True: written as one local action and replayed as one; false: replayed field by field.
    bool IsLocalAction = false;
    UndoOwner ReplayOwner;
    // Steps outside the operation journal that undo the step, applied after Inverse, last first.
    QList<std::shared_ptr<const ILocalUndoOperation>> LocalInverse;

    // Appends a local action's inverse writes, converted one-to-one and in order. Writer jobs only.
    void AppendInverse(const QList<LocalField>& inverse);

    // Value equality; the local steps are compared with their own Equals. Compares the inverse lists,
    // so it is meant for entries whose writer jobs have run.
    bool operator==(const UndoEntry& other) const;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::History
