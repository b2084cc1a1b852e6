#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::SettledMarks;
using namespace std::chrono_literals;

using Quillmere::Testing::WaitUntil;

namespace {

// Counts every notification of a row collection.
struct ItemsRecorder {
    // The lambdas capture this and hang on the context member, so Qt cuts the connections when the
    // recorder is destroyed. Signals raised before construction are not counted, which is why
    // tests create the recorder after binding and selecting.
    explicit ItemsRecorder(Items& items)
    {
        QObject::connect(&items, &Items::inserted, &context, [this](int, QObject*) { ++inserted; });
        QObject::connect(&items, &Items::moved, &context, [this](int, int, QObject*) { ++moved; });
        QObject::connect(&items, &Items::removed, &context, [this](int, QObject*) { ++removed; });
        QObject::connect(&items, &Items::reset, &context, [this] { ++resets; });
    }
    // Comparing one counter and then the total with the same number proves that no other kind of
    // signal was raised, for example moved 1 and Total 1.
    int Total() const { return inserted + moved + removed + resets; }
    void Clear() { inserted = moved = removed = resets = 0; }

    QObject context;
    int inserted = 0;
    int moved = 0;
    int removed = 0;
    int resets = 0;
};

// A list whose entries the test sets; Build may be made to fail.
class ScriptedList final : public ListDefinition {
public:
    ListEntries entries;
    bool fail = false;
    TodoListOptions Options() const override { return InboxList::DefaultOptions(); }
    // The date and culture are ignored, so the result depends on nothing but the two fields. A
    // test that changes entries still has to cause a refresh before the view shows them.
    ListEntries Build(Date, const Quillmere::Foundation::Culture*) override
    {
        // Binding builds the list as well, so a test sets fail after Bind when it wants rows on
        // screen that the failing refresh must keep.
        if (fail)
            throw std::runtime_error("unreadable date from a peer");
        return entries;
    }
};

// The key doubles as the title. A header without a link is a plain group heading, while one with a
// link counts as content for IsEmpty.
HeaderEntry Header(const QString& key, const std::optional<QString>& link = std::nullopt,
                   const std::optional<QString>& project = std::nullopt)
{
    HeaderEntry entry;
    entry.HeaderKey = key;
    entry.Title = key;
    entry.Link = link;
    entry.ProjectId = project;
    return entry;
}

// The id doubles as the title, so a scripted row needs no stored to-do behind it.
TodoEntry Todo(const QString& id)
{
    TodoEntry entry;
    entry.Row.Id = id;
    entry.Row.Title = id;
    return entry;
}

ProjectEntry Project(const QString& id)
{
    ProjectEntry entry;
    entry.Row.Id = id;
    entry.Row.Title = id;
    return entry;
}

// A view over a real store and its writer on a fake clock. Rows are seeded before Start (the store is
// written directly until the writer owns it), later writes go through the writer and wait until the
// view's refresh after Settled has run.
class ListViewTest : public ::testing::Test {
protected:
    // The view goes first because it works with the writer and holds a raw pointer to the bound
    // list. The writer is null when a test ends before Start has run.
    void TearDown() override
    {
        view.reset();
        if (writer)
            writer->Dispose();
    }

    // The order matters: the view is built on the writer, and the settled marks follow the writer
    // last. Both use q.store, so rows seeded earlier are there at the first bind.
    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        view = std::make_unique<TodoListView>(q.store, writer, q.time);
        view->resize(480, 640);
        // Followed after the view: a mark counts after the view's queued refresh.
        settled.Follow(*writer);
    }

    // Writes straight to the store, so it belongs before Start. Ranks sort as text: a1 comes
    // before a2, and a0 placed later goes ahead of both.
    void InboxTodo(const QString& id, const QString& title, const QString& rank)
    {
        q.Todo(id, title, rank);
        q.Flag(u"todo"_qs, id, u"inbox"_qs);
    }

    // Runs the steps as one piece of writer work, so several changes inside one call reach the
    // view together. A failed assertion here leaves only this helper; the calling test goes on.
    void Write(const std::function<void(QueryStore&)>& steps)
    {
        // Read before posting. If it were read afterwards, the mark of this very write could
        // already be counted, and the wait would then look for one that never comes.
        const int before = settled.Seen();
        // The steps are copied into the job because it runs later than this call. The store
        // argument goes unused, since q wraps the same store the writer was made from.
        writer->Post([this, steps](LocalStore&) { steps(q); });
        ASSERT_TRUE(settled.WaitPast(before));
    }

    // Bind takes a raw pointer, so the list is a fixture member and outlives the test body.
    // TearDown drops the view before the members are destroyed.
    void BindInbox()
    {
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
    }

