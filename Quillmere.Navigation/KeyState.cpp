/*
 * Answers whether a key is held. An override function wins outright; otherwise modifier keys are
 * read from the innermost InHand scope or, without one, from Qt, and other keys from the set of
 * noted presses. The small accessor functions hold this state in static locals, so it is shared by
 * all callers.
 */
#include "Quillmere.Navigation/KeyState.h"

#include <QGuiApplication>
#include <QSet>

namespace Quillmere::Navigation {

namespace {

QSet<int>& Noted()
{
    static QSet<int> keys;
    return keys;
}

std::function<bool(int)>& Overridden()
{
    static std::function<bool(int)> isDown;
    return isDown;
}

KeyState::InHand*& Innermost()
{
    static KeyState::InHand* scope = nullptr;
    return scope;
}

bool IsModifierKey(int virtualKey)
{
    return virtualKey == 16 || virtualKey == 17 || virtualKey == 18 || virtualKey == 91 || virtualKey == 92;
}

} // namespace

bool KeyState::IsDown(int virtualKey)
{
    // An empty function tests false, so overriding with one restores the normal lookup.
    if (const auto& isDown = Overridden())
        return isDown(virtualKey);
    if (!IsModifierKey(virtualKey))
        return Noted().contains(virtualKey);
    const Qt::KeyboardModifiers held = Modifiers();
    switch (virtualKey) {
    case 16:
        return held.testFlag(Qt::ShiftModifier);
    case 17:
        return held.testFlag(Qt::ControlModifier);
    case 18:
        return held.testFlag(Qt::AltModifier);
    default: // 91, 92: the platform does not tell left from right
        return held.testFlag(Qt::MetaModifier);
    }
}

KeyState::InHand::InHand(Qt::KeyboardModifiers modifiers) : m_outer(Innermost()), m_modifiers(modifiers)
{
    // The scopes form a stack linked through m_outer and must end in reverse order of creation, as
    // local variables do. With Control in the outer scope and Shift in the inner, Control is
    // answered again once the inner one ends.
    Innermost() = this;
}

KeyState::InHand::~InHand()
{
    Innermost() = m_outer;
}

Qt::KeyboardModifiers KeyState::Modifiers()
{
    if (const InHand* scope = Innermost())
        return scope->m_modifiers;
    // What Qt last delivered: the state of the newest input event, not of the keyboard this instant.
    return qGuiApp ? QGuiApplication::keyboardModifiers() : Qt::NoModifier;
}

void KeyState::NoteDown(int virtualKey)
{
    if (!IsModifierKey(virtualKey))
        Noted().insert(virtualKey);
}

void KeyState::NoteUp(int virtualKey)
{
    // Removing a key that was not noted, a modifier included, changes nothing.
    Noted().remove(virtualKey);
}

void KeyState::ClearNoted()
{
    Noted().clear();
}

void KeyState::Override(std::function<bool(int)> isDown)
{
    Overridden() = std::move(isDown);
}

void KeyState::ResetForTesting()
{
    Overridden() = {};
    Noted().clear();
}

} // namespace Quillmere::Navigation
