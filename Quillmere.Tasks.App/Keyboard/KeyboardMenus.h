#pragma once

#include <QObject>
#include <QPoint>

class QMenu;

namespace Quillmere::Tasks::App::Keyboard {

// A menu opened from the keyboard starts on its first item, so Enter runs it at once and the arrows
// move from there; a menu opened with the pointer starts on none, as the platform opens it. Which of
// the two opened it is told by the user's last input before the menu showed: a key press (Shift+F10,
// the Menu key, Space or Enter on a menu button) or a context-menu request from the keyboard, against
// a mouse press, a wheel turn, a touch or a pointer that moved. One application-wide event filter, for
// every menu of the program wherever it is opened from. UI thread only.
class KeyboardMenus final : public QObject {
    Q_OBJECT

public:
    // Installs the filter once (needs a QApplication).
    static void Install();
    // Whether the user's last input was the keyboard's.
    static bool LastInputWasKeyboard();
    // Makes the menu's first item that can be chosen (shown, enabled, no separator) its active one, a
    // submenu entry with its submenu still closed (on a menu that has shown: one that shows later opens
    // the submenu of its active entry); nothing when it has one already or none can be chosen.
    static void HighlightFirst(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardMenus() = default;

    bool m_keyboard = false;
    QPoint m_pointer{-1, -1};
    bool m_pointerKnown = false;
};

} // namespace Quillmere::Tasks::App::Keyboard
