#pragma once

#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistDraft.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What a key press in the checklist editor writes and what the editor shows next.
struct ChecklistSplitResult {
    // What to write, in order (possibly nothing).
    QList<FieldChange> Changes;
    // The line that gets the focus; none means the draft line.
    std::optional<QString> ItemId;
    // Caret position in that line (UTF-16 code units).
    qsizetype Caret = 0;
    // The text of that line.
    QString Text;
    // The checklist after the edit, in display order.
    QList<ChecklistRow> Rows;
    // The drafted line, when one is pending.
    std::optional<ChecklistDraft> Draft;

    bool operator==(const ChecklistSplitResult&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
