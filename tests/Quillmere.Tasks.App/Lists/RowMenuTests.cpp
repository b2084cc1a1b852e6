#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"
#include "Quillmere.Tasks.App/Lists/RowMenuEntries.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::ScriptedDialogs;
using Result = Quillmere::Tasks::App::Controls::ContentDialogResult;

using Quillmere::Testing::WaitUntil;

namespace {

// ---- the entry table ----

QStringList TopIds(const QList<RowMenuEntry>& entries)
{
    // The table is flat: submenu children stand among the other entries with Depth 1. Without the
    // filter the inbox would count its 16 top entries plus 6 children, 22 in all.
    QStringList ids;
    for (const RowMenuEntry& entry : entries)
        if (entry.Depth == 0)
            ids.append(entry.Id);
    return ids;
}

// Looks through both depths, so submenu children are found as well. The entry is returned by
// value, which lets callers pass a temporary list straight from RowMenuEntries.
RowMenuEntry Find(const QList<RowMenuEntry>& entries, const QString& id)
{
    for (const RowMenuEntry& entry : entries)
        if (entry.Id == id)
            return entry;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a placeholder entry
    // still has to be returned. The remaining expectations then run against it instead of stopping
    // the test.
    ADD_FAILURE() << "no entry " << id.toStdString();
    return RowMenuEntry{RowMenuEntry::Kind::Action, u"<missing>"_qs, {}, {}, {}, 0, false};
}

// Facts for the inbox list; count is the number of to-dos the menu acts on. Fields not set here
// keep the defaults of RowMenuFacts, and tests change single fields on the returned copy.
RowMenuFacts Inbox(int count = 1)
{
    RowMenuFacts facts;
    facts.Count = count;
    facts.AllowTrash = true;
    facts.AllowCreate = true;
    return facts;
}

} // namespace

