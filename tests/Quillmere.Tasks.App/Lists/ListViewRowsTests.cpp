// Where the list view's rows stand and how tall they are: the Inbox's departures under their notice
// (also with a card open, also once completed) and row heights with and without a subtitle in every list
// that shows subtitles.

#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/DeadlinesList.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/LogbookList.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/TrashList.h"
#include "Quillmere.Tasks.App/Lists/UpcomingList.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/SteppedPauseTimers.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::WaitUntil;

namespace {

// A list view over a real store, writer and undo log, completion pauses on a stepped clock. Rows are
// seeded before Start; later writes go through the writer (as another device's) or the view's actions,
// and each waits until the view's refresh after the store settled has run.
class ListViewRowsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        view.reset();
        if (writer)
            writer->Dispose();
    }

    void Start(const QString& mode = u"Immediately"_qs)
    {
        q.UseMode(mode);
        writer = std::make_shared<StoreWriter>(q.store);
        view = std::make_unique<TodoListView>(q.store, writer, q.time);
        view->resize(480, 640);
        view->Actions().UsePauseTimers(timers.Factory(), 1000ms);
        settled.Follow(*writer);
    }
    void BindInbox()
    {
        inbox = std::make_unique<InboxList>(q.store);
        view->Bind(inbox.get(), u"list:inbox"_qs);
    }
    void InboxTodo(const QString& id, const QString& rank) { Quillmere::Testing::SeedInboxTodo(q, id, rank); }

    // Runs the action and waits for the store to settle and the view to refresh.
    void Act(const std::function<void()>& action)
    {
        const int before = settled.Seen();
        action();
        ASSERT_TRUE(settled.WaitPast(before));
        QCoreApplication::processEvents();
    }
    void Write(const std::function<void(QueryStore&)>& steps)
    {
        Act([&] { writer->Post([this, steps](LocalStore&) { steps(q); }); });
    }

    // The rows in order: to-do ids, "notice" for the departures notice.
    QStringList Shown() const
    {
        QStringList names;
        for (const QObject* row : view->Items().Rows()) {
            if (const auto* todo = qobject_cast<const TodoItem*>(row))
                names.append(todo->Id());
            else if (qobject_cast<const InboxDepartureNotice*>(row))
                names.append(u"notice"_qs);
        }
        return names;
    }
    TodoItem* Item(const QString& id) const { return Quillmere::Testing::FindTodo(*view, id); }
    QStringList DepartureIds() const
    {
        QStringList ids;
        for (const TodoItem* item : view->Rows().Departures())
            ids.append(item->Id());
        return ids;
    }

    // The Inbox shows "rent", "milk", "stamps" and "bills"; "Pay rent" and "bills" get today's date and
    // leave the Inbox; "Pay rent" is completed under the notice, "bills" on another device, then "milk"
    // is completed in the Inbox. Completed rows are logged with a pause (Immediately) or at the end of the
    // day (Daily).
    void CompleteADeparture(bool pause)
    {
        InboxTodo(u"rent"_qs, u"a1"_qs);
        InboxTodo(u"milk"_qs, u"a2"_qs);
        InboxTodo(u"stamps"_qs, u"a3"_qs);
        InboxTodo(u"bills"_qs, u"a4"_qs);
        Start(pause ? u"Immediately"_qs : u"Daily"_qs);
        BindInbox();
        Write([](QueryStore& s) {
            s.Field(u"rent"_qs, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
            s.Field(u"bills"_qs, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
        });
        ASSERT_EQ(Shown(), (QStringList{u"milk"_qs, u"stamps"_qs, u"notice"_qs, u"rent"_qs, u"bills"_qs}));

        Act([&] { Item(u"rent"_qs)->RaiseToggled(); });
        if (pause) {
            EXPECT_EQ(Item(u"rent"_qs)->Check(), TodoCheck::Completed);
            EXPECT_EQ(Shown(), (QStringList{u"milk"_qs, u"stamps"_qs, u"notice"_qs, u"rent"_qs, u"bills"_qs}));
            EXPECT_EQ(DepartureIds(), (QStringList{u"rent"_qs, u"bills"_qs}));
            timers.Step(1000ms);
        }
        EXPECT_EQ(Shown(), (QStringList{u"milk"_qs, u"stamps"_qs, u"notice"_qs, u"bills"_qs}));
        EXPECT_EQ(view->Rows().DepartureNotice()->Message(), u"1 to-do moved out of the Inbox"_qs);

        // the next refresh keeps it away; a departure completed elsewhere goes too
        Write([this](QueryStore& s) { s.Finish(u"bills"_qs, q.time->UtcNow()); });
        view->Refresh();
        EXPECT_EQ(Shown(), (QStringList{u"milk"_qs, u"stamps"_qs}));
        EXPECT_TRUE(DepartureIds().isEmpty());

        // a row of the Inbox completed under the same policy
        Act([&] { Item(u"milk"_qs)->RaiseToggled(); });
        if (pause)
            timers.Step(1000ms);
        EXPECT_EQ(Shown(), pause ? QStringList{u"stamps"_qs} : (QStringList{u"milk"_qs, u"stamps"_qs}));
    }

    Quillmere::Testing::LanguageScope language;
    QueryStore q;
    Quillmere::Testing::SteppedTimers timers;
    std::shared_ptr<StoreWriter> writer;
    std::unique_ptr<TodoListView> view;
    std::unique_ptr<InboxList> inbox;
    Quillmere::Testing::SettledMarks settled;
};

} // namespace

