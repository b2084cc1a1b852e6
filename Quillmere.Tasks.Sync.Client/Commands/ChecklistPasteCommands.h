#pragma once

#include "Quillmere.Tasks.Core/ClipboardTask.h"
#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteTarget.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QChar>
#include <QList>

#include <functional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Spreads several pasted lines over a checklist: the first replaces the item pasted into (when
// there is one), the others become new items right after it, in order.
class ChecklistPasteCommands {
public:
    // The changes in line order, then any existing items that needed a fresh key to keep the pasted
    // lines in place. Nothing when there are no lines or the existing item is gone. Titles are
    // written as they are. Null target: ArgumentNullException("target"); empty id source:
    // ArgumentNullException("newId"); new ids (FirstId for a new first line included) are checked as
    // by ChecklistSplitCommands::NewId.
    static QList<FieldChange> Create(const ChecklistPasteTarget* target, const QList<ChecklistRow>& current,
                                     const QList<Tasks::Core::ClipboardChecklistItem>& lines, QChar rankDigit,
                                     const std::function<QString()>& newId);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
