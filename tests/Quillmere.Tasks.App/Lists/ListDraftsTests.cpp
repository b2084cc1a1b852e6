#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/AnytimeList.h"
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/LaterLists.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Cards/NewTodoCard.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayList.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::WaitUntil;
namespace Commands = Quillmere::Tasks::Sync::Client::Commands;

namespace {

// The Inbox with scripted placement hooks: the Today ranks and the list ranks a test gives it.
class ScriptedInbox : public ListDefinition {
public:
    explicit ScriptedInbox(std::shared_ptr<Quillmere::Tasks::Sync::Client::LocalStore> store) : m_inner(std::move(store))
    {
    }
    // Options, rows and placement come from a real InboxList; just the two rank hooks below are
    // replaced, so a rank that differs from the Inbox's can be traced to the script.
    TodoListOptions Options() const override { return m_inner.Options(); }
    ListEntries Build(Quillmere::Foundation::Date today, const Quillmere::Foundation::Culture* culture) override
    {
        return m_inner.Build(today, culture);
    }
    Commands::NewTodoPlace NewTodoPlaceIn(const std::optional<QString>& key) const override
    {
        return m_inner.NewTodoPlaceIn(key);
    }
    // Ignores the place and the key and returns whatever ListRanks holds at the time of the call,
    // so a test can change it between two drafts on the same bound view.
    NewTodoRankRange NewTodoRanks(const Commands::NewTodoPlace&, const std::optional<QString>&) override
    {
        return ListRanks;
    }
    std::optional<TodayCreationRanks> NewTodoCreationRanks(const QList<QObject*>&, TodoItem*, TodoItem*, QChar) override
    {
        // The flag is looked at first, so a failure wins even when TodayRanks holds a value.
        if (TodayRanksFail)
            throw Quillmere::Foundation::InvalidOperationException(u"Today rows are not in ascending rank order."_qs);
        return TodayRanks;
    }

    // Empty means that Today offers no rank, which sends the draft on to the list's range.
    std::optional<TodayCreationRanks> TodayRanks;
    bool TodayRanksFail = false;
    NewTodoRankRange ListRanks;

private:
    InboxList m_inner;
};

// A list view over a real store in a shown window, with the keyboard layer attached.
class ListDraftsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reports no key as held, so the state of the real keyboard cannot turn a simulated key
        // press into a shortcut.
        KeyState::Override([](int) { return false; });
        q.UseMode(u"Manually"_qs);
    }

    void TearDown() override
    {
        // The window must leave the dispatcher while it still exists, so this comes before the
        // reset below.
        if (window)
            Keyboard::KeyDispatcher::Instance().UnregisterWindow(window.get());
        // The view is a child widget and is deleted together with its window; the pointer is
        // cleared here and never deleted by itself.
        view = nullptr;
        window.reset();
        // The writer is disposed after the view that uses it is gone. It can be null: a test that
        // has already disposed it drops the pointer.
        if (writer)
            writer->Dispose();
        KeyState::ResetForTesting();
    }

    // Ranks are strings compared character by character: "a1" comes before "a3", and an upper-case
    // "C" comes before both.
    void InboxTodo(const QString& id, const QString& rank)
    {
        q.Todo(id, u"To-do "_qs + id, rank);
        q.Flag(u"todo"_qs, id, u"inbox"_qs);
    }
    // The date is the one a draft made in Today is expected to be stored with, so these rows count
    // as planned for the current day.
    void TodayTodo(const QString& id, const QString& rank)
    {
        q.Todo(id, u"To-do "_qs + id, rank);
        q.Field(id, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
    }

    // The definition stays owned by the caller; the fixture passes on the bare pointer.
    void Start(ListDefinition* definition)
    {
        writer = std::make_shared<StoreWriter>(q.store);
        window = std::make_unique<QWidget>();
        view = new TodoListView(q.store, writer, q.time, window.get());
        view->setGeometry(0, 0, 480, 640);
        window->resize(480, 640);
        view->Bind(definition, u"list:test"_qs);
        window->show();
        window->activateWindow();
        // The helpers type into QApplication::focusWidget(), which needs an active window, so
        // nothing may go on before activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Keyboard::KeyDispatcher::Instance().RegisterWindow(window.get());
        // Forces the layout and drains posted events, so that a test body begins with a settled
        // list.
        view->ListControl()->LayoutNow();
        QCoreApplication::processEvents();
    }

    ListDrafts& Drafts() const { return view->Actions().Drafts(); }
    // Looks through the current rows on each call and answers null when no to-do has the id. Rows
    // of other kinds, such as headings, fail the cast and are skipped.
    TodoItem* Item(const QString& id) const
    {
        for (QObject* row : view->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == id)
                return todo;
        return nullptr;
    }
    int IndexOf(const QObject* row) const { return view->Items().IndexOf(row); }
    CardPhase Phase() const { return view->CardSession().State().Phase; }
    Controls::TodoCard* CardOf(const QObject* row) const
    {
        // A row has a container only once it has been laid out, so the layout is forced before
        // asking. The answer is null if there is no container or it holds no to-do row.
        view->ListControl()->LayoutNow();
        RowContainer* container = view->ListControl()->ContainerFor(row);
        return container && container->TodoRowControl() ? container->TodoRowControl()->Card() : nullptr;
    }

    // Starts a draft, waits for its card and types the title; answers the draft row.
    TodoItem* Draft(const QString& title, std::optional<int> index = std::nullopt)
    {
        // Without an index the place follows the selection or, with nothing selected, the list's
        // own default; a given index overrides the selection.
        EXPECT_TRUE(Drafts().BeginCreate(index));
        TodoItem* draft = Drafts().Draft();
        EXPECT_NE(draft, nullptr);
        // The card opens over several turns of the event loop. Keys sent before the Open phase
        // could land in another widget.
        EXPECT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }))
            << view->CardSession().DiagnosticState().toStdString();
        // The keys go to whatever has focus rather than to a title box looked up here, so the
        // later title checks also show that opening the card moved focus into the title.
        if (!title.isEmpty())
            QTest::keyClicks(QApplication::focusWidget(), title);
        return draft;
    }
    void Escape()
    {
        // Closing posts further work; draining the events lets it run before the caller looks at
        // the rows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    // Closes the draft with Esc and answers the stored to-do.
    std::optional<Quillmere::Tasks::Sync::Client::TodoRow> Store(TodoItem* draft)
    {
        // The id is copied before Esc, so the lookup needs nothing from the row once its card is
        // closed.
        const QString id = draft->Id();
        Escape();
        // Writes go through the writer asynchronously, and without this wait the lookup could run
        // before the to-do is there.
        Flush();
        return q.store->TodoById(id);
    }
    void Flush() { Quillmere::Foundation::Async::Await(writer->Flush()); }

    LanguageScope language;
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<QWidget> window;
    TodoListView* view = nullptr;
};

} // namespace

