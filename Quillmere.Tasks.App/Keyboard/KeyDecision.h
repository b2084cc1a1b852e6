#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::App::Keyboard {

// Who handles a key: the focused control, a command of the shortcut table, the region navigator, or
// nobody (the key is swallowed where it is).
enum class KeyRecipient : std::int32_t { Native = 0, Command = 1, Region = 2, Contain = 3 };

// When the decision acts: before the focused control sees the key, or after it left the key unhandled.
enum class KeyPhase : std::int32_t { Preview = 0, Bubble = 1 };

// The answer of KeyOwnership::Resolve. The all-zero value (Native, no command, Preview) leaves the key
// to the focused control.
struct KeyDecision {
    KeyRecipient Recipient = KeyRecipient::Native;
    std::optional<ShortcutCommand> Command;
    KeyPhase Phase = KeyPhase::Preview;

    bool operator==(const KeyDecision&) const = default;

    // "Command QuickFindCharacter Bubble", "Native Preview".
    QString ToString() const;
};

QString KeyRecipientName(KeyRecipient recipient);
QString KeyPhaseName(KeyPhase phase);

} // namespace Quillmere::Tasks::App::Keyboard
