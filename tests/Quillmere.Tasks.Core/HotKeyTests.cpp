/*
 * Checks a keyboard shortcut made of four modifier flags and a numeric key code, and its
 * conversions to and from text. Parse splits the text at the plus signs and yields nothing for
 * text it cannot accept, while ToString writes one fixed spelling. KeyOf and NameOf translate
 * between key names and codes, and the round-trip test ties them to Parse and ToString. FromPress
 * applies the same demand for a modifier to raw key presses, and Modifiers packs the flags into
 * one number.
 */
#include "Quillmere.Tasks.Core/HotKey.h"

#include "tests/common/TestSupport.h"

#include <optional>
#include <vector>

using Quillmere::Tasks::Core::HotKey;

namespace {

// The order is Ctrl, Alt, Shift, Win, as in the fields of HotKey; four bools in a row are easy to
// swap without a compiler error.
constexpr HotKey Keys(bool control, bool alt, bool shift, bool windows, std::int32_t key)
{
    return HotKey{control, alt, shift, windows, key};
}

TEST(HotKeyTest, DefaultIsControlSpace)
{
    EXPECT_EQ(HotKey::Default, Keys(true, false, false, false, 32));
    EXPECT_EQ(HotKey::Default.ToString(), QStringLiteral("Ctrl+Space"));
    EXPECT_EQ(HotKey::Parse(QStringLiteral("Ctrl+Space")), HotKey::Default);
}

// Case, blanks around the parts and repeated modifiers do not matter, but a blank inside a key
// name does. Function keys count up from 112, so F5 is 112 + 4 = 116, and F05 reads as the same
// key. F0 and F25 lie outside the range, while a bare F is the letter with code 70.
TEST(HotKeyTest, ParseReadsModifiersAndKeys)
{
    struct Case {
        const char* text;
        std::optional<HotKey> expected;
    };
    const std::vector<Case> cases{
        {"ctrl + space", HotKey::Default},
        {"Control+Space", HotKey::Default},
        {"CTRL+SPACE", HotKey::Default},
        {"  Ctrl+Space  ", HotKey::Default},
        {"Ctrl+Alt+Delete", Keys(true, true, false, false, 46)},
        {"Ctrl+f5", Keys(true, false, false, false, 116)},
        {"Ctrl+F24", Keys(true, false, false, false, 135)},
        {"Ctrl+F1", Keys(true, false, false, false, 112)},
        {"Ctrl+F05", Keys(true, false, false, false, 116)},
        {"Ctrl+q", Keys(true, false, false, false, 81)},
        {"Ctrl+7", Keys(true, false, false, false, 55)},
        {"Alt+Shift+PageDown", Keys(false, true, true, false, 34)},
        {"win+Windows+backspace", Keys(false, false, false, true, 8)},
        {"Shift+Win+Up", Keys(false, false, true, true, 38)},
        {"Ctrl+Ctrl+Tab", Keys(true, false, false, false, 9)},
        // Shift alone, no modifier, or a part that is no modifier
        {"Shift+A", std::nullopt},
        {"A", std::nullopt},
        {"Space", std::nullopt},
        {"Ctrl+Hyper+A", std::nullopt},
        // empty parts
        {"Ctrl++", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"+Ctrl+A", std::nullopt},
        {"Ctrl+ +A", std::nullopt},
        // keys that are not keys
        {"Ctrl+F25", std::nullopt},
        {"Ctrl+F0", std::nullopt},
        {"Ctrl+F", Keys(true, false, false, false, 70)}, // the letter F
        {"Ctrl+F100", std::nullopt},
        {"Ctrl+F-1", std::nullopt},
        {"Ctrl+F 5", std::nullopt},
        {"Ctrl+AB", std::nullopt},
        {"Ctrl+é", std::nullopt},
        {"Ctrl+Page Up", std::nullopt},
        // the key comes last
        {"A+Ctrl", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HotKey::Parse(QString::fromUtf8(c.text)), c.expected);
    }
    // A null text gives no hot key, just as the empty one does, and does not throw.
    EXPECT_EQ(HotKey::Parse(QString()), std::nullopt);
}

TEST(HotKeyTest, ToStringWritesModifiersInFixedOrder)
{
    struct Case {
        HotKey key;
        const char* text;
    };
    // A code without a name is written as its number, as with 188. ToString also writes
    // combinations that Parse would refuse, such as F24 without a modifier.
    const std::vector<Case> cases{
        {Keys(true, false, true, false, 'K'), "Ctrl+Shift+K"},
        {Keys(false, true, false, true, 65), "Alt+Win+A"},
        {Keys(true, true, true, true, 13), "Ctrl+Alt+Shift+Win+Enter"},
        {Keys(true, false, false, false, 188), "Ctrl+188"},
        {Keys(false, false, false, false, 135), "F24"},
        {Keys(false, true, false, false, '0'), "Alt+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.key.ToString(), QString::fromUtf8(c.text));
    }
}

// Walks through the codes 0 to 255 and takes each one that has a name through both conversions. A
// name that is added to only one direction of the table fails here.
TEST(HotKeyTest, EveryNamedKeyReadsBackFromItsText)
{
    int named = 0;
    for (std::int32_t code = 0; code < 256; ++code) {
        const std::optional<QString> name = HotKey::NameOf(code);
        if (!name)
            continue;
        ++named;
        SCOPED_TRACE(name->toStdString());
        EXPECT_EQ(HotKey::KeyOf(*name), code);
        EXPECT_EQ(HotKey::KeyOf(name->toLower()), code);
        // Alt is set because Parse refuses a key with no modifier or with Shift alone.
        const HotKey key = Keys(false, true, true, false, code);
        EXPECT_EQ(HotKey::Parse(key.ToString()), key);
    }
    // Fourteen word names such as Space, 26 letters, 10 digits and 24 function keys make 74.
    // Without this count the loop would also pass if names were missing, since it skips unnamed
    // codes. Adding a key means changing the sum.
    EXPECT_EQ(named, 14 + 26 + 10 + 24);
}

TEST(HotKeyTest, KeyOfAndNameOfFollowTheKeyTable)
{
    EXPECT_EQ(HotKey::KeyOf(u"space"), 32);
    EXPECT_EQ(HotKey::KeyOf(u"PAGEUP"), 33);
    EXPECT_EQ(HotKey::KeyOf(u"Right"), 39);
    EXPECT_EQ(HotKey::KeyOf(u"z"), 90);
    EXPECT_EQ(HotKey::KeyOf(u"f12"), 123);
    EXPECT_EQ(HotKey::KeyOf(u""), std::nullopt);
    // Names must match in full apart from case, so a shortened form is not recognised. The two
    // cases below make sure that a sign is not read as part of a number.
    EXPECT_EQ(HotKey::KeyOf(u"Esc"), std::nullopt);
    EXPECT_EQ(HotKey::KeyOf(u"+5"), std::nullopt);
    EXPECT_EQ(HotKey::KeyOf(u"F+5"), std::nullopt);

    EXPECT_EQ(HotKey::NameOf(46), QStringLiteral("Delete"));
    EXPECT_EQ(HotKey::NameOf(40), QStringLiteral("Down"));
    EXPECT_EQ(HotKey::NameOf(57), QStringLiteral("9"));
    EXPECT_EQ(HotKey::NameOf(112), QStringLiteral("F1"));
    // Several of these codes sit just outside a named range: 47 and 58 around the digits, 64 and
    // 91 around the letters, 111 and 136 around the function keys. They catch a bound that is off
    // by one.
    for (std::int32_t code : {0, 7, 47, 58, 64, 91, 97, 111, 136, 188, -1})
        EXPECT_EQ(HotKey::NameOf(code), std::nullopt) << code;
}

// Ctrl, Alt or Win has to be held; Shift alone does not count. A key without a name is refused
// even with Ctrl, as 188 shows, although ToString could still write it as a number.
TEST(HotKeyTest, FromPressNeedsARealModifierAndANamedKey)
{
    struct Case {
        bool control, alt, shift, windows;
        std::int32_t key;
        bool made;
    };
    const std::vector<Case> cases{
        {true, false, false, false, 32, true},    {false, true, true, false, 'K', true},
        {false, false, false, true, 115, true},   {false, false, true, false, 'A', false},
        {false, false, false, false, 'A', false}, {true, false, false, false, 188, false},
        {true, true, false, false, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::optional<HotKey> key = HotKey::FromPress(c.control, c.alt, c.shift, c.windows, c.key);
        if (c.made)
            EXPECT_EQ(key, Keys(c.control, c.alt, c.shift, c.windows, c.key));
        else
            EXPECT_EQ(key, std::nullopt);
    }
}

// The bits are Alt 1, Ctrl 2, Shift 4 and Win 8, the values that the Windows RegisterHotKey
// function takes. Ctrl+Shift is therefore 2 + 4 = 6. The bit order differs from the argument order
// of Keys, where Ctrl comes before Alt.
TEST(HotKeyTest, ModifiersAreTheRegistrationFlags)
{
    EXPECT_EQ(Keys(true, false, true, false, 65).Modifiers(), 6);
    EXPECT_EQ(Keys(false, true, false, false, 65).Modifiers(), 1);
    EXPECT_EQ(Keys(false, false, false, true, 65).Modifiers(), 8);
    EXPECT_EQ(Keys(true, true, true, true, 65).Modifiers(), 15);
    EXPECT_EQ(HotKey::Default.Modifiers(), 2);
}

} // namespace