// ---- where the draft stands ----

TEST_F(ListDraftsTest, InTheInboxADraftStartsAtTheEndOrBelowTheSelectionAndIsStoredThere)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a3"_qs);
    InboxList inbox(q.store);
    Start(&inbox);

    TodoItem* draft = Draft(u"Milk"_qs);
    // The two seeded rows take indexes 0 and 1, so the end of the list is 2.
    EXPECT_EQ(IndexOf(draft), 2);
    const auto last = Store(draft);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Title, u"Milk"_qs);
    EXPECT_GT(*last->Rank, u"a3"_qs);

    // With a selected, the draft belongs between a (a1) and b (a3). The to-do stored above ranks
    // past a3 and so does not limit it.
    view->SelectOnly(Item(u"a"_qs));
    TodoItem* middle = Draft(u"Eggs"_qs);
    EXPECT_EQ(IndexOf(middle), IndexOf(Item(u"a"_qs)) + 1);
    const auto stored = Store(middle);
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored->Rank, u"a1"_qs);
    EXPECT_LT(*stored->Rank, u"a3"_qs);
    EXPECT_TRUE(stored->Inbox);
}

TEST_F(ListDraftsTest, InTheInboxWithNothingSelectedADraftStandsBeforeTheDepartures)
{
    InboxTodo(u"a"_qs, u"a5"_qs);
    InboxTodo(u"b"_qs, u"a7"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    // Moving b to Someday takes it out of the Inbox, and the list then shows a notice row for what
    // has departed.
    view->Actions().Commands().SetWhen(Item(u"b"_qs), Quillmere::Tasks::Core::WhenValue::SomedayValue());
    Flush();
    // The flush covers just the write; the list learns of the departure in a later refresh, hence
    // the extra wait.
    ASSERT_TRUE(WaitUntil([&] { return !view->Rows().Departures().isEmpty(); }));
    const int notice = IndexOf(view->Rows().DepartureNotice());
    ASSERT_GT(notice, 0);
    // A selected row would decide the place, so the selection is cleared to get the list's default
    // one.
    view->SelectOnly(QList<QObject*>{});

    TodoItem* draft = Draft(u"Before the notice"_qs);
    // The draft takes the notice's index and pushes the notice down: with the notice at 1, the
    // draft stands at 1 and the notice at 2.
    EXPECT_EQ(IndexOf(draft), notice);
    EXPECT_EQ(IndexOf(view->Rows().DepartureNotice()), notice + 1);
    const auto stored = Store(draft);
    ASSERT_TRUE(stored);
    // There is just a lower bound to check, since b, which ranked after a, has left the list.
    EXPECT_GT(*stored->Rank, u"a5"_qs);
}

TEST_F(ListDraftsTest, InTodayADraftStartsAtTheTopOrBelowTheSelection)
{
    TodayTodo(u"t1"_qs, u"a1"_qs);
    TodayTodo(u"t2"_qs, u"a3"_qs);
    AppSettings settings;
    TodayList today(q.store, q.time, std::make_shared<TodayNewMarks>(), &settings, std::make_shared<TodayBaseline>());
    Start(&today);
    // The next checks measure positions against t1, so it has to be in the list first.
    ASSERT_NE(Item(u"t1"_qs), nullptr);

    TodoItem* top = Draft(u"First"_qs);
    EXPECT_LT(IndexOf(top), IndexOf(Item(u"t1"_qs)));
    const auto first = Store(top);
    ASSERT_TRUE(first);
    // Nothing in the draft chose a date; it comes from being created in Today.
    EXPECT_EQ(first->WhenDate, u"2024-05-01"_qs);

    view->SelectOnly(Item(u"t1"_qs));
    TodoItem* below = Draft(u"Second"_qs);
    EXPECT_EQ(IndexOf(below), IndexOf(Item(u"t1"_qs)) + 1);
    ASSERT_TRUE(Store(below));
}

TEST_F(ListDraftsTest, InAProjectADraftStartsAtTheEndOrBelowTheSelectionAndTakesTheHeading)
{
    // Sets up a without a heading and b under h. The rank a2 of b orders it within h's group and
    // is not weighed against h's own a5.
    q.Project(u"p"_qs, u"Project"_qs);
    q.Todo(u"a"_qs, u"A"_qs);
    q.Place(u"a"_qs, u"p"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    q.Heading(u"h"_qs, u"p"_qs, u"a5"_qs);
    q.Todo(u"b"_qs, u"B"_qs);
    q.Place(u"b"_qs, u"p"_qs, u"h"_qs, std::nullopt, u"a2"_qs);
    ProjectList project(q.store, u"p"_qs);
    Start(&project);

    TodoItem* end = Draft(u"Last"_qs);
    EXPECT_EQ(IndexOf(end), view->Items().Count() - 1);
    const auto last = Store(end);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ProjectId, u"p"_qs);
    // The end of the project lies inside its last group, so the draft inherits h and ranks after b
    // (a2), not after the heading.
    EXPECT_EQ(last->HeadingId, u"h"_qs);
    EXPECT_GT(*last->Rank, u"a2"_qs);

    view->SelectOnly(Item(u"a"_qs));
    TodoItem* below = Draft(u"Below a"_qs);
    EXPECT_EQ(IndexOf(below), IndexOf(Item(u"a"_qs)) + 1);
    const auto stored = Store(below);
    ASSERT_TRUE(stored);
    // The place below a belongs to no heading, even though the row that follows it is the heading
    // h.
    EXPECT_EQ(stored->HeadingId, std::nullopt);
    EXPECT_GT(*stored->Rank, u"a1"_qs);

    // a selected heading: the draft stands right below it and goes to the end of its group
    HeadingItem* heading = nullptr;
    for (QObject* row : view->Items().Rows())
        if (auto* h = qobject_cast<HeadingItem*>(row); h && h->Id() == u"h"_qs)
            heading = h;
    ASSERT_NE(heading, nullptr);
    view->SelectOnly(heading);
    TodoItem* underHeading = Draft(u"Under h"_qs);
    EXPECT_EQ(IndexOf(underHeading), IndexOf(heading) + 1);
    const auto grouped = Store(underHeading);
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->HeadingId, u"h"_qs);
    // The first draft already ranks after b, so a rank beyond it shows that the to-do goes to the
    // end of the group. A rank taken from the row's place right below the heading would have come
    // before b's a2.
    EXPECT_GT(*grouped->Rank, *last->Rank);
}

