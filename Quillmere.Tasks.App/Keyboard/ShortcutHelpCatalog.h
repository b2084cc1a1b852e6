#pragma once

#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"
#include "Quillmere.Tasks.Core/HotKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Quillmere::Tasks::App::Keyboard {

// One line of the keyboard help: a command, its help text and its chord texts.
struct ShortcutHelpItem {
    ShortcutCommand Command = ShortcutCommand::KeyboardHelp;
    QString Name;
    QString Chords;

    bool operator==(const ShortcutHelpItem&) const = default;
};

// One group of the keyboard help with its lines.
struct ShortcutHelpGroup {
    QString Name;
    QList<ShortcutHelpItem> Items;

    bool operator==(const ShortcutHelpGroup&) const = default;
};

// The keyboard help's catalog: per implemented command the resource key of its help text
// ("ShortcutHelp_" + the command's name; SelectionMenu reads "ShellPage_More.Label") and its group
// (0 General, 1 Creation, 2 Navigation, 3 Lists, 4 Task, 5 QuickEntry). Texts are looked up each
// time the help is built, so a language change shows on the next build.
class ShortcutHelpCatalog {
public:
    static constexpr int GroupCount = 6;

    // The help groups of the implemented rows, groups in number order, items in the order of each
    // command's first row. QuickEntry shows the given hot key; every other command its distinct chord
    // texts joined with " / ".
    static QList<ShortcutHelpGroup> Build(const QList<ShortcutDefinition>& definitions,
                                          const Core::HotKey& quickEntryHotKey);
    // The group's text; a number outside 0 to 5 is an ArgumentOutOfRangeException ("group").
    static QString GroupName(int group);
    // The group of a command, or none for a command without a help entry.
    static std::optional<int> GroupOf(ShortcutCommand command);
    // The resource key of a command's help text, or none for a command without a help entry.
    static std::optional<QString> TextKeyOf(ShortcutCommand command);
    // The number of commands with a help entry.
    static int EntryCount();
};

} // namespace Quillmere::Tasks::App::Keyboard
