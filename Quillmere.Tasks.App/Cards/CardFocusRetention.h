#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>


namespace Quillmere::Tasks::App::Controls {

// Keeps the focused card field and its selection while the card is being rebuilt, and gives them back
// when the field returns. While it holds a field (Pending), the card and the checklist editor neither
// commit nor reload that field.
//
// The states form a pure machine, fed by events (FocusLost, FocusMoved, Returned, Arrived, Unloaded,
// Clear) and answering what to do; the Qt side is one feeder (Attach):
// - Qt gives no event for "the focused widget is going away": when a focused widget is hidden or
//   re-parented Qt moves the focus on by itself and offers no redirection. So the list and row code
//   calls Hold(widget) just before it hides or re-parents a row's widget (the field is remembered when
//   the focus is inside the root and the root is active), and Return() once the widget is shown again
//   (the focus goes back when nothing intervened).
// - QApplication::focusChanged feeds the moves in between: a focus that arrives by the pointer
//   elsewhere gives the field up (a click elsewhere always wins); the focus Qt moves on by itself does
//   not; the arrival of the focus on the remembered field finishes the restore (read-only state and
//   selection put back, clamped to the text).
// - The root's destruction forgets everything.
class CardFocusRetention : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Pending, Restoring };

    // What the machine remembers of the field.
    struct Remembered {
        bool HasEditor = false;
        bool ReadOnly = false;
        int SelectionStart = 0;
        int SelectionLength = 0;

        bool operator==(const Remembered&) const = default;
    };

    // Active: whether the root's content is live (the card's item is expanded). Lookup: the field
    // editor of a focused element, or none.
    using ActiveTest = std::function<bool()>;
    using EditorLookup = std::function<std::optional<CardFieldEditor>(QWidget* element)>;

    CardFocusRetention(QWidget* root, ActiveTest active, EditorLookup lookup);

    // The pure machine.
    State Current() const { return m_state; }
    bool IsPending() const { return m_state != State::Idle; }
    // The focused element inside the root is about to go; remembers it when the root is active.
    // Answers whether the machine now holds it.
    bool FocusLost(bool active, bool insideRoot, const Remembered& remembered);
    // The focus moved to some other element while the field is held: a pointer focus gives up.
    void FocusMoved(bool byPointer);
    // The held field is back: answers whether the focus goes back to it (Restoring).
    bool Returned(bool active, bool elementAlive);
    // The focus arrived somewhere while restoring: on the held field the restore is done and the
    // remembered state is answered for the caller to apply; anywhere else nothing changes.
    std::optional<Remembered> Arrived(bool onRemembered);
    void Unloaded();
    void Clear();

    // The Qt feeder.
    void Hold(QWidget* leaving);
    void Return();
    QWidget* RememberedElement() const { return m_element.data(); }

private:
    void OnFocusChanged(QWidget* previous, QWidget* now);
    void Forget();

    QPointer<QWidget> m_root;
    ActiveTest m_active;
    EditorLookup m_lookup;
    QPointer<QWidget> m_element;
    std::optional<CardFieldEditor> m_editor;
    Remembered m_remembered;
    State m_state = State::Idle;
};

} // namespace Quillmere::Tasks::App::Controls
