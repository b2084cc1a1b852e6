/*
 * Drives a ShellPage against the application's store and checks what its header does with titles,
 * project notes, confirmation dialogs, shortcuts, focus, layout and the list menu. A test seeds
 * entities, selects a key such as "project:p1", acts through key events or direct header calls,
 * then compares the widgets with the stored rows. Store and writer are shared through AppData, so
 * the helpers flush the writer before they read, and writes are counted as the difference between
 * two readings. Dialog answers are scripted and must be installed on the page before the action
 * that asks. Tests of focus, painting or geometry show the window and let events run before they
 * measure.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ScriptedDialogs;
using Quillmere::Testing::ShellFixture;
using Result = Controls::ContentDialogResult;

namespace {

class ShellHeaderTest : public ShellFixture {
protected:
    // Blocks until the writer's flush has finished, so that a read of the store right after it
    // sees the writes queued so far.
    static void Flush() { Quillmere::Foundation::Async::Await(AppData::Writer()->Flush()); }
    // Flushes first, so a write still in the queue is counted. Tests compare a reading before an
    // action with one after it, which keeps the seeding out of the result.
    static std::int64_t Pending()
    {
        Flush();
        return AppData::Store()->PendingCount();
    }
    // Looks among the projects by id first and then in the logbook, so a project can still be read
    // back after it was completed or canceled. The result is empty when neither has the id;
    // callers that dereference it directly must pass a project they have seeded.
    static std::optional<Quillmere::Tasks::Sync::Client::ProjectRow> StoredProject(const QString& id)
    {
        Flush();
        const auto projects = AppData::Store()->ProjectsById();
        const auto found = projects.find(id);
        // The row is returned by value because the map it was found in is local to this call.
        if (found != projects.end())
            return *found;
        for (const auto& row : AppData::Store()->LogbookProjects())
            if (row.Id == id)
                return row;
        return std::nullopt;
    }
    // Reads the label and not the editor, so it tells what the header shows once an edit is over.
    static QString Title(const ShellPage& page) { return page.Header()->TitleText()->text(); }
};

} // namespace

TEST_F(ShellHeaderTest, TitleEditsWriteTheTrimmedTitleOnceAndNothingElse)
{
    // The stored text is expected both in the label and in the store; writes is how far the
    // pending count may rise between opening the editor and the end of the edit.
    struct Case {
        const char* name;
        QString typed;
        Qt::Key key;
        QString stored;
        int writes;
    };
    // Three spaces trim to nothing, so the old title comes back with 0 writes. The unchanged case
    // confirms with the keypad's Enter, which covers the second confirming key.
    const Case cases[] = {
        {"trimmed", u"  New  "_qs, Qt::Key_Return, u"New"_qs, 1},
        {"blank restores", u"   "_qs, Qt::Key_Return, u"Old"_qs, 0},
        {"unchanged", u"Old"_qs, Qt::Key_Enter, u"Old"_qs, 0},
        {"escape cancels", u"Other"_qs, Qt::Key_Escape, u"Old"_qs, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own project, p1 to p4, because the store lives on through the loop
        // and the first case leaves its project renamed to "New".
        const QString id = u"p"_qs + QString::number(++index);
        Project(id, u"Old"_qs);
        ShellPage page(time);
        page.Select(u"project:"_qs + id);
        ShellHeader* header = page.Header();
        // The rest of the case types into the editor, so it stops here if the shortcut did not
        // open one.
        ASSERT_TRUE(page.OnRenameAccelerator());
        EXPECT_TRUE(header->TitleText()->isHidden());
        EXPECT_FALSE(header->TitleEditor()->isHidden());
        EXPECT_EQ(header->TitleEditor()->text(), u"Old"_qs);
        // Position 3 is the length of "Old": the caret starts behind the last character.
        EXPECT_EQ(header->TitleEditor()->cursorPosition(), 3);
        // Taken with the editor already open, so the difference below covers just the typing and
        // the way the edit ends.
        const std::int64_t before = Pending();

        // With the caret at the end, typing without clearing would give "Old  New  " instead of
        // the text of the case.
        header->TitleEditor()->clear();
        QTest::keyClicks(header->TitleEditor(), c.typed);
        QTest::keyClick(header->TitleEditor(), c.key);
        // The editor losing focus afterwards finds the edit over.
        header->CommitTitleEdit();
        EXPECT_FALSE(header->IsEditingTitle());
        EXPECT_TRUE(header->TitleEditor()->isHidden());
        EXPECT_FALSE(header->TitleText()->isHidden());
        EXPECT_EQ(Title(page), c.stored);
        // Checked after the second commit: for "trimmed" the difference would be 2 if ending the
        // edit twice wrote twice.
        EXPECT_EQ(Pending() - before, c.writes);
        EXPECT_EQ(StoredProject(id)->Title, c.stored);
    }
}

TEST_F(ShellHeaderTest, ANavigationDuringTheEditWritesToTheFirstEntityOnly)
{
    Project(u"p1"_qs, u"One"_qs);
    Area(u"a1"_qs, u"Two"_qs);
    ShellPage page(time);
    page.Select(u"project:p1"_qs);
    ASSERT_TRUE(page.Header()->BeginTitleEdit());
    page.Header()->TitleEditor()->setText(u"Renamed"_qs);

    // Nothing commits the edit by hand here. Selecting another entity has to end it and store
    // "Renamed" under p1, the entity the edit began on.
    page.Select(u"area:a1"_qs);
    EXPECT_FALSE(page.Header()->IsEditingTitle());
    EXPECT_EQ(Title(page), u"Two"_qs);
    EXPECT_EQ(StoredProject(u"p1"_qs)->Title, u"Renamed"_qs);
    // The area must keep its own title; a commit that used the entity shown after the navigation
    // would have put "Renamed" here.
    const auto areas = AppData::Store()->Areas();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas.first().Title, u"Two"_qs);

    // An edit of an entity that is no longer shown writes nothing when it ends.
    ASSERT_TRUE(page.Header()->BeginTitleEdit());
    page.Header()->TitleEditor()->setText(u"Late"_qs);
    // Points the header at p1 directly while the edit still belongs to a1, so the edited and the
    // shown entity differ without a page navigation that would end the edit first.
    page.Header()->ShowControls(u"project"_qs, u"p1"_qs, std::nullopt, true);
    // Read after the header was switched, so the comparison measures the commit alone.
    const std::int64_t before = Pending();
    page.Header()->CommitTitleEdit();
    EXPECT_EQ(Pending(), before);
}

TEST_F(ShellHeaderTest, TitleEditStartsOnlyOnProjectsAreasAndPeopleInTheListArea)
{
    Person(u"c1"_qs, u"Ada"_qs);
    ShellPage page(time);
    // A new page starts on the inbox, which has no title to rename; the three checks below rely on
    // that.
    ASSERT_EQ(page.CurrentKey(), u"list:inbox"_qs);
    EXPECT_FALSE(page.Header()->BeginTitleEdit());
    EXPECT_FALSE(page.OnRenameAccelerator());
    EXPECT_TRUE(page.Header()->RenameItem()->isVisible() == false);

    page.Select(u"settings"_qs);
    ASSERT_EQ(page.CurrentKey(), u"settings"_qs);
    EXPECT_FALSE(page.Header()->BeginTitleEdit());

    page.Select(u"person:c1"_qs);
    EXPECT_TRUE(page.Header()->RenameItem()->isVisible());
    EXPECT_TRUE(page.Header()->BeginTitleEdit());
    page.Header()->TitleEditor()->setText(u"Ada L."_qs);
    page.Header()->CommitTitleEdit();
    Flush();
    // The renamed title reaches the sidebar and the header through a later refresh, so the test
    // waits for both instead of checking at once.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.SidebarList()->ItemOf(u"person:c1"_qs) != nullptr &&
                                                Title(page) == u"Ada L."_qs; }));
}

TEST_F(ShellHeaderTest, NotesAreKeptWhileEditedAndWrittenOnceOnLeaving)
{
    Project(u"p1"_qs, u"Garden"_qs);
    // The notes are stored before the page is built, so the box has to load them from the store.
    Set(u"project"_qs, u"p1"_qs, u"notes"_qs, Text(u"Seeds"_qs));
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    // Keyboard focus goes to the active window, so the focus checks below need this first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.Select(u"project:p1"_qs);
    ShellHeader* header = page.Header();
    Controls::NotesTextBox* box = header->ProjectNotesBox();
    ASSERT_FALSE(box->isHidden());
    EXPECT_EQ(header->ProjectNotesEditor().Text(), u"Seeds"_qs);
    EXPECT_EQ(header->NotesProjectId(), u"p1"_qs);

    box->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return box->hasFocus(); }));
    // Typed text goes in at the caret; from the end, "Seeds" becomes "Seeds and bulbs".
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, u" and bulbs"_qs);
    ASSERT_EQ(header->ProjectNotesEditor().Text(), u"Seeds and bulbs"_qs);

    // Another write settles and the page rebuilds: the box keeps what the user typed.
    InboxTodo(u"t1"_qs, u"Elsewhere"_qs);
    // The inbox badge reaching 1 is the sign that the page has taken in the other write. The
    // explicit rebuild after it repeats the refresh with the box still being edited.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.SidebarList()->InboxItem()->Badge() == 1; }));
    page.Rebuild(page.CurrentKey());
    EXPECT_EQ(header->ProjectNotesEditor().Text(), u"Seeds and bulbs"_qs);
    // Read after the inbox to-do was written, so that write is not counted with the notes.
    const std::int64_t before = Pending();

    // Leaving the project writes the notes once; the focus loss that comes with it writes nothing more.
    page.Select(u"list:inbox"_qs);
    // Both ways of ending a notes edit are called once more after the navigation. The count of 1
    // below holds only if they find nothing left to write.
    header->OnNotesLostFocus();
    header->CommitShownNotes();
    EXPECT_EQ(Pending() - before, 1);
    EXPECT_EQ(StoredProject(u"p1"_qs)->Notes, u"Seeds and bulbs"_qs);
    EXPECT_TRUE(box->isHidden());
    EXPECT_FALSE(header->NotesProjectId().has_value());
}

TEST_F(ShellHeaderTest, CompletingAProjectAsksWithTheCountOnlyWhenItHasOpenTodos)
{
    Project(u"p1"_qs, u"Full"_qs);
    // The ids serve as titles too. Three open to-dos in p1 give the count that the dialog has to
    // name.
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs})
        Todo(id, id, std::nullopt, std::nullopt, u"p1"_qs);
    Project(u"p2"_qs, u"Empty"_qs);
    ShellPage page(time);
    // Answers are used in order: the first dialog is dismissed with None, the second confirmed
    // with Primary.
    auto dialogs = std::make_shared<ScriptedDialogs>(QList<Result>{Result::None, Result::Primary});
    page.SetDialogs(dialogs);

    page.Select(u"project:p1"_qs);
    page.Header()->OnCompleteProject();
    ASSERT_EQ(dialogs->Asked.size(), 1);
    // Use this reference only until the next dialog is asked: another entry in Asked can move the
    // list's elements in memory.
    const Controls::ContentDialogRequest& asked = dialogs->Asked.first();
    EXPECT_EQ(asked.Title, Strings::Get(u"Project_CompleteTitle"_qs));
    EXPECT_EQ(asked.Content, Strings::Plural(u"Project_CompleteContent"_qs, 3));
    // The line above compares two lookups of the same text, which would also agree if the text
    // lacked the number. This one pins the count as the user reads it.
    EXPECT_TRUE(asked.Content.contains(u"3 open to-dos"_qs)) << asked.Content.toStdString();
    EXPECT_EQ(asked.PrimaryButtonText, Strings::Get(u"Project_CompleteConfirm"_qs));
    EXPECT_EQ(asked.CloseButtonText, Strings::Get(u"Dialog_Cancel"_qs));
    EXPECT_EQ(asked.DefaultButton, Controls::ContentDialogButton::Primary);
    // Dismissed: nothing written.
    EXPECT_EQ(StoredProject(u"p1"_qs)->Status, u"open"_qs);

    // Cancelling asks with the cancel texts; the primary answer writes.
    page.Header()->OnCancelProject();
    // The dismissed dialog left p1 open with its three to-dos, so canceling has to ask again.
    ASSERT_EQ(dialogs->Asked.size(), 2);
    EXPECT_EQ(dialogs->Asked[1].Title, Strings::Get(u"RowMenu_MarkCanceled"_qs));
    EXPECT_EQ(dialogs->Asked[1].PrimaryButtonText, Strings::Get(u"RowMenu_MarkCanceled"_qs));
    EXPECT_EQ(StoredProject(u"p1"_qs)->Status, u"canceled"_qs);

    // No open to-do: written at once, no dialog.
    page.Select(u"project:p2"_qs);
    page.Header()->OnCompleteProject();
    // Still 2, the dialogs asked for p1: the empty project was completed without a third.
    EXPECT_EQ(dialogs->Asked.size(), 2);
    EXPECT_EQ(StoredProject(u"p2"_qs)->Status, u"completed"_qs);
}

TEST_F(ShellHeaderTest, DeleteDialogsAskWithTheirKeysAndCancelAsDefault)
{
    Project(u"p1"_qs, u"Garden"_qs);
    Area(u"a1"_qs, u"Home"_qs);
    Person(u"c1"_qs, u"Ada"_qs);
    struct Case {
        QString key;
        QString title;
        QString content;
    };
    // The person's text is a plural with count 0, as this test seeds no to-dos.
    const Case cases[] = {
        {u"project:p1"_qs, Strings::Get(u"Project_DeleteTitle"_qs), Strings::Get(u"Project_DeleteContent"_qs)},
        {u"area:a1"_qs, Strings::Get(u"Area_DeleteTitle"_qs), Strings::Get(u"Area_DeleteContent"_qs)},
        {u"person:c1"_qs, Strings::Get(u"People_DeleteTitle"_qs), Strings::Plural(u"People_DeleteContent"_qs, 0)},
    };
    ShellPage page(time);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // A new script for each case starts with an empty Asked list, so the size and index checks
        // below need no offset.
        auto dialogs = std::make_shared<ScriptedDialogs>(QList<Result>{Result::None, Result::Primary});
        page.SetDialogs(dialogs);
        page.Select(c.key);
        ASSERT_EQ(page.CurrentKey(), c.key);
        const std::int64_t before = Pending();
        // The first request goes through the menu item and the second calls the handler directly,
        // so both routes are covered. The first is answered None and must leave the pending count
        // alone.
        page.Header()->DeleteListItem()->trigger();
        ASSERT_EQ(dialogs->Asked.size(), 1);
        EXPECT_EQ(dialogs->Asked[0].Title, c.title);
        EXPECT_EQ(dialogs->Asked[0].Content, c.content);
        EXPECT_EQ(dialogs->Asked[0].PrimaryButtonText, Strings::Get(u"Dialog_Delete"_qs));
        // Close is the default button, unlike the completion dialog, where it is Primary: a
        // deletion has to be chosen deliberately.
        EXPECT_EQ(dialogs->Asked[0].DefaultButton, Controls::ContentDialogButton::Close);
        EXPECT_EQ(Pending(), before);

        page.Header()->OnDeleteList();
        // Just a rise is required, so the test does not depend on how many writes one deletion
        // makes.
        EXPECT_GT(Pending(), before);
        // The rebuild after the write leaves the deleted list.
        EXPECT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == u"list:inbox"_qs; }));
    }
    EXPECT_TRUE(AppData::Store()->Areas().isEmpty());
}

namespace {

// Answers every dialog with a failure.
class FailingDialogs final : public Controls::IContentDialogService {
public:
    // Returns a future that already holds the exception instead of throwing from the call, so the
    // failure reaches the header the way a failed asynchronous dialog would.
    QFuture<Result> ShowAsync(QWidget*, const Controls::ContentDialogRequest&) override
    {
        return Quillmere::Foundation::Async::FromException<Result>(
            std::make_exception_ptr(Quillmere::Foundation::InvalidOperationException(u"dialog broke"_qs)));
    }
};

} // namespace

TEST_F(ShellHeaderTest, AFailingHeaderActionShowsInTheInfoBar)
{
    Area(u"a1"_qs, u"Home"_qs);
    ShellPage page(time);
    page.SetDialogs(std::make_shared<FailingDialogs>());
    page.Select(u"area:a1"_qs);
    page.Header()->OnDeleteList();
    Controls::InfoBar* bar = page.TodoList()->FailureBar();
    // Checked without waiting: the dialog's future has already failed when it is returned, so the
    // message must be up by the time OnDeleteList returns.
    EXPECT_TRUE(bar->IsOpen());
    EXPECT_TRUE(bar->Message().contains(u"dialog broke"_qs)) << bar->Message().toStdString();
    // The area is still there, so a dialog that fails does not count as a yes.
    EXPECT_EQ(AppData::Store()->Areas().size(), 1);
}

TEST_F(ShellHeaderTest, PageAcceleratorsLeaveTheirKeysToTheTitleEditor)
{
    Project(u"p1"_qs, u"Garden"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.Select(u"project:p1"_qs);
    ASSERT_TRUE(page.Header()->BeginTitleEdit());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return page.Header()->TitleEditor()->hasFocus(); }));

    // The page tells by this whether a shortcut belongs to a text field. Each accelerator below
    // then returns false, which leaves the key to the editor.
    EXPECT_TRUE(page.FocusIsInTextInput());
    EXPECT_FALSE(page.OnNewProjectAccelerator());
    // Besides returning false, the new project shortcut must not have queued a navigation to a
    // project it made.
    EXPECT_FALSE(page.Navigation().PendingKey().has_value());
    EXPECT_FALSE(page.OnRenameAccelerator());
    EXPECT_FALSE(page.OnNewHeadingAccelerator());
    EXPECT_FALSE(page.OnParentListAccelerator());
    EXPECT_FALSE(page.OnQuickFindAccelerator());
    EXPECT_FALSE(page.OnTagsAccelerator());
    EXPECT_TRUE(page.Header()->IsEditingTitle());

    // Out of the editor the same keys are the page's.
    QTest::keyClick(page.Header()->TitleEditor(), Qt::Key_Escape);
    // Focus is moved to the list explicitly and waited for, so this part does not depend on where
    // Escape leaves it.
    page.TodoList()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !page.FocusIsInTextInput(); }));
    EXPECT_TRUE(page.OnRenameAccelerator());
    // The rename shortcut has just opened the editor again. Without canceling and moving the focus
    // back, quick find would be refused as it was above.
    page.Header()->CancelTitleEdit();
    page.TodoList()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !page.FocusIsInTextInput(); }));
    EXPECT_TRUE(page.OnQuickFindAccelerator());
    EXPECT_TRUE(page.QuickFind().IsOpen());
}

TEST_F(ShellHeaderTest, EndingATitleEditByKeyGivesFocusToTheListNotToTheNotes)
{
    // One key that commits and one that cancels, since both hide the focused editor and the focus
    // then has to go somewhere.
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Escape};
    int index = 0;
    for (const Qt::Key key : keys) {
        SCOPED_TRACE(key);
        const QString id = u"p"_qs + QString::number(++index);
        Project(id, u"Garden"_qs);
        ShellPage page(time);
        page.resize(1000, 700);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        page.Select(u"project:"_qs + id);
        ShellHeader* header = page.Header();
        // The notes box must be showing, or the check that it does not take the focus would prove
        // nothing.
        ASSERT_FALSE(header->ProjectNotesBox()->isHidden());
        ASSERT_TRUE(header->BeginTitleEdit());
        ASSERT_TRUE(RunUntil(nullptr, [&] { return header->TitleEditor()->hasFocus(); }));

        QTest::keyClicks(header->TitleEditor(), u" beds"_qs);
        QTest::keyClick(header->TitleEditor(), key);
        // Lets focus changes that were queued by the key arrive before they are checked.
        QApplication::processEvents();
        EXPECT_FALSE(header->IsEditingTitle());
        EXPECT_FALSE(header->ProjectNotesBox()->hasFocus());
        EXPECT_FALSE(page.FocusIsInTextInput());
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // isAncestorOf is false for the widget itself, so the focus has to be on a widget inside
        // the list view. The class name in the message tells where it went instead.
        EXPECT_TRUE(page.TodoList()->isAncestorOf(focused)) << focused->metaObject()->className();
        // Return keeps the added " beds"; Escape goes back to "Garden".
        EXPECT_EQ(Title(page), key == Qt::Key_Return ? u"Garden beds"_qs : u"Garden"_qs);
    }
}

// The notes box a project shows stands where the header's layout puts it: its text lines up with the
// title's, it follows the list menu button in the tab order, and it hides again on a list without
// notes. The search box of a search list offers its clear button.
TEST_F(ShellHeaderTest, ProjectNotesStandUnderTheTitleAndFollowTheListMenuInTheTabOrder)
{
    Project(u"p1"_qs, u"Garden"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.Select(u"project:p1"_qs);
    QApplication::processEvents();
    ShellHeader* header = page.Header();
    Controls::NotesTextBox* box = header->ProjectNotesBox();
    ASSERT_FALSE(box->isHidden());
    // The document margin is the blank space between the box's edge and its text. With a margin of
    // 4 and the box at x = 20, the text starts at 24, and that is where the title label must
    // start.
    const int textLeft = box->mapTo(header, QPoint(0, 0)).x() + qRound(box->document()->documentMargin());
    EXPECT_EQ(textLeft, header->TitleText()->mapTo(header, QPoint(0, 0)).x());
    EXPECT_GT(box->mapTo(header, QPoint(0, 0)).y(), header->TitleText()->mapTo(header, QPoint(0, 0)).y());
    // What Tab reaches next from the list menu button.
    QWidget* next = header->ListMenuButton()->nextInFocusChain();
    // The focus chain is a ring that also holds widgets Tab skips, so those that are hidden,
    // disabled or without a Tab policy are passed over. If none qualifies, the walk ends back at
    // the button and the comparison below fails instead of looping forever.
    while (next != header->ListMenuButton() &&
           !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, box);

    page.Select(u"list:inbox"_qs);
    EXPECT_TRUE(box->isHidden());
    // The same box is kept and hidden, not replaced, so a pointer to it stays usable across
    // navigations.
    EXPECT_EQ(header->ProjectNotesBox(), box);

    page.Select(u"search:milk"_qs);
    QApplication::processEvents();
    ASSERT_FALSE(header->SearchBar()->isHidden());
    EXPECT_TRUE(header->SearchBox()->isClearButtonEnabled());
}

TEST_F(ShellHeaderTest, ProjectNotesGrowWithTheirTextUpToTheirLimit)
{
    Project(u"p1"_qs, u"Garden"_qs);
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.Select(u"project:p1"_qs);
    Controls::NotesTextBox* box = page.Header()->ProjectNotesBox();
    ASSERT_FALSE(box->isHidden());
    QApplication::processEvents();
    // The bounds are in line spacings and not pixels, so they hold for whatever font the platform
    // uses: at least one line, less than three.
    const int empty = box->height();
    EXPECT_GE(empty, box->fontMetrics().lineSpacing());
    EXPECT_LT(empty, 3 * box->fontMetrics().lineSpacing());

    page.Header()->ProjectNotesEditor().SetText(u"one\ntwo\nthree"_qs);
    QApplication::processEvents();
    const int three = box->height();
    EXPECT_GT(three, empty);
    EXPECT_LE(three, 120);

    QStringList many;
    // Forty lines need far more than 120 pixels at a readable font size, so the height has to stop
    // at the limit exactly, where the three lines only had to stay within it.
    for (int line = 0; line < 40; ++line)
        many << u"line "_qs + QString::number(line);
    page.Header()->ProjectNotesEditor().SetText(many.join(u'\n'));
    QApplication::processEvents();
    EXPECT_EQ(box->height(), 120);
}

// The empty project notes show their hint on the page's own ground: as painted, its strongest stroke
// reads at 4.5:1 there in the desktop's theme, the light one and the dark one.
TEST_F(ShellHeaderTest, TheProjectNotesHintReadsInEveryTheme)
{
    Project(u"p1"_qs, u"Garden"_qs);
    for (const char16_t* theme : {u"Default", u"Light", u"Dark"}) {
        SCOPED_TRACE(QString::fromUtf16(theme).toStdString());
        // Set before the page is built and the theme attached, so the window comes up in the theme
        // of this pass.
        AppSettings::Current().Theme = QString::fromUtf16(theme);
        QWidget window;
        // The window is the parent and deletes the page when it goes out of scope at the end of
        // each pass.
        auto* page = new ShellPage(time, &window);
        window.resize(1000, 700);
        // The window has no layout to size its child, so the page gets the same size by hand.
        page->resize(1000, 700);
        ThemeService::Attach(&window);
        window.show();
        page->Select(u"project:p1"_qs);
        Controls::NotesTextBox* box = page->Header()->ProjectNotesBox();
        ASSERT_FALSE(box->isHidden());
        // The hint is painted only while the box is empty; with text in it the contrast of the
        // text would be measured.
        ASSERT_TRUE(box->toPlainText().isEmpty());
        QApplication::processEvents();
        const QImage shot = box->grab().toImage();
        // Most of the picture is background, so its commonest color is taken as the ground.
        // Comparing it with the page's window color shows that the box paints no ground of its
        // own.
        const QColor ground = Quillmere::Testing::CommonestIn(shot, shot.rect());
        EXPECT_EQ(ground, page->palette().color(QPalette::Window));
        EXPECT_GE(Quillmere::Testing::StrongestIn(shot, shot.rect(), ground), 4.5);
    }
    // The loop ends on Dark, so the default theme is set again for whatever runs next in this
    // process.
    ThemeService::Set(ElementTheme::Default);
}

// The header's list menu opens below its button at the window's right edge: a menu wider than the room
// right of the button (the default one, or a project's) keeps inside the window across, as the
// sidebar's menus do, in the narrowest window, also where the screen would leave it room.
TEST_F(ShellHeaderTest, TheListMenuStaysInsideTheWindow)
{
    Project(u"p1"_qs, u"Garden"_qs);
    ShellPage page(time);
    page.resize(800, 520);
    // The screen has room right of the window, so a menu kept on the screen alone would pass its edge.
    const QRect screen = page.screen()->availableGeometry();
    // QRect's right() is the last pixel inside, hence the + 1. On a screen covering x 0 to 1919
    // the window goes to 1920 - 800 - 300 = 820, ends before 1620, and leaves 300 pixels free on
    // its right.
    page.move(screen.right() + 1 - page.width() - 300, screen.top() + 20);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // In global coordinates, as the geometry of a popup is, so the two can be compared directly.
    const QRect inside(page.mapToGlobal(QPoint(0, 0)), page.size());
    for (const QString& key : {u"list:anytime"_qs, u"project:p1"_qs}) {
        SCOPED_TRACE(key.toStdString());
        page.Select(key);
        QApplication::processEvents();
        QWidget* button = page.Header()->ListMenuButton();
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits for a popup that is a QMenu, so the cast below cannot give null.
        ASSERT_TRUE(
            RunUntil(nullptr, [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // (The offscreen platform gives a popup a frame the real one has not.)
        const int slack = menu->windowHandle() ? menu->windowHandle()->frameMargins().top() : 0;
        const QRect got = menu->geometry();
        // The window is widened by the slack on each side, so a popup frame alone does not fail
        // the check. The message prints both rectangles, as a failure depends on the platform's
        // fonts and frames.
        EXPECT_TRUE(inside.adjusted(-slack, -slack, slack, slack).contains(got))
            << "menu " << got.left() << "," << got.top() << " " << got.width() << "x" << got.height() << " in window "
            << inside.left() << "," << inside.top() << " " << inside.width() << "x" << inside.height();
        EXPECT_GE(got.top() + slack, button->mapToGlobal(QPoint(0, button->height())).y()) << "below its button";
        // Closed before the next key, or the next wait would find this menu still open and measure
        // it again.
        menu->hide();
        QApplication::processEvents();
    }
}
