/*
 * Runs the shell's navigation against an in-memory view and compares the key shown, the bound key,
 * the back stack and the view calls with what is expected. Control goes both ways: a test calls
 * the navigation, which calls the view, and selecting a row or the settings item in the view calls
 * straight back into the navigation before it returns. The fixture ties the two together, so it
 * has to be built before either is used. View calls collect in separate logs that tests empty
 * between steps, so a comparison covers just the step before it. Several tests change the rows, or
 * make a fill or a save fail, between calls to play deletions, late writes and errors.
 */
#include "Quillmere.Tasks.App/Shell/ShellNavigation.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;

namespace {

// The page as the model sees it: a sidebar of rows by key whose selection events come back at once,
// as a list widget raises them, and a log of everything shown.
class RecordingView : public IShellNavigationView {
public:
    explicit RecordingView(QStringList rows = {}) : Rows(rows.begin(), rows.end())
    {
        // The Inbox row is added whatever rows a test asks for, because navigation falls back to
        // it when a key has no row. A test may therefore leave it out of its own list, and naming
        // it as well does no harm in a set.
        Rows.insert(ShellNavigation::InboxKey);
    }

    // Null until Fixture's constructor body sets it. The selection methods and a fill with
    // SelectDuringFill dereference it without a check, so the view cannot take those calls on its
    // own.
    ShellNavigation* Navigation = nullptr;
    QSet<QString> Rows;
    // Selected and SettingsSelected exclude each other: selecting a row drops the settings flag,
    // and selecting the settings item empties Selected. Both may be unset, which is the state a
    // temporary list such as a tag leaves behind.
    std::optional<QString> Selected;
    bool SettingsSelected = false;
    std::optional<QString> Remembered;
    int Saves = 0;
    QStringList Log;
    QStringList Phases;
    QStringList Revealed;
    // These switches are read at the moment of the call, so a test can let its first steps succeed
    // and turn a failure on just before the step it examines.
    bool FailFill = false;
    bool FailSave = false;
    bool SelectDuringFill = false;

    bool HasSidebarItem(const QString& key) const override { return Rows.contains(key); }
    // An empty Selected compares unequal to every key, so no row counts as selected after a clear
    // or while the settings are shown.
    bool IsSidebarItemSelected(const QString& key) const override { return Selected == key; }
    // The fields change before the event goes out, so navigation code that asks about the
    // selection from inside OnListSelection already sees the new row.
    void SelectSidebarItem(const QString& key) override
    {
        Selected = key;
        SettingsSelected = false;
        Navigation->OnListSelection(key);
    }
    void SelectSettingsItem() override
    {
        Selected.reset();
        SettingsSelected = true;
        Navigation->OnPaneSelection(true, std::nullopt);
    }
    // Clearing raises no event, unlike the two selecting methods, so navigation is not re-entered
    // from here.
    void ClearSidebarSelection() override
    {
        Selected.reset();
        SettingsSelected = false;
    }
    void ClearSettingsSelection() override { SettingsSelected = false; }
    void FillSidebar(const std::optional<QString>& expandKey) override
    {
        // The call is logged before events are raised or an error is thrown, so even a failing
        // fill leaves its entry. A fill that expands nothing reads "Fill -", one that expands a
        // new project reads "Fill project:new".
        Log.append(QStringLiteral("Fill ") + expandKey.value_or(QStringLiteral("-")));
        // A refill replaces the rows, which raises selection events; they must change nothing.
        if (SelectDuringFill) {
            Navigation->OnListSelection(QStringLiteral("list:trash"));
            Navigation->OnPaneSelection(true, std::nullopt);
        }
        if (FailFill)
            throw std::runtime_error("fill failed");
    }
    void ObserveToday() override { Log.append(QStringLiteral("ObserveToday")); }
    void ShowHeader(const QString& key, const QString& kind, const QString& id, bool changed) override
    {
        // The four-argument arg replaces all markers in one pass, so a percent sign inside a key
        // or a search text is not taken for a marker. For the key "search:ab" with the same search
        // list still bound the entry is "Header search:ab search|ab changed=0".
        Log.append(QStringLiteral("Header %1 %2|%3 changed=%4").arg(key, kind, id, changed ? u"1"_qs : u"0"_qs));
    }
    void Rebind(const QString& kind, const QString& id) override
    {
        Log.append(QStringLiteral("Rebind %1|%2").arg(kind, id));
    }
    void ShowListArea() override { Log.append(QStringLiteral("ListArea")); }
    void BeginTitleEdit() override { Log.append(QStringLiteral("TitleEdit")); }
    // Kept apart from Log, so the expected call sequences need not mention scrolling and the tests
    // about scrolling can compare this list alone.
    void RevealSidebarItem(const QString& key) override { Revealed.append(key); }
    void LeaveListForSettings() override { Log.append(QStringLiteral("LeaveList")); }
    void ShowSettingsPage() override { Log.append(QStringLiteral("SettingsPage")); }
    std::optional<QString> RememberedKey() const override { return Remembered; }
    void RememberKey(const QString& key) override
    {
        // Throws before anything is stored: after a failed save Remembered still holds the old key
        // and Saves has not moved.
        if (FailSave)
            throw Quillmere::Foundation::IOException(QStringLiteral("disk full"));
        Remembered = key;
        ++Saves;
    }
    void RecordPhase(const QString& phase) override { Phases.append(phase); }

