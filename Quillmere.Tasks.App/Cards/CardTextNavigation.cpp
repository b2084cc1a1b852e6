/*
 * Moves focus between neighbouring text fields when an arrow key is pressed at a field's edge. A
 * preview router on the root hands each key to HandleKey, which finds the focused field in a
 * freshly built list, lets the text policy choose a direction and calls the neighbour's Focus. A
 * key that leads nowhere is left unaccepted for the text box.
 */
#include "Quillmere.Tasks.App/Cards/CardTextNavigation.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/VirtualKeyCodes.h"
#include "Quillmere.Tasks.App/Keyboard/FocusPolicies.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"

#include <QApplication>
#include <QKeyEvent>

namespace Quillmere::Tasks::App {

namespace Vk = Navigation::Vk;
using Navigation::KeyState;

CardTextNavigation::CardTextNavigation(QWidget* root, FieldFactory fields) : m_root(root), m_fields(std::move(fields))
{
    if (root)
        m_router = Keyboard::KeyDispatcher::Instance().AddPreview(root, [this](const Keyboard::KeyInput& input) {
            return input.Event && HandleKey(input.Event, input.Focus);
        });
}

CardTextNavigation::~CardTextNavigation()
{
    Dispose();
}

void CardTextNavigation::Dispose()
{
    // The router's callback captures this, so it has to go before the object does. Zeroing the id
    // lets the destructor call Dispose again without a second Remove.
    if (m_router != 0 && QCoreApplication::instance())
        Keyboard::KeyDispatcher::Instance().Remove(m_router);
    m_router = 0;
    m_root = nullptr;
}

Keyboard::ShortcutModifiers CardTextNavigation::Modifiers()
{
    using Keyboard::ShortcutModifiers;
    ShortcutModifiers modifiers = ShortcutModifiers::None;
    if (KeyState::IsDown(Vk::Control))
        modifiers |= ShortcutModifiers::Control;
    if (KeyState::IsDown(Vk::Shift))
        modifiers |= ShortcutModifiers::Shift;
    if (KeyState::IsDown(Vk::Menu))
        modifiers |= ShortcutModifiers::Alt;
    if (KeyState::IsDown(Vk::LWin) || KeyState::IsDown(Vk::RWin))
        modifiers |= ShortcutModifiers::Windows;
    return modifiers;
}

bool CardTextNavigation::HandleKey(QKeyEvent* event, QWidget* focused)
{
    if (!m_root || !event || !m_fields)
        return false;
    if (!focused)
        focused = QApplication::focusWidget();
    const QList<CardTextField> fields = m_fields();
    qsizetype current = -1;
    // An editor without an element is skipped, otherwise it would match when nothing has focus.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].Editor.Element() && fields[i].Editor.Element() == focused)
            current = i;
    if (current < 0)
        return false;
    const Controls::CardFieldEditor& editor = fields[current].Editor;
    const int direction = Keyboard::CardTextPolicy::Direction(
        Navigation::CursorNavigation::VirtualKeyOf(*event), Modifiers(), static_cast<int>(editor.Text().size()),
        editor.SelectionStart(), editor.SelectionLength(), editor.OnVisualEdge(false), editor.OnVisualEdge(true));
    if (direction == 0)
        return false;
    // The direction is an offset in the list: with three fields, -1 from field 0 gives -1 and +1
    // from field 2 gives 3, both outside, so the key stays with the box.
    const qsizetype next = current + direction;
    if (next < 0 || next >= fields.size())
        return false;
    event->accept();
    if (fields[next].Focus)
        fields[next].Focus(direction == -1);
    return true;
}

} // namespace Quillmere::Tasks::App