TEST(RowMenuEntriesTest, EachListKindHasItsCountFirstEntryAndDeletionEntry)
{
    // Entry texts are compared literally below, so the language has to stay fixed until the test
    // ends. The scope is a named local for that reason.
    LanguageScope language;
    RowMenuFacts logbook;
    logbook.Check = CheckMode::Reopen;
    RowMenuFacts trash;
    trash.AllowPutBack = true;
    trash.Check = CheckMode::Disabled;
    struct Case {
        const char* name;
        RowMenuFacts facts;
        qsizetype top;
        QString first;
        QString deletion;
    };
    // The logbook and the trash each put one extra entry in front, RowReactivate or PutBack, which
    // makes 17 top entries where the inbox has 16.
    const QList<Case> cases{{"inbox", Inbox(), 16, u"RowWhen"_qs, u"RowDelete"_qs},
                            {"logbook", logbook, 17, u"RowReactivate"_qs, u"RowDelete"_qs},
                            {"trash", trash, 17, u"PutBack"_qs, u"RowPurge"_qs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<RowMenuEntry> entries = RowMenuEntries(c.facts);
        const QStringList top = TopIds(entries);
        // The deletion entry is at index 10 in the 16-entry inbox. The index is shifted by the
        // extra leading entry: 16 - 16 + 10 = 10 for the inbox, 17 - 16 + 10 = 11 for the logbook
        // and the trash.
        EXPECT_EQ(top.size(), c.top);
        EXPECT_EQ(top.first(), c.first);
        // The deletion entry follows Duplicate; the other one is absent.
        EXPECT_EQ(top.at(c.top - 16 + 10), c.deletion);
        EXPECT_FALSE(top.contains(c.deletion == u"RowPurge" ? u"RowDelete"_qs : u"RowPurge"_qs));
        EXPECT_EQ(top.last(), u"RowLogCompleted"_qs);
    }
    // The two submenus hold their entries right after them, in order.
    const QList<RowMenuEntry> entries = RowMenuEntries(Inbox());
    // The first two children belong to RowComplete and the last four to RowShortcuts. The order is
    // compared too, because the flat table ties children to a submenu by position.
    QStringList nested;
    for (const RowMenuEntry& entry : entries)
        if (entry.Depth == 1)
            nested.append(entry.Id);
    EXPECT_EQ(nested, (QStringList{u"RowMarkCompleted"_qs, u"RowMarkCanceled"_qs, u"RowToday"_qs, u"RowEvening"_qs,
                                   u"RowSomeday"_qs, u"RowClear"_qs}));
    EXPECT_EQ(Find(entries, u"RowShortcuts"_qs).Type, RowMenuEntry::Kind::Submenu);
    EXPECT_EQ(Find(entries, u"RowToday"_qs).Shortcut, Quillmere::Tasks::App::Keyboard::ShortcutCommand::Today);

    // The logbook cannot complete; the trash cannot move, duplicate or complete, but purges.
    const QList<RowMenuEntry> inLogbook = RowMenuEntries(logbook);
    // Check is Reopen here, so completing is disabled both on the submenu and on its child, while
    // the extra leading entry that reopens the to-do stays enabled.
    EXPECT_FALSE(Find(inLogbook, u"RowComplete"_qs).Enabled);
    EXPECT_FALSE(Find(inLogbook, u"RowMarkCompleted"_qs).Enabled);
    EXPECT_TRUE(Find(inLogbook, u"RowReactivate"_qs).Enabled);
    const QList<RowMenuEntry> inTrash = RowMenuEntries(trash);
    EXPECT_FALSE(Find(inTrash, u"RowMove"_qs).Enabled);
    EXPECT_FALSE(Find(inTrash, u"RowDuplicate"_qs).Enabled);
    EXPECT_TRUE(Find(inTrash, u"RowPurge"_qs).Enabled);
    EXPECT_EQ(Find(inTrash, u"RowPurge"_qs).Text, u"Delete Immediately"_qs);
}

TEST(RowMenuEntriesTest, ThreeTargetsCountTheirTextsAndDisableSingleRowEntries)
{
    LanguageScope language;
    RowMenuFacts facts = Inbox(3);
    facts.ParentTitle = u"Show in Project"_qs;
    const QList<RowMenuEntry> three = RowMenuEntries(facts);
    // Above one target the count becomes part of the text; with a single target the same entries
    // fall back to the plain "Move…" and "Delete" checked further down.
    EXPECT_EQ(Find(three, u"RowMove"_qs).Text, u"Move 3 to-dos…"_qs);
    EXPECT_EQ(Find(three, u"RowDuplicate"_qs).Text, u"Duplicate 3 To-Dos"_qs);
    EXPECT_EQ(Find(three, u"RowDelete"_qs).Text, u"Delete 3 To-Dos"_qs);
    EXPECT_FALSE(Find(three, u"RowRepeat"_qs).Enabled);
    // ParentTitle is set, so only the count of three can have disabled this entry. With Count back
    // at 1 the same facts enable it.
    EXPECT_FALSE(Find(three, u"RowParentList"_qs).Enabled);
    EXPECT_TRUE(Find(three, u"RowMove"_qs).Enabled);

    facts.Count = 1;
    const QList<RowMenuEntry> one = RowMenuEntries(facts);
    EXPECT_EQ(Find(one, u"RowMove"_qs).Text, u"Move…"_qs);
    EXPECT_EQ(Find(one, u"RowDelete"_qs).Text, u"Delete"_qs);
    EXPECT_TRUE(Find(one, u"RowRepeat"_qs).Enabled);
    EXPECT_TRUE(Find(one, u"RowParentList"_qs).Enabled);
    EXPECT_EQ(Find(one, u"RowParentList"_qs).Text, u"Show in Project"_qs);

    // Without a parent title the entry reads "Show in Area" and is disabled.
    facts.ParentTitle.reset();
    EXPECT_EQ(Find(RowMenuEntries(facts), u"RowParentList"_qs).Text, u"Show in Area"_qs);
    EXPECT_FALSE(Find(RowMenuEntries(facts), u"RowParentList"_qs).Enabled);

    // AllowTrash stays unset and AllowPutBack is set, which yields RowPurge rather than RowDelete.
    // The count goes in the middle of its text, unlike the other counted entries.
    RowMenuFacts trash;
    trash.AllowPutBack = true;
    trash.Count = 2;
    EXPECT_EQ(Find(RowMenuEntries(trash), u"RowPurge"_qs).Text, u"Delete 2 To-Dos Immediately"_qs);
}

TEST(RowMenuEntriesTest, RemoveParentNamesWhatTheTargetsSitIn)
{
    LanguageScope language;
    struct Case {
        int inProject;
        int inArea;
        QString text;
        bool enabled;
    };
    // One kind is named only if it covers every target. Of two targets, 2/0 gives "Project" and
    // 0/2 gives "Area", but 1/1 and 1/0 both get the combined text. The entry is enabled as soon
    // as one target has a parent, so only 0/0 disables it.
    const QList<Case> cases{{2, 0, u"Remove from Project"_qs, true},
                            {0, 2, u"Remove from Area"_qs, true},
                            {1, 1, u"Remove from Project or Area"_qs, true},
                            {1, 0, u"Remove from Project or Area"_qs, true},
                            {0, 0, u"Remove from Project or Area"_qs, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.inProject) + "/" + std::to_string(c.inArea));
        RowMenuFacts facts = Inbox(2);
        facts.InProject = c.inProject;
        facts.InAreaOnly = c.inArea;
        const RowMenuEntry entry = Find(RowMenuEntries(facts), u"RowRemoveParent"_qs);
        EXPECT_EQ(entry.Text, c.text);
        EXPECT_EQ(entry.Enabled, c.enabled);
    }
}