    // Needed by tests that look at row containers or at focus. Tests that compare rows alone skip
    // it, because the row collection is filled without a window.
    void Show()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        // The offscreen platform may not activate windows; focus checks then see no focus.
        (void)QTest::qWaitForWindowActive(view.get());
        // Lays the rows out at once, so that a test can look up their containers straight after
        // this call.
        view->ListControl()->LayoutNow();
    }

    // Names the rows in display order: a to-do by its bare id, a header as #key, a project as =id,
    // and the departure notice as notice. RowNamed and Selected use positions in this list as row
    // indexes, so a new row type needs a name here too; a skipped row would shift the ones after
    // it.
    QStringList Shown() const
    {
        QStringList names;
        for (const QObject* row : view->Items().Rows()) {
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                names.append(todo->Id());
            else if (const auto* header = qobject_cast<const GroupHeader*>(row))
                names.append(u"#"_qs + header->Key());
            else if (const auto* project = qobject_cast<const ProjectItem*>(row))
                names.append(u"="_qs + project->Id());
            else if (qobject_cast<const InboxDepartureNotice*>(row))
                names.append(u"notice"_qs);
        }
        return names;
    }

    // Looks the name up in the current rows and answers null when it is not shown. The pointer is
    // good until a refresh removes that row, so tests that expect a removal hold it in a QPointer.
    QObject* RowNamed(const QString& name) const
    {
        const QStringList names = Shown();
        const auto index = names.indexOf(name);
        return index < 0 ? nullptr : view->Items().At(static_cast<int>(index));
    }

    // Null both when the row is not shown and when the name belongs to a header or project, such
    // as #g.
    TodoItem* Item(const QString& id) const { return qobject_cast<TodoItem*>(RowNamed(id)); }

    // Keeps the order in which the list control reports its selection. A selected row has to be in
    // the collection still, because its index is used to pick its name.
    QStringList Selected() const
    {
        QStringList names;
        const QStringList shown = Shown();
        for (QObject* row : view->ListControl()->SelectedRows())
            names.append(shown.at(view->Items().IndexOf(row)));
        return names;
    }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<TodoListView> view;
    std::unique_ptr<InboxList> inbox;
    SettledMarks settled;
};

} // namespace

TEST_F(ListViewTest, GivenTheInboxHasThreeToDos_WhenTheViewBindsIt_ThenItsRowsCarryTheirIdsAndNames)
{
    InboxTodo(u"a"_qs, u"Buy milk"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"Call Anna"_qs, u"a2"_qs);
    // An empty title: the container must then be announced by the placeholder text and not by an
    // empty name.
    InboxTodo(u"c"_qs, QString(), u"a3"_qs);
    Start();
    BindInbox();
    Show();

    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    const QList<std::pair<QString, QString>> expected = {
        {u"Todo_a"_qs, u"Buy milk"_qs}, {u"Todo_b"_qs, u"Call Anna"_qs}, {u"Todo_c"_qs, Strings::Get(u"Todo_Placeholder"_qs)}};
    for (const auto& [id, name] : expected) {
        const auto* container = view->findChild<RowContainer*>(id);
        ASSERT_TRUE(container) << id.toStdString();
        EXPECT_EQ(container->accessibleName(), name) << id.toStdString();
    }
    EXPECT_EQ(view->ListControl()->accessibleDescription(), u"rows:3"_qs);
}

// The swap could also be done as a remove and an insert, but that would put a new row in place of
// the selected one. The test therefore asks for exactly one move.
TEST_F(ListViewTest, GivenTheMiddleRowIsSelected_WhenAWriteSwapsTwoRows_ThenOneMoveKeepsTheSelection)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"C"_qs, u"a3"_qs);
    Start();
    BindInbox();
    Show();
    view->SelectOnly(RowNamed(u"b"_qs));
    ItemsRecorder recorder(view->Items());

    // The ranks are a1, a2 and a3, so a0 takes b from the middle to the top and leaves the other
    // two in order.
    Write([](QueryStore& s) { s.Place(u"b"_qs, {}, {}, {}, u"a0"_qs); });

    EXPECT_EQ(Shown(), (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
    EXPECT_EQ(recorder.moved, 1);
    EXPECT_EQ(recorder.Total(), 1);
    EXPECT_EQ(Selected(), QStringList{u"b"_qs});
}

TEST_F(ListViewTest, GivenTheInboxShowsBuyMilk_WhenAnotherDeviceCompletesIt_ThenTheRowIsGoneAndNothingIsSelected)
{
    InboxTodo(u"milk"_qs, u"Buy milk"_qs, u"a1"_qs);
    Start();
    BindInbox();
    Show();
    view->SelectOnly(RowNamed(u"milk"_qs));

    // Nothing in this view shows or pauses the completion, so the row has no reason to stay and
    // leaves with the refresh that follows the write.
    Write([this](QueryStore& s) { s.Finish(u"milk"_qs, q.time->UtcNow()); });

    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_TRUE(view->IsEmpty());
}

TEST_F(ListViewTest, ARefreshThatChangesNothingRaisesNothingAndRowsStayTheSameObjects)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    Start();
    BindInbox();
    // The pointer is compared at the end: equal names would not reveal that a row had been
    // replaced by a new object for the same to-do.
    QObject* a = RowNamed(u"a"_qs);
    ItemsRecorder recorder(view->Items());

    // Two ways to the same result: a refresh with no write before it, and one caused by a write to
    // an id that has no row here.
    view->Refresh();
    Write([](QueryStore& s) { s.Field(u"zzz"_qs, u"title"_qs, QueryStore::Text(u"not in the inbox"_qs)); });

    EXPECT_EQ(recorder.Total(), 0);
    EXPECT_EQ(RowNamed(u"a"_qs), a);
}

