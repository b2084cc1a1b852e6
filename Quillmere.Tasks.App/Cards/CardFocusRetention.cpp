/*
 * Carries a card field's focus, read-only state and selection across a rebuild of its widgets.
 * Hold takes a snapshot of the focused field and moves the machine from Idle to Pending; Return
 * asks for the focus back and moves it to Restoring; the focusChanged handler applies the snapshot
 * once the focus lands on the same widget. The state methods query no widget: Hold, Return and
 * OnFocusChanged gather the facts and pass them in as plain values. Hold must run while the field
 * still has the focus, or there is nothing to remember.
 */
#include "Quillmere.Tasks.App/Cards/CardFocusRetention.h"

#include "Quillmere.Navigation/FocusReason.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

CardFocusRetention::CardFocusRetention(QWidget* root, ActiveTest active, EditorLookup lookup)
    : QObject(root), m_root(root), m_active(std::move(active)), m_lookup(std::move(lookup))
{
    Navigation::FocusReason::Install();
    connect(qApp, &QApplication::focusChanged, this, &CardFocusRetention::OnFocusChanged);
}

bool CardFocusRetention::FocusLost(bool active, bool insideRoot, const Remembered& remembered)
{
    // A refusal changes nothing, so a field held earlier stays held.
    if (!active || !insideRoot)
        return false;
    m_state = State::Pending;
    m_remembered = remembered;
    return true;
}

void CardFocusRetention::FocusMoved(bool byPointer)
{
    if (m_state != State::Idle && byPointer)
        Forget();
}

bool CardFocusRetention::Returned(bool active, bool elementAlive)
{
    if (m_state != State::Pending)
        return false;
    if (active && elementAlive) {
        m_state = State::Restoring;
        return true;
    }
    Forget();
    return false;
}

std::optional<CardFocusRetention::Remembered> CardFocusRetention::Arrived(bool onRemembered)
{
    if (m_state != State::Restoring || !onRemembered)
        return std::nullopt;
    const Remembered remembered = m_remembered;
    Forget();
    return remembered;
}

void CardFocusRetention::Unloaded()
{
    Forget();
}

void CardFocusRetention::Clear()
{
    Forget();
}

void CardFocusRetention::Forget()
{
    m_state = State::Idle;
    m_element.clear();
    m_editor.reset();
    m_remembered = {};
}

void CardFocusRetention::Hold(QWidget* leaving)
{
    QWidget* focused = QApplication::focusWidget();
    if (!leaving || !focused || !Keyboard::FocusContext::Within(focused, leaving))
        return;
    Remembered remembered;
    std::optional<CardFieldEditor> editor = m_lookup ? m_lookup(focused) : std::nullopt;
    if (editor) {
        remembered = {true, editor->IsReadOnly(), editor->SelectionStart(), editor->SelectionLength()};
    }
    const bool active = m_root && m_active && m_active();
    if (FocusLost(active, Keyboard::FocusContext::Within(focused, m_root), remembered)) {
        m_element = focused;
        m_editor = editor;
    }
}

void CardFocusRetention::Return()
{
    QWidget* element = m_element.data();
    const bool alive = element && element->isVisible() && element->isEnabled();
    const bool active = m_root && m_active && m_active();
    if (!Returned(active, alive))
        return;
    // Setting the focus on a widget that already has it raises no focusChanged, so the handler is
    // called directly; otherwise the machine would stay in Restoring.
    if (element->hasFocus())
        OnFocusChanged(nullptr, element);
    else
        element->setFocus(Qt::OtherFocusReason);
}

void CardFocusRetention::OnFocusChanged(QWidget* /*previous*/, QWidget* now)
{
    if (m_state == State::Idle || !now)
        return;
    if (m_state == State::Pending) {
        FocusMoved(Navigation::FocusReason::LastReason(now) == Qt::MouseFocusReason);
        return;
    }
    const bool onRemembered = now == m_element.data();
    // Arrived forgets the held field, m_editor included, so the editor is copied first.
    std::optional<CardFieldEditor> editor = m_editor;
    const std::optional<Remembered> remembered = Arrived(onRemembered);
    if (!remembered || !editor || !remembered->HasEditor)
        return;
    editor->SetReadOnly(remembered->ReadOnly);
    const int length = static_cast<int>(editor->Text().size());
    // The text may have become shorter meanwhile: with 5 characters left, a remembered start 3 and
    // length 4 select 3 and 2, and a start of 8 becomes 5 with length 0.
    const int start = std::clamp(remembered->SelectionStart, 0, length);
    editor->Select(start, std::clamp(remembered->SelectionLength, 0, length - start));
}

} // namespace Quillmere::Tasks::App::Controls
