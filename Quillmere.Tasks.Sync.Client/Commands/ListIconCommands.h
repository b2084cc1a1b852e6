#pragma once

#include "Quillmere.Tasks.Sync.Client/AreaRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Sets the icon of an area from typed text.
class ListIconCommands {
public:
    // The icon is the text's first extended grapheme cluster (an emoji with modifiers or joiners
    // stays whole; what follows is dropped); absent or empty text clears it. None when the icon does
    // not change. Null area: ArgumentNullException("area").
    static std::optional<FieldChange> Set(const AreaRow* area, const std::optional<QString>& text);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
