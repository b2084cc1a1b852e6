#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The next copy of a repeat series, planned: the newest instance it follows, the copy's id, and every
// field write of the copy and its checklist items, in write order.
struct RepeatCreation {
    TodoRow Source;
    QString Id;
    QList<LocalField> Fields;

    bool operator==(const RepeatCreation&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
