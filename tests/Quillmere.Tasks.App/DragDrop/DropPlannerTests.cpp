/*
 * Tests the drop arithmetic of the to-do lists on in-memory rows and hand-written row rectangles,
 * without a view or a store. A pointer height becomes a gap index, the gap becomes a plan holding
 * the new order, the neighbouring ranks and the target, and the drop rules then say whether a list
 * takes that target. The row builder owns the items that the plans and expectations point to, so
 * it must outlive them. The remaining tests pin down sidebar keys, heading neighbours, the
 * indicator height, drag ids and DPI scaling.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/DragDrop/DragIds.h"
#include "Quillmere.Tasks.App/DragDrop/DropPlanner.h"
#include "Quillmere.Tasks.App/DragDrop/DropRules.h"
#include "Quillmere.Tasks.App/DragDrop/RowIndicatorHeight.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::App::Views;
using namespace Quillmere::Tasks::App::Views::DragDrop;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::TodoRow;
using Quillmere::Testing::LanguageScope;
namespace Commands = Quillmere::Tasks::Sync::Client::Commands;

namespace {

// A fixed day, so no result depends on the clock; the plans must hand it back in Target.Today.
const Date Today = Date::FromYmd(2024, 5, 1);

// The rows of one list, owned here, in display order.
class Rows {
public:
    // The id doubles as the title, so one string identifies a row everywhere. Leaving out the date
    // means the to-do has none; the Upcoming test passes dates because neighbours there are chosen
    // by day.
    TodoItem* Todo(const QString& id, const QString& rank, const std::optional<QString>& when = {})
    {
        TodoRow row;
        row.Id = id;
        row.Title = id;
        row.Rank = rank;
        row.WhenDate = when;
        auto item = std::make_unique<TodoItem>(id);
        item->Update(row, Today, m_language.Culture());
        return Add(std::move(item));
    }
    // The rank becomes "hh1" for "h1". It must not turn up as the neighbour of a to-do: in the
    // project test a drop just before the heading expects an empty After.
    HeadingItem* Heading(const QString& id)
    {
        auto item = std::make_unique<HeadingItem>(id);
        item->SetTitle(id);
        item->SetRank(QStringLiteral("h") + id);
        return Add(std::move(item));
    }
    // A header with a link is a row such as "Show 2 more". DropPlanner::Target takes it as a sign
    // of hidden rows and not as a group of its own.
    GroupHeader* Header(const QString& key, const std::optional<QString>& link = {})
    {
        auto item = std::make_unique<GroupHeader>(key, key, std::nullopt);
        item->SetLink(link);
        return Add(std::move(item));
    }

    // The pointers are borrowed and stay valid only while this object lives. The reference follows
    // later additions, so a test that needs an earlier order has to build its own list.
    const QList<QObject*>& All() const { return m_rows; }
    TodoItem* TodoAt(int index) const { return qobject_cast<TodoItem*>(m_rows[index]); }

private:
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    // Appending to both containers keeps display order and ownership in step, so call order is row
    // order.
    template <typename T> T* Add(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        m_rows.append(raw);
        m_owned.push_back(std::move(item));
        return raw;
    }

    // Declared first and so destroyed last: the language scope outlives the items that were filled
    // with its culture.
    LanguageScope m_language;
    QList<QObject*> m_rows;
    // One vector can own all three row types because QObject has a virtual destructor.
    std::vector<std::unique_ptr<QObject>> m_owned;
};

// Reduces an order to its ids, so it can be compared with a literal list and a failure prints
// names instead of addresses.
QStringList Ids(const QList<TodoItem*>& items)
{
    QStringList ids;
    for (const TodoItem* item : items)
        ids.append(item->Id());
    return ids;
}

// Lets the case tables write nullptr for "no value". An empty string would still count as a value,
// so the two are not interchangeable.
std::optional<QString> Text(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// The project id has to be set: DropRules refuses a project target without one, as the case
// "project without its id" shows.
DropList ProjectList()
{
    DropList list;
    list.View = RowView::Project;
    list.ProjectId = QStringLiteral("p1");
    list.Today = Today;
    return list;
}

} // namespace

// The expected gap is the number of rows whose top edge is at or above the pointer. At 55 the tops
// 0 and 30 count and 60 does not, which gives 2; where a row ends makes no difference.
TEST(DropPlanner, GapAtReadsAPointerOverARowAsAfterIt)
{
    // Rows of 20 px with 10 px of spacing: [0,20), [30,50), [60,80).
    const QList<std::optional<QRect>> bounds{QRect(0, 0, 100, 20), QRect(0, 30, 100, 20), QRect(0, 60, 100, 20)};
    const struct {
        int Y;
        int Gap;
    } cases[] = {
        {-5, 0},                                               // above the first row
        {0, 1},                                                // the first row's top line is on the row
        {5, 1},                                                // upper half of a row still means after it
        {19, 1}, {20, 1}, {25, 1},                             // spacing before the second row
        {30, 2}, {49, 2}, {55, 2}, {79, 3}, {80, 3}, {500, 3}, // below the last row: the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Y);
        EXPECT_EQ(DropPlanner::GapAt(bounds, c.Y), c.Gap);
    }
}

// Rows without a rectangle keep their place in the index. Above the only realised row the gap is
// that row's index, 1, and not 0; on it the gap is 2; below it the gap is the full count, 3, with
// the unrealised last row included. An empty list gives 0.
TEST(DropPlanner, GapAtSkipsRowsThatAreNotRealised)
{
    const QList<std::optional<QRect>> bounds{std::nullopt, QRect(0, 20, 100, 20), std::nullopt};
    EXPECT_EQ(DropPlanner::GapAt(bounds, 5), 1);
    EXPECT_EQ(DropPlanner::GapAt(bounds, 25), 2);
    EXPECT_EQ(DropPlanner::GapAt(bounds, 45), 3);
    EXPECT_EQ(DropPlanner::GapAt({}, 10), 0);
}

// The row's range includes its top line and excludes its end: 20 and 39 hit h1, 40 does not. At 40
// the second heading would follow, but it has no rectangle and so cannot be hit; at 10 the row is
// a to-do.
TEST(DropPlanner, HeadingAtFindsOnlyARealisedHeadingRowUnderThePointer)
{
    Rows rows;
    rows.Todo("a", "a1");
    HeadingItem* heading = rows.Heading("h1");
    rows.Heading("h2");
    const QList<std::optional<QRect>> bounds{QRect(0, 0, 100, 20), QRect(0, 20, 100, 20), std::nullopt};
    EXPECT_EQ(DropPlanner::HeadingAt(rows.All(), bounds, 10), nullptr);
    EXPECT_EQ(DropPlanner::HeadingAt(rows.All(), bounds, 20), heading);
    EXPECT_EQ(DropPlanner::HeadingAt(rows.All(), bounds, 39), heading);
    EXPECT_EQ(DropPlanner::HeadingAt(rows.All(), bounds, 40), nullptr);
}

// Gaps count all rows, the dragged one included: a, b, c are 0 to 2, h1 is 3, d and e are 4 and 5.
// Gap 3 is still above the heading, so b ends the loose to-dos; gap 4 is just below it, so b comes
// first under h1, with no Before and d's rank a4 as After.
TEST(DropPlanner, PlanAtInAProjectKeepsToTheSegmentBetweenHeadings)
{
    Rows rows;
    rows.Todo("a", "a1");
    TodoItem* b = rows.Todo("b", "a2");
    rows.Todo("c", "a3");
    rows.Heading("h1");
    rows.Todo("d", "a4");
    rows.Todo("e", "a5");
    const struct {
        const char* Name;
        int Gap;
        QStringList Order;
        const char* Before;
        const char* After;
        const char* HeadingId;
        bool Unchanged;
    } cases[] = {
        {"above the first row", 0, {"b", "a", "c"}, nullptr, "a1", nullptr, false},
        {"over the row above", 1, {"a", "b", "c"}, "a1", "a3", nullptr, true},
        {"over the dragged row itself", 2, {"a", "b", "c"}, "a1", "a3", nullptr, true},
        {"last row before the heading", 3, {"a", "c", "b"}, "a3", nullptr, nullptr, false},
        {"on the heading", 4, {"b", "d", "e"}, nullptr, "a4", "h1", false},
        {"between rows under the heading", 5, {"d", "b", "e"}, "a4", "a5", "h1", false},
        {"below the last row", 6, {"d", "e", "b"}, "a5", nullptr, "h1", false},
        {"past the end is the end", 99, {"d", "e", "b"}, "a5", nullptr, "h1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows are passed twice: as they are now and as they were when the drag began. Here
        // nothing was refreshed in between, so both are the same list.
        const DropPlan plan = DropPlanner::PlanAt(ProjectList(), rows.All(), {b}, rows.All(), c.Gap);
        EXPECT_EQ(Ids(plan.Order), c.Order);
        // Before and After are ranks, not ids, and the dragged row is left out when they are
        // looked up. At gap 1 the After is therefore a3 from c and not b's own a2.
        EXPECT_EQ(plan.Before, Text(c.Before));
        EXPECT_EQ(plan.After, Text(c.After));
        EXPECT_EQ(plan.Target.HeadingId, Text(c.HeadingId));
        EXPECT_EQ(plan.Target.ProjectId, QStringLiteral("p1"));
        EXPECT_EQ(plan.Target.Today, Today);
        EXPECT_EQ(plan.UnchangedPosition, c.Unchanged);
        // An unchanged position is still a plan the list takes (the drop decides it writes nothing).
        EXPECT_TRUE(DropPlanner::Accepts(RowView::Project, plan));
    }
}

TEST(DropPlanner, PlanAtWithSeveralDraggedRowsKeepsTheirListOrder)
{
    Rows rows;
    TodoItem* a = rows.Todo("a", "a1");
    TodoItem* b = rows.Todo("b", "a2");
    TodoItem* c = rows.Todo("c", "a3");
    rows.Todo("d", "a4");

    // Lifting a and c leaves b above gap 2 and d below it. The dragged rows go in between as one
    // block, so the neighbours are a2 and a4, and c's a3 is not used although c lies right under
    // the gap.
    const DropPlan moved = DropPlanner::PlanAt(ProjectList(), rows.All(), {a, c}, rows.All(), 2);
    EXPECT_EQ(Ids(moved.Order), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(moved.Before, QStringLiteral("a2"));
    EXPECT_EQ(moved.After, QStringLiteral("a4"));
    EXPECT_FALSE(moved.UnchangedPosition);

    // Two rows that already lead the list, dropped at the top, give the same order again. The
    // neighbours are still worked out, with a3 as After, but the plan is marked unchanged.
    const DropPlan back = DropPlanner::PlanAt(ProjectList(), rows.All(), {a, b}, rows.All(), 0);
    EXPECT_EQ(Ids(back.Order), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(back.Before, std::nullopt);
    EXPECT_EQ(back.After, QStringLiteral("a3"));
    EXPECT_TRUE(back.UnchangedPosition);
}

TEST(DropPlanner, UnchangedPositionComparesWithTheRowsAtDragStart)
{
    Rows rows;
    TodoItem* a = rows.Todo("a", "a1");
    rows.Todo("b", "a2");
    // The list refreshed during the drag: at the start the rows were b, a.
    const QList<QObject*> snapshot{rows.All()[1], rows.All()[0]};
    // Gap 0 gives a, b, which differs from the b, a of the drag start although it matches the
    // current rows. Gap 2 gives b, a and counts as unchanged although it would move a row in the
    // current list.
    EXPECT_FALSE(DropPlanner::PlanAt(ProjectList(), rows.All(), {a}, snapshot, 0).UnchangedPosition);
    EXPECT_TRUE(DropPlanner::PlanAt(ProjectList(), rows.All(), {a}, snapshot, 2).UnchangedPosition);
}

// The group of a gap is the nearest header above it that is not a link. The index behind each row
// is its position, so gap n lies directly above row n.
TEST(DropPlanner, TargetTakesTheRealGroupAboveAndSeesHiddenRows)
{
    Rows rows;
    rows.Header("project:p1");                                     // 0
    rows.Todo("x", "a1");                                          // 1
    rows.Header("more:project:p1", QStringLiteral("Show 2 more")); // 2
    rows.Header("evening");                                        // 3
    TodoItem* y = rows.Todo("y", "a2");                            // 4
    DropList today;
    today.View = RowView::Today;
    today.GroupedToday = true;
    // The evening group is refused without a date, so the last check of this test depends on this
    // line.
    today.Today = Today;

    // Above the first header there is no group to take, so the key stays empty instead of
    // borrowing the one below.
    const DropTarget before = DropPlanner::Target(today, rows.All(), 0);
    EXPECT_EQ(before.GroupKey, std::nullopt);
    EXPECT_FALSE(before.HasHiddenRows);

    // Gap 2 lies between x and the "Show 2 more" link, where rows are folded away. The true
    // neighbour below is unknown there, so the target is flagged and the Today list refuses it.
    const DropTarget project = DropPlanner::Target(today, rows.All(), 2);
    EXPECT_EQ(project.GroupKey, QStringLiteral("project:p1"));
    EXPECT_TRUE(project.HasHiddenRows);
    EXPECT_TRUE(project.GroupedToday);
    EXPECT_FALSE(DropRules::Accepts(RowView::Today, project));

    // The link header is no group: past it the group above is still the project until "evening".
    EXPECT_EQ(DropPlanner::Target(today, rows.All(), 3).GroupKey, QStringLiteral("project:p1"));
    // Gap 4 is directly under the "evening" header. With y lifted out no other to-do is left in
    // that group, so the order is y alone, the same as at the start.
    const DropPlan evening = DropPlanner::PlanAt(today, rows.All(), {y}, rows.All(), 4);
    EXPECT_EQ(evening.Target.GroupKey, QStringLiteral("evening"));
    EXPECT_FALSE(evening.Target.HasHiddenRows);
    EXPECT_EQ(Ids(evening.Order), QStringList{"y"});
    EXPECT_TRUE(evening.UnchangedPosition);
    EXPECT_TRUE(DropPlanner::Accepts(RowView::Today, evening));
}

TEST(DropPlanner, UpcomingNeighboursAreOnlyToDosOfTheGroupsDay)
{
    Rows rows;
    rows.Header("day:2024-05-02");                    // 0
    TodoItem* t = rows.Todo("t", "a1", "2024-05-02"); // 1
    rows.Header("month:2024-06");                     // 2
    rows.Todo("m1", "b1", "2024-06-01");              // 3
    rows.Todo("m2", "b2", "2024-06-15");              // 4
    rows.Todo("m3", "b3", "2024-06-01");              // 5
    DropList upcoming;
    upcoming.View = RowView::Upcoming;
    upcoming.Today = Today;

    // The gap lies between m2 and m3, yet m2 is not a neighbour: it is dated 2024-06-15, while the
    // to-dos that count for this month group are those of 2024-06-01. Before therefore comes from
    // m1, one row further up, and the order is m1, t, m3.
    const DropPlan plan = DropPlanner::PlanAt(upcoming, rows.All(), {t}, rows.All(), 5);
    EXPECT_EQ(plan.Target.GroupKey, QStringLiteral("month:2024-06"));
    EXPECT_EQ(Ids(plan.Order), (QStringList{"m1", "t", "m3"}));
    EXPECT_EQ(plan.Before, QStringLiteral("b1"));
    EXPECT_EQ(plan.After, QStringLiteral("b3"));
    EXPECT_TRUE(DropPlanner::Accepts(RowView::Upcoming, plan));

    // Gap 1 is right under t's own day header and above t itself, so t stays where it was.
    const DropPlan home = DropPlanner::PlanAt(upcoming, rows.All(), {t}, rows.All(), 1);
    EXPECT_EQ(Ids(home.Order), QStringList{"t"});
    EXPECT_TRUE(home.UnchangedPosition);
}

TEST(DropRules, AcceptsRefusesTargetsTheListCannotTake)
{
    // Leaves the project id, the date and the hidden-rows flag at their defaults, so a case that
    // needs one of them sets it explicitly and differs from its partner in that single point.
    const auto target = [](RowView view, const char* group) {
        DropTarget t;
        t.View = view;
        t.GroupKey = Text(group);
        return t;
    };
    DropTarget project = target(RowView::Project, nullptr);
    DropTarget projectWithId = project;
    projectWithId.ProjectId = QStringLiteral("p1");
    DropTarget hidden = target(RowView::Inbox, nullptr);
    hidden.HasHiddenRows = true;
    // The same group as the refused evening case below; only the date is added, and that alone
    // turns the answer to accepted.
    DropTarget eveningKnown = target(RowView::Today, "evening");
    eveningKnown.Today = Today;

    const struct {
        const char* Name;
        RowView List;
        DropTarget Target;
        bool Accepted;
    } cases[] = {
        {"inbox without a group", RowView::Inbox, target(RowView::Inbox, nullptr), true},
        {"inbox with a group", RowView::Inbox, target(RowView::Inbox, "project:p1"), false},
        {"another list's target", RowView::Today, target(RowView::Inbox, nullptr), false},
        {"hidden rows", RowView::Inbox, hidden, false},
        {"a list that cannot sort", RowView::Logbook, target(RowView::Logbook, nullptr), false},
        {"project without its id", RowView::Project, project, false},
        {"project with its id", RowView::Project, projectWithId, true},
        {"today's evening without a date", RowView::Today, target(RowView::Today, "evening"), false},
        {"today's evening with a date", RowView::Today, eveningKnown, true},
        {"today's owner group", RowView::Today, target(RowView::Today, "area:r1"), true},
        {"upcoming day group", RowView::Upcoming, target(RowView::Upcoming, "day:2024-05-02"), true},
        {"upcoming without a group", RowView::Upcoming, target(RowView::Upcoming, nullptr), false},
        {"someday with a group", RowView::Someday, target(RowView::Someday, "later-someday"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DropRules::Accepts(c.List, c.Target), c.Accepted);
        // The planner must give the same answer as the rules. The plan here has no order and no
        // neighbours, so only its target can decide.
        EXPECT_EQ(DropPlanner::Accepts(c.List, DropPlan{c.Target, {}, {}, {}, false}), c.Accepted);
    }
}

// The values 0 to 14 pass through unchanged, which also ties the enum to this numbering. A value
// just past the end, 15, or below zero becomes -1 instead of being passed on.
TEST(DropRules, SharedViewKeepsTheMemberAndMapsOthersToMinusOne)
{
    for (int value = 0; value <= 14; ++value)
        EXPECT_EQ(static_cast<int>(DropRules::SharedView(static_cast<RowView>(value))), value);
    EXPECT_EQ(static_cast<int>(DropRules::SharedView(static_cast<RowView>(15))), -1);
    EXPECT_EQ(static_cast<int>(DropRules::SharedView(static_cast<RowView>(-3))), -1);
}

// A key needs a known prefix and something after it: "project:" has no id and "inbox" has no
// prefix, so neither is a target. The logbook is a well-formed key that still takes no drop, and a
// missing key gives no target instead of failing.
TEST(DropRules, SidebarTargetMapsSidebarKeys)
{
    const struct {
        std::optional<QString> Key;
        std::optional<SidebarDropTarget> Target;
    } cases[] = {
        {QStringLiteral("list:inbox"), SidebarDropTarget{RowView::Inbox, std::nullopt}},
        {QStringLiteral("list:trash"), SidebarDropTarget{RowView::Trash, std::nullopt}},
        {QStringLiteral("project:p1"), SidebarDropTarget{RowView::Project, QStringLiteral("p1")}},
        {QStringLiteral("area:r1"), SidebarDropTarget{RowView::Area, QStringLiteral("r1")}},
        {QStringLiteral("person:u1"), SidebarDropTarget{RowView::Person, QStringLiteral("u1")}},
        {QStringLiteral("list:logbook"), std::nullopt},
        {QStringLiteral("project:"), std::nullopt},
        {QStringLiteral("inbox"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(DropRules::SidebarTarget(c.Key), c.Target);
    }
}

// The results are heading ids, not ranks, and to-dos in between are passed over. At gap 2,
// directly above h2, the next heading below would be h2 itself; it is skipped, so the answer is h1
// and h3, the same as at gap 3 just below it.
TEST(DropPlanner, HeadingsAroundLeaveOutTheDraggedHeading)
{
    Rows rows;
    rows.Heading("h1");                   // 0
    rows.Todo("a", "a1");                 // 1
    HeadingItem* h2 = rows.Heading("h2"); // 2
    rows.Todo("b", "a2");                 // 3
    rows.Heading("h3");                   // 4
    const struct {
        int Gap;
        const char* Before;
        const char* After;
    } cases[] = {
        {0, nullptr, "h1"},
        {2, "h1", "h3"}, // the dragged heading's own place
        {3, "h1", "h3"},
        {5, "h3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Gap);
        EXPECT_EQ(DropPlanner::HeadingsAround(rows.All(), h2, c.Gap),
                  (HeadingNeighbours{Text(c.Before), Text(c.After)}));
    }
}

TEST(RowIndicatorHeight, ConvertGivesTheRowHeightLessFortyButAtLeastSixteen)
{
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(100.0)), 60.0);
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(57.0)), 17.0);
    // The floor is met exactly here: 56 less 40 is 16, while 57 above still gives 17. Smaller and
    // negative heights stay at 16.
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(56.0)), 16.0);
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(-10.0)), 16.0);
    // Only a double counts.
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(100)), 16.0);
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant(QStringLiteral("100"))), 16.0);
    EXPECT_EQ(RowIndicatorHeight::Convert(QVariant()), 16.0);
}

TEST(RowIndicatorHeight, ConvertBackIsNotSupported)
{
    try {
        RowIndicatorHeight::ConvertBack(QVariant(16.0));
        // Records the failure and leaves the test when nothing was thrown. An exception of another
        // type is not caught below and fails the test as well.
        FAIL() << "ConvertBack returned";
    } catch (const Quillmere::Foundation::InvalidOperationException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Specified method is not supported."));
    }
}

// The anchors rule out dashes and braces around the digits. Two ids must differ because a list
// recognises its own drag by comparing this id.
TEST(DragIds, NewDragIdIsThirtyTwoLowerCaseHexDigitsAndNewEachTime)
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    const QString first = DragIds::NewDragId();
    const QString second = DragIds::NewDragId();
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

// The result is the scale times 96, rounded to the nearest whole number: 1.0052 gives 96.4992 and
// so 96, 1.0053 gives 96.5088 and so 97. Converting a double outside the range of the integer type
// is undefined in C++, so the limits have to be applied before the conversion; NaN has no nearest
// value and becomes 0.
TEST(DragIds, ScaledDpiRoundsAndClampsToUnsigned32Bits)
{
    const struct {
        double Scale;
        std::uint32_t Dpi;
    } cases[] = {
        {1.0, 96},
        {1.25, 120},
        {1.5, 144},
        {1.0052, 96}, // 96.4992
        {1.0053, 97}, // 96.5088
        {0.0, 0},
        {-2.0, 0},
        {44739242.65, 4294967294u}, // 4,294,967,294.4
        {44739242.67, 4294967295u}, // 4,294,967,296.3: past the largest value
        {1e20, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        EXPECT_EQ(DragIds::ScaledDpi(c.Scale), c.Dpi);
    }
}
