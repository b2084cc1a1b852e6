#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"
#include "Quillmere.Tasks.Core/HotKey.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace Quillmere::Tasks::App::Keyboard {

// A (key, modifiers) pair a focused text box handles itself.
struct NativeChord {
    std::int32_t Key;
    ShortcutModifiers Modifiers;
};

// The program's chord vocabulary: one fixed table of 120 rows (commands, chords, scopes, whether
// wired up), the native field-editing chords and the matching rules over them. Nothing changes the
// table at run time. UI thread (ModifiersNow reads the key state); the rest is pure.
class Shortcuts {
public:
    // The rows in table order.
    static const QList<ShortcutDefinition>& All();
    // The first row of the command; a value without a row is an InvalidOperationException.
    static const ShortcutDefinition& Get(ShortcutCommand command);

    // Some row of the command matches the key (MatchesKey) and its modifiers equal the given ones once
    // the ignored bits are removed from both.
    static bool Matches(ShortcutCommand command, std::int32_t key, ShortcutModifiers modifiers,
                        ShortcutModifiers ignoredModifiers = ShortcutModifiers::None);
    // The tag-shortcut rows match any letter or digit key, the typed-character row never matches by
    // key, every other row by its key code.
    static bool MatchesKey(const ShortcutDefinition& definition, std::int32_t key);
    // Matches with the list's relaxed modifiers: Windows always ignored, and Alt and Shift for
    // OpenSelection and Complete; Alt, Control and Shift for CloseCard; Shift for Delete, the four day
    // shifts and FilterTagShortcut; Alt for ReorderUp and ReorderDown.
    static bool ListMatches(ShortcutCommand command, std::int32_t key, ShortcutModifiers modifiers);
    static bool Is(ShortcutCommand command, std::int32_t key, bool control, bool alt, bool shift, bool windows,
                   ShortcutModifiers ignoredModifiers = ShortcutModifiers::None);

    // The modifiers held now, from the key state (never from an event).
    static ShortcutModifiers ModifiersNow();
    // The character of a letter or digit key (48-57, 65-90: the code itself, letters upper case).
    static std::optional<QChar> TagCharacter(std::int32_t key);
    // The day shift of a date command: +1, -1, +7 or -7; 0 for every other command.
    static int DateDays(ShortcutCommand command);

    // Ctrl+Y, Ctrl+Z (exactly Control) and Ctrl+Shift+Z (exactly Control and Shift).
    static bool IsNativeHistory(std::int32_t key, ShortcutModifiers modifiers);
    // One of the 21 native field-editing chords (the Windows bit ignored).
    static bool IsNativeFieldEditing(std::int32_t key, ShortcutModifiers modifiers);
    // Exactly Control with Backspace, Delete or X.
    static bool IsNativeTextMutation(std::int32_t key, ShortcutModifiers modifiers);
    // The 21 native field-editing chords in their fixed order.
    static std::span<const NativeChord> NativeFieldEditing();

    // The Quick Entry hot key of the setting "quick_entry_shortcut": the parsed text, else the table's
    // Ctrl+Space.
    static Core::HotKey QuickEntry(const QString& text);

    // A menu item's text showing the command's chord after a tab (no shortcut is installed with it; a
    // reader hears the text before the tab as the entry's name and the chord as its shortcut).
    static QString MenuActionText(const QString& text, ShortcutCommand command);
};

} // namespace Quillmere::Tasks::App::Keyboard
