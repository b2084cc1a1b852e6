#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutDefinition.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

namespace Quillmere::Tasks::App::Keyboard {

// One key press as a router sees it.
struct KeyInput {
    QKeyEvent* Event = nullptr;
    // The widget the key was sent to (the focused widget).
    QWidget* Focus = nullptr;
    // Its window (a registered one).
    QWidget* Window = nullptr;
    // The Windows virtual-key code.
    std::int32_t Key = 0;
    // The modifiers held at the moment of the key (Shortcuts::ModifiersNow).
    ShortcutModifiers Modifiers = ShortcutModifiers::None;
    // The text the key types.
    QString Text;
    KeyPhase Phase = KeyPhase::Preview;
};

// A router answers whether it handled the key; a key it refuses travels on.
using KeyRouter = std::function<bool(const KeyInput& input)>;
// Sees every routed key once its routing ended, handled or not.
using KeyObserver = std::function<void(const KeyInput& input, bool handled)>;

// The one application-wide key filter. For a key in a registered window it runs, in this order: the
// Preview routers of the widgets that contain the focused widget (outermost first); the focused widget
// itself (a Qt text input is offered only typing, navigation and editing keys, the native field-editing
// chords and the native history chords: any other chord with Control or Alt skips it, so a text box
// never takes a chord of the tables); when the key is still unhandled, the Bubble routers (innermost
// first), the window's fallback and the accelerators of the widgets that contain the focused widget
// (innermost first, then in the order they were added; a gated one only where KeyFocusAdapter::Allows
// confirms its command); then Qt's own propagation to the parent widgets. Observers of a scope that
// contains the focused widget see the key at the end, with whether it was handled. Keys of other
// windows pass untouched.
//
// It also keeps the key state of the non-modifier keys (KeyState) and installs the program's key
// adapter and failure log into the navigation library. Every router runs inside a catch: a failure is
// logged and the key counts as unhandled. UI thread only.
class KeyDispatcher : public QObject {
    Q_OBJECT

public:
    // Created and installed on first use (needs a QApplication).
    static KeyDispatcher& Instance();

    void RegisterWindow(QWidget* window);
    void UnregisterWindow(QWidget* window);
    bool IsRegistered(const QWidget* window) const;

    // Routers live until Remove or until their scope widget is destroyed; each call returns an id.
    int AddPreview(QWidget* scope, KeyRouter router);
    int AddBubble(QWidget* scope, KeyRouter router);
    // The window's last router of the Bubble phase (one per window; a new one replaces it).
    int SetFallback(QWidget* window, KeyRouter router);
    // An accelerator made from a table row: runs when the key and the modifiers are the row's exactly,
    // the focused widget lies in the scope (a window or a widget in one), and the Bubble routers
    // declined; gated, only when the row's command is what the key resolves to in the current focus.
    // invoked answers whether it handled the key.
    int AddAccelerator(QWidget* scope, const ShortcutDefinition& definition, std::function<bool()> invoked,
                       bool gated = true);
    int AddObserver(QWidget* scope, KeyObserver observer);
    void Remove(int id);

    // The key this filter is handing to a widget right now, or none (for a widget that asks whether
    // a call comes from a key's own handling).
    const QKeyEvent* Delivering() const { return m_delivery ? m_delivery->Event : nullptr; }

    // Whether a Qt text input gets a chord with these modifiers held.
    static bool OffersToTextInput(std::int32_t key, ShortcutModifiers modifiers);
    // A QLineEdit, QPlainTextEdit or QTextEdit.
    static bool IsTextInputWidget(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Preview, Bubble, Fallback, Accelerator, Observer };
    struct Entry {
        int Id;
        Kind Type;
        QPointer<QWidget> Scope;
        KeyRouter Router;
        ShortcutDefinition Definition;
        std::function<bool()> Invoked;
        bool Gated = false;
        KeyObserver Observer;
    };
    struct Delivery {
        QKeyEvent* Event;
        QWidget* Target;
        bool Ignored;
    };

    KeyDispatcher();
    int Add(Entry entry);
    bool Route(QWidget* target, QKeyEvent* event);
    bool RunRouters(Kind kind, KeyInput& input);
    bool RunWindowEntries(KeyInput& input);
    void Observe(const KeyInput& input, bool handled);
    bool DeliverTo(QWidget* receiver, QKeyEvent* event);
    static bool Call(const char* entryPoint, const std::function<bool()>& call);

    QList<QPointer<QWidget>> m_windows;
    QList<Entry> m_entries;
    int m_nextId = 1;
    Delivery* m_delivery = nullptr;
    // a key this filter routed and left unhandled: Qt's propagation of it up to the window is skipped
    QKeyEvent* m_swallowed = nullptr;
    QPointer<QWidget> m_swallowedWindow;
};

} // namespace Quillmere::Tasks::App::Keyboard