    QStringList Take()
    {
        QStringList log = Log;
        Log.clear();
        return log;
    }
};

struct Fixture {
    // View is declared before Navigation because members are built in declaration order and
    // Navigation's constructor takes the view. The back pointer can be set only in the body, once
    // Navigation exists. A copied Fixture would keep pointing at the first one's Navigation, so
    // use it in place.
    explicit Fixture(QStringList rows = {}) : View(rows), Navigation(View) { View.Navigation = &Navigation; }
    RecordingView View;
    ShellNavigation Navigation;
};

// Keys run from oldest to newest when selected in order: a count of 3 gives project:p0,
// project:p1, project:p2.
QStringList ProjectKeys(int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QStringLiteral("project:p%1").arg(i));
    return keys;
}

} // namespace

TEST(ShellNavigation, StartsOnTheInboxWithNothingBound)
{
    Fixture f;
    EXPECT_EQ(f.Navigation.CurrentKey(), u"list:inbox"_qs);
    EXPECT_FALSE(f.Navigation.BoundKey());
    EXPECT_TRUE(f.Navigation.BackStack().isEmpty());
    EXPECT_EQ(f.Navigation.RebuildKey(), u"list:inbox"_qs);
    // An expected list takes the place of the current key in RebuildKey at once, although no row
    // exists for it yet. The current key itself is not changed by the expectation.
    f.Navigation.ExpectList(u"project:new"_qs, false);
    EXPECT_EQ(f.Navigation.RebuildKey(), u"project:new"_qs);
}

TEST(ShellNavigation, KeepsTheTwentyNewestKeysAndGoesBackNewestFirst)
{
    const QStringList keys = ProjectKeys(25);
    Fixture f(keys);
    for (const QString& key : keys)
        f.Navigation.Select(key);

    // The first selection had nothing bound; 24 keys were pushed and the oldest four dropped.
    EXPECT_EQ(f.Navigation.BackStack(), keys.mid(4, 20));
    EXPECT_EQ(f.Navigation.CurrentKey(), keys.last());

    QStringList visited;
    // GoBack takes one key off and pushes none, or this loop would not end. With p24 shown and p4
    // to p23 on the stack it visits p23 first and p4 last, twenty steps, and the next call answers
    // false.
    while (f.Navigation.GoBack()) {
        visited.append(f.Navigation.CurrentKey());
        EXPECT_FALSE(f.Navigation.GoingBack());
    }
    QStringList expected = keys.mid(4, 20);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(f.Navigation.BackStack().isEmpty());
    EXPECT_EQ(f.Navigation.CurrentKey(), u"project:p4"_qs);
}