TEST_F(ListViewTest, ARemovalAndAnInsertionAreOneRemoveAndOneInsert)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    Start();
    BindInbox();
    ItemsRecorder recorder(view->Items());
    // A QPointer turns null when its object is deleted, so one shows that the removed row is freed
    // and the other that the remaining row is the same object.
    const QPointer<QObject> a = RowNamed(u"a"_qs);
    const QPointer<QObject> b = RowNamed(u"b"_qs);

    // Both changes go into one write, so the view sees them in one refresh. c has rank a3 and goes
    // after b, which means b itself needs no move signal.
    Write([](QueryStore& s) {
        s.Flag(u"todo"_qs, u"a"_qs, u"deleted"_qs);
        s.Todo(u"c"_qs, u"C"_qs, u"a3"_qs);
        s.Flag(u"todo"_qs, u"c"_qs, u"inbox"_qs);
    });

    EXPECT_EQ(Shown(), (QStringList{u"b"_qs, u"c"_qs}));
    EXPECT_EQ(recorder.removed, 1);
    EXPECT_EQ(recorder.inserted, 1);
    EXPECT_EQ(recorder.Total(), 2);
    // The row that left is deleted once the event loop gets to it; the one that stayed lives on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(RowNamed(u"b"_qs), b.data());
}

TEST_F(ListViewTest, GivenAnInboxRowInItsCompletionPause_WhenTheStoreCompletesIt_ThenItKeepsItsPlaceAndIsNoDeparture)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"C"_qs, u"a3"_qs);
    Start();
    BindInbox();
    bool pausing = true;
    // Takes the place of the real pause check, so the test decides how long b counts as pausing
    // without waiting for a timer.
    view->Rows().SetPauseCheckForTesting([&](const QString& id) { return pausing && id == u"b"_qs; });

    Write([this](QueryStore& s) { s.Finish(u"b"_qs, q.time->UtcNow()); });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));

    // Changing the variable tells the view nothing, hence the explicit refresh. The result holds
    // no notice either: a completed to-do that leaves is not listed as moved out.
    pausing = false;
    view->Refresh();
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs}));
}

// Of the three rows that leave, one is moved to a project, one completed and one deleted. The
// first alone still exists as open work elsewhere, so it is the one the user is told about.
TEST_F(ListViewTest, GivenTheInbox_WhenToDosLeaveIt_ThenOnlyTheMovedOneShowsUnderTheNoticeWithItsProject)
{
    InboxTodo(u"stay"_qs, u"Stay"_qs, u"a1"_qs);
    InboxTodo(u"moved"_qs, u"Moved"_qs, u"a2"_qs);
    InboxTodo(u"done"_qs, u"Done"_qs, u"a3"_qs);
    InboxTodo(u"gone"_qs, u"Gone"_qs, u"a4"_qs);
    q.Project(u"p"_qs, u"Garden"_qs);
    Start();
    BindInbox();

    Write([this](QueryStore& s) {
        // Clearing the inbox flag takes the to-do out of this list, and the placement gives it the
        // project whose title becomes its subtitle.
        s.Flag(u"todo"_qs, u"moved"_qs, u"inbox"_qs, false);
        s.Place(u"moved"_qs, u"p"_qs, {}, {}, u"a2"_qs);
        s.Finish(u"done"_qs, q.time->UtcNow());
        s.Flag(u"todo"_qs, u"gone"_qs, u"deleted"_qs);
    });

    EXPECT_EQ(Shown(), (QStringList{u"stay"_qs, u"notice"_qs, u"moved"_qs}));
    EXPECT_EQ(Item(u"moved"_qs)->Subtitle(), std::optional<QString>(u"Garden"_qs));
    // The count covers the moved to-do alone, so the message uses the singular form.
    EXPECT_EQ(view->Rows().DepartureNotice()->Message(), u"1 to-do moved out of the Inbox"_qs);

    // The notice's OK dismisses every departure.
    view->Rows().DepartureNotice()->RaiseDismissed();
    EXPECT_EQ(Shown(), QStringList{u"stay"_qs});
    EXPECT_TRUE(view->Rows().Departures().isEmpty());
}

TEST_F(ListViewTest, GivenTheInbox_WhenAToDoIsAcceptedIntoAnotherList_ThenItShowsAmongTheDepartures)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    q.Area(u"home"_qs, u"Home"_qs);
    // Never had the inbox flag, so comparing the rows before and after a refresh could not find
    // it. It is in the area Home from the start.
    q.Todo(u"accepted"_qs, u"Accepted"_qs, u"b1"_qs);
    q.Place(u"accepted"_qs, {}, {}, u"home"_qs, u"b1"_qs);
    Start();
    BindInbox();

    // The refresh takes the id out of this set and lists it as a departure. The set is empty
    // afterwards, so the same arrival is not added a second time.
    view->Rows().InboxArrivals().insert(u"accepted"_qs);
    view->Refresh();

    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"notice"_qs, u"accepted"_qs}));
    EXPECT_EQ(Item(u"accepted"_qs)->Subtitle(), std::optional<QString>(u"Home"_qs));
    EXPECT_TRUE(view->Rows().InboxArrivals().isEmpty());
}

