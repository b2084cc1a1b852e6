/*
 * Checks the translation of Qt key events into Windows key numbers, shortcut modifiers and typed
 * text. One table feeds made-up events through the translation and compares key and text. Its rows
 * fix which clue wins: a Latin letter goes by what the key types, most other characters by the
 * key's physical position, and events without a scan code by the Qt key alone.
 */
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App::Platform;
using Quillmere::Tasks::App::Keyboard::ShortcutModifiers;

namespace {

// One event and the key number it must give. Text serves as input and as expected output, and an
// Expected of 0 means the event has no key number.
struct KeyCase {
    const char* Name;
    int QtKey;
    quint32 ScanCode; // X11 key code, 0 for a synthetic event
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    int Expected;
};

TEST(VirtualKeys, MapsEventsToWindowsKeyCodes)
{
    // The Qt key alone does not decide. A slash gives 111 on the keypad, 191 at position 61 and 55
    // at position 16, where US has the 7. Position 79 does not decide alone either: it gives 103
    // when it types 7 and 36 when it acts as Home.
    const KeyCase cases[] = {
        {"US letter", Qt::Key_Z, 52, Qt::NoModifier, QStringLiteral("z"), 90},
        {"US Ctrl+Z", Qt::Key_Z, 52, Qt::ControlModifier, QStringLiteral("\x1a"), 90},
        // AZERTY: the key labelled Z stands where US has W; it types z, so it is Z
        {"AZERTY Z", Qt::Key_Z, 25, Qt::ControlModifier, QString(), 90},
        {"AZERTY A at US Q", Qt::Key_A, 24, Qt::NoModifier, QStringLiteral("a"), 65},
        // a Cyrillic letter takes the code of its US position
        {"Cyrillic ya at US Z", 0x042f, 52, Qt::NoModifier, QStringLiteral("я"), 90},
        {"Cyrillic with Control", 0x0427, 53, Qt::ControlModifier, QString(), 88},
        // AZERTY digits type symbols unshifted: the US position still names the digit
        {"AZERTY 1 key", Qt::Key_Ampersand, 10, Qt::ControlModifier, QStringLiteral("&"), 49},
        {"Shift+digit", Qt::Key_Exclam, 10, Qt::ShiftModifier, QStringLiteral("!"), 49},
        {"keypad divide", Qt::Key_Slash, 106, Qt::KeypadModifier, QStringLiteral("/"), 111},
        {"main slash", Qt::Key_Slash, 61, Qt::NoModifier, QStringLiteral("/"), 191},
        {"slash on a German keyboard (Shift+7)", Qt::Key_Slash, 16, Qt::ShiftModifier, QStringLiteral("/"), 55},
        {"keypad digit with Num Lock", Qt::Key_7, 79, Qt::KeypadModifier, QStringLiteral("7"), 103},
        {"keypad Home without Num Lock", Qt::Key_Home, 79, Qt::KeypadModifier, QString(), 36},
        {"keypad Enter", Qt::Key_Enter, 104, Qt::KeypadModifier, QStringLiteral("\r"), 13},
        {"German ä at US apostrophe", Qt::Key_Adiaeresis, 48, Qt::NoModifier, QStringLiteral("ä"), 222},
        {"ISO key beside left Shift", Qt::Key_Less, 94, Qt::NoModifier, QStringLiteral("<"), 226},
        {"period", Qt::Key_Period, 60, Qt::ControlModifier, QString(), 190},
        {"F1", Qt::Key_F1, 67, Qt::NoModifier, QString(), 112},
        {"F24 synthetic", Qt::Key_F24, 0, Qt::NoModifier, QString(), 135},
        {"Backtab", Qt::Key_Backtab, 23, Qt::ShiftModifier, QString(), 9},
        {"arrows", Qt::Key_Left, 113, Qt::NoModifier, QString(), 37},
        {"Down synthetic", Qt::Key_Down, 0, Qt::NoModifier, QString(), 40},
        {"Menu key", Qt::Key_Menu, 135, Qt::NoModifier, QString(), 93},
        {"synthetic bracket", Qt::Key_BracketRight, 0, Qt::ControlModifier, QString(), 221},
        {"synthetic question mark", Qt::Key_Question, 0, Qt::ShiftModifier, QStringLiteral("?"), 191},
        {"synthetic accented letter has no code", Qt::Key_Eacute, 0, Qt::NoModifier, QStringLiteral("é"), 0},
    };
    for (const KeyCase& c : cases) {
        // The two zeros are Qt's native virtual key and native modifiers, so the mapping has only
        // the Qt key, modifiers, scan code and text to work from.
        QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers, c.ScanCode, 0, 0, c.Text);
        const VirtualKeyPress press = VirtualKeys::FromEvent(event);
        EXPECT_EQ(press.Key, c.Expected) << c.Name;
        // The text passes through untouched, even the control character that Ctrl+Z types.
        EXPECT_EQ(press.Text, c.Text) << c.Name;
    }
}

TEST(VirtualKeys, ModifiersAreTheTablesBits)
{
    QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(VirtualKeys::FromEvent(event).Modifiers,
              ShortcutModifiers::Control | ShortcutModifiers::Alt | ShortcutModifiers::Windows);
    // The keypad flag helps to choose the key number but is no shortcut modifier, so it is dropped
    // here.
    EXPECT_EQ(VirtualKeys::ModifiersOf(Qt::ShiftModifier | Qt::KeypadModifier), ShortcutModifiers::Shift);
    EXPECT_EQ(VirtualKeys::UsPosition(9), 27);
    // A code that belongs to no known position gives 0, the same answer as for an event without a
    // key number.
    EXPECT_EQ(VirtualKeys::UsPosition(500), 0);
}

} // namespace
