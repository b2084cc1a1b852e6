/*
 * Moves the keyboard focus between the parts of an open card. A ButtonGroup object, owned by its
 * panel, remembers one current button and keeps the focus policies of the group in line with it.
 * Text movement is left to CardTextNavigation, which gets a factory that lists the card's fields
 * with a way to focus each. The chord tests hold no state: they resolve a key against the fixed
 * focus from CardKeyFocus and look at the resulting decision.
 */
#include "Quillmere.Tasks.App/Cards/CardCursorNavigation.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/VirtualKeyCodes.h"
#include "Quillmere.Tasks.App/Cards/CardTextNavigation.h"
#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace Quillmere::Tasks::App {

namespace Vk = Navigation::Vk;
using Keyboard::KeyOwnership;
using Keyboard::ShortcutCommand;
using Keyboard::ShortcutModifiers;

namespace {

// The state of one button group, owned by its panel.
class ButtonGroup : public QObject {
public:
    // The group is a child of the panel, so it goes when the panel goes. The buttons are held by
    // QPointer, and one that is destroyed earlier simply drops out of every loop.
    ButtonGroup(QWidget* panel, const QList<QAbstractButton*>& buttons) : QObject(panel), m_panel(panel)
    {
        for (QAbstractButton* button : buttons) {
            m_buttons.append(button);
            button->installEventFilter(this);
        }
        // The preview and the event filter both end in HandleKey. It declines a key unless a
        // usable button of the group has the focus, so keys for other widgets in the panel pass
        // through.
        m_router = Keyboard::KeyDispatcher::Instance().AddPreview(
            panel, [this](const Keyboard::KeyInput& input) { return input.Event && HandleKey(input.Event); });
        // Focus reached by mouse or from code also moves the tab stop. When focus goes outside the
        // group, m_current stays, so Tab comes back to the button used last.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            for (const QPointer<QAbstractButton>& button : m_buttons)
                if (button && button == now) {
                    m_current = button;
                    Refresh();
                    return;
                }
        });
        Refresh();
    }
    // A panel can be destroyed after the application object; the dispatcher is then no longer
    // touched.
    ~ButtonGroup() override
    {
        if (QCoreApplication::instance())
            Keyboard::KeyDispatcher::Instance().Remove(m_router);
    }

    // isHidden is true only for a button that is itself hidden, so buttons of a panel not yet on
    // screen still count as usable.
    static bool Usable(const QAbstractButton* button) { return button && !button->isHidden() && button->isEnabled(); }

    // Keeps the current button while it is usable and otherwise takes the first usable one. The
    // current button alone gets StrongFocus; the others keep ClickFocus, which Tab skips. With no
    // usable button, none is a tab stop.
    void Refresh()
    {
        if (!Usable(m_current)) {
            m_current = nullptr;
            for (const QPointer<QAbstractButton>& button : m_buttons)
                if (Usable(button)) {
                    m_current = button;
                    break;
                }
        }
        for (const QPointer<QAbstractButton>& button : m_buttons)
            if (button)
                button->setFocusPolicy(button == m_current ? Qt::StrongFocus : Qt::ClickFocus);
    }

    // Turns the two focus chords into a step of +1 or -1 and moves the focus by it; answers
    // whether the key was used. Any other key returns false before the focus is looked at.
    bool HandleKey(QKeyEvent* event)
    {
        const bool control = Navigation::KeyState::IsDown(Vk::Control);
        const bool alt = Navigation::KeyState::IsDown(Vk::Menu);
        const bool shift = Navigation::KeyState::IsDown(Vk::Shift);
        const bool windows = Navigation::KeyState::IsDown(Vk::LWin) || Navigation::KeyState::IsDown(Vk::RWin);
        const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
        int step = 0;
        if (Keyboard::Shortcuts::Is(ShortcutCommand::FocusDetail, key, control, alt, shift, windows))
            step = 1;
        else if (Keyboard::Shortcuts::Is(ShortcutCommand::FocusMaster, key, control, alt, shift, windows))
            step = -1;
        else
            return false;
        // Hidden and disabled buttons are left out before counting, so one step passes over them.
        QList<QAbstractButton*> candidates;
        for (const QPointer<QAbstractButton>& button : m_buttons)
            if (Usable(button))
                candidates.append(button);
        const qsizetype index = candidates.indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
        if (index < 0)
            return false;
        if (m_panel && m_panel->layoutDirection() == Qt::RightToLeft)
            step = -step;
        // The clamp makes the ends stop instead of wrap: with three candidates and the focus on
        // index 2, a step of +1 gives 3, bounded to 2. Nothing moves then, but the event is still
        // accepted below.
        const qsizetype target = qBound<qsizetype>(0, index + step, candidates.size() - 1);
        if (target != index) {
            QAbstractButton* next = candidates[target];
            next->setFocusPolicy(Qt::StrongFocus);
            next->setFocus(Qt::TabFocusReason);
            // When focus is taken, the focusChanged handler updates m_current and the policies. If
            // it is not, Refresh goes back to the old current button, as otherwise two buttons
            // would be tab stops.
            if (!next->hasFocus())
                Refresh();
        }
        event->accept();
        return true;
    }

