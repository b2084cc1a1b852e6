/*
 * Grabs key chords on the X11 root window and hands their presses to the receiver. Register turns
 * the virtual key into a keysym and then a key code, grabs it under four lock-key variants and
 * records it in m_grabs. The native event filter looks up incoming key events in that list and
 * keeps each grab's held state there. Errors of a grab reach NoteGrabError asynchronously, so
 * g_grabFailed can be trusted only after an XSync. Without X11 support compiled in, registration
 * fails and the filter passes events on.
 */
#include "Quillmere.Tasks.App/Platform/X11HotKeyBackend.h"

#include "Quillmere.Navigation/VirtualKeyCodes.h"

#include <QCoreApplication>
#include <QGuiApplication>

#ifdef QUILLMERE_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace Quillmere::Tasks::App::Platform {

namespace {

using namespace Quillmere::Navigation::Vk;

#ifdef QUILLMERE_HAVE_X11
// Null means that Qt is not running on X11; the callers then give up without making an Xlib call.
Display* X11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* app = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app != nullptr ? app->display() : nullptr;
}

// Errors of the grab arrive asynchronously; this handler notes them while a grab is being made.
bool g_grabFailed = false;
// Stands in for Xlib's default error handler, which would end the process. Xlib ignores the return
// value.
int NoteGrabError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess || error->error_code == BadValue || error->error_code == BadWindow)
        g_grabFailed = true;
    return 0;
}

// The bits are those of ShortcutModifiers: 10 is Control (2) plus Windows (8) and gives
// ControlMask | Mod4Mask.
unsigned int X11Modifiers(int modifiers)
{
    unsigned int mask = 0;
    if (modifiers & 1)
        mask |= Mod1Mask;
    if (modifiers & 2)
        mask |= ControlMask;
    if (modifiers & 4)
        mask |= ShiftMask;
    if (modifiers & 8)
        mask |= Mod4Mask;
    return mask;
}
#endif

} // namespace

X11HotKeyBackend::X11HotKeyBackend() = default;

