#pragma once

#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitKey.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::App {

// Plans one structural key press in a checklist line (Enter splits, Backspace at the start and Delete at
// the end join, a selection is removed first), for a stored to-do and for the card of a new one alike.
// Pure: reads the rows given, writes nothing.
class ChecklistStructuralEdit {
public:
    // rows: the checklist in display order. itemId none: the line is a draft that exists only in the
    // editor, placed after afterItemId (none: at the top); it is stored first and the key then applies
    // to it, all in the one result. Positions are UTF-16 code units. The planners' errors pass through
    // (a selection outside the text or splitting a surrogate pair, an unknown item, a taken new id).
    static Sync::Client::Commands::ChecklistSplitResult
    Create(const QList<Sync::Client::ChecklistRow>& rows, const QString& todoId, const std::optional<QString>& itemId,
           const std::optional<QString>& afterItemId, const QString& text, qsizetype selectionStart,
           qsizetype selectionLength, Sync::Client::Commands::ChecklistSplitKey key, QChar rankDigit,
           const std::function<QString()>& newId);
};

} // namespace Quillmere::Tasks::App