TEST_F(ListDraftsTest, ADraftAtAGivenIndexIsRankedBetweenTheRowsAroundIt)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a3"_qs);
    InboxTodo(u"c"_qs, u"a5"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    // A draft that followed this selection would stand at index 3, below c. Landing at 1 shows
    // that the given index wins.
    view->SelectOnly(Item(u"c"_qs));
    TodoItem* draft = Draft(u"Dropped"_qs, 1);
    EXPECT_EQ(IndexOf(draft), 1);
    const auto stored = Store(draft);
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored->Rank, u"a1"_qs);
    EXPECT_LT(*stored->Rank, u"a3"_qs);
}

TEST_F(ListDraftsTest, InAnytimeWithNothingSelectedADraftStartsAtTheEnd)
{
    q.Todo(u"a"_qs, u"A"_qs, u"a1"_qs);
    q.Flag(u"todo"_qs, u"a"_qs, u"inbox"_qs, false);
    AnytimeList anytime(q.store);
    Start(&anytime);
    TodoItem* draft = Draft(u"Later"_qs);
    // The count already includes the draft, so the last index is the count minus one. Today, in
    // contrast, starts such a draft at the top.
    EXPECT_EQ(IndexOf(draft), view->Items().Count() - 1);
    ASSERT_TRUE(Store(draft));
}