TEST_F(ListViewTest, UnderDailyACompletionShownHereStaysInPlaceWhilePendingThenLeaves)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"C"_qs, u"a3"_qs);
    q.UseMode(u"Daily"_qs);
    Start();
    BindInbox();
    // Changes the row and writes nothing to the store. The time comes from the fake clock, and
    // that is what the later advance is measured against.
    Item(u"b"_qs)->ShowCompletion(false, OffsetInstant{q.time->UtcNow(), 0});

    // The list's query no longer returns it; the completion shown here keeps it while it is pending.
    Write([](QueryStore& s) { s.Flag(u"todo"_qs, u"b"_qs, u"trashed"_qs); });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));

    // Moving the clock does not refresh the view, so that follows by hand. A day later the
    // completion is no longer pending and nothing holds the row.
    q.time->Advance(24h);
    view->Refresh();
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs}));
}

// A user's own edit must not make the open card jump to another place, while a change from
// elsewhere must be followed. The view tells them apart by the edit it was asked to observe.
TEST_F(ListViewTest, WhileTheOpenCardsEditIsWrittenTheRowKeepsItsIndexUntilAnotherDeviceChangesIt)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"C"_qs, u"a3"_qs);
    Start();
    BindInbox();
    TodoItem* b = Item(u"b"_qs);
    view->SetExpanded(b, nullptr);

    // Asked for before the write, and given only for the row whose card is open. The returned job
    // has to run on the store as part of the same writer work as the edit.
    auto job = view->Rows().ObserveExpandedEdit(b);
    ASSERT_TRUE(job.has_value());
    EXPECT_FALSE(view->Rows().ObserveExpandedEdit(Item(u"a"_qs)).has_value()); // not the open card's row
    Write([&](QueryStore& s) {
        // The rank a9 sorts after the a3 of c, so without the observed edit the row would go last
        // at the next refresh. That is the order seen at the end, once the edit has been dropped.
        s.Place(u"b"_qs, {}, {}, {}, u"a9"_qs);
        (*job)(*s.store);
    });
    // The edit stays in place after it stops pending. The refresh below shows that the row keeps
    // index 1 even then.
    ASSERT_TRUE(WaitUntil([&] { return !view->Rows().CurrentExpandedEdit()->Pending; }));
    view->Refresh();
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_TRUE(b->IsExpanded());

    // Another device renames it: the edit is dropped and the row goes where the list sorts it.
    Write([](QueryStore& s) { s.Field(u"b"_qs, u"title"_qs, QueryStore::Text(u"B2"_qs)); });
    EXPECT_FALSE(view->Rows().CurrentExpandedEdit().has_value());
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs, u"b"_qs}));
}

TEST_F(ListViewTest, AChangeFromAnotherDeviceClosesTheOpenCardAndDropsItsEdits)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    Start();
    BindInbox();
    TodoItem* a = Item(u"a"_qs);
    view->SetExpanded(a, nullptr);
    const auto stored = a->Row();

    // The stored row is compared with the given one, so a notification that brings the same
    // content leaves the card open.
    view->Rows().CloseExternallyChangedCard(a, stored); // the same row: nothing
    EXPECT_EQ(view->ExpandedTodo(), a);
    // A copy with one field changed stands for what a refresh would read after a write on another
    // device.
    auto changed = *stored;
    changed.Title = u"Changed elsewhere"_qs;
    view->Rows().CloseExternallyChangedCard(a, changed);
    EXPECT_EQ(view->ExpandedTodo(), nullptr);
    EXPECT_TRUE(a->DropEdits());
}

// To-dos win over every other kind in a mixed selection. With projects alone one of them stays,
// and headers are not selectable.
TEST_F(ListViewTest, SelectingProjectsAndHeadersWithToDosKeepsOnlyTheToDos)
{
    Start();
    ScriptedList list;
    list.entries = {Header(u"g"_qs), Project(u"p1"_qs), Project(u"p2"_qs), Todo(u"t"_qs)};
    view->Bind(&list);
    SurfaceListView* control = view->ListControl();

    EXPECT_EQ(control->accessibleDescription(), u"rows:3"_qs); // projects and to-dos, not headers
    control->SelectOnly({RowNamed(u"=p1"_qs), RowNamed(u"t"_qs)});
    EXPECT_EQ(Selected(), QStringList{u"t"_qs});

    // No to-do is among the two, so the selection falls back to a single project, here p1.
    control->SelectOnly({RowNamed(u"=p1"_qs), RowNamed(u"=p2"_qs)});
    EXPECT_EQ(Selected(), QStringList{u"=p1"_qs});

    control->SelectOnly({RowNamed(u"#g"_qs), RowNamed(u"t"_qs), RowNamed(u"=p2"_qs)});
    EXPECT_EQ(Selected(), QStringList{u"t"_qs});
}

