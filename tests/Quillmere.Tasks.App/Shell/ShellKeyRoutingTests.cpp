/*
 * Sends key presses to a shown shell page and checks where focus lands, which list is current and,
 * for the notes box, what the store holds. The tests write their to-dos, projects and areas
 * through the fixture, show the page, put focus on a known widget, press keys and then ask the
 * page's region navigation which region holds the focus widget. Two tests also read the key trace,
 * to tell a key that was handled from one that merely had no visible effect. The header tests are
 * driven by tables: Fill supplies the data, a list is selected, Start places the keyboard, and
 * Misplaced judges the landing after a key. Selection has to come before Start, because the rows
 * and header stops it focuses belong to the selected list.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellRegionNavigation.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Keyboard;
using Quillmere::Navigation::KeyState;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;
using Region = ShellFocusRegion;

namespace {

// The shell page in a window registered with the key dispatcher, and where focus stands among its regions.
class ShellKeysTest : public Quillmere::Testing::ShownShellFixture {
protected:
    // Looks the navigation up from the fixture's page on every call instead of keeping a
    // reference, so tests call it only after Show().
    ShellRegionNavigation& Regions() { return ShellCursorNavigation::Of(page)->Regions(); }
    // Reads the application's focus widget at the moment of the call. A region needed for a later
    // comparison must be stored before the next key press.
    Region FocusRegion() { return Regions().RegionOf(QApplication::focusWidget()); }
};

// Where the keyboard stands after a key in the header's walks: one of the header's stops (found by the
// name the header gives it), the first row of the list, the list region, or the settings entry.
enum class At { TitleEditor, NotesBox, NotesEnd, ListMenuButton, FirstRow, List, Settings };

// Words for the failure text built by Misplaced. The switch has no default, so compilers that
// check enum switches can point out a new At value without a case; the "?" covers a value outside
// the enumerators.
const char* Name(At at)
{
    switch (at) {
    case At::TitleEditor:
        return "title editor";
    case At::NotesBox:
        return "notes box";
    case At::NotesEnd:
        return "notes box, caret at the end";
    case At::ListMenuButton:
        return "list menu button";
    case At::FirstRow:
        return "first row";
    case At::List:
        return "list";
    case At::Settings:
        return "settings entry";
    }
    return "?";
}

// One step of a walk: the key to press and the place the keyboard must stand right after it, so a
// wrong landing is tied to a single key.
struct HeaderKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    At Lands;
};

// Where a walk starts: in the title edit, on the list's first row, or on the list's sidebar row.
enum class From { TitleEdit, FirstRow, SidebarRow };

// ListKey is selected first, then Start places the keyboard, then Keys are pressed in order. Each
// key acts from where the one before it left the focus, so the order of the entries is part of the
// test.
struct HeaderWalk {
    const char* Name;
    QString ListKey;
    From Start;
    std::vector<HeaderKey> Keys;
};

// A project with notes (two lines) and one to-do, an area with one to-do of its own; the header shows
// the project's notes box and neither the search field nor a tag filter.
class HeaderStopsTest : public ShellKeysTest {
protected:
    static constexpr Qt::KeyboardModifiers Plain = Qt::NoModifier;
    static constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

    // Both the project and the area get a to-do because walks starting on the first row need a row
    // to focus in either list.
    void Fill()
    {
        Project(u"p1"_qs, u"Garden"_qs);
        // Two lines of notes make the caret position matter: the end of the text is on another
        // line than its start, which the NotesEnd landing relies on.
        Set(u"project"_qs, u"p1"_qs, u"notes"_qs, Text(u"Seeds\nWater"_qs));
        Todo(u"t1"_qs, u"Dig"_qs, std::nullopt, std::nullopt, u"p1"_qs);
        Area(u"a1"_qs, u"Home"_qs);
        // t2 belongs directly to area a1 and to no project, so its title and placement are written
        // as separate fields, together in one Write.
        Write({{u"todo"_qs, u"t2"_qs, u"title"_qs, Text(u"Sweep"_qs)},
               {u"todo"_qs, u"t2"_qs, u"placement"_qs,
                Quillmere::Tasks::Sync::Client::FieldJson::Of(
                    Quillmere::Tasks::Sync::Client::TodoPlacement{std::nullopt, std::nullopt, u"a1"_qs, u"M"_qs})}});
    }
    // Searches the header's descendants by object name and gives null when there is no such
    // widget. Callers that compare the result with the focus widget must rule out null first, or a
    // missing widget would match missing focus.
    QWidget* HeaderWidget(const char* name) const { return page->Header()->findChild<QWidget*>(QLatin1String(name)); }
    QObject* FirstRow() const
    {
        const QList<QObject*> rows = page->TodoList()->Items().Rows();
        for (QObject* row : rows)
            if (qobject_cast<TodoItem*>(row))
                return row;
        return nullptr;
    }
    // Returns void because gtest's fatal assertions compile only in functions that do. The page
    // must already show the wanted list.
    void Start(From from)
    {
        switch (from) {
        case From::TitleEdit:
            ASSERT_TRUE(page->Header()->BeginTitleEdit());
            break;
        case From::FirstRow:
            ASSERT_TRUE(page->TodoList()->FocusFirstRow());
            break;
        case From::SidebarRow:
            // The selected sidebar item is the row of the list just opened, so an F6 pressed next
            // sets out from the sidebar region.
            page->SidebarList()->SelectedItem()->setFocus(Qt::OtherFocusReason);
            break;
        }
        // Lets queued events run before the first key of the walk is pressed.
        QCoreApplication::processEvents();
    }
    // Why the keyboard does not stand where it should; empty when it does.
    std::string Misplaced(At at)
    {
        QWidget* focus = QApplication::focusWidget();
        // Describes the actual focus up front, by class and object name, so every case can share
        // the one message at the end.
        const std::string on =
            focus ? std::string(focus->metaObject()->className()) + " " + focus->objectName().toStdString()
                  : std::string("nothing");
        bool right = false;
        switch (at) {
        case At::TitleEditor:
            // Focus in the editor is not enough; the header must also report that a title edit is
            // open.
            right = focus && focus == HeaderWidget(ShellHeader::TitleEditorName) && page->Header()->IsEditingTitle();
            break;
        case At::NotesBox:
            right = focus && focus == HeaderWidget(ShellHeader::ProjectNotesBoxName);
            break;
        case At::NotesEnd: {
            // The caret must be at the very end and the box editable, since text typed next is
            // expected to be appended to the notes.
            auto* notes = qobject_cast<Controls::NotesTextBox*>(HeaderWidget(ShellHeader::ProjectNotesBoxName));
            right = focus && focus == notes && notes->textCursor().atEnd() && !notes->isReadOnly();
            break;
        }
        case At::ListMenuButton:
            right = focus && focus == HeaderWidget(ShellHeader::ListMenuButtonName);
            break;
        case At::FirstRow: {
            // A focus widget that is not a row container casts to null and fails here, so a null
            // FirstRow() cannot count as a match.
            auto* container = qobject_cast<Views::RowContainer*>(focus);
            right = container && container->Row() == FirstRow();
            break;
        }
        case At::List:
            // Here and for the settings entry, focus on any widget of the region is accepted, not
            // one particular control.
            right = Regions().RegionOf(focus) == Region::List;
            break;
        case At::Settings:
            right = Regions().RegionOf(focus) == Region::Settings;
            break;
        }
        // Returning text instead of a bool lets the caller compare with an empty string and have
        // gtest print the reason. With no focus widget and At::FirstRow it reads "expected the
        // first row, focus is on nothing".
        return right ? std::string() : std::string("expected the ") + Name(at) + ", focus is on " + on;
    }
};

} // namespace

TEST_F(ShellKeysTest, GivenTheInboxShowsThreeTodosWhenIPressF6TwiceThenFocusIsInTheList)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    InboxTodo(u"t2"_qs, u"Two"_qs);
    InboxTodo(u"t3"_qs, u"Three"_qs);
    ShellPage& shell = Show();
    ASSERT_EQ(shell.TodoList()->Items().Rows().size(), 3);
    // start in the list's last region neighbour: the actions bar, two F6 steps before the list
    // (Actions -> Sidebar -> Header) when the header has a stop, else one region more
    shell.SidebarList()->InboxItem()->setFocus();
    ASSERT_EQ(FocusRegion(), Region::Sidebar);

    Press(Qt::Key_F6);
    const Region first = FocusRegion();
    EXPECT_NE(first, Region::Sidebar);
    // The second press happens only if the first one stopped short of the list, so the test holds
    // with or without a header stop in between.
    if (first != Region::List)
        Press(Qt::Key_F6);
    EXPECT_EQ(FocusRegion(), Region::List);
    EXPECT_TRUE(Regions().FocusIsInList());
    // The first F6 was pressed in the sidebar, hence "owner Sidebar". The filter keeps trace
    // entries containing this text, so one match is enough.
    EXPECT_FALSE(Trace()
                     .filter(u"Navigation key F6 at Preview: owner Sidebar, recipient Region, command NextRegion, "
                             "handled True"_qs)
                     .isEmpty());
}

TEST_F(ShellKeysTest, F6CyclesTheAvailableRegionsSkippingTheClosedSidebarSettingsAndTagFilter)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    const QList<Region> available = Regions().AvailableRegions();
    EXPECT_TRUE(available.contains(Region::Sidebar));
    EXPECT_TRUE(available.contains(Region::List));
    EXPECT_TRUE(available.contains(Region::Settings));
    EXPECT_FALSE(available.contains(Region::Card));

    ASSERT_TRUE(shell.TodoList()->FocusHome(u"test"_qs));
    QList<Region> visited;
    // Notes the region after each of eight presses. The checks below ask only whether a region was
    // visited, not in which order or how often.
    for (int i = 0; i < 8; ++i) {
        Press(Qt::Key_F6);
        visited << FocusRegion();
    }
    EXPECT_TRUE(visited.contains(Region::Sidebar));
    // Settings was reported as available above, yet F6 must pass it by; being available and being
    // part of the F6 cycle are different things.
    EXPECT_FALSE(visited.contains(Region::Settings));
    EXPECT_FALSE(visited.contains(Region::TagFilter));
    EXPECT_FALSE(visited.contains(Region::None));

    // Shift+F6 goes back where F6 came from
    const Region before = FocusRegion();
    Press(Qt::Key_F6);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(FocusRegion(), before);

    shell.SetPaneOpen(false);
    EXPECT_FALSE(Regions().AvailableRegions().contains(Region::Sidebar));
    ASSERT_TRUE(shell.TodoList()->FocusHome(u"test"_qs));
    // The first round visited the sidebar, so its record must be dropped before checking that the
    // closed pane is skipped.
    visited.clear();
    for (int i = 0; i < 8; ++i) {
        Press(Qt::Key_F6);
        visited << FocusRegion();
    }
    EXPECT_FALSE(visited.contains(Region::Sidebar));
    EXPECT_TRUE(visited.contains(Region::List));
}

TEST_F(ShellKeysTest, TabReachesTheSettingsEntryAndTheHeaderStopsKeepTheirOrder)
{
    ShellPage& shell = Show();
    // The casts below turn the controls into QWidget pointers, the list's element type. indexOf
    // gives -1 for a control that is not a stop, so the order is compared only when both are
    // present.
    const QList<QWidget*> stops = Regions().HeaderStops();
    // the search field stands before the list menu button whenever both show
    const int search = static_cast<int>(stops.indexOf(static_cast<QWidget*>(shell.Header()->SearchBox())));
    const int menu = static_cast<int>(stops.indexOf(static_cast<QWidget*>(shell.Header()->ListMenuButton())));
    if (search >= 0 && menu >= 0) {
        EXPECT_LT(search, menu);
    }
    for (QWidget* stop : stops)
        EXPECT_TRUE(ShellRegionNavigation::Visible(stop));

    shell.SidebarList()->InboxItem()->setFocus();
    QList<Region> visited;
    for (int i = 0; i < 10; ++i) {
        Press(Qt::Key_Tab);
        visited << FocusRegion();
    }
    // Unlike F6 in the test above, Tab does stop at the settings entry.
    EXPECT_TRUE(visited.contains(Region::Settings));
    EXPECT_TRUE(visited.contains(Region::List));
}

TEST_F(ShellKeysTest, TabEscAndThePageAndArrowKeysClearCardGoneAndOtherKeysDoNot)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    Views::TodoListView* list = shell.TodoList();
    const Qt::Key clearing[] = {Qt::Key_Tab,  Qt::Key_Escape, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,
                                Qt::Key_Home, Qt::Key_Left,   Qt::Key_Up,     Qt::Key_Right,    Qt::Key_Down};
    for (Qt::Key key : clearing) {
        // Focus and the flag are set afresh for each key, because the previous key has cleared the
        // flag and may have moved focus.
        ASSERT_TRUE(list->FocusHome(u"test"_qs));
        list->SetCardGone(true);
        Press(key);
        EXPECT_FALSE(list->CardGone()) << key;
    }
    ASSERT_TRUE(list->FocusHome(u"test"_qs));
    list->SetCardGone(true);
    // F7 stands for the keys outside the clearing set: the flag must survive it.
    Press(Qt::Key_F7);
    EXPECT_TRUE(list->CardGone());

    // a click anywhere on the page re-enables Space
    QTest::mouseClick(shell.Header(), Qt::LeftButton);
    EXPECT_FALSE(list->CardGone());
}

TEST_F(ShellKeysTest, UpOnTheFirstSidebarItemIsSwallowed)
{
    ShellPage& shell = Show();
    SidebarItem* first = shell.SidebarList()->VisibleSidebarItems().first();
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    Press(Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());
    // Focus staying on the first item would also be seen if the key had gone nowhere. The trace
    // entry shows that the navigation took Up and marked it handled.
    EXPECT_FALSE(
        Trace()
            .filter(u"Navigation key Up at Preview: owner Sidebar, recipient Region, command FocusUp, handled True"_qs)
            .isEmpty());
}

TEST_F(ShellKeysTest, RightExpandsACollapsedAreaAndLeftCollapsesIt)
{
    Area(u"a1"_qs, u"Home"_qs, u"a1"_qs);
    // Placed in a1, the project gives the area's sidebar row a child, without which there would be
    // nothing to expand.
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"a1"_qs);
    ShellPage& shell = Show();
    SidebarItem* area = shell.SidebarList()->ItemOf(u"area:a1"_qs);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->HasChildren());
    // Collapsed explicitly, so that the expansion checked next can only come from Right.
    area->SetIsExpanded(false);
    area->setFocus();
    Press(Qt::Key_Right);
    EXPECT_TRUE(area->IsExpanded());
    EXPECT_TRUE(area->hasFocus());
    Press(Qt::Key_Left);
    EXPECT_FALSE(area->IsExpanded());
}

TEST_F(ShellKeysTest, LeftInAProjectListOpensItsAreaAndWithoutAnAreaGoesToTheSidebar)
{
    Area(u"a1"_qs, u"Home"_qs, u"a1"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"a1"_qs);
    // The counterpart to p1: a project without an area, so Left has no parent list to open.
    Project(u"p2"_qs, u"Loose"_qs, std::nullopt, u"a2"_qs);
    Todo(u"t1"_qs, u"Dig"_qs, std::nullopt, std::nullopt, u"p1"_qs);
    Todo(u"t2"_qs, u"Free"_qs, std::nullopt, std::nullopt, u"p2"_qs);
    ShellPage& shell = Show();

    shell.Select(u"project:p1"_qs);
    ASSERT_EQ(shell.CurrentKey(), u"project:p1"_qs);
    ASSERT_TRUE(shell.TodoList()->FocusFirstRow());
    Press(Qt::Key_Left);
    EXPECT_EQ(shell.CurrentKey(), u"area:a1"_qs);

    shell.Select(u"project:p2"_qs);
    ASSERT_TRUE(shell.TodoList()->FocusFirstRow());
    Press(Qt::Key_Left);
    // The list stays the same here; only the keyboard moves, to the sidebar.
    EXPECT_EQ(shell.CurrentKey(), u"project:p2"_qs);
    EXPECT_EQ(FocusRegion(), Region::Sidebar);
}

TEST_F(ShellKeysTest, AfterDisposalKeysPassUntouched)
{
    InboxTodo(u"t1"_qs, u"One"_qs);
    ShellPage& shell = Show();
    // Suspending the page also disposes its cursor navigation. F6 normally leaves the sidebar, so
    // focus staying there shows that the key is no longer acted on.
    shell.SuspendForRestore();
    EXPECT_TRUE(ShellCursorNavigation::Of(&shell)->IsDisposed());
    shell.SidebarList()->InboxItem()->setFocus();
    Press(Qt::Key_F6);
    EXPECT_EQ(FocusRegion(), Region::Sidebar);
}

// Tab and Shift+Tab walk the header's stops in their order (title editor, notes box, list menu button;
// the search field shows on search lists only) and then leave for the next region; F6 enters the
// header at the title edit, one Tab before the notes; Up on the list's first row goes to the end of a
// project's notes (an area has none: its title edit) and Down from their last line comes back.
TEST_F(HeaderStopsTest, TheHeaderStopsAreWalkedInTheirOrderFromEveryWayIn)
{
    // Read each walk as a chain. In "project, F6", F6 goes from the sidebar to the title editor,
    // Tab to the notes box, F6 from there straight to the list without stopping at the menu
    // button, and Shift+F6 back to the title editor rather than the notes box.
    const HeaderWalk walks[] = {
        {"project, Tab",
         u"project:p1"_qs,
         From::TitleEdit,
         {{Qt::Key_Tab, Plain, At::NotesBox},
          {Qt::Key_Tab, Plain, At::ListMenuButton},
          {Qt::Key_Tab, Plain, At::List}}},
        {"area, Tab",
         u"area:a1"_qs,
         From::TitleEdit,
         {{Qt::Key_Tab, Plain, At::ListMenuButton}, {Qt::Key_Tab, Plain, At::List}}},
        {"project, Shift+Tab",
         u"project:p1"_qs,
         From::FirstRow,
         {{Qt::Key_Tab, Shift, At::ListMenuButton},
          {Qt::Key_Tab, Shift, At::NotesBox},
          {Qt::Key_Tab, Shift, At::TitleEditor},
          {Qt::Key_Tab, Shift, At::Settings}}},
        {"area, Shift+Tab",
         u"area:a1"_qs,
         From::FirstRow,
         {{Qt::Key_Tab, Shift, At::ListMenuButton},
          {Qt::Key_Tab, Shift, At::TitleEditor},
          {Qt::Key_Tab, Shift, At::Settings}}},
        {"project, F6",
         u"project:p1"_qs,
         From::SidebarRow,
         {{Qt::Key_F6, Plain, At::TitleEditor},
          {Qt::Key_Tab, Plain, At::NotesBox},
          {Qt::Key_F6, Plain, At::List},
          {Qt::Key_F6, Shift, At::TitleEditor}}},
        {"area, F6",
         u"area:a1"_qs,
         From::SidebarRow,
         {{Qt::Key_F6, Plain, At::TitleEditor},
          {Qt::Key_Tab, Plain, At::ListMenuButton},
          {Qt::Key_F6, Plain, At::List},
          {Qt::Key_F6, Shift, At::TitleEditor}}},
        {"project, Up from the first row",
         u"project:p1"_qs,
         From::FirstRow,
         {{Qt::Key_Up, Plain, At::NotesEnd}, {Qt::Key_Down, Plain, At::FirstRow}}},
        {"area, Up from the first row",
         u"area:a1"_qs,
         From::FirstRow,
         {{Qt::Key_Up, Plain, At::TitleEditor}, {Qt::Key_Down, Plain, At::FirstRow}}},
    };
    Fill();
    Show();
    for (const HeaderWalk& walk : walks) {
        SCOPED_TRACE(walk.Name);
        page->Select(walk.ListKey);
        QCoreApplication::processEvents();
        ASSERT_EQ(page->CurrentKey(), walk.ListKey);
        // Checked before Start, since a list without a to-do would make the FirstRow landings
        // meaningless.
        ASSERT_NE(FirstRow(), nullptr);
        Start(walk.Start);
        int step = 0;
        for (const HeaderKey& key : walk.Keys) {
            ++step;
            Press(key.Key, key.Modifiers);
            const std::string misplaced = Misplaced(key.Lands);
            EXPECT_EQ(misplaced, std::string()) << "after key " << step;
            // Later keys assume this landing, so after one miss the rest of the walk would only
            // report follow-on failures. The other walks still run.
            if (!misplaced.empty())
                break;
        }
        // the next walk starts from a header without an open title edit
        page->Header()->CancelTitleEdit();
        // Takes the keyboard out of the header before the next list is selected.
        ASSERT_TRUE(page->TodoList()->FocusFirstRow());
        Settle();
    }
}

// Notes typed into the header's notes box, reached by Tab from the title edit or by Up from the list,
// are the project's notes once the keyboard leaves the box; the title stays as it was.
TEST_F(HeaderStopsTest, NotesTypedWhereTheKeysLandAreTheProjectsNotes)
{
    // In enters the notes box and Out leaves it. Typed is what the keys add, Stored the complete
    // notes expected afterwards; the two differ when the box already held text.
    struct Typing {
        const char* Name;
        From Start;
        Qt::Key In;
        Qt::Key Out;
        QString Typed;
        QString Stored;
    };
    // In the second case the notes start as "Seeds\nWater" and " and bulbs" is typed, giving
    // "Seeds\nWater and bulbs". That result depends on Up placing the caret at the end of the
    // text.
    const Typing typings[] = {
        {"Tab from the title edit, Tab on", From::TitleEdit, Qt::Key_Tab, Qt::Key_Tab, u"Bulbs"_qs, u"Bulbs"_qs},
        {"Up from the first row, Down back", From::FirstRow, Qt::Key_Up, Qt::Key_Down, u" and bulbs"_qs,
         u"Seeds\nWater and bulbs"_qs},
    };
    Fill();
    Show();
    for (const Typing& typing : typings) {
        SCOPED_TRACE(typing.Name);
        // Both cases write to the same project, so its notes are reset each time. The Tab case
        // starts with empty notes, which makes the stored text equal the typed text wherever the
        // caret lands.
        Set(u"project"_qs, u"p1"_qs, u"notes"_qs,
            Text(typing.Start == From::TitleEdit ? QString() : u"Seeds\nWater"_qs));
        page->Select(u"project:p1"_qs);
        Settle();
        Start(typing.Start);
        Press(typing.In);
        ASSERT_EQ(Misplaced(typing.Start == From::TitleEdit ? At::NotesBox : At::NotesEnd), std::string());
        Type(typing.Typed);
        Press(typing.Out);
        // Leaving the box is what makes the typed text the project's notes, so this is checked
        // before the store is read.
        EXPECT_NE(QApplication::focusWidget(), HeaderWidget(ShellHeader::ProjectNotesBoxName));
        Settle();
        const auto projects = AppData::Store()->ProjectsById();
        const auto stored = projects.find(u"p1"_qs);
        ASSERT_NE(stored, projects.end());
        // Absent notes are read as an empty string, so a lost edit shows up as a plain text
        // difference.
        EXPECT_EQ(stored->Notes.value_or(QString()), typing.Stored);
        // The Tab case passes through an open title edit, which must not alter the title on the
        // way.
        EXPECT_EQ(stored->Title, std::optional<QString>(u"Garden"_qs));
        // the list goes and comes back with the stored notes
        page->Select(u"list:inbox"_qs);
        // With the Inbox shown, the next case's Select really switches to the project again
        // instead of finding it already current.
        Settle();
    }
}
