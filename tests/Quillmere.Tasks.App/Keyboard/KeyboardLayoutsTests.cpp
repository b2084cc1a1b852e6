/*
 * Checks the character tables that KeyboardLayouts builds by asking a layout system what a key
 * types with and without Shift, and what it derives from them: swaps that re-read text typed in
 * the wrong layout, shortcut text shown in a layout, and the stored code read back from typed
 * text. A fake system filled by hand gives known characters whatever the machine has installed;
 * the last test takes the same paths over real XKB data and skips where there is none. The layout
 * system is shared, so a test can keep its pointer and change the installed list or read the query
 * count after KeyboardLayouts was built.
 */
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Platform/XkbKeyboardLayoutSystem.h"

#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Quillmere::Tasks::App::Keyboard::KeyboardLayouts;
using Quillmere::Tasks::App::Keyboard::LayoutCharacter;
using Quillmere::Tasks::App::Platform::XkbKeyboardLayoutSystem;
using Quillmere::Testing::FakeKeyboardLayoutSystem;

// The indexes pin both ends of the runs of virtual keys: 10 digits at 0 to 9, 26 letters at 10 to
// 35, 0xBA to 0xC0 at 36 to 42, 0xDB to 0xDF at 43 to 47, and 0xE2 last, which makes 10 + 26 + 7 +
// 5 + 1 = 49.
TEST(KeyboardLayoutsTest, TheKeySetHasFortyNineKeysInTheirFixedOrder)
{
    const QList<std::int32_t>& keys = KeyboardLayouts::KeySet();
    ASSERT_EQ(keys.size(), 49);
    EXPECT_EQ(keys.front(), 0x30);
    EXPECT_EQ(keys[9], 0x39);
    EXPECT_EQ(keys[10], 0x41);
    EXPECT_EQ(keys[35], 0x5A);
    EXPECT_EQ(keys[36], 0xBA);
    EXPECT_EQ(keys[42], 0xC0);
    EXPECT_EQ(keys[43], 0xDB);
    EXPECT_EQ(keys[47], 0xDF);
    EXPECT_EQ(keys.back(), 0xE2);
}

TEST(KeyboardLayoutsTest, ATableKeepsOnlyKeysThatTypeOneCharacterUnshiftedFirst)
{
    auto system = std::make_shared<FakeKeyboardLayoutSystem>();
    const QString x = QStringLiteral("x");
    // Entered backwards on purpose: B before A and shifted before unshifted, so the expected order
    // has to come from the table and not from the order of these calls.
    system->Set(x, 'B', true, QStringLiteral("B"));
    system->Set(x, 'B', false, QStringLiteral("b"));
    system->Set(x, 'A', false, QStringLiteral("a"));
    system->Set(x, '1', false, QStringLiteral("12")); // two characters
    system->Set(x, '2', false, QString());            // a dead key types nothing
    // One from each control range: 0x1B below the space, 0x7F itself, and 0x85 within 0x80 to
    // 0x9F. 0xA0 is the first character past that last range and is kept.
    system->Set(x, '3', false, QString(QChar(0x1B))); // control characters
    system->Set(x, '4', false, QString(QChar(0x7F)));
    system->Set(x, '5', false, QString(QChar(0x85)));
    system->Set(x, '6', false, QString(QChar(0xA0))); // no control character
    system->Set(x, 0xFF, false, QStringLiteral("z")); // not in the key set
    KeyboardLayouts layouts(system);

    const QList<LayoutCharacter> expected{
        {'6', false, QChar(0xA0)}, {'A', false, u'a'}, {'B', false, u'b'}, {'B', true, u'B'}};
    EXPECT_EQ(layouts.Characters(x), expected);
}

// With n layouts there are n * (n - 1) ordered pairs, so 1 gives 0, 2 give 2 and 3 give 6; an
// empty list gives none.
TEST(KeyboardLayoutsTest, SwapsCoverEveryOrderedPairAndAreBuiltOnceForTheSameLayouts)
{
    auto system = FakeKeyboardLayoutSystem::UsRu();
    system->Row(QStringLiteral("fr"), {'A', 'Q'}, QStringLiteral("aq"));
    KeyboardLayouts layouts(system);
    struct Case {
        QStringList installed;
        qsizetype swaps;
    };
    for (const Case& c : {Case{{QStringLiteral("us")}, 0}, Case{{QStringLiteral("us"), QStringLiteral("ru")}, 2},
                          Case{{QStringLiteral("us"), QStringLiteral("ru"), QStringLiteral("fr")}, 6}, Case{{}, 0}}) {
        // The same KeyboardLayouts serves all the cases, so a changed installed list must also
        // replace the swaps kept from the case before.
        system->installed = c.installed;
        EXPECT_EQ(layouts.Swaps().size(), c.swaps) << c.installed.join(u',').toStdString();
    }
    system->installed = {QStringLiteral("us"), QStringLiteral("ru")};
    const QList<Quillmere::Tasks::Core::KeyboardLayoutSwap> first = layouts.Swaps();
    // Counted after the first Swaps() for this list, which may read tables; a second call for an
    // unchanged list must add no query.
    const int built = system->queries;
    EXPECT_EQ(layouts.Swaps().size(), 2);
    EXPECT_EQ(system->queries, built); // cached: no table read again
    // Swap 0 goes from us to ru and swap 1 back. A letter is traced to its key and then to what
    // that key types in the other layout: g is п, h is р, b is и, d is в, t is е, n is т.
    EXPECT_EQ(first[0].Read(QStringLiteral("ghbdtn")), QStringLiteral("привет"));
    EXPECT_EQ(first[1].Read(QStringLiteral("руддщ")), QStringLiteral("hello"));
}

