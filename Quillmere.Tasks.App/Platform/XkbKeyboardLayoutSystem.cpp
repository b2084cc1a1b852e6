/*
 * Answers which keyboard layouts are configured, which one is active and what text a virtual key
 * types in a layout. Installed asks the X session first and remembers its answer, so that a later
 * call from another thread, where ReadSession gives nothing, can still use it; without a
 * remembered answer it turns to the environment and then to "us". KeyText goes through TableOf,
 * which compiles a layout's keymap on first use and keeps the resulting table. One mutex guards
 * the remembered session and the tables; it is not recursive, so Installed must not be called
 * while it is held.
 */
#include "Quillmere.Tasks.App/Platform/XkbKeyboardLayoutSystem.h"

#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QThread>

#ifdef QUILLMERE_HAVE_XKBCOMMON
#include <xkbcommon/xkbcommon.h>
#endif
#ifdef QUILLMERE_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace Quillmere::Tasks::App::Platform {

namespace {

QStringList FromEnvironment()
{
    const QString layouts = qEnvironmentVariable("XKB_DEFAULT_LAYOUT").trimmed();
    if (layouts.isEmpty())
        return {};
    return XkbKeyboardLayoutSystem::Combine(layouts, qEnvironmentVariable("XKB_DEFAULT_VARIANT"));
}

#ifdef QUILLMERE_HAVE_XKBCOMMON
QString Utf32Text(std::uint32_t code)
{
    // Code 0 means that the key types no character, as with a dead key; the empty text keeps it
    // out of the table.
    if (code == 0)
        return {};
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}
#endif

} // namespace

XkbKeyboardLayoutSystem::XkbKeyboardLayoutSystem() = default;
XkbKeyboardLayoutSystem::~XkbKeyboardLayoutSystem() = default;

bool XkbKeyboardLayoutSystem::Available()
{
#ifdef QUILLMERE_HAVE_XKBCOMMON
    return true;
#else
    return false;
#endif
}

QStringList XkbKeyboardLayoutSystem::Combine(const QString& layouts, const QString& variants)
{
    const QStringList names = layouts.split(u',');
    const QStringList variantNames = variants.split(u',');
    QStringList result;
    // Variants belong to layouts by position, so i counts blank names too: "us,,de" with ",,neo"
    // gives "us" and "de(neo)". Layouts past the end of the variant list get no variant.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (name.isEmpty())
            continue;
        const QString variant = i < variantNames.size() ? variantNames[i].trimmed() : QString();
        result.append(variant.isEmpty() ? name : name + u'(' + variant + u')');
    }
    return result;
}

std::optional<std::pair<QStringList, int>> XkbKeyboardLayoutSystem::ReadSession()
{
#ifdef QUILLMERE_HAVE_X11
    // Xlib is used from the thread that owns the application's display connection only.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // True looks the atom up without creating it, so None means that there is no such property to
    // read.
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (names == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes.
    if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING, &type, &format,
                           &count, &after, &data) != Success ||
        !data)
        return std::nullopt;
    // rules, model, layouts, variants, options: NUL-separated.
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count)).split('\0');
    // The parts were split from a copy of the buffer, so Xlib's memory can go before they are
    // read.
    XFree(data);
    if (parts.size() < 3)
        return std::nullopt;
    const QStringList layouts =
        Combine(QString::fromLatin1(parts[2]), parts.size() > 3 ? QString::fromLatin1(parts[3]) : QString());
    int group = 0;
    XkbStateRec state{};
    // When the state can't be read, the group stays 0, the first layout.
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
        group = state.group;
    return std::make_pair(layouts, group);
#else
    return std::nullopt;
#endif
}

QStringList XkbKeyboardLayoutSystem::Installed()
{
    // The session is read before the lock is taken, so KeyText on another thread does not wait for
    // the X server. An empty session list leaves the remembered one as it was.
    if (const auto session = ReadSession(); session && !session->first.isEmpty()) {
        std::lock_guard lock(m_lock);
        m_sessionLayouts = session->first;
        m_sessionGroup = session->second;
        return session->first;
    }
    {
        std::lock_guard lock(m_lock);
        if (m_sessionLayouts)
            return *m_sessionLayouts;
    }
    if (!Available())
        return {};
    const QStringList environment = FromEnvironment();
    return environment.isEmpty() ? QStringList{QStringLiteral("us")} : environment;
}

