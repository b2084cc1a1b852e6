#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Controls {

// How assistive technology reads an entry of a menu. An entry that shows a chord carries it in its text
// after a tab ("Rename\tF2": Qt draws the part after the tab at the entry's right edge), and Qt's own
// face of the entry read that whole text as its name, so a reader spoke the tab and the key as part of
// it. Here the name is the text before the tab (its mnemonic marker dropped, "&&" read as "&"), and the
// chord is the entry's shortcut (its accelerator, which the AT-SPI bridge passes on as the key binding);
// everything else reads as Qt reads a menu entry: a menu item (a separator, one with a submenu as its
// child), checkable and checked as the action is, focused while highlighted, pressed (or its submenu
// shown) by its action. UI thread.
class MenuEntryAccessibility {
public:
    // An action with this property set has an accessible face of its own: the one here leaves it alone.
    static constexpr const char* OwnFaceProperty = "ownAccessibleFace";

    // Installs the face for every entry of a menu; once, before a reader asks for an entry.
    static void Install();

    // The text of an entry that shows the chord beside it (the text alone when there is no chord);
    // installs the face, so the chord never reads as part of the entry's name.
    static QString WithChord(const QString& text, const QString& chord);

    // What a reader is told of an entry with the text: its name, and the chord it shows (empty when none).
    static QString Name(const QString& text);
    static QString Chord(const QString& text);
};

} // namespace Quillmere::Tasks::App::Controls