protected:
    // A change in visibility or enabled state can make the current button unusable, so the tab
    // stop is chosen again at once. The ToParent events cover a button shown or hidden while its
    // parent is not visible.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::EnabledChange:
            Refresh();
            break;
        case QEvent::KeyPress:
            if (HandleKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_panel;
    QList<QPointer<QAbstractButton>> m_buttons;
    QPointer<QAbstractButton> m_current;
    int m_router = 0;
};

// Carries only Control and Shift, so the chord tests built on it cannot tell whether Alt or a
// Windows key is down.
ShortcutModifiers Mods(bool control, bool shift)
{
    ShortcutModifiers modifiers = ShortcutModifiers::None;
    if (control)
        modifiers |= ShortcutModifiers::Control;
    if (shift)
        modifiers |= ShortcutModifiers::Shift;
    return modifiers;
}

} // namespace

CardCursorNavigation::CardCursorNavigation(std::unique_ptr<CardTextNavigation> text) : m_text(std::move(text)) {}

CardCursorNavigation::~CardCursorNavigation() = default;

// Ends the text navigation before the handle itself is destroyed. A second call finds m_text empty
// and does nothing.
void CardCursorNavigation::Dispose()
{
    if (m_text)
        m_text->Dispose();
    m_text.reset();
}

void CardCursorNavigation::AttachButtonGroup(QWidget* panel, const QList<QAbstractButton*>& buttons)
{
    if (!panel)
        return;
    // Not a leak: the panel is the QObject parent and deletes the group. Each call adds a further
    // group, so a panel should be attached once.
    new ButtonGroup(panel, buttons);
}

std::unique_ptr<CardCursorNavigation> CardCursorNavigation::AttachText(QWidget* surface, QPlainTextEdit* titleBox,
                                                                       QTextEdit* notesBox, QWidget* checklistPanel,
                                                                       std::function<void()> focusTitle,
                                                                       std::function<void()> focusNotes)
{
    QPointer<QPlainTextEdit> title(titleBox);
    QPointer<QTextEdit> notes(notesBox);
    QPointer<QWidget> panel(checklistPanel);
    // Each call of the factory reads the layout afresh, so lines added, removed or moved since the
    // last call are taken into account. The captured QPointers let it outlive the widgets: a
    // destroyed title, notes box or panel adds no field.
    auto factory = [title, notes, panel, focusTitle, focusNotes]() {
        QList<CardTextField> fields;
        if (title)
            fields.append({Controls::CardFieldEditor(title.data()),
                           [title, focusTitle](bool atEnd) { FocusEdge(title, focusTitle, atEnd); }});
        if (notes)
            fields.append({Controls::CardFieldEditor(notes.data(), {}),
                           [notes, focusNotes](bool atEnd) { FocusNotes(notes, focusNotes, atEnd); }});
        if (panel && panel->layout()) {
            QLayout* layout = panel->layout();
            for (int i = 0; i < layout->count(); ++i) {
                // Spacers and other widgets in the layout fail the cast and are skipped.
                auto* row = qobject_cast<Controls::ChecklistItemRow*>(layout->itemAt(i)->widget());
                if (!row)
                    continue;
                QPointer<Controls::ChecklistItemRow> line(row);
                fields.append({Controls::CardFieldEditor(row->TitleBox()), [line](bool atEnd) {
                                   if (line)
                                       line->FocusTitle(atEnd);
                               }});
            }
        }
        return fields;
    };
    return std::unique_ptr<CardCursorNavigation>(
        new CardCursorNavigation(std::make_unique<CardTextNavigation>(surface, factory)));
}