X11HotKeyBackend::~X11HotKeyBackend()
{
    for (const Grab& grab : m_grabs)
        Ungrab(grab);
    m_grabs.clear();
    // The filter goes only while the application object exists, as it may be destroyed before this
    // backend.
    if (m_filterInstalled && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HotKeyBackend::Available()
{
#ifdef QUILLMERE_HAVE_X11
    return X11Display() != nullptr;
#else
    return false;
#endif
}

unsigned long X11HotKeyBackend::KeysymOf(std::int32_t key)
{
#ifdef QUILLMERE_HAVE_X11
    // Letters map to the lowercase keysyms, the unshifted symbols of their keys: 'C' (67) gives
    // XK_a + 2, which is XK_c. Shift travels separately in the modifier mask.
    if (key >= 'A' && key <= 'Z')
        return XK_a + static_cast<unsigned long>(key - 'A');
    if (key >= '0' && key <= '9')
        return XK_0 + static_cast<unsigned long>(key - '0');
    if (key >= F1 && key < F1 + 24)
        return XK_F1 + static_cast<unsigned long>(key - F1);
    if (key >= Numpad0 && key <= Numpad0 + 9)
        return XK_KP_0 + static_cast<unsigned long>(key - Numpad0);
    switch (key) {
    case Space:
        return XK_space;
    case Return:
        return XK_Return;
    case Tab:
        return XK_Tab;
    case Escape:
        return XK_Escape;
    case Back:
        return XK_BackSpace;
    case Delete:
        return XK_Delete;
    case Insert:
        return XK_Insert;
    case Home:
        return XK_Home;
    case End:
        return XK_End;
    case Prior:
        return XK_Prior;
    case Next:
        return XK_Next;
    case Left:
        return XK_Left;
    case Up:
        return XK_Up;
    case Right:
        return XK_Right;
    case Down:
        return XK_Down;
    case Pause:
        return XK_Pause;
    case Snapshot:
        return XK_Print;
    case Apps:
        return XK_Menu;
    case Multiply:
        return XK_KP_Multiply;
    case Add:
        return XK_KP_Add;
    case Subtract:
        return XK_KP_Subtract;
    case Decimal:
        return XK_KP_Decimal;
    case Divide:
        return XK_KP_Divide;
    case Oem1:
        return XK_semicolon;
    case OemPlus:
        return XK_equal;
    case OemComma:
        return XK_comma;
    case OemMinus:
        return XK_minus;
    case OemPeriod:
        return XK_period;
    case Oem2:
        return XK_slash;
    case Oem3:
        return XK_grave;
    case Oem4:
        return XK_bracketleft;
    case Oem5:
        return XK_backslash;
    case Oem6:
        return XK_bracketright;
    case Oem7:
        return XK_apostrophe;
    case Oem102:
        return XK_less;
    default:
        // With 0, Register fails before it touches an existing grab.
        return 0;
    }
#else
    Q_UNUSED(key);
    return 0;
#endif
}

unsigned int X11HotKeyBackend::NumLockMask() const
{
#ifdef QUILLMERE_HAVE_X11
    Display* display = X11Display();
    if (display == nullptr)
        return 0;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map != nullptr) {
        // The map has eight rows of max_keypermod key codes, one row for each modifier bit; Num
        // Lock in row 4 gives 1 << 4, which is Mod2Mask. Unused slots hold 0, so a missing Num
        // Lock key (key code 0) must not be searched for.
        for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                    mask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }
    // Mod2 is the customary bit for Num Lock and serves when the map names none.
    return mask != 0 ? mask : Mod2Mask;
#else
    return 0;
#endif
}

bool X11HotKeyBackend::Register(int id, int modifiers, std::int32_t virtualKey)
{
#ifdef QUILLMERE_HAVE_X11
    Display* display = X11Display();
    const unsigned long keysym = KeysymOf(virtualKey);
    if (display == nullptr || keysym == 0)
        return false;
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return false;
    // Replaces the id's earlier grab. It comes after the key checks, so an unmappable key leaves
    // the old grab alone, while a refused grab below leaves the id with none.
    Unregister(id);
    const unsigned int mask = X11Modifiers(modifiers);
    const unsigned int numLock = NumLockMask();
    const Window root = DefaultRootWindow(display);

    // Delivers errors of earlier requests to the previous handler, so they are not mistaken for a
    // failure of this grab.
    XSync(display, False);
    g_grabFailed = false;
    XErrorHandler previous = XSetErrorHandler(&NoteGrabError);
    // X matches a grab's modifiers exactly, so each lock state needs its own grab. For Control (4)
    // with Num Lock on Mod2 (16) and Caps Lock (2), the masks are 4, 20, 6 and 22.
    for (const unsigned int extra : {0u, numLock, static_cast<unsigned int>(LockMask), numLock | LockMask})
        XGrabKey(display, keycode, mask | extra, root, True, GrabModeAsync, GrabModeAsync);
    // Waits for the server's answers to the four grabs while NoteGrabError is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    const Grab grab{id, keycode, mask, false};
    if (g_grabFailed) {
        // Another client holds some variant: release whatever part was granted.
        Ungrab(grab);
        return false;
    }
    m_grabs.push_back(grab);
    // Installed once with the first successful grab and kept until the destructor; with m_grabs
    // empty the filter lets events through.
    if (!m_filterInstalled && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
#else
    Q_UNUSED(id);
    Q_UNUSED(modifiers);
    Q_UNUSED(virtualKey);
    return false;
#endif
}

void X11HotKeyBackend::Ungrab(const Grab& grab)
{
#ifdef QUILLMERE_HAVE_X11
    Display* display = X11Display();
    if (display == nullptr)
        return;
    const unsigned int numLock = NumLockMask();
    const Window root = DefaultRootWindow(display);
    // Errors of the release are absorbed here. A flag they set does not reach a later grab, since
    // Register clears it first.
    XErrorHandler previous = XSetErrorHandler(&NoteGrabError);
    for (const unsigned int extra : {0u, numLock, static_cast<unsigned int>(LockMask), numLock | LockMask})
        XUngrabKey(display, static_cast<int>(grab.Keycode), grab.Modifiers | extra, root);
    XSync(display, False);
    XSetErrorHandler(previous);
#else
    Q_UNUSED(grab);
#endif
}

void X11HotKeyBackend::Unregister(int id)
{
    for (auto it = m_grabs.begin(); it != m_grabs.end();) {
        if (it->Id == id) {
            Ungrab(*it);
            // erase returns the next element, so only the other branch advances the iterator.
            it = m_grabs.erase(it);
        } else {
            ++it;
        }
    }
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#ifdef QUILLMERE_HAVE_X11
    if (eventType != "xcb_generic_event_t" || message == nullptr || m_grabs.empty())
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off before the type is
    // compared.
    const std::uint8_t type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Key press and release events share one layout in xcb, so this cast serves both.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // The lock bits are left out: a state of 22 (Control, Num Lock, Caps Lock) reduces to 4 and
    // matches a grab stored with ControlMask.
    const unsigned int relevant = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;
    for (Grab& grab : m_grabs) {
        if (grab.Keycode != key->detail)
            continue;
        // A release is matched by key code alone, because the modifiers may have been let go
        // before the key.
        if (type == XCB_KEY_RELEASE) {
            grab.Down = false;
            continue;
        }
        if ((key->state & relevant) != grab.Modifiers)
            continue;
        // Auto-repeat sends presses while the key is held; a release lost to a focus change must not
        // silence the key, so a press long after the last one counts as new.
        const bool repeat = grab.Down && key->time - grab.LastPress < 1000;
        grab.Down = true;
        // Repeats also move this time forward, so a key held for ten seconds stays one press as
        // long as the gaps are under 1000 ms. The unsigned subtraction stays right when the server
        // time wraps.
        grab.LastPress = key->time;
        // A repeat is consumed without calling the receiver.
        if (repeat)
            return true;
        const int id = grab.Id;
        // The loop ends with this call, so a receiver may register or unregister keys without
        // disturbing the iteration. With no receiver, the press goes on to Qt.
        return m_receiver ? m_receiver(GlobalHotKey::HotKeyMessage, static_cast<std::uintptr_t>(id)) : false;
    }
    return false;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

std::shared_ptr<IHotKeyBackend> CreateHotKeyBackend()
{
    if (X11HotKeyBackend::Available())
        return std::make_shared<X11HotKeyBackend>();
    return std::make_shared<UnavailableHotKeyBackend>();
}

} // namespace Quillmere::Tasks::App::Platform