// ---- the draft's life ----

TEST_F(ListDraftsTest, ASecondNewToDoCommandOnlySelectsTheDraft)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    TodoItem* draft = Draft(QString());
    // The command still answers true although it adds no row: one seeded to-do and one draft make
    // the count of 2 checked below.
    EXPECT_TRUE(Drafts().BeginCreate());
    EXPECT_EQ(Drafts().Draft(), draft);
    EXPECT_EQ(view->LastSelected(), draft);
    EXPECT_EQ(view->ExpandedTodo(), draft);
    EXPECT_EQ(view->Items().Count(), 2);
}

TEST_F(ListDraftsTest, AnEmptyDraftDisappearsAndTheAnchorIsSelectedAgain)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    // This row becomes the anchor, the one the selection and the focus return to when the draft
    // goes away.
    view->SelectOnly(Item(u"a"_qs));
    TodoItem* draft = Draft(QString());
    // Taken now because the row is dropped when the empty card closes, and the id is needed
    // afterwards to look in the store.
    const QString id = draft->Id();
    Escape();
    Flush();
    EXPECT_EQ(Drafts().Draft(), nullptr);
    EXPECT_FALSE(view->HasDraft());
    EXPECT_EQ(view->Items().Count(), 2);
    EXPECT_EQ(view->LastSelected(), Item(u"a"_qs));
    // The lookup comes after the flush, so a write that was merely late would be seen here.
    EXPECT_FALSE(q.store->TodoById(id));
    // the keyboard close gives focus back to the anchor's row
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Closed; }));
    EXPECT_EQ(QApplication::focusWidget(), view->ListControl()->ContainerFor(Item(u"a"_qs)));
}

TEST_F(ListDraftsTest, SpaceOnARowDraftsBelowItAndEnterInTheTitleStoresTheToDo)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    view->SelectOnly(Item(u"a"_qs));
    // The Space key is sent to the focused widget, so the list has to hold focus before it.
    ASSERT_TRUE(view->FocusHome(u"test"_qs));
    // Starts the draft through the key path instead of calling BeginCreate, so the routing from
    // the row to the drafts is covered too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }));
    TodoItem* draft = Drafts().Draft();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(IndexOf(draft), 1);
    Controls::TodoCard* card = CardOf(draft);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->TitleBox()->hasFocus());
    QTest::keyClicks(card->TitleBox(), u"Bread"_qs);
    QTest::keyClick(card->TitleBox(), Qt::Key_Return);
    Flush();
    const auto stored = q.store->TodoById(draft->Id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Title, u"Bread"_qs);
    // The same row object turns from draft into stored to-do and stays selected; it is not
    // replaced by a new row.
    EXPECT_FALSE(draft->IsNew());
    EXPECT_EQ(view->LastSelected(), draft);
}

// ---- ranks ----

struct RankCase {
    const char* Name;
    std::optional<TodayCreationRanks> Today;
    bool TodayFails;
    // A default value stands for a list that offers no range, which leaves the choice to the
    // neighbouring rows.
    NewTodoRankRange List;
    // the stored rank lies strictly between these (none: open)
    std::optional<QString> Above;
    std::optional<QString> Below;
    // Set when the rank must be taken over unchanged; the two bounds are then left empty.
    std::optional<QString> Exactly;
};