TEST(KeyboardLayoutsTest, ReadingsComeFromTheProcessWideLayouts)
{
    // ReadingsOf is static and takes no layouts, so the fake ones are put in place for the process
    // by this scope.
    Quillmere::Testing::LayoutsScope scope(FakeKeyboardLayoutSystem::UsRu());
    EXPECT_EQ(KeyboardLayouts::ReadingsOf(QStringLiteral("ghbdtn")), QStringList{QStringLiteral("привет")});
    // Text that the other layout would leave as it is gives an empty list, not a copy of itself.
    EXPECT_EQ(KeyboardLayouts::ReadingsOf(QStringLiteral("123")), QStringList{});
}

TEST(KeyboardLayoutsTest, AnUnshiftedCharacterWinsOverTheSameCharacterShifted)
{
    auto system = std::make_shared<FakeKeyboardLayoutSystem>();
    // "1" is typed by Shift+0 in one layout and by the 1 key in the other; unshifted pairs come first.
    system->Set(QStringLiteral("a"), '1', false, QStringLiteral("q"));
    // In layout a both key 1 and Shift+2 type "q". Layout b has "x" on key 1 and "y" on Shift+2,
    // so reading "x" shows that the unshifted key was chosen; "y" would mean the shifted one had
    // won.
    system->Set(QStringLiteral("a"), '2', true, QStringLiteral("q"));
    system->Set(QStringLiteral("b"), '1', false, QStringLiteral("x"));
    system->Set(QStringLiteral("b"), '2', true, QStringLiteral("y"));
    KeyboardLayouts layouts(system);
    EXPECT_EQ(layouts.Swap(QStringLiteral("a"), QStringLiteral("b")).Read(QStringLiteral("q")), QStringLiteral("x"));
}

TEST(KeyboardLayoutsTest, ShortcutsAreStoredByKeyAndShownInTheLayout)
{
    KeyboardLayouts layouts(FakeKeyboardLayoutSystem::UsRu());
    const QString us = QStringLiteral("us"), ru = QStringLiteral("ru");
    struct Case {
        const char16_t* stored;
        const QString& layout;
        const char16_t* shown;
    };
    // The stored character is looked up as a us key, whatever its case, and shown as that key's
    // unshifted character: k and K both lead to the K key and so to л. Where there is no key (é)
    // or no table for the layout ("none"), the stored text comes back unchanged.
    for (const Case& c : {Case{u"k", us, u"k"}, Case{u"k", ru, u"л"}, Case{u"K", ru, u"л"}, Case{u"5", ru, u"5"},
                          Case{u"", ru, u""}, Case{u"é", ru, u"é"}, Case{u"f", QStringLiteral("none"), u"f"}}) {
        EXPECT_EQ(layouts.ShortcutText(QString::fromUtf16(c.stored), c.layout), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.stored).toStdString();
    }
    EXPECT_TRUE(layouts.ShortcutText(QString(), us).isEmpty());

    struct CodeCase {
        const char16_t* typed;
        const QString& layout;
        const char16_t* code;
    };
    // The way back from typed text to the stored code drops Shift: "!" comes from Shift+1 and is
    // stored as "1", and Л gives k just as л does. Text of more than one character, or a character
    // no key types, is returned as it came.
    for (const CodeCase& c :
         {CodeCase{u"л", ru, u"k"}, CodeCase{u"Л", ru, u"k"}, CodeCase{u"5", ru, u"5"}, CodeCase{u"!", us, u"1"},
          CodeCase{u"K", us, u"k"}, CodeCase{u"ab", us, u"ab"}, CodeCase{u"€", us, u"€"}, CodeCase{u"", us, u""}}) {
        EXPECT_EQ(layouts.ShortcutCode(QString::fromUtf16(c.typed), c.layout), QString::fromUtf16(c.code))
            << QString::fromUtf16(c.typed).toStdString();
    }
}