TEST(RowMenuEntriesTest, ACompletedTargetOrTheDraftDisablesEntries)
{
    LanguageScope language;
    RowMenuFacts facts = Inbox(2);
    // One target that is not open is enough to block completing for the whole selection.
    // Scheduling does not depend on it, so RowToday stays enabled.
    facts.AllOpen = false;
    const QList<RowMenuEntry> mixed = RowMenuEntries(facts);
    for (const char* id : {"RowComplete", "RowMarkCompleted", "RowMarkCanceled"})
        EXPECT_FALSE(Find(mixed, QString::fromLatin1(id)).Enabled) << id;
    EXPECT_TRUE(Find(mixed, u"RowToday"_qs).Enabled);

    RowMenuFacts draft = Inbox();
    draft.IsDraft = true;
    // A parent title would normally enable RowParentList for a single target. Setting it shows
    // that IsDraft overrides the other facts and disables the whole table, submenus and their
    // children included.
    draft.ParentTitle = u"Show in Project"_qs;
    for (const RowMenuEntry& entry : RowMenuEntries(draft))
        EXPECT_FALSE(entry.Enabled) << entry.Id.toStdString();
}

// ---- the menu over a list view ----

namespace {

class RowMenuTest : public ::testing::Test {
protected:
    // The view goes first because it uses the writer and is bound to the inbox list by raw
    // pointer. Members are destroyed in reverse order of declaration, so without this reset the
    // inbox would be gone before the view. The writer is null if the test never reached Start.
    void TearDown() override
    {
        view.reset();
        if (writer)
            writer->Dispose();
    }

    // Builds and shows the view over what the store holds. The dialogs member is handed over here,
    // so a test that wants scripted answers must replace it before this call, or call SetDialogs
    // itself afterwards.
    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        view = std::make_unique<TodoListView>(q.store, writer, q.time);
        view->resize(480, 640);
        view->Actions().SetDialogs(dialogs);
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
        view->show();
        // Containers and popups need a window that is really on screen, so the tests go on only
        // after the window has been exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void InboxTodo(const QString& id, const QString& rank) { Quillmere::Testing::SeedInboxTodo(q, id, rank); }
    TodoItem* Item(const QString& id) const { return Quillmere::Testing::FindTodo(*view, id); }
    QStringList Shown() const { return Quillmere::Testing::ShownTodoIds(*view); }
    // Right-clicks the row and answers the menu it opened.
    QMenu* RightClick(const QString& id)
    {
        // ContainerFor gives null when the row has no container at the moment; the helper passes
        // that on as a null menu, which the callers catch with ASSERT_NE or ASSERT_EQ.
        RowContainer* container = view->ListControl()->ContainerFor(Item(id));
        if (!container)
            return nullptr;
        // The event is sent directly to the container, so it carries both the local point and the
        // matching global one, as a real right-click would.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), container->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(container, &event);
        QMenu* menu = container->ContextMenu();
        // A menu that exists but does not become visible also counts as a failure to open and
        // gives null.
        return menu && WaitUntil([menu] { return menu->isVisible(); }) ? menu : nullptr;
    }
    // Searches the list from ListRowMenu::Entries rather than menu->actions(), because that list
    // also holds the submenus' actions, such as RowSomeday. Asking for it also creates the entries
    // of a menu that has not been shown yet. Gives null for an unknown id.
    static QAction* Entry(QMenu* menu, const QString& id)
    {
        for (QAction* action : ListRowMenu::Entries(menu))
            if (action->objectName() == id)
                return action;
        return nullptr;
    }
    // Blocks until the writer has finished its flush, so that later reads of q.store see what the
    // triggered action wrote.
    void Flush() { Quillmere::Foundation::Async::Await(writer->Flush()); }