TEST_F(ListViewTest, SelectNearTakesTheNextRowOfTheGoneRowsGroupElseTheOneAboveItAndCrossesAHeaderOnlyForAnEmptiedGroup)
{
    // Rows by index in the first list: 0 #g1, 1 t1, 2 t2, 3 #g2, 4 =p, 5 #g3.
    Start();
    ScriptedList list;
    // The index is where the gone row stood: the row that took its place, or the header after it.
    list.entries = {Header(u"g1"_qs), Todo(u"t1"_qs), Todo(u"t2"_qs), Header(u"g2"_qs), Project(u"p"_qs),
                    Header(u"g3"_qs)};
    view->Bind(&list);
    // A negative index acts like 0. Index 0 is a header with nothing above it, so the search goes
    // down to t1. Index 40 is past the end and gives the last row that can be selected, p.
    const QList<std::pair<int, QString>> cases = {
        {-3, u"t1"_qs}, {0, u"t1"_qs}, {2, u"t2"_qs},
        {3, u"t2"_qs}, // the last row of g1 went: the one above it, not the first row of g2
        {5, u"=p"_qs}, {40, u"=p"_qs}};
    for (const auto& [index, expected] : cases) {
        view->SelectNear(index);
        EXPECT_EQ(Selected(), QStringList{expected}) << index;
    }

    // g2 lost its only row: the keyboard goes on to the next group's first row, else back to the one above.
    list.entries = {Header(u"g1"_qs), Todo(u"t1"_qs), Header(u"g2"_qs), Header(u"g3"_qs), Todo(u"t3"_qs)};
    view->Refresh();
    // Index 3 is now #g3 and the entry above it is #g2, so the group of the gone row has no rows
    // left. Going on gives t3; going back would have given t1.
    view->SelectNear(3);
    EXPECT_EQ(Selected(), QStringList{u"t3"_qs});
    list.entries = {Header(u"g1"_qs), Todo(u"t1"_qs), Header(u"g2"_qs)};
    view->Refresh();
    // Index 3 is past the end and no group follows, so the search goes back over the header g2 to
    // t1.
    view->SelectNear(3);
    EXPECT_EQ(Selected(), QStringList{u"t1"_qs});

    // With a header alone there is nothing to select, and the selection of the previous step must
    // not linger.
    list.entries = {Header(u"g1"_qs)};
    view->Refresh();
    view->SelectNear(0);
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(ListViewTest, IsEmptyCountsRowsAndLinkHeadersOnly)
{
    Start();
    EXPECT_TRUE(view->IsEmpty());
    ScriptedList list;
    // The first two cases differ in the link alone: a plain header leaves the list empty, while a
    // link header is something the user can still act on.
    const QList<std::pair<ListEntries, bool>> cases = {
        {{Header(u"g"_qs)}, true},
        {{Header(u"g"_qs, u"more:area:x"_qs)}, false},
        {{Project(u"p"_qs)}, false},
        {{Header(u"g"_qs), Todo(u"t"_qs)}, false},
    };
    for (const auto& [entries, empty] : cases) {
        // Set before Bind, because binding builds the rows at once. The same definition is bound
        // again for each case.
        list.entries = entries;
        view->Bind(&list);
        EXPECT_EQ(view->IsEmpty(), empty) << entries.size();
    }
}

TEST_F(ListViewTest, MissingArgumentsAreNamed)
{
    Start();
    // ArgumentErrorOf gives the name of the parameter the call complained about, so these checks
    // fix the names as well as the refusals.
    EXPECT_EQ(ArgumentErrorOf([this] { view->Bind(nullptr); }), u"definition"_qs);
    EXPECT_EQ(ArgumentErrorOf([this] { view->Collapse(nullptr); }), u"item"_qs);
    EXPECT_EQ(ArgumentErrorOf([this] { view->Rows().Attach(nullptr); }), u"item"_qs);
    // A missing writer is reported as an invalid operation, unlike the missing arguments above.
    EXPECT_THROW(TodoListView(q.store, nullptr), Quillmere::Foundation::InvalidOperationException);
}

TEST_F(ListViewTest, WithNoListBoundTheOptionsAreTheInboxsAndUnbindClearsTheRows)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    Start();
    EXPECT_EQ(view->Options(), InboxList::DefaultOptions());
    EXPECT_TRUE(view->CanCreateHere());
    BindInbox();
    view->SelectOnly(RowNamed(u"a"_qs));
    // No row has the id x, so this selection would wait on. Unbind has to drop it, or it could
    // apply to a list bound later.
    view->SetPendingSelection(QStringList{u"x"_qs});

    view->Unbind();
    EXPECT_TRUE(view->Items().IsEmpty());
    EXPECT_EQ(view->Definition(), nullptr);
    EXPECT_FALSE(view->PendingSelection().has_value());
}

TEST_F(ListViewTest, APendingSelectionWaitsForTheRefreshThatFindsItsRows)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    Start();
    BindInbox();
    view->SetPendingSelection(QStringList{u"new1"_qs, u"new2"_qs});
    // Neither id has a row yet. The refresh must keep the request and not count it as done with
    // nothing selected.
    view->Refresh();
    EXPECT_TRUE(view->PendingSelection().has_value());

    Write([](QueryStore& s) {
        for (const QString& id : {u"new1"_qs, u"new2"_qs}) {
            // The ranks become bnew1 and bnew2, which sort after a1 and in the order of the
            // pending ids.
            s.Todo(id, id, u"b"_qs + id);
            s.Flag(u"todo"_qs, id, u"inbox"_qs);
        }
    });
    EXPECT_EQ(Selected(), (QStringList{u"new1"_qs, u"new2"_qs}));
    EXPECT_FALSE(view->PendingSelection().has_value());
}