// The sources are asked in a fixed order: the rank from Today, then the list's range, then the
// rows around the draft. A Today hook that throws counts as one that has no answer and does not
// stop the draft from being stored.
TEST_F(ListDraftsTest, TheRankComesFromTodayElseTheListElseTheNeighbours)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a5"_qs);
    ScriptedInbox inbox(q.store);
    Start(&inbox);
    // In the first case the list offers a8 to a9, yet a7 from Today is stored as it is. The
    // reversed range a9 to a7 keeps its lower end alone, so the result lies after a9. The unusable
    // lower end "C" is dropped, and the result just has to come before a3.
    const QList<RankCase> cases{
        {"today rank", TodayCreationRanks{u"a7"_qs, {}}, false, {true, u"a8"_qs, u"a9"_qs}, {}, {}, u"a7"_qs},
        {"list ranks", std::nullopt, false, {true, u"a7"_qs, u"a9"_qs}, u"a7"_qs, u"a9"_qs, {}},
        {"neighbours", std::nullopt, false, {}, u"a1"_qs, u"a5"_qs, {}},
        {"failing today ranks", std::nullopt, true, {}, u"a1"_qs, u"a5"_qs, {}},
        {"descending list ranks", std::nullopt, false, {true, u"a9"_qs, u"a7"_qs}, u"a9"_qs, {}, {}},
        {"malformed list rank", std::nullopt, false, {true, u"C"_qs, u"a3"_qs}, {}, u"a3"_qs, {}},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The hooks are read while the draft is made and stored, so the script has to be in place
        // before Draft.
        inbox.TodayRanks = c.Today;
        inbox.TodayRanksFail = c.TodayFails;
        inbox.ListRanks = c.List;
        // Each round starts from a again, because the to-dos of earlier rounds stay in the list.
        // After the "neighbours" case the row below a is that round's to-do; its rank is under a5,
        // so the next result still falls between a1 and a5.
        view->SelectOnly(Item(u"a"_qs));
        TodoItem* draft = Draft(u"Ranked"_qs);
        const auto stored = Store(draft);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->Rank);
        if (c.Exactly) {
            EXPECT_EQ(*stored->Rank, *c.Exactly);
        }
        if (c.Above) {
            EXPECT_GT(*stored->Rank, *c.Above);
        }
        if (c.Below) {
            EXPECT_LT(*stored->Rank, *c.Below);
        }
        // A draft left behind would spoil the next round, since BeginCreate would then select it
        // instead of making a new one.
        EXPECT_FALSE(view->HasDraft());
    }
}

TEST_F(ListDraftsTest, ADraftBesideAMalformedRankIsStored)
{
    // "C" sorts before a1, so x is the first row, but it is no rank that a new one can be built
    // on.
    InboxTodo(u"x"_qs, u"C"_qs);
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    view->SelectOnly(Item(u"x"_qs));
    TodoItem* draft = Draft(u"Kept"_qs);
    const auto stored = Store(draft);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Title, u"Kept"_qs);
    // With the rank above unusable, the one below is the only limit: the result has to come before
    // a1.
    EXPECT_LT(*stored->Rank, u"a1"_qs);
}

TEST_F(ListDraftsTest, AFailingWriteKeepsTheDraftOpenWithWhatWasTyped)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    TodoItem* draft = Draft(u"Unsaved"_qs);
    // Disposing the writer while the card is open makes the write that Esc sets off fail.
    writer->Dispose();
    Escape();
    ASSERT_TRUE(WaitUntil([&] { return Drafts().Draft() == draft; }));
    EXPECT_TRUE(draft->IsNew());
    EXPECT_TRUE(view->FailureBar()->IsOpen());
    // Esc may already have begun to close the card, so the test waits until it is open again.
    ASSERT_TRUE(WaitUntil([&] { return Phase() == CardPhase::Open; }));
    EXPECT_EQ(view->ExpandedTodo(), draft);
    Controls::TodoCard* card = CardOf(draft);
    ASSERT_NE(card, nullptr);
    // The title is read from the card's own box: the store never received it, so this is the text
    // the user would have lost.
    EXPECT_EQ(card->TitleBox()->Text(), u"Unsaved"_qs);
    // TearDown disposes any writer it finds; dropping the pointer keeps it from disposing this one
    // a second time.
    writer.reset();
}

// ---- the card host of a draft ----

TEST_F(ListDraftsTest, TheDraftCardKeepsItsChoicesInMemoryAndShowsThemOnTheRow)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxList inbox(q.store);
    Start(&inbox);
    TodoItem* draft = Draft(u"Dated"_qs);
    NewTodoCard* card = Drafts().Card();
    ASSERT_NE(card, nullptr);
    const auto today = Quillmere::Foundation::Date::FromYmd(2024, 5, 1);
    card->Choices().SetWhenShortcut(4, today);
    // No deadline is set yet, so the shift counts from today: 2024-05-01 plus one day gives
    // 2024-05-02.
    card->Choices().ShiftDeadline(1, today);
    // The row takes over the choices at once, before anything has been written.
    EXPECT_EQ(draft->WhenDate(), u"2024-05-01"_qs);
    EXPECT_EQ(draft->Deadline(), u"2024-05-02"_qs);
    EXPECT_FALSE(draft->DeadlineIsUrgent());
    // The answer is the new item's id, which the next call passes as the item to insert after.
    const QString first = card->AddChecklistItem(draft, u"one"_qs, std::nullopt);
    card->AddChecklistItem(draft, u"two"_qs, first);
    card->CheckChecklistItem(draft, first, true);
    const auto content = card->Content();
    ASSERT_EQ(content.Checklist.size(), 2);
    EXPECT_EQ(content.Checklist[0].Title, u"one"_qs);
    EXPECT_TRUE(content.Checklist[0].Checked);
    // A missing to-do is refused with an exception and not taken to mean the draft.
    EXPECT_THROW(card->Notes(nullptr), Quillmere::Foundation::ArgumentNullException);

    const auto stored = Store(draft);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->WhenDate, u"2024-05-01"_qs);
    EXPECT_EQ(stored->Deadline, u"2024-05-02"_qs);
    // The checklist lived in the card until now and reaches the store together with the to-do.
    EXPECT_EQ(q.store->Checklist(draft->Id()).size(), 2);
}