// The caret is placed after the callback has run, so a caret position set while focusing does not
// win over the edge asked for.
void CardCursorNavigation::FocusEdge(QPlainTextEdit* titleBox, const std::function<void()>& focusTitle, bool atEnd)
{
    if (!titleBox)
        return;
    titleBox->setReadOnly(false);
    if (focusTitle)
        focusTitle();
    Controls::CardFieldEditor editor(titleBox);
    editor.Select(atEnd ? static_cast<int>(editor.Text().size()) : 0, 0);
}

void CardCursorNavigation::FocusNotes(QTextEdit* notesBox, const std::function<void()>& focusNotes, bool atEnd)
{
    if (!notesBox)
        return;
    notesBox->setReadOnly(false);
    if (focusNotes)
        focusNotes();
    Controls::CardFieldEditor editor(notesBox, {});
    editor.Select(atEnd ? static_cast<int>(editor.Text().size()) : 0, 0);
}

// A fixed description of a card with the focus, not a reading of the real focus; callers must
// already know that the key belongs to the card.
Keyboard::KeyFocus CardCursorNavigation::CardKeyFocus()
{
    Keyboard::KeyFocus focus;
    focus.Window = Keyboard::FocusWindow::Shell;
    focus.Region = Keyboard::ShellFocusRegion::Card;
    focus.Scope = Keyboard::ShortcutScope::Card;
    focus.InContentArea = true;
    focus.ListVisible = true;
    focus.CanCreateHere = true;
    return focus;
}

bool CardCursorNavigation::StartsChecklist(std::int32_t key, bool control, bool shift)
{
    const Keyboard::KeyDecision decision = KeyOwnership::Resolve(CardKeyFocus(), key, Mods(control, shift));
    return decision.Command == ShortcutCommand::Checklist;
}

// Control is dropped for the CloseCard key, so that key with Control held resolves just as it does
// alone. For every other key Control counts, and Shift is never passed on.
bool CardCursorNavigation::ClosesCard(std::int32_t key, bool control, bool escapeAllowed)
{
    const std::int32_t escape = Keyboard::Shortcuts::Get(ShortcutCommand::CloseCard).KeyCode;
    if (!escapeAllowed && key == escape)
        return false;
    const Keyboard::KeyDecision decision =
        KeyOwnership::Resolve(CardKeyFocus(), key, Mods(control && key != escape, false));
    return decision.Command &&
           (*decision.Command == ShortcutCommand::SaveClose || *decision.Command == ShortcutCommand::CloseCard);
}

bool CardCursorNavigation::StopsNavigation(std::int32_t key)
{
    return KeyOwnership::Resolve(CardKeyFocus(), key, ShortcutModifiers::None).Recipient ==
           Keyboard::KeyRecipient::Contain;
}

// Finds the line by comparing title box pointers; a box that is no longer in the panel's layout
// gives false and leaves the focus alone.
bool CardCursorNavigation::FocusRememberedChecklist(QWidget* checklistPanel, QWidget* titleBox)
{
    if (!checklistPanel || !titleBox || !checklistPanel->layout())
        return false;
    QLayout* layout = checklistPanel->layout();
    Controls::ChecklistItemRow* line = nullptr;
    for (int i = 0; i < layout->count() && !line; ++i)
        if (auto* row = qobject_cast<Controls::ChecklistItemRow*>(layout->itemAt(i)->widget());
            row && row->TitleBox() == titleBox)
            line = row;
    if (!line)
        return false;
    QLineEdit* box = line->TitleBox();
    // The selection is read before FocusTitleAt, which is given a caret position of its own and
    // would lose it.
    const int start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const int length = box->hasSelectedText() ? static_cast<int>(box->selectedText().size()) : 0;
    const int size = static_cast<int>(box->text().size());
    line->FocusTitleAt(size);
    // Start is clamped first and the length then to what remains: size 4, start 3 and length 2
    // give start 3 and length 1. A length of 0 only places the caret.
    const int newStart = qMin(size, start);
    const int newLength = qMin(size - newStart, length);
    if (newLength > 0)
        box->setSelection(newStart, newLength);
    else
        box->setCursorPosition(newStart);
    return box->hasFocus();
}

} // namespace Quillmere::Tasks::App
