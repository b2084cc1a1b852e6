/*
 * Checks how a ShellPage keeps up with the calendar, project edits and changing searches, using
 * the fixture's store and a clock the test can move. Rows go into the store first, the page is
 * built on top of them, and a call on the page or its day object then sets off the work. Results
 * that arrive through the event loop are awaited with RunUntil, while checks without a wait need
 * the effect to be there when the call returns. The day test depends on its order: the clock moves
 * before each direct tick, and the page is suspended before the last one.
 */
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Shell/ShellDay.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/ShellViews.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Client::StoreBackups;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ShellFixture;

namespace {

class ShellPageDayTest : public ShellFixture {
protected:
    // A series due every Monday whose first instance was done on Monday 29 April.
    void WeeklySeries()
    {
        // The start, 1 April 2024, is a Monday, and four weekly steps from it reach 29 April, so
        // the completed instance below lies on the schedule.
        const QString rule =
            u"{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2024-04-01\",\"days\":[\"mon\"]}"_qs;
        Write({{u"todo"_qs, u"s#0"_qs, u"title"_qs, Text(u"Water plants"_qs)},
               {u"todo"_qs, u"s#0"_qs, u"repeat_rule"_qs, rule},
               {u"todo"_qs, u"s#0"_qs, u"series_id"_qs, Text(u"s"_qs)},
               {u"todo"_qs, u"s#0"_qs, u"occurrence"_qs, u"0"_qs},
               {u"todo"_qs, u"s#0"_qs, u"when_date"_qs, Text(u"someday"_qs)}});
        // Occurrence 1 has the plain id s and is already completed, so the copy due next is
        // occurrence 2, which the test looks up as s#2.
        Write({{u"todo"_qs, u"s"_qs, u"title"_qs, Text(u"Water plants"_qs)},
               {u"todo"_qs, u"s"_qs, u"series_id"_qs, Text(u"s"_qs)},
               {u"todo"_qs, u"s"_qs, u"occurrence"_qs, u"1"_qs},
               {u"todo"_qs, u"s"_qs, u"when_date"_qs, Text(u"2024-04-29"_qs)},
               {u"todo"_qs, u"s"_qs, u"status"_qs, Text(u"completed"_qs)},
               {u"todo"_qs, u"s"_qs, u"completed_at"_qs, Text(u"2024-04-29T09:00:00Z"_qs)}});
    }
    static QStringList Ids(const ShellPage& page)
    {
        QStringList ids;
        for (QObject* row : page.TodoList()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row))
                ids.append(todo->Id());
        return ids;
    }
    // Works the path out from the data path and the day alone, so a test can ask about a copy that
    // does not exist yet.
    static QString DailyCopy(Date day)
    {
        return StoreBackups::FolderOf(AppData::DataPath()) + u'/' + StoreBackups::DailyName(day);
    }
};

} // namespace

TEST_F(ShellPageDayTest, TheDayTimerMakesTheDaysCopiesAfterStartAndANewDayRefreshesThePageAndBacksUp)
{
    WeeklySeries();
    // Dated 2 May, this to-do stays out of Today until the clock is moved, which makes it the
    // marker that the page has taken up the new day.
    Todo(u"t"_qs, u"Call Anna"_qs, u"2024-05-02"_qs);
    ShellPage page(time);
    page.resize(900, 600);
    page.Select(u"list:today"_qs);
    // If building the page or selecting a list already made the copy, the wait after the window is
    // shown would prove nothing.
    EXPECT_FALSE(AppData::Store()->TodoById(u"s#2"_qs).has_value());

    // The first painted frame starts the timer: the series' next copy is made, the page is not rebuilt
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(RunUntil(nullptr, [] { return AppData::Store()->TodoById(u"s#2"_qs).has_value(); }));
    EXPECT_FALSE(Ids(page).contains(u"t"_qs));

    // Past midnight the next tick backs up the new day and the page shows the new day's Today
    const Date may2 = Date::FromYmd(2024, 5, 2);
    // A copy already present here would satisfy the later wait without the new day's tick having
    // done anything.
    ASSERT_FALSE(QFileInfo::exists(DailyCopy(may2)));
    time->SetUtcNow(Instant::FromDateAndTime(may2, 0, 0, 30));
    // Runs the tick's work directly, so the test need not sit out the timer's interval.
    page.Day().CreateDueInstances();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Ids(page).contains(u"t"_qs); }));
    EXPECT_TRUE(RunUntil(nullptr, [&] { return QFileInfo::exists(DailyCopy(may2)); }));
    EXPECT_TRUE(RunUntil(nullptr, [&] { return page.Day().BackedUpDay() == may2; }));

    // A suspended page's timer makes nothing more
    page.SuspendForRestore();
    time->SetUtcNow(Instant::FromDateAndTime(Date::FromYmd(2024, 5, 3), 0, 0, 30));
    page.Day().CreateDueInstances();
    // An absence cannot be polled for, so events run for a fixed 50 ms to give an unwanted copy
    // the chance to appear.
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(DailyCopy(Date::FromYmd(2024, 5, 3))));
}