    LanguageScope language;
    QueryStore q;
    // Shared with the view's actions, so a test can read from Asked which dialogs were requested.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<TodoListView> view;
    std::unique_ptr<InboxList> inbox;
};

} // namespace

TEST_F(RowMenuTest, ARightClickOpensTheMenuWhoseShortcutSetsEveryTargetInOneStep)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"a3"_qs);
    Start();
    // Row c stays outside the selection. It serves as the control that must not change, and later
    // as the unselected row to open the menu over.
    view->SelectOnly(QList<QObject*>{Item(u"a"_qs), Item(u"b"_qs)});

    QMenu* menu = RightClick(u"a"_qs);
    ASSERT_NE(menu, nullptr);
    QStringList ids;
    for (QAction* action : menu->actions())
        ids.append(action->objectName());
    // The empty names are actions without an object name. They count as entries, which is how the
    // 13 named actions make up the 16 of the table.
    EXPECT_EQ(ids, (QStringList{u"RowWhen"_qs, u"RowMove"_qs, u"RowTags"_qs, u"RowPerson"_qs, u"RowDeadline"_qs,
                                u"RowComplete"_qs, u"RowShortcuts"_qs, QString(), u"RowRepeat"_qs, u"RowDuplicate"_qs,
                                u"RowDelete"_qs, QString(), u"RowRemoveParent"_qs, QString(), u"RowParentList"_qs,
                                u"RowLogCompleted"_qs}));
    // Opened over a selected row it acts on both selected rows; the chord is shown beside the text.
    EXPECT_TRUE(Entry(menu, u"RowMove"_qs)->text().startsWith(u"Move 2 to-dos…\t"_qs));
    EXPECT_FALSE(Entry(menu, u"RowRepeat"_qs)->isEnabled());

    // Taken before the trigger, so the later check measures only what this action adds: two
    // changed rows, but one undo step.
    const qsizetype steps = view->Actions().UndoHistory().UndoStack().size();
    menu->hide();
    // The action sits in a submenu and is triggered directly, without opening that submenu.
    Entry(menu, u"RowSomeday"_qs)->trigger();
    Flush();
    EXPECT_EQ(view->Actions().UndoHistory().UndoStack().size(), steps + 1);
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->WhenDate, u"someday"_qs);
    EXPECT_EQ(q.store->TodoById(u"b"_qs)->WhenDate, u"someday"_qs);
    EXPECT_EQ(q.store->TodoById(u"c"_qs)->WhenDate, std::nullopt);

    // The same container asked again keeps its menu; over an unselected row the menu acts on it alone.
    QMenu* other = RightClick(u"c"_qs);
    ASSERT_NE(other, nullptr);
    // Text and chord are joined by a tab. Taking section 0 leaves "Move…" whatever the chord is.
    EXPECT_EQ(Entry(other, u"RowMove"_qs)->text().section(u'\t', 0, 0), u"Move…"_qs);
    EXPECT_TRUE(Entry(other, u"RowRepeat"_qs)->isEnabled());
    other->hide();
}