TEST_F(ListViewTest, ARefreshWhoseBuildFailsKeepsItsRowsAndLogsTheList)
{
    Quillmere::Testing::TempFolder logs;
    // Started before the view so that the warning has somewhere to go. The log gets a raw pointer
    // to this fixture's clock.
    Logging::AppLog::Start(logs.Path(), q.time.get());
    Start();
    ScriptedList list;
    list.entries = {Todo(u"t1"_qs), Todo(u"t2"_qs)};
    view->Bind(&list, u"person:p1"_qs);

    list.fail = true;
    // The failure is caught inside the refresh: nothing reaches the caller, and the earlier rows
    // stay because they are replaced only after a successful build.
    EXPECT_NO_THROW(list.RaiseChanged());
    EXPECT_EQ(Shown(), (QStringList{u"t1"_qs, u"t2"_qs}));

    Logging::AppLog::Flush();
    QString text;
    // Reads whatever files the folder holds, so the test does not depend on how a log file is
    // named for the day.
    for (const QString& name : QDir(logs.Path()).entryList(QDir::Files)) {
        QFile file(QDir(logs.Path()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    // The log is shared by the whole process. Resetting it here keeps later tests from writing to
    // this folder with a clock that is gone by then.
    Logging::AppLog::ResetForTesting();
    // The second argument of Bind, person:p1, is what names the list in the message.
    EXPECT_TRUE(text.contains(u"WRN Store The list person:p1 could not be refreshed; its rows stay"_qs))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"unreadable date from a peer"_qs)) << text.toStdString();
}

TEST_F(ListViewTest, AViewDestroyedWithARefreshQueuedDoesNothingLater)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    Start();
    BindInbox();
    // Three sources of pending work are set up before the view goes: a queued refresh, a store
    // change and a real write.
    view->QueueRefresh();
    view->Rows().OnStoreChanged();
    writer->Post([this](LocalStore&) { q.Field(u"a"_qs, u"title"_qs, QueryStore::Text(u"A2"_qs)); });
    // Blocks until the writer has finished without running this thread's event loop, so what the
    // write queued for the view is still undelivered when the view is destroyed.
    writer->Flush().waitForFinished();
    view.reset();
    const int before = settled.Seen();
    // Waiting runs the event loop and thereby delivers the leftover work. The test passes when
    // none of it touches the destroyed view.
    EXPECT_TRUE(settled.WaitPast(before));
    QCoreApplication::processEvents();
}

TEST_F(ListViewTest, WorkQueuedForAnEarlierBindingDoesNothing)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    Start();
    ScriptedList list;
    list.entries = {Todo(u"t"_qs)};
    view->Bind(&list);
    view->QueueRefresh();
    // If the queued refresh still ran for the old binding, it would show this new row, so an empty
    // result proves that it was skipped.
    list.entries = {Todo(u"u"_qs)};
    view->Unbind();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(ListViewTest, AnEmptyListIsOneTabStopAndAListWithRowsIsNot)
{
    Start();
    Show();
    ScriptedList list;
    view->Bind(&list);
    // The tab stop is updated some time after the rows change, so the test waits for it and does
    // not read it at once.
    EXPECT_TRUE(WaitUntil([&] { return view->ListControl()->IsTabStop(); }));
    // With no rows there is nothing inside to take the focus, so the control itself has to be
    // reachable by Tab.
    EXPECT_EQ(view->ListControl()->TabNavigationMode(), SurfaceListView::TabNavigation::Local);

    list.entries = {Todo(u"t"_qs)};
    view->Refresh();
    EXPECT_TRUE(WaitUntil([&] { return !view->ListControl()->IsTabStop(); }));
    EXPECT_EQ(view->ListControl()->TabNavigationMode(), SurfaceListView::TabNavigation::Once);
}

// The window is never shown here. The request must be refused without selecting a row on the way,
// since a selection alone would look as if it had half worked.
TEST_F(ListViewTest, FocusRequestsOnAHiddenViewAnswerFalse)
{
    Start();
    ScriptedList list;
    list.entries = {Todo(u"t"_qs)};
    view->Bind(&list);
    EXPECT_FALSE(view->TryFocusKeyboardEntry(false, u"test"_qs));
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(ListViewTest, FocusFirstRowSelectsAndFocusesTheFirstSelectableRow)
{
    Start();
    Show();
    ScriptedList list;
    list.entries = {Header(u"g"_qs), Todo(u"t1"_qs), Todo(u"t2"_qs)};
    view->Bind(&list);
    // Row 0 is a header and cannot be selected, so the first to-do is the one that takes both
    // selection and focus.
    EXPECT_TRUE(view->FocusFirstRow());
    EXPECT_EQ(Selected(), QStringList{u"t1"_qs});
    auto* focused = qobject_cast<RowContainer*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->Row(), RowNamed(u"t1"_qs));

    // The true edge is the end of the list: the selection goes from t1 to t2.
    EXPECT_TRUE(view->FocusKeyboardEdge(true));
    EXPECT_EQ(Selected(), QStringList{u"t2"_qs});
}