TEST(KeyboardLayoutsTest, TheNoticeIsASignal)
{
    KeyboardLayouts layouts(FakeKeyboardLayoutSystem::UsRu());
    QSignalSpy spy(&layouts, &KeyboardLayouts::InputLanguageChanged);
    layouts.NotifyInputLanguageChanged();
    EXPECT_EQ(spy.count(), 1);
    // Equal names must give equal ids and the two names here different ones, in a fixed form of
    // eight uppercase hex digits.
    EXPECT_EQ(KeyboardLayouts::LayoutId(QStringLiteral("us")), KeyboardLayouts::LayoutId(QStringLiteral("us")));
    EXPECT_NE(KeyboardLayouts::LayoutId(QStringLiteral("us")), KeyboardLayouts::LayoutId(QStringLiteral("ru")));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}$")).match(KeyboardLayouts::LayoutId(u"fr"_qs)).hasMatch());
}

// The real XKB tables of three layouts: characters by Windows virtual key.
TEST(XkbKeyboardLayoutSystemTest, RealLayoutsTypeByVirtualKey)
{
    if (!XkbKeyboardLayoutSystem::Available())
        GTEST_SKIP() << "built without libxkbcommon";
    auto xkb = std::make_shared<XkbKeyboardLayoutSystem>();
    // The library can be present without its layout data; an empty answer for a key that us surely
    // types is taken as that case.
    if (xkb->KeyText(QStringLiteral("us"), 'K', false).isEmpty())
        GTEST_SKIP() << "no XKB data installed";

    EXPECT_EQ(xkb->KeyText(QStringLiteral("us"), 'K', false), QStringLiteral("k"));
    EXPECT_EQ(xkb->KeyText(QStringLiteral("us"), '1', true), QStringLiteral("!"));
    EXPECT_EQ(xkb->KeyText(QStringLiteral("ru"), 'K', false), QStringLiteral("л"));
    // This is the Cyrillic а, which looks like the Latin a expected from the fr layout below but
    // is a different character.
    EXPECT_EQ(xkb->KeyText(QStringLiteral("ru"), 'F', false), QStringLiteral("а"));
    // AZERTY: the key that types "a" is the A key wherever it sits; the US M position types ",".
    EXPECT_EQ(xkb->KeyText(QStringLiteral("fr"), 'A', false), QStringLiteral("a"));
    EXPECT_EQ(xkb->KeyText(QStringLiteral("fr"), 'Q', false), QStringLiteral("q"));
    EXPECT_EQ(xkb->KeyText(QStringLiteral("fr"), 'M', false), QStringLiteral("m"));
    EXPECT_TRUE(xkb->KeyText(QStringLiteral("no-such-layout"), 'K', false).isEmpty());
    // Layouts and variants are paired by position: the empty first variant leaves us plain and the
    // second makes ru(phonetic). The empty third layout is dropped, and fr, past the end of the
    // variant list, gets none.
    EXPECT_EQ(XkbKeyboardLayoutSystem::Combine(u"us,ru,,fr"_qs, u",phonetic"_qs),
              (QStringList{u"us"_qs, u"ru(phonetic)"_qs, u"fr"_qs}));

    // Swaps over us, ru and fr.
    struct Real final : Quillmere::Tasks::App::Keyboard::IKeyboardLayoutSystem {
        // Answers KeyText from real XKB data while the installed list and current layout are
        // fixed, so the swaps below do not depend on how the machine is set up.
        std::shared_ptr<XkbKeyboardLayoutSystem> xkb;
        QStringList Installed() override { return {u"us"_qs, u"ru"_qs, u"fr"_qs}; }
        QString Current() override { return u"ru"_qs; }
        QString KeyText(const QString& l, std::int32_t k, bool s) override { return xkb->KeyText(l, k, s); }
    };
    auto real = std::make_shared<Real>();
    real->xkb = xkb;
    KeyboardLayouts layouts(real);
    const auto swaps = layouts.Swaps();
    // Three layouts give 3 * 2 = 6 swaps, grouped by the layout they read from: us to ru and us to
    // fr come first, then those from ru.
    ASSERT_EQ(swaps.size(), 6);
    EXPECT_EQ(swaps[0].Read(u"ghbdtn"_qs), u"привет"_qs); // us -> ru
    EXPECT_EQ(swaps[2].Read(u"руддщ"_qs), u"hello"_qs);   // ru -> us
    // Letters keep their virtual keys in AZERTY, so us <-> fr leaves them alone.
    EXPECT_EQ(swaps[1].Read(u"aqzwm"_qs), u"aqzwm"_qs);
    // A round trip: f is shown as the Cyrillic а in the current layout, ru, and the next line
    // turns that а back into f.
    EXPECT_EQ(layouts.ShortcutText(u"f"_qs, layouts.Current()), u"а"_qs);
    EXPECT_EQ(layouts.ShortcutCode(u"а"_qs, u"ru"_qs), u"f"_qs);
    // Dead keys never appear: the fr key left of the P row's end (^) is dead.
    for (const LayoutCharacter& entry : layouts.Characters(u"fr"_qs))
        EXPECT_NE(entry.Character, QChar(u'^')) << entry.Key;
}

} // namespace
