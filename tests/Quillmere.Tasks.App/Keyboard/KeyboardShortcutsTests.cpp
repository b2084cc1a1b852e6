/*
 * Pins down the keyboard shortcut table and what is answered from it: lookup by command, chord
 * matching, menu text and the grouped help list. The table tests walk the rows of
 * Shortcuts::All(), the matching tests feed key codes and modifier sets to the query functions,
 * and the help tests build the catalogue from the same rows plus a configured quick entry hot key.
 * Two pieces of process-wide state are replaced on the way, the key state reader and the string
 * lookup, and each test that replaces one resets it at its end.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutHelpCatalog.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;
using C = ShortcutCommand;
using M = ShortcutModifiers;

namespace {

constexpr M Ctrl = M::Control;
constexpr M Alt = M::Alt;
constexpr M Shift = M::Shift;
constexpr M Win = M::Windows;

// There are more rows than commands: 120 rows for 108 commands leave 12 rows that give a command a
// further chord, as QuickFind has both Ctrl+Shift+O and Ctrl+F.
TEST(ShortcutTable, HasEveryCommandAndTwentyRowsForLater)
{
    const auto& all = Shortcuts::All();
    ASSERT_EQ(all.size(), 120);
    QSet<int> commands;
    int unimplemented = 0;
    for (const ShortcutDefinition& d : all) {
        commands.insert(static_cast<int>(d.Command));
        if (!d.Implemented)
            ++unimplemented;
    }
    // The set folds the repeated rows of a command into one. A size of 108 together with the loop
    // below proves that the values are exactly 0 to 107, without a gap and without a stray value.
    EXPECT_EQ(commands.size(), 108);
    for (int c = 0; c < 108; ++c)
        EXPECT_TRUE(commands.contains(c)) << c;
    // The 17 commands from 88 to 104 and the three named below them make up the 20, so marking one
    // more row as not implemented breaks this count and has to be reflected here.
    EXPECT_EQ(unimplemented, 20);
    for (int c = 88; c <= 104; ++c)
        EXPECT_FALSE(Shortcuts::Get(static_cast<C>(c)).Implemented) << c;
    EXPECT_FALSE(Shortcuts::Get(C::FocusDiagnostics).Implemented);
    EXPECT_FALSE(Shortcuts::Get(C::QuickEntryAutoFill).Implemented);
    EXPECT_FALSE(Shortcuts::Get(C::MoveCopiedHere).Implemented);
}

// The menu text spells the row's modifiers in the order Ctrl, Alt, Shift, then the key.
TEST(ShortcutTable, MenuTextAgreesWithTheModifiers)
{
    // Rebuilds the modifier prefix from the flags and cuts it off the menu text. For Ctrl+Shift+O
    // the prefix is "Ctrl+Shift+", 11 characters, and the key left over is "O".
    for (const ShortcutDefinition& d : Shortcuts::All()) {
        SCOPED_TRACE(d.ToString().toStdString());
        QString expected;
        if (HasAny(d.Modifiers, Ctrl))
            expected += QStringLiteral("Ctrl+");
        if (HasAny(d.Modifiers, Alt))
            expected += QStringLiteral("Alt+");
        if (HasAny(d.Modifiers, Shift))
            expected += QStringLiteral("Shift+");
        EXPECT_TRUE(d.MenuText.startsWith(expected));
        const QString key = d.MenuText.mid(expected.size());
        EXPECT_FALSE(key.isEmpty());
        // A modifier spelled in the text but absent from the flags would be left at the front of
        // the key: "Ctrl+Shift+K" on a row with only Control leaves "Shift+K".
        EXPECT_FALSE(key.startsWith(QStringLiteral("Ctrl+")) || key.startsWith(QStringLiteral("Alt+")) ||
                     key.startsWith(QStringLiteral("Shift+")));
        // Letters and digits have key codes equal to their character codes, so 75 must read "K".
        // Other keys have names that do not follow from the code, and for them only a non-empty
        // name is required.
        if ((d.KeyCode >= 'A' && d.KeyCode <= 'Z') || (d.KeyCode >= '0' && d.KeyCode <= '9')) {
            EXPECT_EQ(key, QString(QChar(d.KeyCode)));
        }
    }
}

// Two rows may share a chord as long as their scopes do not overlap, because then no single place
// would have to choose between them. Adding a row means checking it against every implemented row,
// which this test does.
TEST(ShortcutTable, NoTwoImplementedRowsClash)
{
    std::set<std::tuple<int, unsigned, unsigned>> seen;
    const auto& all = Shortcuts::All();
    for (int i = 0; i < all.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a row with itself, which would count
        // as a clash.
        for (int j = i + 1; j < all.size(); ++j) {
            const ShortcutDefinition& a = all[i];
            const ShortcutDefinition& b = all[j];
            // A row kept for later may reuse a chord already taken; the clash shows up here once
            // that row is marked as implemented.
            if (!a.Implemented || !b.Implemented)
                continue;
            const bool sameChord = a.KeyCode == b.KeyCode && a.Modifiers == b.Modifiers;
            EXPECT_FALSE(sameChord && Overlaps(a.Scope, b.Scope))
                << a.ToString().toStdString() << " / " << b.ToString().toStdString();
        }
    }
}

// Where a command has several rows, Get gives the first, so the row order in the table decides
// which chord a menu shows: QuickFind answers Ctrl+Shift+O although Ctrl+F also triggers it.
TEST(ShortcutTable, GetAnswersTheFirstRowAndTextNamesEveryMember)
{
    EXPECT_EQ(Shortcuts::Get(C::QuickFind).MenuText, QStringLiteral("Ctrl+Shift+O"));
    EXPECT_EQ(Shortcuts::Get(C::TogglePane).KeyCode, 191);
    EXPECT_EQ(Shortcuts::Get(C::KeyboardHelp).ToString(),
              QStringLiteral("ShortcutDefinition { Command = KeyboardHelp, KeyCode = 112, Modifiers = None, Scope = "
                             "Shell, Sidebar, List, Card, CardNotes, TagFilter, MenuText = F1, Implemented = True }"));
    // A row that is not implemented can still be looked up and carries its full chord.
    EXPECT_EQ(Shortcuts::Get(C::FocusDiagnostics).Modifiers, Ctrl | Alt | Shift);
    // The commands run from 0 to 107, so 108 is the first value without a row, and the lookup
    // throws instead of returning a default.
    EXPECT_THROW(Shortcuts::Get(static_cast<C>(108)), Quillmere::Foundation::InvalidOperationException);
    // The tab separates the label from the chord, the usual form for menu text.
    EXPECT_EQ(Shortcuts::MenuActionText(QStringLiteral("Complete"), C::Complete), QStringLiteral("Complete\tCtrl+K"));
}

// One line of the matching table. Actual is already computed when the array is built, so Name is
// the only hint to which call gave a wrong answer.
struct MatchCase {
    const char* Name;
    bool Actual;
    bool Expected;
};

TEST(ShortcutMatching, MatchesListMatchesAndTheNativeChords)
{
    bool everyTagKey = true;
    // 48 and 57 are '0' and '9', 65 and 90 are 'A' and 'Z': both ends of each range plus one
    // letter between them. The results are folded into one flag so that they fill a single line of
    // the table.
    for (int key : {48, 57, 65, 75, 90})
        everyTagKey = everyTagKey && Shortcuts::Matches(C::ToggleTagShortcut, key, Ctrl);
    // This command is expected to match no key code at all, not even letters, digits or 0 without
    // modifiers.
    bool quickFindNever = true;
    for (int key : {0, 48, 65, 90, 32})
        quickFindNever = quickFindNever && !Shortcuts::Matches(C::QuickFindCharacter, key, M::None);

    // Matches wants the modifiers to be equal once the ignored bits are removed from both sides:
    // Ctrl+Win+K with Windows ignored equals Ctrl+K, while Ctrl+Shift+K stays different.
    // ListMatches ignores a set that depends on the command, so Copy drops Windows but keeps
    // Shift, and CloseCard accepts its key under Ctrl, Alt and Shift together. The last groups fix
    // which chords count as native to a text field.
    const MatchCase cases[] = {
        {"tag shortcut any letter or digit", everyTagKey, true},
        {"tag shortcut not OEM_1", Shortcuts::Matches(C::ToggleTagShortcut, 186, Ctrl), false},
        {"tag shortcut needs its modifiers", Shortcuts::Matches(C::ToggleTagShortcut, 65, Ctrl | Alt), false},
        {"quick find character never by key", quickFindNever, true},
        {"second row of a command", Shortcuts::Matches(C::QuickFind, 70, Ctrl), true},
        {"exact modifiers", Shortcuts::Matches(C::Complete, 75, Ctrl | Shift), false},
        {"ignored bits on both sides", Shortcuts::Matches(C::Complete, 75, Ctrl | Win, Win), true},
        {"list: Complete ignores Alt and Shift", Shortcuts::ListMatches(C::Complete, 75, Ctrl | Alt | Shift), true},
        {"list: ReorderUp ignores Alt", Shortcuts::ListMatches(C::ReorderUp, 38, Ctrl | Alt), true},
        {"list: Copy ignores Windows", Shortcuts::ListMatches(C::Copy, 67, Ctrl | Win), true},
        {"list: Copy keeps Shift", Shortcuts::ListMatches(C::Copy, 67, Ctrl | Shift), false},
        {"list: CloseCard ignores everything", Shortcuts::ListMatches(C::CloseCard, 27, Ctrl | Alt | Shift), true},
        {"list: Delete ignores Shift", Shortcuts::ListMatches(C::Delete, 8, Shift), true},
        {"list: FilterTagShortcut ignores Shift", Shortcuts::ListMatches(C::FilterTagShortcut, 66, Ctrl | Alt | Shift),
         true},
        {"list: WhenLaterWeek keeps Shift", Shortcuts::ListMatches(C::WhenLaterWeek, 221, Ctrl), false},
        {"Is builds the modifiers", Shortcuts::Is(C::Redo, 90, true, false, true, false), true},
        {"Is with ignored Windows", Shortcuts::Is(C::Undo, 90, true, false, false, true, Win), true},
        {"field editing Ctrl+A with Windows", Shortcuts::IsNativeFieldEditing(65, Ctrl | Win), true},
        {"field editing Ctrl+Shift+A", Shortcuts::IsNativeFieldEditing(65, Ctrl | Shift), false},
        {"field editing Shift+End", Shortcuts::IsNativeFieldEditing(35, Shift), true},
        {"field editing Ctrl+K", Shortcuts::IsNativeFieldEditing(75, Ctrl), false},
        {"field editing Ctrl+Shift+Left", Shortcuts::IsNativeFieldEditing(37, Ctrl | Shift), false},
        {"history Ctrl+Y", Shortcuts::IsNativeHistory(89, Ctrl), true},
        {"history Ctrl+Shift+Z", Shortcuts::IsNativeHistory(90, Ctrl | Shift), true},
        {"history Ctrl+Shift+Y", Shortcuts::IsNativeHistory(89, Ctrl | Shift), false},
        {"history Ctrl+Alt+Z", Shortcuts::IsNativeHistory(90, Ctrl | Alt), false},
        {"mutation Ctrl+X", Shortcuts::IsNativeTextMutation(88, Ctrl), true},
        {"mutation Ctrl+Backspace", Shortcuts::IsNativeTextMutation(8, Ctrl), true},
        {"mutation Ctrl+Shift+X", Shortcuts::IsNativeTextMutation(88, Ctrl | Shift), false},
        {"mutation Ctrl+C", Shortcuts::IsNativeTextMutation(67, Ctrl), false},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // wrong line.
    for (const MatchCase& c : cases)
        EXPECT_EQ(c.Actual, c.Expected) << c.Name;
    EXPECT_EQ(Shortcuts::NativeFieldEditing().size(), 21u);
}

TEST(ShortcutMatching, TagCharactersDateDaysAndTheQuickEntryHotKey)
{
    EXPECT_EQ(Shortcuts::TagCharacter(65), QChar(u'A'));
    EXPECT_EQ(Shortcuts::TagCharacter(48), QChar(u'0'));
    // 47 and 91 lie directly outside '0' to '9' and 'A' to 'Z'. 97 is the character 'a', but
    // letters arrive as key codes 65 to 90, so it gives no tag character either.
    EXPECT_FALSE(Shortcuts::TagCharacter(47).has_value());
    EXPECT_FALSE(Shortcuts::TagCharacter(91).has_value());
    EXPECT_FALSE(Shortcuts::TagCharacter(97).has_value());

    // The result is a signed number of days: later is positive, earlier negative, a week is 7, and
    // a command that does not shift the date, such as Today, gives 0. When and Deadline commands
    // share the same steps.
    const std::pair<C, int> days[] = {
        {C::WhenLaterDay, 1},        {C::DeadlineLaterDay, 1},     {C::WhenEarlierDay, -1},
        {C::DeadlineEarlierDay, -1}, {C::WhenLaterWeek, 7},        {C::DeadlineLaterWeek, 7},
        {C::WhenEarlierWeek, -7},    {C::DeadlineEarlierWeek, -7}, {C::Today, 0},
    };
    for (auto [command, expected] : days)
        EXPECT_EQ(Shortcuts::DateDays(command), expected) << ShortcutCommandName(command).toStdString();

    using Quillmere::Tasks::Core::HotKey;
    // Null, empty, blank and unusable settings all end at the default hot key, so a bad setting
    // never leaves quick entry without one. QString() and an empty literal are both listed because
    // Qt tells null and empty strings apart.
    for (const QString& text : {QString(), QStringLiteral(""), QStringLiteral("   "), QStringLiteral("Shift+A"),
                                QStringLiteral("Ctrl+Nonsense")})
        EXPECT_EQ(Shortcuts::QuickEntry(text), HotKey::Default) << text.toStdString();
    const HotKey configured = Shortcuts::QuickEntry(QStringLiteral("Ctrl+Alt+J"));
    EXPECT_EQ(configured.ToString(), QStringLiteral("Ctrl+Alt+J"));
}

TEST(ShortcutMatching, ModifiersNowReadsTheKeyState)
{
    // The override captures this set by reference, so assigning to it changes the keys reported as
    // down without installing a new override.
    QSet<int> held{17, 16, 92};
    Quillmere::Navigation::KeyState::Override([&](int key) { return held.contains(key); });
    EXPECT_EQ(Shortcuts::ModifiersNow(), Ctrl | Shift | Win);
    held = {18};
    EXPECT_EQ(Shortcuts::ModifiersNow(), Alt);
    held.clear();
    EXPECT_EQ(Shortcuts::ModifiersNow(), M::None);
    // The override refers to a local variable and must be gone before the function returns, or
    // later readers would use a destroyed set.
    Quillmere::Navigation::KeyState::ResetForTesting();
}

// Switches the process-wide texts to English for one scope. The destructor restores them even when
// a failed ASSERT leaves the test early.
struct EnglishTexts {
    EnglishTexts() { Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US"))); }
    ~EnglishTexts() { Strings::ResetForTesting(); }
};

TEST(ShortcutHelp, BuildsSixGroupsOfEightyEightCommands)
{
    EnglishTexts texts;
    // Differs from what the table could know, so the chord expected for QuickEntry below proves
    // that the catalogue takes it from this argument.
    const auto hotKey = Shortcuts::QuickEntry(QStringLiteral("Ctrl+Shift+Q"));
    const QList<ShortcutHelpGroup> groups = ShortcutHelpCatalog::Build(Shortcuts::All(), hotKey);
    // Stops the test on a wrong count, because the code below indexes names by group and reads
    // groups[5].
    ASSERT_EQ(groups.size(), 6);
    const QStringList names{QStringLiteral("General"), QStringLiteral("Create"), QStringLiteral("Navigate"),
                            QStringLiteral("Lists"),   QStringLiteral("To-dos"), QStringLiteral("Quick Entry")};
    int items = 0;
    QHash<C, ShortcutHelpItem> byCommand;
    for (int g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].Name, names[g]);
        items += static_cast<int>(groups[g].Items.size());
        for (const ShortcutHelpItem& item : groups[g].Items) {
            // A name starting with '[' is taken as the sign of a text that was not found.
            EXPECT_FALSE(item.Name.startsWith(u'['))
                << "text missing for " << ShortcutCommandName(item.Command).toStdString();
            byCommand.insert(item.Command, item);
        }
    }
    // The 108 commands less the 20 for later give 88. Items are counted one by one, since the hash
    // would hide a command listed twice.
    EXPECT_EQ(items, 88);
    EXPECT_EQ(ShortcutHelpCatalog::EntryCount(), 88);
    EXPECT_EQ(byCommand[C::TogglePane].Chords, QStringLiteral("Ctrl+/"));
    // All chords of a command share one entry, joined with " / " in table order, so the first is
    // also the one that Get returns.
    EXPECT_EQ(byCommand[C::Back].Chords, QStringLiteral("Ctrl+Left / Alt+Left"));
    EXPECT_EQ(byCommand[C::QuickFind].Chords, QStringLiteral("Ctrl+Shift+O / Ctrl+F"));
    EXPECT_EQ(byCommand[C::QuickEntry].Chords, QStringLiteral("Ctrl+Shift+Q"));
    EXPECT_EQ(byCommand[C::SelectionMenu].Name, Strings::Get(QStringLiteral("ShellPage_More.Label")));
    EXPECT_FALSE(byCommand.contains(C::FocusDiagnostics));
    EXPECT_FALSE(byCommand.contains(C::MarkdownBold));
    // General holds KeyboardHelp first, in the order of the rows
    EXPECT_EQ(groups[0].Items.front().Command, C::KeyboardHelp);
    EXPECT_EQ(groups[5].Items.size(), 1);
    EXPECT_EQ(ShortcutHelpCatalog::TextKeyOf(C::QuickFindCharacter), QStringLiteral("ShortcutHelp_QuickFindCharacter"));
    // The six groups have the indexes 0 to 5, so 6 and -1 are the nearest values outside.
    EXPECT_THROW(ShortcutHelpCatalog::GroupName(6), Quillmere::Foundation::ArgumentOutOfRangeException);
    EXPECT_THROW(ShortcutHelpCatalog::GroupName(-1), Quillmere::Foundation::ArgumentOutOfRangeException);
}

TEST(ShortcutHelp, EveryLanguageHasEveryHelpText)
{
    for (const char* language : {"en-US", "de-DE", "es-ES", "fr-FR", "ru-RU"}) {
        // Reads the table of each language directly instead of switching the active one, so there
        // is nothing to restore afterwards.
        const auto table = Strings::EmbeddedTable(QString::fromLatin1(language));
        for (int c = 0; c < ShortcutCommandCount; ++c)
            if (auto key = ShortcutHelpCatalog::TextKeyOf(static_cast<C>(c))) {
                // Commands for which TextKeyOf returns nothing have no help text and are skipped,
                // so a new command needs a text in all five languages only when it gets a key.
                EXPECT_TRUE(table.contains(*key)) << language << " " << key->toStdString();
            }
        for (const char* group : {"ShortcutHelp_GroupGeneral", "ShortcutHelp_GroupQuickEntry"})
            EXPECT_TRUE(table.contains(QString::fromLatin1(group))) << language;
    }
}

} // namespace
