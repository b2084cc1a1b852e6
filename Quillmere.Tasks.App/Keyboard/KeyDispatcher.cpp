/*
 * Routes key presses of registered windows through a fixed series of handlers and notes which keys
 * are down. eventFilter is the way in: Route builds one KeyInput for the press and offers it in
 * turn to the matching entries of m_entries and, through DeliverTo, to the widgets themselves.
 * DeliverTo sends the event back through the same application filter, so m_delivery tells such a
 * nested call from a new key. m_swallowed marks an event that Qt still walks up the parents after
 * routing found no taker. A window has to be registered first; otherwise its keys only update the
 * key state.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardMenus.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/FocusReason.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

using Navigation::KeyState;

void LogFailure(const char* entryPoint, std::exception_ptr error)
{
    try {
        Logging::AppLog::Crashed(Logging::AppLog::For(QStringLiteral("Focus")), QString::fromLatin1(entryPoint),
                                 std::move(error));
    } catch (...) {
        // nothing may leave an event handler
    }
}

// Steps from the widget up to its window: the window itself gives 0, its direct child 1, and null
// also 0.
int Depth(const QWidget* widget)
{
    int depth = 0;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        ++depth;
    return depth;
}

// isAncestorOf leaves out the widget itself and stops at window borders, so equality is tested
// separately and a dialog's widgets don't count as inside the dialog's parent.
bool Contains(const QWidget* scope, const QWidget* widget)
{
    return scope && widget && (scope == widget || scope->isAncestorOf(widget));
}

} // namespace

KeyDispatcher& KeyDispatcher::Instance()
{
    // The application owns the dispatcher as its parent, so the guarded pointer turns null when
    // the application goes, and a later call builds a new one.
    static QPointer<KeyDispatcher> instance;
    if (!instance) {
        Navigation::FocusReason::Install();
        Navigation::CursorNavigation::SetKeyMapper(
            [](const QKeyEvent& event) { return Platform::VirtualKeys::FromEvent(event).Key; });
        Navigation::CursorNavigation::SetFailureHandler(LogFailure);
        instance = new KeyDispatcher();
        instance->setParent(qApp);
        qApp->installEventFilter(instance);
        // Menus the keys open start on their first item, wherever they are opened from.
        KeyboardMenus::Install();
    }
    return *instance;
}

KeyDispatcher::KeyDispatcher() = default;

void KeyDispatcher::RegisterWindow(QWidget* window)
{
    // Destroyed windows leave null pointers behind; they are dropped here before the new one is
    // added, at most once.
    m_windows.removeAll(QPointer<QWidget>());
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

void KeyDispatcher::UnregisterWindow(QWidget* window)
{
    m_windows.removeAll(QPointer<QWidget>(window));
}

bool KeyDispatcher::IsRegistered(const QWidget* window) const
{
    // The null test keeps a null argument from matching the cleared pointer of a destroyed window.
    for (const QPointer<QWidget>& w : m_windows)
        if (w && w.data() == window)
            return true;
    return false;
}

int KeyDispatcher::Add(Entry entry)
{
    // Replaces the 0 the callers put in. Ids start at 1, which leaves 0 free to mean a refused
    // registration.
    entry.Id = m_nextId++;
    QWidget* scope = entry.Scope;
    const int id = entry.Id;
    m_entries.append(std::move(entry));
    // The lambda keeps only the id, so if the entry was removed earlier, the scope's destruction
    // finds nothing to remove.
    connect(scope, &QObject::destroyed, this, [this, id] { Remove(id); });
    return id;
}

int KeyDispatcher::AddPreview(QWidget* scope, KeyRouter router)
{
    return scope && router ? Add({0, Kind::Preview, scope, std::move(router), {}, {}, false, {}}) : 0;
}

int KeyDispatcher::AddBubble(QWidget* scope, KeyRouter router)
{
    return scope && router ? Add({0, Kind::Bubble, scope, std::move(router), {}, {}, false, {}}) : 0;
}

int KeyDispatcher::SetFallback(QWidget* window, KeyRouter router)
{
    if (!window || !router)
        return 0;
    // The replaced fallback's id dies with it; a later Remove with that id does nothing to the new
    // router.
    m_entries.removeIf([window](const Entry& e) { return e.Type == Kind::Fallback && e.Scope == window; });
    return Add({0, Kind::Fallback, window, std::move(router), {}, {}, false, {}});
}

int KeyDispatcher::AddAccelerator(QWidget* scope, const ShortcutDefinition& definition, std::function<bool()> invoked,
                                  bool gated)
{
    if (!scope || !invoked)
        return 0;
    return Add({0, Kind::Accelerator, scope, {}, definition, std::move(invoked), gated, {}});
}

int KeyDispatcher::AddObserver(QWidget* scope, KeyObserver observer)
{
    return scope && observer ? Add({0, Kind::Observer, scope, {}, {}, {}, false, std::move(observer)}) : 0;
}

void KeyDispatcher::Remove(int id)
{
    m_entries.removeIf([id](const Entry& e) { return e.Id == id; });
}

bool KeyDispatcher::IsTextInputWidget(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

bool KeyDispatcher::OffersToTextInput(std::int32_t key, ShortcutModifiers modifiers)
{
    // Without Control or Alt the key may be typing or caret movement, so the field gets it; with
    // either, only the native editing and history chords pass.
    if (!HasAny(modifiers, ShortcutModifiers::Control | ShortcutModifiers::Alt))
        return true;
    return Shortcuts::IsNativeFieldEditing(key, modifiers) || Shortcuts::IsNativeHistory(key, modifiers);
}

// A throw gives the same answer as a refusal, so the calling loop goes on with the next entry.
bool KeyDispatcher::Call(const char* entryPoint, const std::function<bool()>& call)
{
    try {
        return call();
    } catch (...) {
        LogFailure(entryPoint, std::current_exception());
        return false;
    }
}

bool KeyDispatcher::RunRouters(Kind kind, KeyInput& input)
{
    // Works on copies because a router may add or remove entries while it runs, which would upset
    // a loop over m_entries. An entry removed meanwhile still runs in this pass if its scope
    // lives.
    QList<Entry> routers;
    for (const Entry& e : m_entries)
        if (e.Type == kind && Contains(e.Scope, input.Focus) && e.Scope->window() == input.Window)
            routers.append(e);
    // The matching scopes all lie on the focused widget's parent chain, so equal depth means the
    // same scope, and the stable sort keeps its order of addition. With scopes at depths 0, 1 and
    // 2, Preview runs 0, 1, 2 and Bubble 2, 1, 0.
    std::stable_sort(routers.begin(), routers.end(), [kind](const Entry& a, const Entry& b) {
        return kind == Kind::Preview ? Depth(a.Scope) < Depth(b.Scope) : Depth(a.Scope) > Depth(b.Scope);
    });
    input.Phase = kind == Kind::Preview ? KeyPhase::Preview : KeyPhase::Bubble;
    for (const Entry& e : routers) {
        // An earlier router may have destroyed this scope.
        if (!e.Scope)
            continue;
        if (Call(kind == Kind::Preview ? "KeyDispatcher Preview" : "KeyDispatcher Bubble",
                 [&] { return e.Router(input); }))
            return true;
    }
    return false;
}

bool KeyDispatcher::RunWindowEntries(KeyInput& input)
{
    QList<Entry> entries;
    for (const Entry& e : m_entries) {
        if (e.Type == Kind::Fallback && e.Scope == input.Window)
            entries.append(e);
        else if (e.Type == Kind::Accelerator && Contains(e.Scope, input.Focus) && e.Scope->window() == input.Window)
            entries.append(e);
    }
    // the fallback first, then the accelerators of the innermost scope, each scope's in the order they
    // were added
    const auto rank = [](const Entry& e) {
        // Ascending order puts the smallest rank first: an accelerator on a widget at depth 3
        // ranks -3 and runs before one on the window, which ranks 0.
        return e.Type == Kind::Fallback ? std::numeric_limits<int>::min() : -Depth(e.Scope);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&rank](const Entry& a, const Entry& b) { return rank(a) < rank(b); });
    input.Phase = KeyPhase::Bubble;
    for (const Entry& e : entries) {
        if (!e.Scope)
            continue;
        if (e.Type == Kind::Fallback) {
            if (Call("KeyDispatcher fallback", [&] { return e.Router(input); }))
                return true;
            continue;
        }
        const ShortcutDefinition& d = e.Definition;
        // The modifiers must be equal, not just included: a row with Control alone does not match
        // while Shift is held as well.
        if (!Shortcuts::MatchesKey(d, input.Key) || d.Modifiers != input.Modifiers)
            continue;
        if (Call("KeyDispatcher accelerator", [&] {
                // The gate is asked only after the chord matched, and inside Call, so a failure
                // while resolving the focus counts as a refusal too.
                if (e.Gated && !KeyFocusAdapter::Allows(input.Window, d))
                    return false;
                return e.Invoked();
            }))
            return true;
    }
    return false;
}

void KeyDispatcher::Observe(const KeyInput& input, bool handled)
{
    QList<Entry> observers;
    for (const Entry& e : m_entries)
        if (e.Type == Kind::Observer && Contains(e.Scope, input.Focus))
            observers.append(e);
    for (const Entry& e : observers) {
        if (!e.Scope)
            continue;
        // The false only satisfies the signature of Call; an observer can't change the outcome,
        // and one that throws doesn't keep the next from running.
        Call("KeyDispatcher observer", [&] {
            e.Observer(input, handled);
            return false;
        });
    }
}

bool KeyDispatcher::DeliverTo(QWidget* receiver, QKeyEvent* event)
{
    // The record lives on this stack frame. The outer one is put back on both the normal and the
    // failing path, so deliveries can nest and m_delivery never points at a finished one.
    Delivery delivery{event, receiver, false};
    Delivery* outer = m_delivery;
    m_delivery = &delivery;
    // An earlier receiver may have left the event ignored. Starting accepted means that a widget
    // has to ignore the key to refuse it.
    event->accept();
    bool handled = false;
    try {
        handled = QApplication::instance()->notify(receiver, event);
    } catch (...) {
        LogFailure("KeyDispatcher delivery", std::current_exception());
    }
    m_delivery = outer;
    // The filter accepts the event when it stops the step to a parent, so the result and the
    // accepted flag alone would look like success; Ignored tells the two apart.
    return handled && !delivery.Ignored && event->isAccepted();
}

bool KeyDispatcher::Route(QWidget* target, QKeyEvent* event)
{
    QWidget* window = target->window();
    const Platform::VirtualKeyPress press = Platform::VirtualKeys::FromEvent(*event);
    KeyInput input;
    input.Event = event;
    input.Focus = target;
    input.Window = window;
    input.Key = press.Key;
    input.Modifiers = Shortcuts::ModifiersNow();
    input.Text = press.Text;

    // Handlers may close the window or delete the widget. Once that happens, the key counts as
    // handled, since nothing is left to route it to.
    QPointer<QWidget> alive(target);
    QPointer<QWidget> aliveWindow(window);
    if (RunRouters(Kind::Preview, input))
        return true;
    if (!alive)
        return true;

    const bool offered = !IsTextInputWidget(target) || OffersToTextInput(input.Key, input.Modifiers);
    if (offered && DeliverTo(target, event))
        return true;
    if (!alive || !aliveWindow)
        return true;

    if (RunRouters(Kind::Bubble, input) || RunWindowEntries(input))
        return true;
    if (!alive || !aliveWindow)
        return true;

    // Qt's propagation, each parent with its own filters and handler
    for (QWidget* w = target; !w->isWindow();) {
        // Starts at the parent, because the target had its turn, and ends once the window was
        // tried. A text input that was not offered the chord stays skipped, but its parents still
        // get it.
        w = w->parentWidget();
        if (!w)
            break;
        QPointer<QWidget> parent(w);
        if (DeliverTo(w, event))
            return true;
        // Checked before the loop reads w again, which may have been deleted by its own handler.
        if (!parent || !alive)
            return true;
    }
    return false;
}

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Keys released while another application is active are not reported here, so those noted as
    // down would stay down.
    if (type == QEvent::ApplicationDeactivate) {
        KeyState::ClearNoted();
        return false;
    }
    // Qt also sends key events to its window objects, which are not widgets. Passing them over
    // keeps one press from being routed twice and makes the widget cast below valid.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);

    // inside one of this filter's own deliveries: the receiver handles it; the step to its parent means
    // the receiver left the key, and ends the delivery
    if (m_delivery && m_delivery->Event == key) {
        if (widget == m_delivery->Target)
            return false;
        m_delivery->Ignored = true;
        key->accept();
        return true;
    }
    // Qt's propagation of a key routed here and left unhandled: already delivered to every parent
    if (m_swallowed == key) {
        // The window is the last stop of Qt's walk. The record must be cleared by then, since it
        // is compared by address and a later event could reuse it.
        if (widget == m_swallowedWindow || widget->isWindow() || !m_swallowedWindow) {
            m_swallowed = nullptr;
            m_swallowedWindow = nullptr;
        }
        key->ignore();
        return true;
    }

    try {
        // The chord is the one this key was pressed with, even when its modifiers are up by now.
        const KeyState::InHand inHand(key->modifiers());
        const std::int32_t code = Platform::VirtualKeys::FromEvent(*key).Key;
        if (type == QEvent::KeyRelease) {
            KeyState::NoteUp(code);
            // Releases are noted but not routed, so routers and observers see presses only.
            return false;
        }
        KeyState::NoteDown(code);
        QWidget* window = widget->window();
        if (!IsRegistered(window))
            return false;

        QPointer<QWidget> target(widget);
        const bool handled = Route(widget, key);
        if (target) {
            KeyInput seen;
            // Text and Phase keep their defaults here, so an observer finds the typed text only
            // through Event.
            seen.Event = key;
            seen.Focus = target;
            seen.Window = window;
            seen.Key = code;
            seen.Modifiers = Shortcuts::ModifiersNow();
            Observe(seen, handled);
        }
        if (handled) {
            key->accept();
            return true;
        }
        key->ignore();
        // A key sent to the window itself has no parent to walk on to, so no record is needed.
        if (target && !target->isWindow() && window) {
            // returning with the key ignored lets Qt walk on to the parents, which had it already
            m_swallowed = key;
            m_swallowedWindow = window;
        }
        // True even for an unhandled key: false would make Qt hand it to the widget again, or hand
        // a text input the chord it was denied.
        return true;
    } catch (...) {
        LogFailure("KeyDispatcher", std::current_exception());
        return false;
    }
}

} // namespace Quillmere::Tasks::App::Keyboard