QString XkbKeyboardLayoutSystem::Current()
{
    // This has to run before the lock is taken, because Installed takes it too; it also refreshes
    // the group read below.
    const QStringList layouts = Installed();
    if (layouts.isEmpty())
        return {};
    std::lock_guard lock(m_lock);
    const int group = m_sessionLayouts ? m_sessionGroup : 0;
    // A group past the end of the list gives the first layout, as group 2 does with two layouts.
    return layouts.value(group, layouts.front());
}

QString XkbKeyboardLayoutSystem::KeyText(const QString& layout, std::int32_t virtualKey, bool shifted)
{
    // The lock covers the lookup as well, since TableOf returns a reference into m_tables that
    // another thread's insert could move. A key without an entry gives an empty text.
    std::lock_guard lock(m_lock);
    return TableOf(layout).value(virtualKey * 2 + (shifted ? 1 : 0));
}

const XkbKeyboardLayoutSystem::Table& XkbKeyboardLayoutSystem::TableOf(const QString& layout)
{
    if (const auto it = m_tables.constFind(layout); it != m_tables.constEnd())
        return *it;
    Table table;
#ifdef QUILLMERE_HAVE_XKBCOMMON
    QString name = layout;
    QString variant;
    // Undoes Combine's notation: in "ru(phonetic)" the bracket is at 2 and the size is 12, so the
    // name is "ru" and the variant the 8 characters from position 3.
    if (const qsizetype open = layout.indexOf(u'('); open > 0 && layout.endsWith(u')')) {
        name = layout.left(open);
        variant = layout.mid(open + 1, layout.size() - open - 2);
    }
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray variantBytes = variant.toUtf8();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context) {
        xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
        xkb_rule_names names{};
        names.rules = "evdev";
        names.model = "pc105";
        names.layout = nameBytes.constData();
        names.variant = variant.isEmpty() ? nullptr : variantBytes.constData();
        names.options = "";
        xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap) {
            xkb_state* plain = xkb_state_new(keymap);
            xkb_state* shift = xkb_state_new(keymap);
            const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
            // Only this state holds Shift down, so the same key code read from both states gives
            // the shifted and the unshifted text.
            if (shiftIndex != XKB_MOD_INVALID)
                xkb_state_update_mask(shift, 1u << shiftIndex, 0, 0, 0, 0, 0);
            struct Key {
                std::int32_t Us;
                QString Plain;
                QString Shifted;
            };
            QList<Key> keys;
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
                const std::int32_t us = VirtualKeys::UsPosition(code);
                if (us == 0)
                    continue;
                keys.append(Key{us, Utf32Text(xkb_state_key_get_utf32(plain, code)),
                                Utf32Text(xkb_state_key_get_utf32(shift, code))});
            }
            // Letter keys first: a key that types a Latin a-z takes that letter's code.
            QHash<std::int32_t, bool> taken;
            // The pointers stay valid because keys gets no more entries after the loop above.
            QList<std::pair<std::int32_t, const Key*>> assigned;
            for (const Key& key : keys) {
                if (key.Plain.size() == 1 && key.Plain.front() >= u'a' && key.Plain.front() <= u'z') {
                    const std::int32_t vk = key.Plain.front().unicode() - u'a' + 'A';
                    // Keys are listed by rising key code, so of two keys that type the same letter
                    // the lower code wins.
                    if (!taken.contains(vk)) {
                        taken.insert(vk, true);
                        assigned.append({vk, &key});
                    }
                }
            }
            // A letter key is skipped even when it lost its letter above; it does not fall back to
            // its US position. On a French layout the key at the US M position types a comma, but
            // M already belongs to the key that types m, so the comma key gets no entry.
            for (const Key& key : keys) {
                if (key.Plain.size() == 1 && key.Plain.front() >= u'a' && key.Plain.front() <= u'z')
                    continue;
                if (!taken.contains(key.Us)) {
                    taken.insert(key.Us, true);
                    assigned.append({key.Us, &key});
                }
            }
            // Code 65 (A) fills entry 130 with its plain text and 131 with its shifted text, the
            // same sum that KeyText looks up.
            for (const auto& [vk, key] : assigned) {
                if (!key->Plain.isEmpty())
                    table.insert(vk * 2, key->Plain);
                if (!key->Shifted.isEmpty())
                    table.insert(vk * 2 + 1, key->Shifted);
            }
            xkb_state_unref(shift);
            xkb_state_unref(plain);
            xkb_keymap_unref(keymap);
        }
        xkb_context_unref(context);
    }
#endif
    // A layout that failed to compile is kept as an empty table too, so it is not compiled again
    // at the next key.
    return *m_tables.insert(layout, std::move(table));
}

} // namespace Quillmere::Tasks::App::Platform