TEST_F(RowMenuTest, ADressedRowsMenuMakesItsEntriesOnlyWhenShownOrAsked)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"a3"_qs);
    Start();
    // Reads the menu that the container already holds, without opening it or asking for its
    // entries, either of which would fill it.
    const auto menuOf = [&](const QString& id) {
        RowContainer* container = view->ListControl()->ContainerFor(Item(id));
        return container ? container->ContextMenu() : nullptr;
    };
    for (const QString& id : {u"a"_qs, u"b"_qs, u"c"_qs}) {
        ASSERT_NE(menuOf(id), nullptr) << id.toStdString();
        EXPECT_TRUE(menuOf(id)->actions().isEmpty()) << id.toStdString();
    }
    // Dressed again for its row, the container keeps its menu, still without entries.
    QMenu* asked = menuOf(u"a"_qs);
    // Calling For again on the same container and item must give back the same pointer. A new menu
    // per call would leave callers holding a stale one.
    EXPECT_EQ(view->Actions().Menu()->For(view->ListControl()->ContainerFor(Item(u"a"_qs)), Item(u"a"_qs)), asked);
    EXPECT_TRUE(asked->actions().isEmpty());

    // Asked for its entries: all of them, the submenus' too.
    const QList<QAction*> entries = ListRowMenu::Entries(asked);
    EXPECT_EQ(asked->actions().size(), 16);
    // 16 actions in the menu itself, 2 under RowComplete and 4 under RowShortcuts, 22 together.
    EXPECT_EQ(entries.size(), 16 + 2 + 4);
    ASSERT_NE(Entry(asked, u"RowSomeday"_qs), nullptr);
    // A second request compares equal pointer by pointer, so the actions are kept and not rebuilt.
    EXPECT_EQ(ListRowMenu::Entries(asked), entries);

    // Shown by a right-click: all of them, named for the row.
    QMenu* shown = RightClick(u"b"_qs);
    ASSERT_EQ(shown, menuOf(u"b"_qs));
    EXPECT_EQ(shown->actions().size(), 16);
    ASSERT_NE(Entry(shown, u"RowMove"_qs), nullptr);
    EXPECT_EQ(Entry(shown, u"RowMove"_qs)->text().section(u'\t', 0, 0), u"Move…"_qs);
    shown->hide();

    // Shown from the keyboard: the same.
    QMenu* keyboard = menuOf(u"c"_qs);
    EXPECT_TRUE(keyboard->actions().isEmpty());
    // ShowSelection takes no row; it works on the current selection, so row c has to be selected
    // first.
    view->SelectOnly(Item(u"c"_qs));
    ASSERT_TRUE(view->Actions().Menu()->ShowSelection());
    EXPECT_EQ(menuOf(u"c"_qs), keyboard);
    EXPECT_EQ(keyboard->actions().size(), 16);
    EXPECT_EQ(ListRowMenu::Entries(keyboard).size(), 16 + 2 + 4);
    keyboard->hide();
    // Lets events still queued from hiding the menus run while the view exists, before TearDown
    // destroys it.
    QCoreApplication::processEvents();
}

TEST_F(RowMenuTest, PermanentDeletionAsksFirstAndCancelKeepsTheRows)
{
    q.Todo(u"a"_qs, u"Old"_qs, u"a1"_qs);
    q.Flag(u"todo"_qs, u"a"_qs, u"trashed"_qs);
    q.Todo(u"b"_qs, u"Older"_qs, u"a2"_qs);
    q.Flag(u"todo"_qs, u"b"_qs, u"trashed"_qs);
    // Cancelled first, then confirmed.
    dialogs = std::make_shared<ScriptedDialogs>(QList<Result>{Result::None, Result::Primary});
    // Start passes the scripted dialogs on, so the replacement above has to come first. It also
    // binds the inbox, which the trash list then replaces.
    Start();
    TrashList trash(q.store, writer);
    view->Bind(&trash, u"list:trash"_qs);
    ASSERT_EQ(Shown().size(), 2);

    // Cancelled: nothing is deleted.
    QMenu* menu = RightClick(u"a"_qs);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->objectName(), u"PutBack"_qs);
    // The same action is triggered twice, once for each scripted answer, so the pointer is kept
    // across both rounds.
    QAction* purge = Entry(menu, u"RowPurge"_qs);
    ASSERT_NE(purge, nullptr);
    menu->hide();
    purge->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialogs->Asked.size() == 1; }));
    // The dialog has been asked for at this point, but its answer may not have been handled.
    // Running the events and flushing gives a wrong deletion time to reach the store, so that the
    // checks below would notice it.
    QCoreApplication::processEvents();
    Flush();
    EXPECT_EQ(dialogs->Asked.first().AutomationId, u"TrashPurgeDialog"_qs);
    EXPECT_EQ(dialogs->Asked.first().Title, u"Delete this to-do for good?"_qs);
    EXPECT_EQ(dialogs->Asked.first().PrimaryButtonText, u"Delete Immediately"_qs);
    EXPECT_TRUE(q.store->TodoById(u"a"_qs).has_value());
    EXPECT_TRUE(Shown().contains(u"a"_qs));

    // Confirmed: the row is deleted for good and leaves the list.
    purge->trigger();
    // Asked keeps growing over the test, so the second request shows as size 2.
    ASSERT_TRUE(WaitUntil([&] { return dialogs->Asked.size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !Shown().contains(u"a"_qs); }));
    Flush();
    EXPECT_FALSE(q.store->TodoById(u"a"_qs).has_value());
    EXPECT_TRUE(q.store->TodoById(u"b"_qs).has_value());
}