TEST_F(ShellPageDayTest, NewProjectInAnAreaAndMovingAProjectWriteAndSelectTheProject)
{
    Area(u"a1"_qs, u"Home"_qs, u"a1"_qs);
    Area(u"a2"_qs, u"Work"_qs, u"a2"_qs);
    Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs, u"a1"_qs);
    ShellPage page(time);

    const QString key = page.NewProjectInArea(u"a1"_qs);
    ASSERT_TRUE(key.startsWith(u"project:"_qs));
    // The prefix "project:" is eight characters long, so "project:p1" would give "p1".
    const QString id = key.mid(8);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == key; }));
    // Held in a local so that the iterator found and the end it is compared with belong to the
    // same container and stay valid.
    const auto created = AppData::Store()->Projects();
    const auto project = std::find_if(created.cbegin(), created.cend(), [&](const auto& p) { return p.Id == id; });
    ASSERT_NE(project, created.cend());
    EXPECT_EQ(project->AreaId, u"a1"_qs);

    // The target area is no longer remembered as collapsed, at once and on disk
    AppSettings::Current().CollapsedAreas = QStringList{u"a2"_qs, u"x"_qs, u"a2"_qs};
    // The list holds a2 twice, so removing just the first entry would leave x and a2 and fail both
    // checks below.
    page.MoveProjectTo(u"p1"_qs, u"a2"_qs);
    EXPECT_EQ(AppSettings::Current().CollapsedAreas, QStringList{u"x"_qs});
    EXPECT_EQ(SettingsFile::Load(SettingsFile::ResolvePath()).CollapsedAreas, QStringList{u"x"_qs});
    ASSERT_TRUE(RunUntil(nullptr, [&] { return page.CurrentKey() == u"project:p1"_qs; }));
    const auto moved = AppData::Store()->Projects();
    const auto p1 = std::find_if(moved.cbegin(), moved.cend(), [](const auto& p) { return p.Id == u"p1"_qs; });
    ASSERT_NE(p1, moved.cend());
    EXPECT_EQ(p1->AreaId, u"a2"_qs);
}

TEST_F(ShellPageDayTest, ANewSearchTextKeepsTheBoundSearchListAndNarrowsItsRows)
{
    // "Buy milk" and "Milk tea" differ in case, so finding both with "milk" also shows that the
    // search ignores case.
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    InboxTodo(u"t2"_qs, u"Milk tea"_qs);
    InboxTodo(u"t3"_qs, u"Call Anna"_qs);
    ShellPage page(time);

    page.Select(u"search:milk"_qs);
    auto* search = qobject_cast<Views::SearchList*>(page.BoundDefinition());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(page.ListViews().SearchList(), search);
    // Sorted because this check is about which rows match, not the order the list gives them.
    QStringList found = Ids(page);
    found.sort();
    EXPECT_EQ(found, (QStringList{u"t1"_qs, u"t2"_qs}));

    page.Select(u"search:milk tea"_qs);
    EXPECT_EQ(page.BoundDefinition(), search);
    EXPECT_EQ(search->Query(), u"milk tea"_qs);
    EXPECT_EQ(Ids(page), QStringList{u"t2"_qs});

    // Another list and a new search build a new search list, which is the kept one from then on
    page.Select(u"list:inbox"_qs);
    page.Select(u"search:anna"_qs);
    auto* again = qobject_cast<Views::SearchList*>(page.BoundDefinition());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(page.ListViews().SearchList(), again);
    EXPECT_EQ(Ids(page), QStringList{u"t3"_qs});
}