TEST_F(ListDraftsTest, PastedChecklistLinesUndoAndRedoInsideTheDraft)
{
    InboxList inbox(q.store);
    Start(&inbox);
    TodoItem* draft = Draft(QString());
    NewTodoCard* card = Drafts().Card();
    const QString kept = card->AddChecklistItem(draft, u"kept"_qs, std::nullopt);
    // The three lines go in after "kept", giving kept, x, y, z. That makes four items, with the
    // checked y at index 2.
    card->PasteChecklist(draft, std::nullopt, kept, {{u"x"_qs, false}, {u"y"_qs, true}, {u"z"_qs, false}});
    // The token stands for the paste just made and serves both directions: replaying with false
    // undoes it, with true redoes it.
    const ChecklistPasteToken token = card->CurrentPasteToken();
    ASSERT_EQ(card->Checklist(draft).size(), 4);
    EXPECT_EQ(card->Checklist(draft)[2].Title, u"y"_qs);
    EXPECT_TRUE(card->Checklist(draft)[2].Checked);

    ASSERT_TRUE(card->ReplayChecklistPaste(token, false));
    // The undo removes the three pasted lines and leaves "kept", which was there before.
    EXPECT_EQ(card->Checklist(draft).size(), 1);
    EXPECT_TRUE(card->CanReplayChecklistPaste(token, true));
    // an edit after the undo refuses the redo
    card->RenameChecklistItem(draft, kept, u"edited"_qs);
    EXPECT_FALSE(card->CanReplayChecklistPaste(token, true));
    EXPECT_FALSE(card->ReplayChecklistPaste(token, true));
    Escape();
}

// ---- headings ----

TEST_F(ListDraftsTest, AHeadingDraftIsStoredWhenCommittedAndLeavesNoTraceWhenDiscarded)
{
    q.Project(u"p"_qs, u"Project"_qs);
    q.Todo(u"a"_qs, u"A"_qs);
    q.Place(u"a"_qs, u"p"_qs, std::nullopt, std::nullopt, u"a1"_qs);
    q.Heading(u"h"_qs, u"p"_qs, u"a5"_qs);
    ProjectList project(q.store, u"p"_qs);
    Start(&project);
    const int rows = view->Items().Count();

    ASSERT_TRUE(Drafts().BeginCreateHeading());
    HeadingItem* discarded = Drafts().HeadingDraft();
    ASSERT_NE(discarded, nullptr);
    EXPECT_TRUE(view->HasDraft());
    // Discarding takes the row out at once, so the row count can be compared without waiting for
    // the writer.
    Drafts().DiscardHeading(discarded);
    EXPECT_FALSE(view->HasDraft());
    EXPECT_EQ(view->Items().Count(), rows);

    ASSERT_TRUE(Drafts().BeginCreateHeading());
    HeadingItem* draft = Drafts().HeadingDraft();
    EXPECT_EQ(IndexOf(draft), view->Items().Count() - 1);
    Drafts().CommitHeading(draft, u"Next"_qs);
    // The draft ends as soon as it is committed; the flush that follows is needed just for the
    // look into the store.
    EXPECT_FALSE(view->HasDraft());
    Flush();
    bool found = false;
    for (const auto& heading : q.store->OpenProjectHeadings())
        if (heading.Id == draft->Id()) {
            found = true;
            EXPECT_EQ(heading.Title, u"Next"_qs);
            // The new heading stood last in the project, so it has to rank after h (a5).
            EXPECT_GT(*heading.Rank, u"a5"_qs);
        }
    EXPECT_TRUE(found);
}