TEST_F(RowMenuTest, EscapeOnTheKeyboardMenuReturnsFocusButAChoiceDoesNot)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    Start();
    // Both edits are children of the view, which deletes them. One holds focus before the menu
    // opens, the other receives it while the menu is up, so the two possible outcomes can be told
    // apart.
    auto* before = new QLineEdit(view.get());
    auto* elsewhere = new QLineEdit(view.get());
    before->show();
    elsewhere->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->SelectOnly(Item(u"a"_qs));

    RowMenu* rowMenu = view->Actions().Menu();
    // Focus must be settled before ShowSelection, because this is the widget that Escape is
    // expected to return to.
    before->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == before; }));

    ASSERT_TRUE(rowMenu->ShowSelection());
    QMenu* menu = view->ListControl()->ContainerFor(Item(u"a"_qs))->ContextMenu();
    ASSERT_TRUE(menu && WaitUntil([menu] { return menu->isVisible(); }));
    // Moves focus away while the menu is open. If it stayed on the first edit, the check after
    // Escape would pass even if nothing restored it.
    elsewhere->setFocus();
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([menu] { return !menu->isVisible(); }));
    // (The window's focus child: the offscreen platform does not give activation back after a popup.)
    EXPECT_TRUE(WaitUntil([&] { return view->focusWidget() == before; }));

    // A chosen entry leaves focus where the action put it.
    ASSERT_TRUE(rowMenu->ShowSelection());
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
    elsewhere->setFocus();
    menu->hide();
    Entry(menu, u"RowTags"_qs)->trigger();
    // The expectation is that nothing happens, so there is no condition to wait for. A few rounds
    // of the event loop give a late focus change the chance to show up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view->focusWidget(), elsewhere);
}

namespace {

// A dialog that fails instead of answering.
class FailingDialogs final : public Quillmere::Tasks::App::Controls::IContentDialogService {
public:
    // The exception travels inside the returned future instead of being thrown by the call, so it
    // reaches the caller only when the result is consumed.
    QFuture<Result> ShowAsync(QWidget*, const Quillmere::Tasks::App::Controls::ContentDialogRequest&) override
    {
        return Quillmere::Foundation::Async::FromException<Result>(
            std::make_exception_ptr(std::runtime_error("dialog failed")));
    }
};

} // namespace

TEST_F(RowMenuTest, AFailedConfirmationIsShownAndDeletesNothing)
{
    q.Todo(u"a"_qs, u"Old"_qs, u"a1"_qs);
    q.Flag(u"todo"_qs, u"a"_qs, u"trashed"_qs);
    Start();
    // Start has already installed the scripted dialogs; this replaces them before the menu is
    // used.
    view->Actions().SetDialogs(std::make_shared<FailingDialogs>());
    TrashList trash(q.store, writer);
    view->Bind(&trash, u"list:trash"_qs);
    ASSERT_EQ(Shown(), (QStringList{u"a"_qs}));

    QMenu* menu = RightClick(u"a"_qs);
    ASSERT_NE(menu, nullptr);
    menu->hide();
    // Checked before the trigger, so that the bar opening afterwards can only come from the failed
    // confirmation.
    EXPECT_FALSE(view->FailureBar()->IsOpen());
    Entry(menu, u"RowPurge"_qs)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return view->FailureBar()->IsOpen(); }));
    // Writes out whatever might have been queued, so the to-do still being in the store proves
    // that no deletion was requested.
    Flush();
    EXPECT_TRUE(q.store->TodoById(u"a"_qs).has_value());
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs}));
}