// The card's edit takes its to-do out of the Inbox: the row stands under the departures notice, the
// notice first, while the edit is written and after, its card still open.
TEST_F(ListViewRowsTest, AToDoThatLeavesTheInboxFromItsOpenCardStandsUnderTheNotice)
{
    InboxTodo(u"a"_qs, u"a1"_qs);
    InboxTodo(u"b"_qs, u"a2"_qs);
    InboxTodo(u"c"_qs, u"a3"_qs);
    q.Project(u"p"_qs, u"Garden"_qs);
    Start();
    BindInbox();
    TodoItem* b = Item(u"b"_qs);
    view->SetExpanded(b, nullptr);

    auto job = view->Rows().ObserveExpandedEdit(b);
    ASSERT_TRUE(job.has_value());
    Write([&](QueryStore& s) {
        s.Flag(u"todo"_qs, u"b"_qs, u"inbox"_qs, false);
        s.Place(u"b"_qs, u"p"_qs, {}, {}, u"a2"_qs);
        (*job)(*s.store);
    });
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs, u"notice"_qs, u"b"_qs}));
    ASSERT_TRUE(WaitUntil([&] { return !view->Rows().CurrentExpandedEdit()->Pending; }));
    view->Refresh();
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs, u"notice"_qs, u"b"_qs}));
    EXPECT_EQ(DepartureIds(), QStringList{u"b"_qs});
    EXPECT_EQ(b->Subtitle(), std::optional<QString>(u"Garden"_qs));
    EXPECT_EQ(view->ExpandedTodo(), b);

    // An edit of a row that stays in the Inbox still keeps that row where it stood.
    TodoItem* a = Item(u"a"_qs);
    view->SetExpanded(a, nullptr);
    auto second = view->Rows().ObserveExpandedEdit(a);
    ASSERT_TRUE(second.has_value());
    Write([&](QueryStore& s) {
        s.Place(u"a"_qs, {}, {}, {}, u"a9"_qs);
        (*second)(*s.store);
    });
    ASSERT_TRUE(WaitUntil([&] { return !view->Rows().CurrentExpandedEdit()->Pending; }));
    view->Refresh();
    EXPECT_EQ(Shown(), (QStringList{u"a"_qs, u"c"_qs, u"notice"_qs, u"b"_qs}));
}

// A departure completed here stays under the notice, checked, for its completion pause, then leaves (the
// notice counts one less). Under a policy with no pause the completion ends the departure at once, though
// a row of the Inbox itself completed there stays in its place while the policy counts it pending. A
// departure completed on another device goes at the next refresh.
TEST_F(ListViewRowsTest, UnderImmediatelyACompletedDepartureLeavesAsItsPauseEnds)
{
    CompleteADeparture(true);
}

TEST_F(ListViewRowsTest, UnderDailyACompletedDepartureLeavesAtOnce)
{
    CompleteADeparture(false);
}

// A row shows a subtitle band only when it has a subtitle: in every list that shows subtitles a to-do
// without a project or area is as tall as an Inbox row, and one in a project is taller.
TEST_F(ListViewRowsTest, RowsWithoutASubtitleAreAsTallAsTheInboxsInEveryList)
{
    struct Case {
        const char* Name;
        std::function<void(const QString& id)> put; // makes the to-do one of the list's
        std::function<std::unique_ptr<ListDefinition>()> make;
    };
    const Case cases[] = {
        {"upcoming", [this](const QString& id) { q.Field(id, u"when_date"_qs, QueryStore::Text(u"2024-05-03"_qs)); },
         [this] { return std::make_unique<UpcomingList>(q.store, q.time); }},
        {"deadlines", [this](const QString& id) { q.Field(id, u"deadline"_qs, QueryStore::Text(u"2024-05-09"_qs)); },
         [this] { return std::make_unique<DeadlinesList>(q.store); }},
        {"logbook", [this](const QString& id) { q.Finish(id, q.time->UtcNow()); },
         [this] { return std::make_unique<LogbookList>(q.store, q.time); }},
        {"trash", [this](const QString& id) { q.Flag(u"todo"_qs, id, u"trashed"_qs); },
         [this] { return std::make_unique<TrashList>(q.store, writer); }},
    };
    q.Project(u"p"_qs, u"Garden"_qs);
    InboxTodo(u"inbox"_qs, u"a0"_qs);
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        q.Todo(name + u"-bare"_qs, u"Bare"_qs, u"b1"_qs);
        c.put(name + u"-bare"_qs);
        q.Todo(name + u"-owned"_qs, u"Owned"_qs);
        q.Place(name + u"-owned"_qs, u"p"_qs, {}, {}, u"b2"_qs);
        c.put(name + u"-owned"_qs);
    }
    Start();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const auto height = [this](const QString& id) {
        TodoItem* item = Item(id);
        RowContainer* container = item ? view->ListControl()->ContainerFor(item) : nullptr;
        return container ? container->height() : -1;
    };

    BindInbox();
    view->ListControl()->LayoutNow();
    const int inboxHeight = height(u"inbox"_qs);
    ASSERT_EQ(inboxHeight, Controls::Theme::TodoRowMinHeight);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        const std::unique_ptr<ListDefinition> definition = c.make();
        ASSERT_TRUE(definition->Options().ShowSubtitle);
        view->Bind(definition.get(), name);
        view->ListControl()->LayoutNow();
        TodoItem* bare = Item(name + u"-bare"_qs);
        TodoItem* owned = Item(name + u"-owned"_qs);
        ASSERT_NE(bare, nullptr);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(bare->Subtitle(), std::nullopt);
        EXPECT_EQ(owned->Subtitle(), std::optional<QString>(u"Garden"_qs));
        EXPECT_EQ(height(name + u"-bare"_qs), inboxHeight);
        EXPECT_EQ(view->ListControl()->RowRect(bare).height(), inboxHeight);
        EXPECT_GE(height(name + u"-owned"_qs), Controls::Theme::TodoRowWithSubtitleMinHeight);
        view->Unbind();
    }
}
