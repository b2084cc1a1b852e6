/*
 * Switches one text box between navigating and editing by filtering its events. The owner reports
 * arriving focus through EnterFocus, which picks the mode; key presses then run through OnKey,
 * which asks the leave callback, changes the mode or lets the box have the key. Losing focus
 * returns the box to navigating, and hiding it calls the remove callback, which can dispose this
 * object in the middle of its own handler. The m_disposed flag and the guarded m_box pointer are
 * therefore tested before the box is touched.
 */
#include "Quillmere.Navigation/FieldSession.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/FieldGeometry.h"
#include "Quillmere.Navigation/FocusReason.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/NavigationSession.h"
#include "Quillmere.Navigation/TextFieldAdapter.h"

#include <QAbstractScrollArea>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QWidget>

namespace Quillmere::Navigation {

namespace {

bool IsControlCharacter(char16_t c)
{
    // Keys such as Backspace (8) and Delete (127) carry text too, yet must not count as typed
    // characters.
    return c <= 31 || (c >= 127 && c <= 159);
}

} // namespace

FieldSession::FieldSession(QWidget* textBox, std::function<bool(QWidget*, int)> leave,
                           std::function<void(QWidget*)> remove)
    : m_box(textBox), m_leave(std::move(leave)), m_remove(std::move(remove))
{
    // Read before any mode change, so that editing and disposal can put the box's own value back.
    // An unset property reads as an invalid QVariant, and writing that removes the dynamic
    // property again.
    m_savedVisual = textBox->property(VisualProperty);
    textBox->installEventFilter(this);
    // a plain text edit receives the pointer on its viewport
    if (auto* area = qobject_cast<QAbstractScrollArea*>(textBox)) {
        m_viewport = area->viewport();
        m_viewport->installEventFilter(this);
    }
}

FieldSession::~FieldSession()
{
    Dispose();
}

QWidget* FieldSession::TextBox() const
{
    return m_box;
}

bool FieldSession::IsEntered() const
{
    return m_entered;
}

void FieldSession::SetVisual(bool navigating)
{
    if (!m_box)
        return;
    const QVariant value = navigating ? QVariant(true) : m_savedVisual;
    if (m_box->property(VisualProperty) == value)
        return;
    m_box->setProperty(VisualProperty, value);
    // A style sheet does not re-evaluate its property selectors when a dynamic property changes;
    // unpolishing and polishing makes it do so. The comparison above spares this work when the
    // value stays the same.
    m_box->style()->unpolish(m_box);
    m_box->style()->polish(m_box);
    m_box->update();
}

void FieldSession::EnterFocus()
{
    // A second call during the same visit does nothing, so a late focus notification cannot make a
    // box read-only after BeginEdit has opened it.
    if (m_disposed || m_entered || !m_box)
        return;
    m_entered = true;
    auto box = TextFieldAdapter::Of(m_box);
    if (FocusReason::Of(m_box) == FocusState::Keyboard)
        box->SetReadOnly(true);
    SetVisual(box->IsReadOnly());
}

void FieldSession::BeginEdit()
{
    if (m_disposed || !m_box)
        return;
    m_entered = true;
    auto box = TextFieldAdapter::Of(m_box);
    box->SetReadOnly(false);
    SetVisual(false);
    box->Select(static_cast<int>(box->Text().size()), 0);
}

void FieldSession::Dispose()
{
    if (m_disposed)
        return;
    // Set first, so that events raised while the box is being restored are ignored by the filter.
    // SetVisual looks only at m_box and still works after this.
    m_disposed = true;
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    if (m_box) {
        m_box->removeEventFilter(this);
        TextFieldAdapter::Of(m_box)->SetReadOnly(false);
        SetVisual(false);
    }
}

bool FieldSession::OnKey(QKeyEvent* event)
{
    auto box = TextFieldAdapter::Of(m_box);
    const int key = CursorNavigation::VirtualKeyOf(*event);
    const bool arrow = key >= 37 && key <= 40;
    const bool modeKey = key == 13 || key == 27 || key == 113;
    if (arrow || modeKey) {
        // A chord such as Shift+Left stays with the box, which may use it to extend a selection.
        if (NavigationSession::HasModifiers())
            return false;
        if (arrow) {
            if (FieldGeometry::Decide(*box, NavigationPolicy::ArrowInput(key)) != NavigationOutcome::Leave)
                return false;
            // An arrow the callback does not handle is not consumed: false lets the box process it
            // as usual.
            const bool handled = m_leave && m_leave(m_box, key);
            if (handled)
                event->accept();
            return handled;
        }
        const NavigationInput input = key == 13   ? NavigationInput::Enter
                                      : key == 27 ? NavigationInput::Escape
                                                  : NavigationInput::F2;
        // The last three arguments do not affect these keys, as the policy reads them for Up and
        // Down only. Enter in a box already being edited gives Stay and so reaches the box.
        switch (NavigationPolicy::Decide(!box->IsReadOnly(), input, box->AcceptsReturn(), false, false)) {
        case NavigationOutcome::BeginEdit:
            BeginEdit();
            event->accept();
            return true;
        case NavigationOutcome::EndEdit:
            // navigating again; the key goes on to the enclosing widgets
            box->SetReadOnly(true);
            SetVisual(true);
            return false;
        default:
            return false;
        }
    }

    // a typed character switches a navigating box to editing and lands at the end of its text
    const QString text = event->text();
    if (!box->IsReadOnly() || text.isEmpty() || IsControlCharacter(text.front().unicode()))
        return false;
    // Control and Alt combinations can carry text but are treated as commands; Shift is let
    // through because it makes capitals.
    if (KeyState::IsDown(17) || KeyState::IsDown(18))
        return false;
    BeginEdit();
    // The key press is consumed here, so the box does not insert the character itself: "ab" and a
    // typed "c" are joined to "abc".
    box->SetText(box->Text() + text);
    box->Select(static_cast<int>(box->Text().size()), 0);
    event->accept();
    return true;
}

bool FieldSession::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (m_disposed || !m_box)
            return false;
        if (watched == m_box) {
            switch (event->type()) {
            case QEvent::KeyPress:
                return OnKey(static_cast<QKeyEvent*>(event));
            case QEvent::FocusOut: {
                // focus that only went to a popup or another window comes back here
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                    return false;
                // Clearing the flag lets the next EnterFocus choose a mode afresh. The box is left
                // read-only, so keyboard focus finds it navigating and a mouse press has to open
                // it.
                m_entered = false;
                TextFieldAdapter::Of(m_box)->SetReadOnly(true);
                SetVisual(true);
                return false;
            }
            case QEvent::Hide:
                // A spontaneous hide comes from the window system, as when the window is
                // minimized, and keeps the field session.
                if (!event->spontaneous() && m_remove) {
                    // the session disposes this field session: nothing of it may be touched afterwards
                    auto remove = m_remove;
                    remove(m_box);
                }
                return false;
            default:
                break;
            }
        }
        // The press is noticed but not consumed, so the box still handles the click after
        // BeginEdit has put the caret at the end.
        if (event->type() == QEvent::MouseButtonPress && (watched == m_box || watched == m_viewport))
            BeginEdit();
    } catch (...) {
        // An exception must not travel through Qt's event dispatch; it is reported and the event
        // goes on.
        CursorNavigation::ReportFailure("FieldSession", std::current_exception());
    }
    return false;
}

} // namespace Quillmere::Navigation