TEST_F(ListDraftsTest, AHeadingFromTheSelectionStandsAboveItAndTakesTheSelectedToDos)
{
    q.Project(u"p"_qs, u"Project"_qs);
    for (const auto& [id, rank] : {std::pair{u"a"_qs, u"a1"_qs}, {u"b"_qs, u"a2"_qs}, {u"c"_qs, u"a3"_qs}}) {
        q.Todo(id, id);
        q.Place(id, u"p"_qs, std::nullopt, std::nullopt, rank);
    }
    ProjectList project(q.store, u"p"_qs);
    Start(&project);
    view->SelectOnly(QList<QObject*>{Item(u"b"_qs), Item(u"c"_qs)});
    ASSERT_TRUE(Drafts().BeginCreateHeadingFromSelection());
    HeadingItem* draft = Drafts().HeadingDraft();
    // The heading stands directly above b, the first selected row, so that b and c come to lie
    // under it.
    EXPECT_EQ(IndexOf(draft), IndexOf(Item(u"b"_qs)) - 1);
    Drafts().CommitHeading(draft, u"Group"_qs);
    Flush();
    // This to-do stands above the new heading and was not selected, so it stays without one.
    EXPECT_EQ(q.store->TodoById(u"a"_qs)->HeadingId, std::nullopt);
    // The to-dos refer to the id the draft row already had, so the stored heading must keep that
    // id.
    EXPECT_EQ(q.store->TodoById(u"b"_qs)->HeadingId, draft->Id());
    EXPECT_EQ(q.store->TodoById(u"c"_qs)->HeadingId, draft->Id());
}

TEST_F(ListDraftsTest, FocusTakenFromATextBoxByAnEmptyRowContainerIsGivenBackWhileAHeadingIsDrafted)
{
    q.Project(u"p"_qs, u"Project"_qs);
    ProjectList project(q.store, u"p"_qs);
    Start(&project);
    auto* box = new QLineEdit(window.get());
    box->setGeometry(0, 0, 100, 20);
    box->show();
    // This container shows no row, like one that is waiting to be used again.
    auto* empty = new RowContainer(RowContainer::Kind::Empty, view->ListControl(), view->ListControl());
    empty->setFocusPolicy(Qt::StrongFocus);
    empty->setGeometry(0, 600, 100, 20);
    empty->show();

    // without a heading draft nothing is restored
    EXPECT_FALSE(Drafts().OnHeadingGettingFocus(box, empty));

    // Focus is given back when three things hold: a heading is being drafted, a text box loses
    // focus (first argument) and a container without a row gains it (second argument). Each of the
    // next direct calls breaks one of the last two.
    ASSERT_TRUE(Drafts().BeginCreateHeading());
    EXPECT_FALSE(Drafts().OnHeadingGettingFocus(empty, box));                    // not from a text box
    EXPECT_FALSE(Drafts().OnHeadingGettingFocus(box, view->ListControl()));     // not to a row container
    view->ListControl()->LayoutNow();
    RowContainer* shown = view->ListControl()->ContainerFor(Drafts().HeadingDraft());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(Drafts().OnHeadingGettingFocus(box, shown));                    // a container with its row
    // a real focus move from the text box to the empty container is undone in a queued call (here from a
    // box of the window's own, with the draft not editing)
    Drafts().HeadingDraft()->SetIsEditing(false);
    box->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
    empty->setFocus();
    EXPECT_TRUE(WaitUntil([&] { return box->hasFocus(); }));
    // The detour of the focus neither committed nor discarded the draft.
    EXPECT_NE(Drafts().HeadingDraft(), nullptr);
}

TEST_F(ListDraftsTest, TheHeadingDraftKeepsItsTitleAndFocusWhenARecycledRowTakesTheFocus)
{
    q.Project(u"p"_qs, u"Project"_qs);
    ProjectList project(q.store, u"p"_qs);
    Start(&project);
    ASSERT_TRUE(Drafts().BeginCreateHeading());
    HeadingItem* draft = Drafts().HeadingDraft();
    view->ListControl()->LayoutNow();
    RowContainer* shown = view->ListControl()->ContainerFor(draft);
    ASSERT_NE(shown, nullptr);
    QLineEdit* title = shown->HeadingRowControl()->Editor();
    ASSERT_TRUE(WaitUntil([&] { return title->hasFocus(); }));
    QTest::keyClicks(title, u"Phase one"_qs);

    auto* empty = new RowContainer(RowContainer::Kind::Empty, view->ListControl(), view->ListControl());
    empty->setGeometry(0, 600, 100, 20);
    empty->show();
    // Moves focus by code with no click involved, which is the case that gets undone. A real click
    // on the blank list ends the draft instead.
    empty->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return title->hasFocus(); }));
    EXPECT_EQ(Drafts().HeadingDraft(), draft);
    EXPECT_TRUE(draft->IsEditing());
    EXPECT_EQ(title->text(), u"Phase one"_qs);
    // Still no heading in the store: the short loss of focus did not count as finishing the title.
    EXPECT_TRUE(q.store->OpenProjectHeadings().isEmpty());

    // typing goes on in the same box and Enter stores what was typed
    QTest::keyClicks(title, u" and two"_qs);
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_FALSE(view->HasDraft());
    Flush();
    const auto headings = q.store->OpenProjectHeadings();
    ASSERT_EQ(headings.size(), 1);
    EXPECT_EQ(headings.first().Id, draft->Id());
    EXPECT_EQ(headings.first().Title, u"Phase one and two"_qs);
}

