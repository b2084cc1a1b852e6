#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// Which way an operation was going when the sync client set it aside.
enum class SetAsideDirection {
    Pull = 0, // received from the server, but this device cannot apply it
    Push = 1, // this device's own, which the server will not take (too large for any request)
};

// The direction as the store keeps it: "pull" or "push".
QString SetAsideDirectionName(SetAsideDirection direction);

// An operation the sync client keeps out of the way so that it cannot stop synchronisation: a
// pulled one that does not apply is kept here instead of in the journal (the pull cursor moves on
// past it); a pushed one stays in the journal, with its value in the projection, but is no longer
// offered to the server. Each is kept once per direction and op id.
struct SetAsideOperation {
    SetAsideDirection Direction = SetAsideDirection::Pull;
    std::optional<std::int64_t> ServerSeq; // the server's sequence number of a pulled operation
    Sync::Core::Operation Operation;       // as it was received or journaled (members may be absent)
    QString Reason;                        // why, in words, for the log and the diagnostics
    QString SetAsideAt;                    // when, in round-trip form; filled by the store

    bool operator==(const SetAsideOperation&) const = default;
};

// What a pulled page did: how many operations changed the projection, and which ones were set aside
// by this page (not those set aside already before).
struct PulledPageResult {
    int Changed = 0;
    QList<SetAsideOperation> SetAside;
};

} // namespace Quillmere::Tasks::Sync::Client
