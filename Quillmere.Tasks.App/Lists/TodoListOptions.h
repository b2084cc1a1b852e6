#pragma once

#include "Quillmere.Tasks.App/Lists/CheckMode.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App::Views {

// What the rows of a list may do and how they look.
struct TodoListOptions {
    bool AllowCreate = false;
    bool ShowSubtitle = false;
    CheckMode Check = CheckMode::Complete;
    bool AllowTrash = false;
    // Carried with the options; undo and redo do not consult it.
    bool AllowUndo = false;
    bool AllowPutBack = false;
    bool FaintCheck = false;
    // The glyph that stands for the list when it is empty.
    std::optional<QString> EmptyGlyph;

    bool operator==(const TodoListOptions&) const = default;
    // "TodoListOptions { AllowCreate = True, ... }".
    QString ToString() const;
};

} // namespace Quillmere::Tasks::App::Views
