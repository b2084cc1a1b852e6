#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TodoState.h"

#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The field values of completing, cancelling and reopening. Both status fields are always written,
// whatever the current values. Pure; any thread.
class StatusCommands {
public:
    // ("status", "completed" or "canceled"), ("completed_at", the instant in UTC, trailing zero
    // fraction digits and a then empty point left out); the inverse reopens.
    static FieldChange CompleteEntity(const QString& entityId, bool cancel, const Foundation::OffsetInstant& completion);

    // ("status", "open"), ("completed_at", null); the inverse restores the state's status and
    // completion. A missing state: ArgumentNullException ("todo").
    static FieldChange Reopen(const TodoState* todo);

    // The JSON text of "completed_at" for a completion instant.
    static QString CompletionJson(const Foundation::OffsetInstant& completion);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
