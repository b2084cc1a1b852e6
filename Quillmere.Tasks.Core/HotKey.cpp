/*
 * Converts a key combination between its text, a key press and numeric codes. Parse splits the
 * text and looks up its last part with KeyOf, while FromPress and ToString go from code to name
 * with NameOf. The two lookups mirror each other over one table and the same letter, digit and
 * function key ranges, so a key added to one must be added to the other. Parse and FromPress both
 * demand Control, Alt or Windows, but the fields are public and can be set without that check.
 */
#include "Quillmere.Tasks.Core/HotKey.h"

#include "Quillmere.Tasks.Core/CaseFolding.h"

#include <QList>
#include <QStringList>

#include <array>

namespace Quillmere::Tasks::Core {

namespace {

struct NamedKey {
    const char16_t* Name;
    std::int32_t Code;
};

// Table order matters: NameOf answers the first name of a code.
constexpr std::array<NamedKey, 14> NamedKeys{{
    {u"Space", 32},
    {u"Enter", 13},
    {u"Tab", 9},
    {u"Backspace", 8},
    {u"Insert", 45},
    {u"Delete", 46},
    {u"Home", 36},
    {u"End", 35},
    {u"PageUp", 33},
    {u"PageDown", 34},
    {u"Up", 38},
    {u"Down", 40},
    {u"Left", 37},
    {u"Right", 39},
}};

// With 24 keys the range runs from 112 to 135.
constexpr std::int32_t FirstFunctionKey = 112; // F1
constexpr int FunctionKeyCount = 24;

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

// Each modifier has its own bit, so Control with Shift gives 2 | 4 = 6.
int HotKey::Modifiers() const
{
    return (Alt ? 1 : 0) | (Control ? 2 : 0) | (Shift ? 4 : 0) | (Windows ? 8 : 0);
}

std::optional<HotKey> HotKey::Parse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;

    // The plus sign cannot itself be the key: "Ctrl++" splits into "Ctrl" and two empty parts, and
    // the empty middle one is no modifier.
    const QStringList parts = text.split(u'+');
    HotKey hotKey;
    // Stops before the last part, which is the key. A repeated modifier just sets its flag again.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (CaseFolding::Equals(part, u"ctrl") || CaseFolding::Equals(part, u"control"))
            hotKey.Control = true;
        else if (CaseFolding::Equals(part, u"alt"))
            hotKey.Alt = true;
        else if (CaseFolding::Equals(part, u"shift"))
            hotKey.Shift = true;
        else if (CaseFolding::Equals(part, u"win") || CaseFolding::Equals(part, u"windows"))
            hotKey.Windows = true;
        else
            return std::nullopt;
    }

    const std::optional<std::int32_t> key = KeyOf(parts.last().trimmed());
    if (!key)
        return std::nullopt;
    hotKey.Key = *key;
    // Also refuses a bare key such as "K", for which the loop above never ran.
    if (!hotKey.Control && !hotKey.Alt && !hotKey.Windows)
        return std::nullopt;
    return hotKey;
}

std::optional<HotKey> HotKey::FromPress(bool control, bool alt, bool shift, bool windows, std::int32_t key)
{
    if (!control && !alt && !windows)
        return std::nullopt;
    // A key without a name would give a text that Parse could not read back to the same key.
    if (!NameOf(key))
        return std::nullopt;
    return HotKey{control, alt, shift, windows, key};
}

QString HotKey::ToString() const
{
    QStringList parts;
    if (Control)
        parts.append(QStringLiteral("Ctrl"));
    if (Alt)
        parts.append(QStringLiteral("Alt"));
    if (Shift)
        parts.append(QStringLiteral("Shift"));
    if (Windows)
        parts.append(QStringLiteral("Win"));
    const std::optional<QString> name = NameOf(Key);
    // Parse and FromPress yield only named keys, so the decimal form is for a HotKey filled in
    // directly.
    parts.append(name ? *name : QString::number(Key));
    return parts.join(u'+');
}

std::optional<std::int32_t> HotKey::KeyOf(QStringView name)
{
    for (const NamedKey& named : NamedKeys) {
        if (CaseFolding::Equals(name, QStringView(named.Name)))
            return named.Code;
    }
    // Letter codes are those of the capitals, so "k" and "K" both give 75.
    if (name.size() == 1 && (IsAsciiLetter(name[0]) || IsAsciiDigit(name[0])))
        return static_cast<std::int32_t>(name[0].toUpper().unicode());
    // "F5" gives 111 + 5 = 116, and "F25" falls through to none. At most two digits are read, so
    // the value stays below 100.
    if ((name.size() == 2 || name.size() == 3) && (name[0] == u'F' || name[0] == u'f')) {
        int value = 0;
        for (QChar c : name.mid(1)) {
            if (!IsAsciiDigit(c))
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value >= 1 && value <= FunctionKeyCount)
            return FirstFunctionKey - 1 + value;
    }
    return std::nullopt;
}

std::optional<QString> HotKey::NameOf(std::int32_t key)
{
    for (const NamedKey& named : NamedKeys) {
        if (named.Code == key)
            return QString::fromUtf16(named.Name);
    }
    // Small letters must stay out of this test: the character code of "p" is 112, which is the
    // code of F1.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(static_cast<char16_t>(key)));
    if (key >= FirstFunctionKey && key < FirstFunctionKey + FunctionKeyCount)
        return u'F' + QString::number(key - (FirstFunctionKey - 1));
    return std::nullopt;
}

} // namespace Quillmere::Tasks::Core