namespace {

// What each row shows, up to the departures (a view bound afresh has none).
QStringList Looks(const TodoListView& view)
{
    // Each row becomes one string, so a failed comparison prints which field differs. A to-do
    // gives its id, title, status, notes mark, subtitle, capsule, deadline and tags, joined by a
    // bar. A missing optional is written as a dash, which keeps it apart from an empty text.
    QStringList looks;
    // Reading stops at the notice because the departures come after it. A row of an unknown type
    // adds a question mark, so it cannot go unnoticed.
    for (const QObject* row : view.Items().Rows()) {
        if (const auto* todo = qobject_cast<const TodoItem*>(row))
            looks.append(QStringList{todo->Id(), todo->Title(), todo->Status(), todo->HasNotes() ? u"notes"_qs : u""_qs,
                                     todo->Subtitle().value_or(u"-"_qs), todo->Capsule().value_or(u"-"_qs),
                                     todo->DeadlineText().value_or(u"-"_qs), todo->TagIds().join(u'+')}
                             .join(u'|'));
        else if (const auto* header = qobject_cast<const GroupHeader*>(row))
            looks.append(u"#"_qs + header->Key() + u'|' + header->Title());
        else if (const auto* project = qobject_cast<const ProjectItem*>(row))
            looks.append(u"="_qs + project->Id() + u'|' + project->Title());
        else if (qobject_cast<const InboxDepartureNotice*>(row))
            break;
        else
            looks.append(u"?"_qs);
    }
    return looks;
}

} // namespace

// Writes of every kind, one after another, on the Inbox and on Anytime (a list with groups): after each,
// the refreshed rows show what a view bound afresh to the same list shows, and a write of titles or notes
// alone keeps every row object where it was.
TEST_F(ListViewTest, AfterEveryWriteTheRowsShowWhatAViewBoundAfreshShows)
{
    // textsOnly marks the writes that must update rows in place: no collection signal and the same
    // objects in the same order.
    struct Step {
        const char* name;
        bool textsOnly;
        std::function<void(QueryStore&)> write;
    };
    // The steps build on each other, and the store is not reset between the lists. The anytime
    // pass therefore replays them on data the inbox pass has already changed.
    const QList<Step> steps = {
        {"rename an Inbox to-do", true, [](QueryStore& s) { s.Field(u"t1"_qs, u"title"_qs, QueryStore::Text(u"Renamed"_qs)); }},
        {"notes on an Inbox to-do", true,
         [](QueryStore& s) { s.Field(u"t2"_qs, u"notes"_qs, QueryStore::Text(u"Two litres"_qs)); }},
        {"rename a project to-do", true, [](QueryStore& s) { s.Field(u"g1"_qs, u"title"_qs, QueryStore::Text(u"Water"_qs)); }},
        {"rename one and clear the notes of another", true,
         [](QueryStore& s) {
             // Two rows change in one write. The value null and the tag list further down are
             // given as raw JSON, while ordinary strings go through Text.
             s.Field(u"g2"_qs, u"title"_qs, QueryStore::Text(u"Weed"_qs));
             s.Field(u"t2"_qs, u"notes"_qs, u"null"_qs);
         }},
        {"a deadline", false, [](QueryStore& s) { s.Field(u"t6"_qs, u"deadline"_qs, QueryStore::Text(u"2024-05-03"_qs)); }},
        {"a tag", false, [](QueryStore& s) { s.Field(u"g3"_qs, u"tags"_qs, u"[\"tag1\"]"_qs); }},
        {"an Inbox to-do moves to the project", false,
         [](QueryStore& s) {
             s.Flag(u"todo"_qs, u"t3"_qs, u"inbox"_qs, false);
             s.Place(u"t3"_qs, u"p"_qs, {}, {}, u"b9"_qs);
         }},
        {"a new Inbox to-do", false,
         [](QueryStore& s) {
             s.Todo(u"t9"_qs, u"New"_qs, u"a9"_qs);
             s.Flag(u"todo"_qs, u"t9"_qs, u"inbox"_qs);
         }},
        {"reordered", false, [](QueryStore& s) { s.Place(u"t5"_qs, {}, {}, {}, u"a0"_qs); }},
        {"the project renamed", false, [](QueryStore& s) { s.Put(u"project"_qs, u"p"_qs, u"title"_qs, QueryStore::Text(u"Vegetables"_qs)); }},
        {"a rename with a completion", false,
         [this](QueryStore& s) {
             // One to-do of the Inbox and one of the project, so that both lists have a row of
             // their own that is renamed and leaves in the same write.
             s.Field(u"t7"_qs, u"title"_qs, QueryStore::Text(u"Done at last"_qs));
             s.Finish(u"t7"_qs, q.time->UtcNow());
             s.Field(u"g0"_qs, u"title"_qs, QueryStore::Text(u"Done too"_qs));
             s.Finish(u"g0"_qs, q.time->UtcNow());
         }},
        {"a rename after the others", true, [](QueryStore& s) { s.Field(u"t8"_qs, u"title"_qs, QueryStore::Text(u"Last"_qs)); }},
    };
    // Factories and not finished lists, because the view under test and the fresh one each need a
    // definition of their own. State kept in a definition, such as an opened group, is then not
    // shared.
    const QList<std::pair<const char*, std::function<std::unique_ptr<ListDefinition>()>>> lists = {
        {"inbox", [this] { return std::make_unique<InboxList>(q.store); }},
        {"anytime", [this] { return std::make_unique<AnytimeList>(q.store); }},
    };

    q.Area(u"home"_qs, u"Home"_qs);
    q.Project(u"p"_qs, u"Garden"_qs, u"home"_qs);
    // Gives t0 to t9 the ranks a0 to a9. The reorder step later gives t5 the rank a0 as well, so
    // both views must also settle a tie the same way.
    for (int i = 0; i < 10; ++i)
        InboxTodo(u"t%1"_qs.arg(i), u"Task %1"_qs.arg(i), u"a%1"_qs.arg(i));
    for (int i = 0; i < 4; ++i) {
        q.Todo(u"g%1"_qs.arg(i), u"Seed %1"_qs.arg(i));
        q.Place(u"g%1"_qs.arg(i), u"p"_qs, {}, {}, u"b%1"_qs.arg(i));
    }
    Start();

    for (const auto& [listName, make] : lists) {
        SCOPED_TRACE(listName);
        const std::unique_ptr<ListDefinition> definition = make();
        view->Bind(definition.get(), QString::fromLatin1(listName));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const QList<QObject*> before = view->Items().Rows();
            // Created anew for each step, so the counts belong to that step's write alone.
            ItemsRecorder recorder(view->Items());
            Write(step.write);

            // Built after the write, so its rows come from a first build with nothing carried
            // over. Any difference means that the refresh missed something.
            TodoListView fresh(q.store, writer, q.time);
            const std::unique_ptr<ListDefinition> again = make();
            fresh.Bind(again.get());
            EXPECT_EQ(Looks(*view), Looks(fresh));
            if (step.textsOnly) {
                EXPECT_EQ(recorder.Total(), 0);
                // Compares pointers, which also catches a row exchanged without a signal.
                EXPECT_EQ(view->Items().Rows(), before);
            }
        }
        // The definition ends with this pass of the loop, so the view must let go of it first.
        view->Unbind();
    }
}