TEST(ShellNavigation, ShowRebindsOnlyWhenTheKeyNamesAnotherList)
{
    struct Case {
        const char* name;
        QStringList keys;     // selected in order
        QStringList lastShow; // what the last selection did
        QString bound;
        QStringList backStack;
    };
    // All searches share one bound list, so going from search:a to search:ab gives changed=0 and
    // no Rebind, yet BoundKey moves on to search:ab. The stack then holds just list:inbox, not the
    // shorter search text. Search and view keys have no row here and are still shown as they are,
    // while project:gone, also without a row, is replaced by the Inbox.
    const Case cases[] = {
        {"first list binds",
         {u"list:today"_qs},
         {u"Header list:today list|today changed=1"_qs, u"Rebind list|today"_qs, u"ListArea"_qs},
         u"list:today"_qs,
         {}},
        {"same list again renews the header only",
         {u"list:today"_qs, u"list:today"_qs},
         {u"Header list:today list|today changed=0"_qs, u"ListArea"_qs},
         u"list:today"_qs,
         {}},
        {"another list pushes the bound key",
         {u"list:today"_qs, u"project:p1"_qs},
         {u"Header project:p1 project|p1 changed=1"_qs, u"Rebind project|p1"_qs, u"ListArea"_qs},
         u"project:p1"_qs,
         {u"list:today"_qs}},
        {"a new search text keeps the bound search list",
         {u"list:inbox"_qs, u"search:a"_qs, u"search:ab"_qs},
         {u"Header search:ab search|ab changed=0"_qs, u"ListArea"_qs},
         u"search:ab"_qs,
         {u"list:inbox"_qs}},
        {"a search text with a colon splits at the first",
         {u"search:a:b"_qs},
         {u"Header search:a:b search|a:b changed=1"_qs, u"Rebind search|a:b"_qs, u"ListArea"_qs},
         u"search:a:b"_qs,
         {}},
        {"leaving a search for a view pushes the search key",
         {u"search:a"_qs, u"view:deadlines"_qs},
         {u"Header view:deadlines view|deadlines changed=1"_qs, u"Rebind view|deadlines"_qs, u"ListArea"_qs},
         u"view:deadlines"_qs,
         {u"search:a"_qs}},
        {"a key without a sidebar row shows the Inbox",
         {u"list:today"_qs, u"project:gone"_qs},
         {u"Header list:inbox list|inbox changed=1"_qs, u"Rebind list|inbox"_qs, u"ListArea"_qs},
         u"list:inbox"_qs,
         {u"list:today"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({u"list:today"_qs, u"project:p1"_qs});
        for (const QString& key : c.keys) {
            // Emptied before each selection, so what remains after the loop belongs to the last
            // key alone, while the bound key and the back stack still reflect the whole sequence.
            f.View.Log.clear();
            f.Navigation.Select(key);
        }
        EXPECT_EQ(f.View.Log, c.lastShow);
        EXPECT_EQ(f.Navigation.BoundKey(), std::optional<QString>(c.bound));
        EXPECT_EQ(f.Navigation.CurrentKey(), c.bound);
        EXPECT_EQ(f.Navigation.BackStack(), c.backStack);
    }
}

TEST(ShellNavigation, TemporaryKeysClearTheSidebarSelectionAndAreNotRemembered)
{
    Fixture f({u"list:today"_qs});
    f.Navigation.Select(u"list:today"_qs);
    ASSERT_EQ(f.View.Selected, std::optional<QString>(u"list:today"_qs));
    ASSERT_EQ(f.View.Remembered, std::optional<QString>(u"list:today"_qs));

    f.Navigation.Select(u"tag:t1"_qs);
    EXPECT_FALSE(f.View.Selected);
    EXPECT_FALSE(f.Navigation.Rebuilding());
    EXPECT_EQ(f.Navigation.CurrentKey(), u"tag:t1"_qs);
    // The sidebar's selection is gone but the remembered key is not: the tag left it at
    // list:today, so the one save counted below is the one made for Today.
    EXPECT_EQ(f.View.Remembered, std::optional<QString>(u"list:today"_qs));
    EXPECT_EQ(f.View.Saves, 1);
}

TEST(ShellNavigation, GoBackSkipsGoneAndTemporaryKeys)
{
    Fixture f({u"project:p1"_qs, u"area:a1"_qs, u"list:today"_qs});
    for (const QString& key : {u"list:inbox"_qs, u"project:p1"_qs, u"view:deadlines"_qs, u"area:a1"_qs, u"tag:t1"_qs,
                               u"search:x"_qs, u"list:today"_qs})
        f.Navigation.Select(key);
    ASSERT_EQ(f.Navigation.BackStack().size(), 6);
    // The project and the area were deleted meanwhile: their rows are gone.
    f.View.Rows.remove(u"project:p1"_qs);
    f.View.Rows.remove(u"area:a1"_qs);

    f.View.Log.clear();
    // One call discards five entries on its way: search:x, tag:t1 and view:deadlines as temporary,
    // area:a1 and project:p1 because their rows are gone. It stops at list:inbox, the sixth, which
    // empties the stack.
    EXPECT_TRUE(f.Navigation.GoBack());
    EXPECT_EQ(f.Navigation.CurrentKey(), u"list:inbox"_qs);
    EXPECT_TRUE(f.Navigation.BackStack().isEmpty()); // going back pushed nothing
    EXPECT_EQ(f.View.Log,
              (QStringList{u"Header list:inbox list|inbox changed=1"_qs, u"Rebind list|inbox"_qs, u"ListArea"_qs}));
    EXPECT_FALSE(f.Navigation.GoBack());

    // With only such keys left, GoBack answers false and leaves the stack empty.
    Fixture g({u"project:p1"_qs});
    for (const QString& key : {u"project:p1"_qs, u"view:deadlines"_qs, u"search:x"_qs, u"list:today"_qs})
        g.Navigation.Select(key);
    g.View.Rows.remove(u"project:p1"_qs);
    // This fixture has no row for list:today, so the last selection landed on the Inbox. The key
    // is read here rather than written out, since what matters is that a refused GoBack leaves it
    // unchanged.
    const QString before = g.Navigation.CurrentKey();
    g.View.Log.clear();
    EXPECT_FALSE(g.Navigation.GoBack());
    EXPECT_TRUE(g.Navigation.BackStack().isEmpty());
    EXPECT_EQ(g.Navigation.CurrentKey(), before);
    EXPECT_TRUE(g.View.Log.isEmpty());
}

TEST(ShellNavigation, SelectShortcutListTakesTheSevenBuiltInLists)
{
    LanguageScope language;
    const struct {
        int index;
        bool selected;
        QString key;
    } cases[] = {
        {-1, false, {}},
        {0, true, u"list:inbox"_qs},
        {1, true, u"list:today"_qs},
        {2, true, u"list:upcoming"_qs},
        {3, true, u"list:anytime"_qs},
        {4, true, u"list:someday"_qs},
        {5, true, u"list:logbook"_qs},
        {6, true, u"list:trash"_qs},
        {7, false, {}},
        {100, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Every built-in list needs its row, or selecting it would end on the Inbox and the key
        // comparison would fail. The Inbox row comes from the view itself.
        Fixture f({u"list:today"_qs, u"list:upcoming"_qs, u"list:anytime"_qs, u"list:someday"_qs, u"list:logbook"_qs,
                   u"list:trash"_qs});
        // Starting away from the Inbox means a refused index cannot pass merely because navigation
        // was still in its first state. Index 4 then selects the list already shown, which still
        // renews the header, so the log is not empty in that case either.
        f.Navigation.Select(u"list:someday"_qs);
        const QStringList backStack = f.Navigation.BackStack();
        f.View.Log.clear();
        EXPECT_EQ(f.Navigation.SelectShortcutList(c.index), c.selected);
        if (c.selected) {
            EXPECT_EQ(f.Navigation.CurrentKey(), c.key);
            EXPECT_FALSE(f.View.Log.isEmpty());
        } else {
            EXPECT_EQ(f.Navigation.CurrentKey(), u"list:someday"_qs);
            EXPECT_EQ(f.Navigation.BackStack(), backStack);
            EXPECT_TRUE(f.View.Log.isEmpty());
        }
    }
}

TEST(ShellNavigation, SelectListNeedsAListAndKeyPrefixesItsId)
{
    LanguageScope language;
    Fixture f({u"list:logbook"_qs});
    EXPECT_EQ(ArgumentErrorOf([&] { f.Navigation.SelectList(nullptr); }), u"list"_qs);
    // The null list is refused before anything is selected, so the key is still the starting one.
    EXPECT_EQ(f.Navigation.CurrentKey(), u"list:inbox"_qs);
    f.Navigation.SelectList(&Lists::Logbook());
    EXPECT_EQ(f.Navigation.CurrentKey(), u"list:logbook"_qs);
    // Key only builds the text from the list: no Trash row exists in this fixture, and none is
    // needed.
    EXPECT_EQ(ShellNavigation::Key(Lists::Trash()), u"list:trash"_qs);
}

TEST(ShellNavigation, SettingsAreShownRememberedAndLeaveTheBoundList)
{
    Fixture f({u"list:today"_qs});
    f.Navigation.Select(u"list:inbox"_qs);
    f.Navigation.Select(u"list:today"_qs);
    f.View.Log.clear();
    f.View.Phases.clear();

    f.Navigation.Select(u"settings"_qs);
    EXPECT_EQ(f.Navigation.CurrentKey(), u"settings"_qs);
    EXPECT_EQ(f.View.Remembered, std::optional<QString>(u"settings"_qs));
    EXPECT_EQ(f.View.Log, (QStringList{u"LeaveList"_qs, u"SettingsPage"_qs}));
    EXPECT_EQ(f.View.Phases,
              (QStringList{u"Sidebar.Selection settings=True; rebuilding=False"_qs, u"Sidebar.SettingsShown"_qs}));
    // The settings page takes over the current key but not the binding. Because list:today stays
    // bound, selecting it again below needs only its header and the list area, not a Rebind.
    EXPECT_EQ(f.Navigation.BoundKey(), std::optional<QString>(u"list:today"_qs));
    EXPECT_EQ(f.Navigation.BackStack(), QStringList{u"list:inbox"_qs});

    // Back to the bound list: no rebind, nothing pushed ("settings" never enters the stack).
    f.View.Log.clear();
    f.Navigation.Select(u"list:today"_qs);
    EXPECT_EQ(f.View.Log, (QStringList{u"Header list:today list|today changed=0"_qs, u"ListArea"_qs}));
    EXPECT_EQ(f.Navigation.BackStack(), QStringList{u"list:inbox"_qs});
    EXPECT_EQ(f.View.Remembered, std::optional<QString>(u"list:today"_qs));
}

TEST(ShellNavigation, RememberSavesOnlyAChangedKey)
{
    Fixture f({u"list:today"_qs});
    f.View.Remembered = u"list:inbox"_qs;
    // The key shown equals the one already remembered, so nothing is written, even though the
    // rebuild goes through a full selection.
    f.Navigation.Rebuild(u"list:inbox"_qs);
    EXPECT_EQ(f.View.Saves, 0);

    f.Navigation.Rebuild(u"list:today"_qs);
    f.Navigation.Rebuild(u"list:today"_qs); // every settled write shows the key again
    EXPECT_EQ(f.View.Saves, 1);
    EXPECT_EQ(f.View.Remembered, std::optional<QString>(u"list:today"_qs));

    // A failing save reaches the caller.
    f.View.FailSave = true;
    // The Inbox differs from the remembered list:today, so a save is attempted. Selecting Today
    // here would skip the save and throw nothing.
    EXPECT_THROW(f.Navigation.Select(u"list:inbox"_qs), Quillmere::Foundation::IOException);
}

TEST(ShellNavigation, StartSelectsTheRememberedKeyOrTheInbox)
{
    const struct {
        QString remembered;
        QString current;
        bool settingsPage;
    } cases[] = {
        {u"list:today"_qs, u"list:today"_qs, false},
        {u"project:deleted"_qs, u"list:inbox"_qs, false},
        {u"settings"_qs, u"settings"_qs, true},
        {u"view:deadlines"_qs, u"view:deadlines"_qs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        Fixture f({u"list:today"_qs});
        f.View.Remembered = c.remembered;
        f.Navigation.Rebuild(c.remembered);
        EXPECT_EQ(f.Navigation.CurrentKey(), c.current);
        EXPECT_EQ(f.View.Log.contains(u"SettingsPage"_qs), c.settingsPage);
        EXPECT_FALSE(f.Navigation.Rebuilding());
        // A rebuild brackets its work: phases recorded by the selection inside it fall between
        // these two, also when the remembered key was replaced by the Inbox or led to the settings
        // page.
        EXPECT_EQ(f.View.Phases.first(), u"Rebuild.Begin"_qs);
        EXPECT_EQ(f.View.Phases.last(), u"Rebuild.Selected"_qs);
    }
}

TEST(ShellNavigation, ACreatedProjectIsSelectedByTheRebuildAfterItsWriteWithItsTitleEdit)
{
    Fixture f({u"area:a1"_qs});
    f.Navigation.Select(u"area:a1"_qs);
    // The area's menu created a project; its row exists once the write has run.
    f.Navigation.ExpectList(u"project:new"_qs, true);
    f.View.Rows.insert(u"project:new"_qs);
    f.View.Log.clear();
    f.View.Revealed.clear();

    // Reporting the write triggers the rebuild itself. The new key is passed to the fill as the
    // one to expand, and the title edit comes last, after the header and the list it belongs to
    // are in place. Both expectations are used up by this call.
    f.Navigation.ListWritten(u"project:new"_qs, true);
    EXPECT_EQ(f.View.Log,
              (QStringList{u"ObserveToday"_qs, u"Fill project:new"_qs, u"Header project:new project|new changed=1"_qs,
                           u"Rebind project|new"_qs, u"ListArea"_qs, u"TitleEdit"_qs}));
    EXPECT_EQ(f.View.Revealed, QStringList{u"project:new"_qs});
    EXPECT_FALSE(f.Navigation.PendingKey());
    EXPECT_FALSE(f.Navigation.RenameKey());

    // The writer's own refresh that follows neither expands nor edits again, nor scrolls the sidebar.
    f.View.Log.clear();
    // With nothing pending, RebuildKey is the current key again, project:new. Revealed was not
    // emptied before this call, so the single entry checked below shows that the refresh added
    // none.
    f.Navigation.Rebuild(f.Navigation.RebuildKey());
    EXPECT_EQ(f.View.Log, (QStringList{u"ObserveToday"_qs, u"Fill -"_qs, u"Header project:new project|new changed=0"_qs,
                                       u"ListArea"_qs}));
    EXPECT_EQ(f.View.Revealed, QStringList{u"project:new"_qs});
}

// Rebuilds that earlier writes queued may run between the command and its own write: they keep the list
// shown and the expected key. Once the write has run the list is selected, or given up when it has no row
// or the write failed, or when the user went elsewhere first; its title edit opens at most once, never on
// a later visit.
TEST(ShellNavigation, AnExpectedListWaitsForItsWriteThroughEveryRebuildAndIsThenSelectedOrGivenUp)
{
    const QString key = u"project:new"_qs;
    struct Case {
        const char* name;
        bool rename;
        bool rowBefore;                          // the row exists before the write (a moved project)
        bool rowAfter;                           // the row exists after it
        bool ran;                                // the write ran (false: it failed)
        std::function<void(Fixture&)> meanwhile; // what the user does before the write runs
        QString shown;                           // the list shown at the end
        bool titleEdit;
    };
    const auto nothing = [](Fixture&) {};
    const Case cases[] = {
        {"a new project", true, false, true, true, nothing, key, true},
        {"a new area", false, false, true, true, nothing, key, false},
        {"a moved project, its row there before", false, true, true, true, nothing, key, false},
        {"the write ran and made no row", true, false, false, true, nothing, u"area:a1"_qs, false},
        {"the write failed", true, false, false, false, nothing, u"area:a1"_qs, false},
        {"the user went to Today first", true, false, true, true,
         [](Fixture& f) { f.Navigation.Select(u"list:today"_qs); }, u"list:today"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f({u"area:a1"_qs, u"list:today"_qs});
        if (c.rowBefore)
            f.View.Rows.insert(key);
        f.Navigation.Select(u"area:a1"_qs);
        f.Navigation.ExpectList(key, c.rename);
        c.meanwhile(f);
        // Read after the user's step: it is area:a1 in all cases except the last, where Today was
        // selected.
        const QString before = f.Navigation.CurrentKey();
        // Selecting another list gives up the expectation, so this is false when the user went to
        // Today. The checks below use it to tell that case from those where ListWritten still has
        // something to settle.
        const bool stillExpected = f.Navigation.PendingKey().has_value();
        f.View.Log.clear();
        f.View.Revealed.clear();

        // Two writes settled before this one: their refreshes keep the list shown.
        for (int i = 0; i < 2; ++i)
            f.Navigation.Rebuild(f.Navigation.RebuildKey());
        // This holds even for the moved project, whose row is there already: a row alone does not
        // end the wait, only the report of the write does.
        EXPECT_EQ(f.Navigation.CurrentKey(), before);
        EXPECT_EQ(f.Navigation.PendingKey().has_value(), stillExpected);
        EXPECT_FALSE(f.View.Log.contains(u"TitleEdit"_qs));
        EXPECT_TRUE(f.View.Revealed.isEmpty());

        // Its own write runs.
        if (c.rowAfter)
            f.View.Rows.insert(key);
        else
            f.View.Rows.remove(key);
        f.View.Log.clear();
        // When the write ran but made no row, the rebuild stays on area:a1. That differs from
        // selecting a key without a row, which would show the Inbox.
        f.Navigation.ListWritten(key, c.ran);
        EXPECT_EQ(f.Navigation.CurrentKey(), c.shown);
        EXPECT_EQ(f.View.Log.count(u"TitleEdit"_qs), c.titleEdit ? 1 : 0);
        EXPECT_EQ(f.View.Revealed, c.shown == key ? QStringList{key} : QStringList{});
        EXPECT_FALSE(f.Navigation.PendingKey());
        EXPECT_FALSE(f.Navigation.RenameKey());
        // Given up without a rebuild of its own when the write failed or the user had gone elsewhere.
        EXPECT_EQ(f.View.Log.isEmpty(), !c.ran || !stillExpected);

        // The writer's refresh after it, and later visits: the list shown stays, no title edit opens.
        f.View.Rows.insert(key);
        f.View.Log.clear();
        // The row exists now in every case, even where the write failed, so an expectation that
        // had survived would show itself here by selecting project:new or opening its title edit.
        f.Navigation.Rebuild(f.Navigation.RebuildKey());
        EXPECT_EQ(f.Navigation.CurrentKey(), c.shown);
        f.Navigation.Select(u"list:inbox"_qs);
        f.Navigation.Select(key);
        f.Navigation.Rebuild(f.Navigation.RebuildKey());
        EXPECT_EQ(f.Navigation.CurrentKey(), key);
        // The log has been collecting since before the refresh, so this covers that refresh, both
        // selections and the last rebuild together.
        EXPECT_FALSE(f.View.Log.contains(u"TitleEdit"_qs)) << f.View.Log.join(u" / "_qs).toStdString();
    }
}

// A command that selects a list scrolls the sidebar to its row; a refresh after a write and a row the user
// picked in the sidebar leave the sidebar where it is.
TEST(ShellNavigation, CommandsRevealTheSelectedRowRefreshesAndPickedRowsDoNot)
{
    Fixture f({u"list:today"_qs, u"project:p1"_qs, u"project:p2"_qs});
    // The steps share one fixture and build on each other, so their order matters. Picking
    // project:p2 pushes project:p1, which is why the "back" step after it reveals project:p1.
    const struct {
        const char* name;
        std::function<void()> step;
        QStringList revealed;
    } steps[] = {
        {"a selection", [&] { f.Navigation.Select(u"project:p1"_qs); }, {u"project:p1"_qs}},
        {"the same list again", [&] { f.Navigation.Select(u"project:p1"_qs); }, {u"project:p1"_qs}},
        {"a refresh", [&] { f.Navigation.Rebuild(f.Navigation.RebuildKey()); }, {}},
        {"a row picked in the sidebar", [&] { f.Navigation.SelectPicked(u"project:p2"_qs); }, {}},
        {"back", [&] { f.Navigation.GoBack(); }, {u"project:p1"_qs}},
        {"Ctrl+2", [&] { f.Navigation.SelectShortcutList(1); }, {u"list:today"_qs}},
        {"a list gone (the Inbox instead)", [&] { f.Navigation.Select(u"project:gone"_qs); }, {u"list:inbox"_qs}},
        {"a temporary list", [&] { f.Navigation.Select(u"tag:t1"_qs); }, {}},
        {"the settings", [&] { f.Navigation.Select(u"settings"_qs); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the reveals are reset between steps; the current key, the bound key and the back
        // stack carry over.
        f.View.Revealed.clear();
        step.step();
        EXPECT_EQ(f.View.Revealed, step.revealed);
    }
}

TEST(ShellNavigation, SelectionEventsDuringARefillAreIgnoredAndTheFlagsAlwaysClear)
{
    Fixture f({u"list:today"_qs, u"list:trash"_qs});
    f.Navigation.Select(u"list:today"_qs);
    f.View.SelectDuringFill = true;
    f.View.Phases.clear();
    f.Navigation.Rebuild(u"list:today"_qs);
    EXPECT_EQ(f.Navigation.CurrentKey(), u"list:today"_qs);
    EXPECT_TRUE(f.Navigation.BackStack().isEmpty());
    // The event did arrive and was recorded with rebuilding=True, which proves the refill really
    // raised it. It was then dropped: no settings page was shown and the key stayed on list:today.
    EXPECT_TRUE(f.View.Phases.contains(u"Sidebar.Selection settings=True; rebuilding=True"_qs));
    EXPECT_FALSE(f.View.Log.contains(u"SettingsPage"_qs));

    f.View.SelectDuringFill = false;
    f.View.FailFill = true;
    f.Navigation.ExpectList(u"list:trash"_qs, false);
    // The fill throws in the middle of the rebuild and the error reaches the caller. The flag has
    // to be cleared on that path too, or later selection events would go on being ignored as part
    // of a rebuild.
    EXPECT_THROW(f.Navigation.Rebuild(u"list:trash"_qs), std::runtime_error);
    EXPECT_FALSE(f.Navigation.Rebuilding());
    f.View.FailFill = false;

    // A failing save inside GoBack still clears GoingBack.
    f.Navigation.Select(u"list:trash"_qs);
    // Switched on only after Trash was selected, since that selection saves its own key. GoBack
    // then returns to list:today, which differs from the remembered list:trash, so it attempts the
    // save that fails.
    f.View.FailSave = true;
    EXPECT_THROW(f.Navigation.GoBack(), Quillmere::Foundation::IOException);
    EXPECT_FALSE(f.Navigation.GoingBack());
}
