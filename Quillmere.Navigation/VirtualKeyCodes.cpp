/*
 * Translates a Qt key value into a Windows virtual-key code, first by two range checks and then by
 * a switch. It keeps no state and sees neither modifiers nor the keyboard layout, so several Qt
 * keys share one code and a caller must read Shift and the like from the event.
 */
#include "Quillmere.Navigation/VirtualKeyCodes.h"

#include <Qt>

namespace Quillmere::Navigation {

using namespace Vk;

std::int32_t VirtualKeyOfQtKey(int qtKey)
{
    // Both numberings use the upper-case ASCII value here, so Qt::Key_A passes through as 65.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    // Function keys are consecutive in both sets: F3 gives 112 + 2 = 114. Keys past F24 end at the
    // default and give 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, so the direction is lost here and has to come from the
    // modifiers.
    case Qt::Key_Backtab:
        return Tab;
    case Qt::Key_Clear:
        return Clear;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Return;
    case Qt::Key_Shift:
        return Shift;
    case Qt::Key_Control:
        return Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Menu;
    case Qt::Key_Pause:
        return Pause;
    case Qt::Key_CapsLock:
        return Capital;
    case Qt::Key_Escape:
        return Escape;
    case Qt::Key_Space:
        return Space;
    case Qt::Key_PageUp:
        return Prior;
    case Qt::Key_PageDown:
        return Next;
    case Qt::Key_End:
        return End;
    case Qt::Key_Home:
        return Home;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Right:
        return Right;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Print:
        return Snapshot;
    case Qt::Key_Insert:
        return Insert;
    case Qt::Key_Delete:
        return Delete;
    // Meta names no side, so it counts as the left key.
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return LWin;
    case Qt::Key_Super_R:
        return RWin;
    case Qt::Key_Menu:
        return Apps;
    case Qt::Key_NumLock:
        return NumLock;
    case Qt::Key_ScrollLock:
        return Scroll;
    // the characters of the US keys, unshifted and shifted
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return Oem1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return OemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return OemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return OemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return OemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return Oem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return Oem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return Oem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return Oem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return Oem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return Oem7;
    // Shifted digits return to their digit on the US layout, so '!' gives the same code as an
    // unshifted 1.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    // Numpad0 to Divide are not returned: Qt marks the keypad by a modifier, so its * arrives as
    // Key_Asterisk and gives '8'.
    default:
        return 0;
    }
}

} // namespace Quillmere::Navigation