TEST_F(ListViewTest, ARowChangedOutsideARefreshShowsItsStoredRowAgainAfterTheNext)
{
    InboxTodo(u"a"_qs, u"A"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"B"_qs, u"a2"_qs);
    Start();
    BindInbox();
    // Makes sure the view has already read b as it is stored. The next refresh then finds the
    // store unchanged and still has to correct the row.
    view->Refresh();
    TodoItem* b = Item(u"b"_qs);
    ASSERT_TRUE(b);

    // A completion shown ahead of a write that never came: the store still holds the open row.
    b->ShowCompletion(false, OffsetInstant{q.time->UtcNow(), 0});
    ASSERT_EQ(b->Status(), u"completed"_qs);
    // Comparing the stored row with the one read last time would find no difference. The refresh
    // has to notice that the row itself was altered in between.
    view->Refresh();

    EXPECT_EQ(Item(u"b"_qs), b);
    EXPECT_EQ(b->Status(), u"open"_qs);
    EXPECT_FALSE(b->PendingCompletion());
}

TEST_F(ListViewTest, AListThatChangedItsOwnStateIsReadAgain)
{
    q.Project(u"p"_qs, u"Garden"_qs);
    for (int i = 0; i < 8; ++i) {
        q.Todo(u"g%1"_qs.arg(i), u"Seed %1"_qs.arg(i));
        q.Place(u"g%1"_qs.arg(i), u"p"_qs, {}, {}, u"b%1"_qs.arg(i));
    }
    Start();
    AnytimeList anytime(q.store);
    view->Bind(&anytime, u"list:anytime"_qs);
    view->Refresh();
    const int shortGroup = static_cast<int>(Shown().size());
    // The full group would take 10 rows with its header and a link: 1 + 8 + 1. Fewer rows mean
    // that some to-dos are held back.
    ASSERT_LT(shortGroup, 1 + 8 + 1); // the group shows its first rows and a link to the rest

    const QStringList links = Shown().filter(u"#"_qs);
    ASSERT_FALSE(links.isEmpty());
    // The last header is the link, and mid(1) takes off the # that Shown put in front of its key.
    // No write happens here: the list changes its own state and the view has to build again all
    // the same.
    anytime.GroupLinkInvoked(links.last().mid(1));

    // One header and all eight to-dos; the link has gone because nothing is held back any more.
    EXPECT_EQ(Shown().size(), 1 + 8);
}

TEST(InboxDepartureNotice, UpdateCountsAndNotifiesOnlyAChangedText)
{
    LanguageScope language;
    InboxDepartureNotice notice;
    int changes = 0;
    QObject::connect(&notice, &InboxDepartureNotice::propertyChanged, [&](const QString& name) {
        EXPECT_EQ(name, u"Message"_qs);
        ++changes;
    });
    notice.Update(2);
    // The same count gives the same text, so the second call must stay silent and changes stays at
    // 1.
    notice.Update(2);
    EXPECT_EQ(notice.Message(), u"2 to-dos moved out of the Inbox"_qs);
    EXPECT_EQ(changes, 1);
}
