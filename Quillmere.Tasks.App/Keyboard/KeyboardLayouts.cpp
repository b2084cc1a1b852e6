/*
 * Builds character tables for keyboard layouts and derives from them the swaps between layouts and
 * the two forms of a tag shortcut. Everything starts at the layout system, fetched through
 * SystemNow; Characters asks it for each key, and Swap, ShortcutText and ShortcutCode work on the
 * resulting tables. The swaps are cached against the list of installed layouts. Two mutexes guard
 * the system pointer and that cache; Swaps takes the system lock while holding the cache lock, so
 * the reverse nesting must be avoided.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"

#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/XkbKeyboardLayoutSystem.h"

#include <QHash>

#include <utility>

namespace Quillmere::Tasks::App::Keyboard {

namespace {

// 10 digits, 26 letters, 7 + 5 punctuation keys and 1 extra make 49. The order carries over to
// Characters and so decides which key ShortcutCode finds first.
QList<std::int32_t> BuildKeySet()
{
    QList<std::int32_t> keys;
    for (std::int32_t k = 0x30; k <= 0x39; ++k)
        keys.append(k);
    for (std::int32_t k = 0x41; k <= 0x5A; ++k)
        keys.append(k);
    for (std::int32_t k = 0xBA; k <= 0xC0; ++k)
        keys.append(k);
    for (std::int32_t k = 0xDB; k <= 0xDF; ++k)
        keys.append(k);
    keys.append(0xE2);
    return keys;
}

// Control characters (C0, DEL, C1) are no characters a key types for these purposes.
bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// ASCII letters are shifted by 0x20: 'a' (0x61) becomes 0x41, which is also the virtual-key code
// of A. ShortcutText relies on that match.
QChar UpperAscii(QChar c)
{
    if (c >= u'a' && c <= u'z')
        return QChar(static_cast<char16_t>(c.unicode() - 0x20));
    return c.toUpper();
}

QChar LowerAscii(QChar c)
{
    if (c >= u'A' && c <= u'Z')
        return QChar(static_cast<char16_t>(c.unicode() + 0x20));
    return c.toLower();
}

struct TableKey {
    std::int32_t Key;
    bool Shifted;
    bool operator==(const TableKey&) const = default;
};

// Gives each key and shift state its own number before hashing: key 0x41 is 130 unshifted and 131
// shifted.
size_t qHash(const TableKey& key, size_t seed = 0)
{
    return ::qHash(key.Key * 2 + (key.Shifted ? 1 : 0), seed);
}

} // namespace

KeyboardLayouts::KeyboardLayouts(std::shared_ptr<IKeyboardLayoutSystem> system, QObject* parent)
    : QObject(parent), m_system(std::move(system))
{
}

// The instance is never deleted, so it remains usable while other statics are being destroyed at
// exit.
KeyboardLayouts& KeyboardLayouts::Instance()
{
    static KeyboardLayouts* instance = new KeyboardLayouts(std::make_shared<Platform::XkbKeyboardLayoutSystem>());
    return *instance;
}

QStringList KeyboardLayouts::ReadingsOf(const QString& text)
{
    return Core::KeyboardLayoutSwap::Readings(text, Instance().Swaps());
}

// The two locks are taken one after the other, not nested; holding the system lock while waiting
// for the cache lock could deadlock with Swaps.
void KeyboardLayouts::SetSystem(std::shared_ptr<IKeyboardLayoutSystem> system)
{
    {
        std::lock_guard lock(m_systemLock);
        m_system = std::move(system);
    }
    std::lock_guard lock(m_swapLock);
    m_swapLayouts.clear();
    m_swaps.reset();
}

std::shared_ptr<IKeyboardLayoutSystem> KeyboardLayouts::System() const
{
    return SystemNow();
}

// Returns a copy of the pointer, which keeps the system alive for the caller even if SetSystem
// replaces it meanwhile.
std::shared_ptr<IKeyboardLayoutSystem> KeyboardLayouts::SystemNow() const
{
    std::lock_guard lock(m_systemLock);
    return m_system;
}

const QList<std::int32_t>& KeyboardLayouts::KeySet()
{
    static const QList<std::int32_t> keys = BuildKeySet();
    return keys;
}

QString KeyboardLayouts::LayoutId(const QString& layout)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : layout.toUtf8()) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and change the upper hash bits.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    // Padded with zeros to eight digits; an empty name gives the start value, 811C9DC5.
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList KeyboardLayouts::Installed() const
{
    const auto system = SystemNow();
    return system ? system->Installed() : QStringList{};
}

QString KeyboardLayouts::Current() const
{
    const auto system = SystemNow();
    return system ? system->Current() : QString();
}

// With no system the table is empty, so swaps have no pairs and shortcuts come back unchanged.
QList<LayoutCharacter> KeyboardLayouts::Characters(const QString& layout) const
{
    QList<LayoutCharacter> table;
    const auto system = SystemNow();
    if (!system)
        return table;
    QHash<TableKey, qsizetype> at;
    for (const bool shifted : {false, true}) {
        for (const std::int32_t key : KeySet()) {
            const QString text = system->KeyText(layout, key, shifted);
            if (text.size() != 1 || IsControl(text.front()))
                continue; // dead keys, several characters, control characters
            const TableKey tableKey{key, shifted};
            if (const auto it = at.constFind(tableKey); it != at.constEnd()) {
                table[*it].Character = text.front();
                continue;
            }
            at.insert(tableKey, table.size());
            table.append(LayoutCharacter{key, shifted, text.front()});
        }
    }
    return table;
}

// Joins the two tables on key and shift state. From a US to a Russian layout, key 0x51 unshifted
// gives the pair (q, й); a key that just one of them types is dropped.
Core::KeyboardLayoutSwap KeyboardLayouts::Swap(const QString& from, const QString& to) const
{
    QHash<TableKey, QChar> target;
    for (const LayoutCharacter& entry : Characters(to))
        target.insert(TableKey{entry.Key, entry.Shifted}, entry.Character);
    QList<Core::KeyboardLayoutSwap::Pair> pairs;
    for (const LayoutCharacter& entry : Characters(from)) {
        const auto it = target.constFind(TableKey{entry.Key, entry.Shifted});
        if (it != target.constEnd())
            pairs.append({entry.Character, *it});
    }
    return Core::KeyboardLayoutSwap(pairs);
}

// Three different layouts give 3 × 2 = 6 swaps, a single one gives none. The new list is completed
// before it replaces the old, and callers get their own copy, so a later rebuild does not affect
// them.
QList<Core::KeyboardLayoutSwap> KeyboardLayouts::Swaps() const
{
    const QStringList layouts = Installed(); // outside the lock
    std::lock_guard lock(m_swapLock);
    if (!m_swaps || layouts != m_swapLayouts) {
        auto swaps = std::make_shared<QList<Core::KeyboardLayoutSwap>>();
        for (const QString& x : layouts)
            for (const QString& y : layouts)
                if (y != x)
                    swaps->append(Swap(x, y));
        m_swaps = std::move(swaps);
        m_swapLayouts = layouts;
    }
    return *m_swaps;
}

// The upper-cased first character serves directly as the key code: "q" becomes 0x51, shown as "й"
// in a Russian layout.
QString KeyboardLayouts::ShortcutText(const QString& stored, const QString& layout) const
{
    if (stored.isEmpty())
        return QStringLiteral("");
    const std::int32_t key = UpperAscii(stored.front()).unicode();
    for (const LayoutCharacter& entry : Characters(layout))
        if (!entry.Shifted && entry.Key == key)
            return QString(entry.Character);
    return stored;
}

// The way back from ShortcutText: "й" in a Russian layout is found at key 0x51, whose tag
// character is stored in lower case as "q". A key without a tag character leaves the text as
// typed.
QString KeyboardLayouts::ShortcutCode(const QString& typed, const QString& layout) const
{
    if (typed.size() != 1)
        return typed;
    // The key that types the character, unshifted first (VkKeyScan's order over the key set).
    std::optional<std::int32_t> key;
    const QList<LayoutCharacter> table = Characters(layout);
    for (const LayoutCharacter& entry : table) {
        if (entry.Character == typed.front()) {
            key = entry.Key;
            break;
        }
    }
    if (!key)
        return typed;
    const std::optional<QChar> character = Shortcuts::TagCharacter(*key);
    if (!character)
        return typed;
    return QString(LowerAscii(*character));
}

void KeyboardLayouts::NotifyInputLanguageChanged()
{
    Q_EMIT InputLanguageChanged();
}

} // namespace Quillmere::Tasks::App::Keyboard
