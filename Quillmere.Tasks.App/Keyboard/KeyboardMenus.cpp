#include "Quillmere.Tasks.App/Keyboard/KeyboardMenus.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

QPointer<KeyboardMenus>& Instance()
{
    static QPointer<KeyboardMenus> instance;
    return instance;
}

} // namespace

void KeyboardMenus::Install()
{
    if (Instance() || !qApp)
        return;
    auto* filter = new KeyboardMenus();
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
    Instance() = filter;
}

bool KeyboardMenus::LastInputWasKeyboard()
{
    return Instance() && Instance()->m_keyboard;
}

void KeyboardMenus::HighlightFirst(QMenu* menu)
{
    if (!menu || menu->activeAction())
        return;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
            continue;
        if (!action->menu()) {
            menu->setActiveAction(action);
            return;
        }
        // setActiveAction opens an entry's submenu at once, and the submenu then takes the keys with
        // nothing highlighted in it. Down on a menu without an active item highlights its first item as
        // the keyboard does, the submenu closed until Enter or Right opens it. Handed to the menu itself:
        // no key was pressed, so no filter and no key state may see one.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        static_cast<QObject*>(menu)->event(&down);
        return;
    }
}

bool KeyboardMenus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_keyboard = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        m_keyboard = false;
        break;
    case QEvent::MouseMove: {
        // Only a pointer that really moved: Qt sends moves of its own where a window appears under a
        // resting pointer (a menu just opened), and those are no input of the user's.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (m_pointerKnown && at != m_pointer)
            m_keyboard = false;
        m_pointer = at;
        m_pointerKnown = true;
        break;
    }
    case QEvent::ContextMenu:
        m_keyboard = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        break;
    // Once shown: a menu's own handling of its Show opens the submenu of an entry already active.
    case QEvent::ShowToParent:
        if (m_keyboard)
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow())
                HighlightFirst(menu);
        break;
    default:
        break;
    }
    return false;
}

} // namespace Quillmere::Tasks::App::Keyboard