TEST_F(ListDraftsTest, AClickOnTheBlankListEndsTheHeadingDraftWithWhatWasTyped)
{
    q.Project(u"p"_qs, u"Project"_qs);
    ProjectList project(q.store, u"p"_qs);
    Start(&project);
    const auto clickBlank = [&] {
        QWidget* viewport = view->ListControl()->viewport();
        // Ten pixels above the bottom edge, halfway across. The project holds at most a heading or
        // two, so no row reaches down there.
        const QPoint at(viewport->width() / 2, viewport->height() - 10);
        QWidget* target = viewport->childAt(at);
        // childAt answers null when no child widget lies at the point; the viewport itself then
        // takes the click.
        if (!target)
            target = viewport;
        // A mouse event carries its position in the coordinates of the widget that receives it,
        // which may be a child of the viewport.
        const QPoint local = target->mapFrom(viewport, at);
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        // The release names the left button as the one that changed but reports no button as still
        // down, as Qt does for a real click.
        QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        // sendEvent delivers directly and does not take ownership, so the events can live on the
        // stack. What they post is run by processEvents afterwards.
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents();
    };
    // a pointer click elsewhere is never undone: a blank title leaves no trace, a typed one is stored
    struct Case {
        QString Typed;
        std::optional<QString> Stored;
    };
    // The stored title is trimmed: "Phase two " is kept as "Phase two", while two blanks trim to
    // nothing and count as no title.
    for (const Case& c : {Case{u"  "_qs, std::nullopt}, Case{u"Phase two "_qs, u"Phase two"_qs}}) {
        SCOPED_TRACE(c.Typed.toStdString());
        // Counted anew in each round, and before the draft adds its own row, so the final check
        // sees one more row for a stored heading and none for a dropped one.
        const int rows = view->Items().Count();
        ASSERT_TRUE(Drafts().BeginCreateHeading());
        HeadingItem* draft = Drafts().HeadingDraft();
        // Copied before the click, because the row of a blank draft is gone after it.
        const QString id = draft->Id();
        view->ListControl()->LayoutNow();
        QLineEdit* title = view->ListControl()->ContainerFor(draft)->HeadingRowControl()->Editor();
        ASSERT_TRUE(WaitUntil([&] { return title->hasFocus(); }));
        QTest::keyClicks(title, c.Typed);
        clickBlank();
        EXPECT_FALSE(view->HasDraft());
        Flush();
        std::optional<QString> stored;
        for (const auto& heading : q.store->OpenProjectHeadings())
            if (heading.Id == id)
                stored = heading.Title;
        EXPECT_EQ(stored, c.Stored);
        EXPECT_EQ(view->Items().Count(), rows + (c.Stored ? 1 : 0));
        QCoreApplication::processEvents();
    }
}

TEST_F(ListDraftsTest, ListsWithoutAProjectDraftNoHeadingAndListsThatDoNotCreateDraftNoToDo)
{
    InboxList inbox(q.store);
    Start(&inbox);
    // The Inbox has no project that a heading could belong to, so both heading commands refuse,
    // while to-dos may still be created.
    EXPECT_FALSE(Drafts().BeginCreateHeading());
    EXPECT_FALSE(Drafts().BeginCreateHeadingFromSelection());
    EXPECT_TRUE(Drafts().AllowCreate());

    class NoCreate : public ListDefinition {
    public:
        // Default options do not permit creation, so BeginCreate has to refuse without leaving a
        // draft row.
        TodoListOptions Options() const override { return {}; }
        ListEntries Build(Quillmere::Foundation::Date, const Quillmere::Foundation::Culture*) override { return {}; }
    } none;
    view->Bind(&none);
    EXPECT_FALSE(Drafts().AllowCreate());
    EXPECT_FALSE(Drafts().BeginCreate());
    EXPECT_FALSE(view->HasDraft());
    // The local definition ends with this body, while the view lives on until TearDown, so the
    // view is detached from it first.
    view->Unbind();
}
