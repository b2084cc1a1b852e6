#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;

namespace {

using View = DropListView;

// A fixed day, handed to the rules as an argument or through the target, so that no result depends
// on the clock.
const Date Today = Date::FromYmd(2024, 5, 1);
// Field values are compared as JSON text, so null and the two booleans are written here as bare
// words and not passed through J.
const QString Null = u"null"_qs;
const QString True = u"true"_qs;
const QString False = u"false"_qs;

// Encodes a text value the way the rules do, for dates, reminders and contact ids.
QString J(const QString& text)
{
    return FieldJson::Of(text);
}
// The place and the key form a single JSON value. A row that changes just one part of it still
// gets the whole value written.
QString Placement(std::optional<QString> project, std::optional<QString> heading, std::optional<QString> area,
                  std::optional<QString> rank)
{
    return FieldJson::Of(TodoPlacement{project, heading, area, rank});
}

// Sets just the view and the group. The project, area, day and flags keep their defaults, and a
// test that depends on one sets it on the result.
DropListTarget Target(View view, std::optional<QString> group = std::nullopt)
{
    DropListTarget target;
    target.View = view;
    target.GroupKey = std::move(group);
    return target;
}

// Gives a row with a key but no project, date or flag, so every further pair in a change comes
// from what a test sets itself.
TodoRow Row(const QString& id, const QString& rank)
{
    TodoRow row;
    row.Id = id;
    row.Rank = rank;
    return row;
}

// Kept by hand: a new view has to be added here, or the loops over this list will not cover it.
const QList<View> AllViews{View::Inbox,   View::Today,     View::Upcoming, View::Anytime,   View::Someday,
                           View::Logbook, View::Trash,     View::Project,  View::Area,      View::Tag,
                           View::Search,  View::QuickFind, View::Person,   View::Deadlines, View::Repeating};

} // namespace

TEST(DropRulesTest, CanSortOnlyTheOrderedLists)
{
    // The views in which rows have an order of their own. The loop below checks the others as
    // well, so a view sortable by mistake fails too.
    const QSet<View> sorted{View::Inbox,   View::Today,   View::Upcoming, View::Anytime,
                            View::Someday, View::Project, View::Area};
    for (const View view : AllViews)
        EXPECT_EQ(DropCommandRules::CanSort(view), sorted.contains(view)) << int(view);
    // A number outside the enum gives false instead of an error.
    EXPECT_FALSE(DropCommandRules::CanSort(static_cast<View>(99)));
}

TEST(DropRulesTest, GroupKeysAndDays)
{
    // An owner group is the prefix "project:" or "area:" followed by an id. The bare prefix names
    // no owner and is turned down below.
    EXPECT_TRUE(DropCommandRules::OwnerGroup(u"project:p"_qs));
    EXPECT_TRUE(DropCommandRules::OwnerGroup(u"area:a"_qs));
    EXPECT_FALSE(DropCommandRules::OwnerGroup(u"project:"_qs));
    EXPECT_FALSE(DropCommandRules::OwnerGroup(u"area:"_qs));
    EXPECT_FALSE(DropCommandRules::OwnerGroup(u"evening"_qs));
    EXPECT_FALSE(DropCommandRules::OwnerGroup(std::nullopt));

    EXPECT_EQ(DropCommandRules::TryDay(u"day:2025-02-14"_qs), Date::FromYmd(2025, 2, 14));
    // A month group has no day of its own, so it stands for the first of the month.
    EXPECT_EQ(DropCommandRules::TryDay(u"month:2025-02"_qs), Date::FromYmd(2025, 2, 1));
    // A date that does not exist gives nothing; it is not moved to the end of February.
    EXPECT_EQ(DropCommandRules::TryDay(u"day:2025-02-30"_qs), std::nullopt);
    EXPECT_EQ(DropCommandRules::TryDay(u"month:2025-13"_qs), std::nullopt);
    // The month needs two digits, so the key must have the exact ISO form.
    EXPECT_EQ(DropCommandRules::TryDay(u"day:2025-2-14"_qs), std::nullopt);
    EXPECT_EQ(DropCommandRules::TryDay(u"day:"_qs), std::nullopt);
    EXPECT_EQ(DropCommandRules::TryDay(u"evening"_qs), std::nullopt);
    EXPECT_EQ(DropCommandRules::TryDay(std::nullopt), std::nullopt);

    // The date comes back as ISO text, ready to be written to a row. Here the month group gives
    // 2025-02-01.
    EXPECT_EQ(DropCommandRules::TargetDate(Target(View::Upcoming, u"month:2025-02"_qs)), u"2025-02-01"_qs);
    EXPECT_EQ(DropCommandRules::TargetDate(Target(View::Upcoming, u"day:2025-02-30"_qs)), std::nullopt);
    // The same kind of key gives no date outside Upcoming, although TryDay could read it.
    EXPECT_EQ(DropCommandRules::TargetDate(Target(View::Today, u"day:2025-02-14"_qs)), std::nullopt);
}

TEST(DropRulesTest, AcceptsByViewAndGroup)
{
    DropListTarget withToday = Target(View::Today, u"evening"_qs);
    // The evening group needs to know today's date, because a drop there dates the row. The table
    // has the same target without it, which is refused.
    withToday.Today = Today;
    DropListTarget project = Target(View::Project);
    project.ProjectId = u"p"_qs;
    DropListTarget emptyProject = project;
    emptyProject.ProjectId = u""_qs;
    DropListTarget area = Target(View::Area);
    area.AreaId = u"a"_qs;
    // Has a project group but no area id. The group alone names the owner, so this is accepted,
    // whereas the target without both is not.
    DropListTarget areaGrouped = Target(View::Area, u"project:p"_qs);
    DropListTarget areaWithoutId = Target(View::Area);

    struct Case {
        DropListTarget target;
        bool accepted;
    };
    // Inbox and Someday take no group. Today takes none, an owner or the evening; Anytime takes
    // none or an owner. Upcoming needs a group with a valid date, and Project and Area need to
    // know which project or area is meant. Logbook, Trash and Tag take nothing.
    const QList<Case> cases{
        {Target(View::Inbox), true},
        {Target(View::Inbox, u"evening"_qs), false},
        {Target(View::Someday), true},
        {Target(View::Someday, u"project:p"_qs), false},
        {Target(View::Today), true},
        {Target(View::Today, u"area:a"_qs), true},
        {Target(View::Today, u"project:"_qs), false},
        {Target(View::Today, u"evening"_qs), false}, // today's date unknown
        {withToday, true},
        {Target(View::Today, u"day:2024-05-01"_qs), false},
        {Target(View::Upcoming, u"day:2025-02-14"_qs), true},
        {Target(View::Upcoming, u"month:2025-02"_qs), true},
        {Target(View::Upcoming, u"day:2025-02-30"_qs), false},
        {Target(View::Upcoming), false},
        {Target(View::Anytime), true},
        {Target(View::Anytime, u"project:p"_qs), true},
        {Target(View::Anytime, u"evening"_qs), false},
        {project, true},
        {emptyProject, false},
        {Target(View::Project), false},
        {area, true},
        {areaGrouped, true},
        {areaWithoutId, false},
        {Target(View::Area, u"area:"_qs), false},
        {Target(View::Logbook), false},
        {Target(View::Trash), false},
        {Target(View::Tag), false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The first argument is the view where the drag began. Here it equals the target's view,
        // so the result depends on the target alone.
        EXPECT_EQ(DropCommandRules::Accepts(c.target.View, &c.target), c.accepted) << "case " << i;
        // Hidden rows refuse every drop; so does a drag that started in another list.
        DropListTarget hidden = c.target;
        // Works on a copy, so that the case itself stays unchanged for the check after it.
        hidden.HasHiddenRows = true;
        EXPECT_FALSE(DropCommandRules::Accepts(hidden.View, &hidden)) << "case " << i;
        // Picks a view that differs from the target's own: Anytime for an Inbox target, Inbox for
        // the others. Otherwise the Inbox cases would compare a view with itself.
        const View other = c.target.View == View::Inbox ? View::Anytime : View::Inbox;
        EXPECT_FALSE(DropCommandRules::Accepts(other, &c.target)) << "case " << i;
    }
    // A null target throws; it is not treated as a refusal.
    EXPECT_THROW_MESSAGE(DropCommandRules::Accepts(View::Inbox, nullptr), ArgumentNullException,
                         u"Value cannot be null."_qs);
}

TEST(DropRulesTest, DestinationPlacementByView)
{
    // Project, heading and area are all set at once so that the table shows which of them each
    // target keeps or clears.
    TodoRow row = Row(u"t"_qs, u"r"_qs);
    row.ProjectId = u"p"_qs;
    row.HeadingId = u"h"_qs;
    row.AreaId = u"a0"_qs;

    DropListTarget project = Target(View::Project);
    project.ProjectId = u"q"_qs;
    project.HeadingId = u"qh"_qs;
    DropListTarget area = Target(View::Area);
    area.AreaId = u"a"_qs;
    DropListTarget grouped = Target(View::Today);
    // When Today is grouped, the part without a group key holds the rows without an owner. A drop
    // there therefore clears the place, unlike in ungrouped Today.
    grouped.GroupedToday = true;

    struct Case {
        DropListTarget target;
        TodoPlacement placement;
    };
    // The key is empty in every expected placement, although the row has one. The result says
    // where the row goes, not at which position.
    const QList<Case> cases{
        {project, {u"q"_qs, u"qh"_qs, std::nullopt, std::nullopt}},
        // Same project group keeps the heading, another loses it.
        {Target(View::Anytime, u"project:p"_qs), {u"p"_qs, u"h"_qs, std::nullopt, std::nullopt}},
        {Target(View::Anytime, u"project:q"_qs), {u"q"_qs, std::nullopt, std::nullopt, std::nullopt}},
        {Target(View::Anytime, u"area:b"_qs), {std::nullopt, std::nullopt, u"b"_qs, std::nullopt}},
        {Target(View::Anytime), {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {area, {std::nullopt, std::nullopt, u"a"_qs, std::nullopt}},
        {grouped, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {Target(View::Today, u"area:b"_qs), {std::nullopt, std::nullopt, u"b"_qs, std::nullopt}},
        // Ungrouped Today, Inbox, Upcoming, Someday keep the row's own place.
        {Target(View::Today), {u"p"_qs, u"h"_qs, u"a0"_qs, std::nullopt}},
        {Target(View::Inbox), {u"p"_qs, u"h"_qs, u"a0"_qs, std::nullopt}},
        {Target(View::Upcoming, u"day:2024-06-01"_qs), {u"p"_qs, u"h"_qs, u"a0"_qs, std::nullopt}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DropCommandRules::DestinationPlacement(row, cases[i].target), cases[i].placement) << "case " << i;
}

TEST(DropRulesTest, ChangeInTodayAndUpcomingGroups)
{
    TodoRow row = Row(u"t"_qs, u"r1"_qs);
    row.WhenDate = u"2024-04-20"_qs;
    row.WhenEvening = true;

    // The evening group dates the row today and sets the evening flag.
    TodoRow plain = Row(u"t"_qs, u"r1"_qs);
    // Dated like the first row but without the evening flag, so that the drop into the evening
    // group has to change both fields.
    plain.WhenDate = u"2024-04-20"_qs;
    DropListTarget evening = Target(View::Today, u"evening"_qs);
    evening.Today = Today;
    // The new key, the date and the flag go into one change, so undoing it restores all three
    // together.
    EXPECT_EQ(DropCommandRules::Change(&plain, &evening, u"r2"_qs),
              (FieldChange{u"t"_qs,
                           {{u"placement"_qs, Placement({}, {}, {}, u"r2"_qs)},
                            {u"when_date"_qs, J(u"2024-05-01"_qs)},
                            {u"when_evening"_qs, True}},
                           {{u"placement"_qs, Placement({}, {}, {}, u"r1"_qs)},
                            {u"when_date"_qs, J(u"2024-04-20"_qs)},
                            {u"when_evening"_qs, False}}}));

    // Outside it only the evening flag is cleared; the date stays.
    DropListTarget day = Target(View::Today);
    // Today is known here, yet the group is not the evening, so the date is not written.
    day.Today = Today;
    // The key passed in is the one the row already has, so there is no placement pair. The old
    // date 2024-04-20 stays, and just the flag differs.
    EXPECT_EQ(DropCommandRules::Change(&row, &day, u"r1"_qs),
              (FieldChange{u"t"_qs, {{u"when_evening"_qs, False}}, {{u"when_evening"_qs, True}}}));

    // An Upcoming month group dates the row on the first of the month and takes it out of the Inbox.
    TodoRow inbox = row;
    // The row now has an old date, the evening flag and the Inbox flag, and the drop into a month
    // group has to change all three.
    inbox.Inbox = true;
    const DropListTarget month = Target(View::Upcoming, u"month:2025-02"_qs);
    // The key is unchanged, so again no placement is written. "2025-02" becomes 2025-02-01, and
    // the evening flag goes because it belongs to Today.
    EXPECT_EQ(DropCommandRules::Change(&inbox, &month, u"r1"_qs),
              (FieldChange{u"t"_qs,
                           {{u"when_date"_qs, J(u"2025-02-01"_qs)}, {u"when_evening"_qs, False}, {u"inbox"_qs, False}},
                           {{u"when_date"_qs, J(u"2024-04-20"_qs)}, {u"when_evening"_qs, True}, {u"inbox"_qs, True}}}));
    // A day that does not exist is refused.
    const DropListTarget badDay = Target(View::Upcoming, u"day:2025-02-30"_qs);
    // No part of the change is made, not even clearing the two flags.
    EXPECT_EQ(DropCommandRules::Change(&inbox, &badDay, u"r1"_qs), std::nullopt);
}

TEST(DropRulesTest, ChangeInOwnerGroupsAndProjects)
{
    TodoRow row = Row(u"t"_qs, u"r1"_qs);
    row.ProjectId = u"p"_qs;
    row.HeadingId = u"h"_qs;
    // The state before the drop, which serves as the inverse in the checks below.
    const QString current = Placement(u"p"_qs, u"h"_qs, {}, u"r1"_qs);

    const DropListTarget same = Target(View::Anytime, u"project:p"_qs);
    // The group is the row's own project, so the heading h is kept and just the key goes from r1
    // to r2.
    EXPECT_EQ(DropCommandRules::Change(&row, &same, u"r2"_qs),
              (FieldChange{u"t"_qs,
                           {{u"placement"_qs, Placement(u"p"_qs, u"h"_qs, {}, u"r2"_qs)}},
                           {{u"placement"_qs, current}}}));
    // Nothing changes when the key and the place stay.
    EXPECT_EQ(DropCommandRules::Change(&row, &same, u"r1"_qs), std::nullopt);

    // Another project. The heading belongs to p and cannot come along, so the placement changes
    // although the key stays r1.
    const DropListTarget other = Target(View::Anytime, u"project:q"_qs);
    EXPECT_EQ(DropCommandRules::Change(&row, &other, u"r1"_qs),
              (FieldChange{
                  u"t"_qs, {{u"placement"_qs, Placement(u"q"_qs, {}, {}, u"r1"_qs)}}, {{u"placement"_qs, current}}}));

    // The ungrouped part of Anytime takes the row out of its project.
    const DropListTarget loose = Target(View::Anytime);
    // Project and heading are both cleared while the key r1 is kept.
    EXPECT_EQ(DropCommandRules::Change(&row, &loose, u"r1"_qs)->Fields,
              (QList<FieldPair>{{u"placement"_qs, Placement({}, {}, {}, u"r1"_qs)}}));

    // A project list with a heading; a refused target gives nothing.
    DropListTarget project = Target(View::Project);
    project.ProjectId = u"q"_qs;
    project.HeadingId = u"qh"_qs;
    // The heading comes from the target: the row leaves h in p and goes under qh in q.
    EXPECT_EQ(DropCommandRules::Change(&row, &project, u"r1"_qs)->Fields,
              (QList<FieldPair>{{u"placement"_qs, Placement(u"q"_qs, u"qh"_qs, {}, u"r1"_qs)}}));
    // The same target is now refused, which shows that Change checks acceptance itself and does
    // not rely on the caller.
    project.HasHiddenRows = true;
    EXPECT_EQ(DropCommandRules::Change(&row, &project, u"r1"_qs), std::nullopt);

    // Someday does not touch the Inbox flag.
    TodoRow flagged = Row(u"s"_qs, u"r1"_qs);
    flagged.Inbox = true;
    // The row is already in Someday and keeps its key, so the Inbox flag is the one thing that
    // could still change. The expected result is no change at all.
    flagged.WhenDate = u"someday"_qs;
    const DropListTarget someday = Target(View::Someday);
    EXPECT_EQ(DropCommandRules::Change(&flagged, &someday, u"r1"_qs), std::nullopt);
}

TEST(DropRulesTest, ChangeWithinTheInbox)
{
    // Already in the Inbox: only the key changes.
    TodoRow row = Row(u"t"_qs, u"r1"_qs);
    // The flag is set and there is no date or reminder, so nothing but the key can differ.
    row.Inbox = true;
    const DropListTarget inbox = Target(View::Inbox);
    EXPECT_EQ(DropCommandRules::Change(&row, &inbox, u"r2"_qs),
              (FieldChange{u"t"_qs,
                           {{u"placement"_qs, Placement({}, {}, {}, u"r2"_qs)}},
                           {{u"placement"_qs, Placement({}, {}, {}, u"r1"_qs)}}}));
    // The same key again leaves nothing to write.
    EXPECT_EQ(DropCommandRules::Change(&row, &inbox, u"r1"_qs), std::nullopt);

    // A row with a reminder loses it and gets the new key in the same change.
    row.Reminder = u"08:00"_qs;
    // The reminder is cleared even though the row was in the Inbox already, because a drop there
    // also cleans up. Both pairs share one change, so one undo restores reminder and key.
    EXPECT_EQ(DropCommandRules::Change(&row, &inbox, u"r2"_qs),
              (FieldChange{u"t"_qs,
                           {{u"reminder"_qs, Null}, {u"placement"_qs, Placement({}, {}, {}, u"r2"_qs)}},
                           {{u"reminder"_qs, J(u"08:00"_qs)}, {u"placement"_qs, Placement({}, {}, {}, u"r1"_qs)}}}));

    // A row that lost its project gets the Inbox flag and leaves the dead project.
    TodoRow orphan = Row(u"o"_qs, u"r1"_qs);
    // Has a project id but no Inbox flag, as a row does that the Inbox shows because its project
    // is gone.
    orphan.ProjectId = u"gone"_qs;
    // The key stays r1, yet the placement is written because the project id goes. The inverse
    // restores the old id along with the cleared flag.
    EXPECT_EQ(DropCommandRules::Change(&orphan, &inbox, u"r1"_qs),
              (FieldChange{u"o"_qs,
                           {{u"inbox"_qs, True}, {u"placement"_qs, Placement({}, {}, {}, u"r1"_qs)}},
                           {{u"inbox"_qs, False}, {u"placement"_qs, Placement(u"gone"_qs, {}, {}, u"r1"_qs)}}}));
}

TEST(DropRulesTest, ChangeChecksItsArguments)
{
    const TodoRow row = Row(u"t"_qs, u"r1"_qs);
    const DropListTarget inbox = Target(View::Inbox);
    try {
        // Each of the three arguments is checked in turn and named in its error. The other two are
        // valid here, so the name can only come from the missing one.
        DropCommandRules::Change(nullptr, &inbox, u"r"_qs);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"row"_qs);
    }
    try {
        DropCommandRules::Change(&row, nullptr, u"r"_qs);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"target"_qs);
    }
    try {
        // A null string counts as a missing key, not as a request to keep the old one.
        // SidebarChange differs here: it accepts a call without a key.
        DropCommandRules::Change(&row, &inbox, QString());
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"rank"_qs);
    }
    try {
        DropCommandRules::Change(&row, &inbox, u""_qs);
        // Caught first and counted as a failure, so that the two kinds of error stay apart; the
        // handler below would otherwise accept a null error up to the message check.
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException&) {
        ADD_FAILURE() << "empty is not null";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"rank"_qs);
        EXPECT_EQ(e.Message(), u"The value cannot be an empty string."_qs);
    }
}

TEST(DropRulesTest, SidebarTargetsFromKeys)
{
    using T = DropSidebarTarget;
    struct Case {
        std::optional<QString> key;
        std::optional<T> target;
    };
    // Only the first colon splits the key, so "area:a:1" gives the id "a:1". Names are matched
    // with their case, so "list:Inbox" is unknown. An id of blanks is refused, and so are lists
    // that take no rows, such as Upcoming and Logbook.
    const QList<Case> cases{
        {u"list:inbox"_qs, T{View::Inbox, std::nullopt}},
        {u"list:today"_qs, T{View::Today, std::nullopt}},
        {u"list:anytime"_qs, T{View::Anytime, std::nullopt}},
        {u"list:someday"_qs, T{View::Someday, std::nullopt}},
        {u"list:trash"_qs, T{View::Trash, std::nullopt}},
        {u"list:upcoming"_qs, std::nullopt},
        {u"list:logbook"_qs, std::nullopt},
        {u"list:Inbox"_qs, std::nullopt},
        {u"project:p1"_qs, T{View::Project, u"p1"_qs}},
        {u"area:a:1"_qs, T{View::Area, u"a:1"_qs}},
        {u"person:c1"_qs, T{View::Person, u"c1"_qs}},
        {u"project:"_qs, std::nullopt},
        {u"project: \t"_qs, std::nullopt},
        {u"tag:x"_qs, std::nullopt},
        {u"inbox"_qs, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropCommandRules::SidebarTarget(c.key), c.target) << c.key.value_or(u"<none>"_qs).toStdString();

    // Fixed lists must come without an id, while projects, areas and persons need one that is not
    // blank. The checks below try both sides.
    EXPECT_TRUE(DropCommandRules::AcceptsSidebar(T{View::Trash, std::nullopt}));
    EXPECT_FALSE(DropCommandRules::AcceptsSidebar(T{View::Trash, u"x"_qs}));
    EXPECT_TRUE(DropCommandRules::AcceptsSidebar(T{View::Person, u"c"_qs}));
    EXPECT_FALSE(DropCommandRules::AcceptsSidebar(T{View::Person, u" "_qs}));
    EXPECT_FALSE(DropCommandRules::AcceptsSidebar(T{View::Project, std::nullopt}));
    EXPECT_FALSE(DropCommandRules::AcceptsSidebar(T{View::Upcoming, std::nullopt}));
    EXPECT_FALSE(DropCommandRules::AcceptsSidebar(T{View::Logbook, std::nullopt}));

    // Placing depends on the view alone: a project without an id still counts as placing, although
    // AcceptsSidebar refuses it. For these three views a drop gives the row a new key.
    for (const View view : AllViews) {
        const bool places = view == View::Inbox || view == View::Project || view == View::Area;
        EXPECT_EQ(DropCommandRules::PlacesSidebar(T{view, std::nullopt}), places) << int(view);
    }
}

TEST(DropRulesTest, SidebarChangeByEntry)
{
    // Every field that an entry may touch is set to something other than what the drop writes, so
    // a pair missing from the result cannot be explained by an equal value.
    TodoRow row = Row(u"t"_qs, u"r1"_qs);
    row.ProjectId = u"p"_qs;
    row.HeadingId = u"h"_qs;
    row.WhenDate = u"2024-04-20"_qs;
    row.WhenEvening = true;
    row.Reminder = u"09:00"_qs;
    row.Trashed = true;
    row.ContactId = u"c0"_qs;
    // The placement before the drop, used as the inverse wherever an entry moves the row.
    const QString here = Placement(u"p"_qs, u"h"_qs, {}, u"r1"_qs);
    const QString date = J(u"2024-04-20"_qs);
    const QString reminder = J(u"09:00"_qs);

    using T = DropSidebarTarget;
    // Holds the expected pairs in the order they must appear; the inverse runs in step with them.
    struct Case {
        T target;
        QList<FieldPair> fields;
        QList<FieldPair> inverse;
    };
    // A person sets just the contact and leaves the row in the trash, while the other entries take
    // it out. Inbox, Anytime and Someday clear the reminder, but Today keeps it. Project and Area
    // leave date, evening flag and reminder alone. The Inbox, Project and Area write the key n,
    // and the contact stays wherever the target is not a person.
    const QList<Case> cases{
        {T{View::Person, u"c1"_qs}, {{u"contact_id"_qs, J(u"c1"_qs)}}, {{u"contact_id"_qs, J(u"c0"_qs)}}},
        {T{View::Inbox, std::nullopt},
         {{u"trashed"_qs, False},
          {u"inbox"_qs, True},
          {u"when_date"_qs, Null},
          {u"when_evening"_qs, False},
          {u"reminder"_qs, Null},
          {u"placement"_qs, Placement({}, {}, {}, u"n"_qs)}},
         {{u"trashed"_qs, True},
          {u"inbox"_qs, False},
          {u"when_date"_qs, date},
          {u"when_evening"_qs, True},
          {u"reminder"_qs, reminder},
          {u"placement"_qs, here}}},
        {T{View::Today, std::nullopt},
         {{u"trashed"_qs, False}, {u"when_date"_qs, J(u"2024-05-01"_qs)}, {u"when_evening"_qs, False}},
         {{u"trashed"_qs, True}, {u"when_date"_qs, date}, {u"when_evening"_qs, True}}},
        {T{View::Anytime, std::nullopt},
         {{u"trashed"_qs, False}, {u"when_date"_qs, Null}, {u"when_evening"_qs, False}, {u"reminder"_qs, Null}},
         {{u"trashed"_qs, True}, {u"when_date"_qs, date}, {u"when_evening"_qs, True}, {u"reminder"_qs, reminder}}},
        {T{View::Someday, std::nullopt},
         {{u"trashed"_qs, False},
          {u"when_date"_qs, J(u"someday"_qs)},
          {u"when_evening"_qs, False},
          {u"reminder"_qs, Null}},
         {{u"trashed"_qs, True}, {u"when_date"_qs, date}, {u"when_evening"_qs, True}, {u"reminder"_qs, reminder}}},
        {T{View::Project, u"q"_qs},
         {{u"trashed"_qs, False}, {u"placement"_qs, Placement(u"q"_qs, {}, {}, u"n"_qs)}},
         {{u"trashed"_qs, True}, {u"placement"_qs, here}}},
        {T{View::Area, u"a"_qs},
         {{u"trashed"_qs, False}, {u"placement"_qs, Placement({}, {}, u"a"_qs, u"n"_qs)}},
         {{u"trashed"_qs, True}, {u"placement"_qs, here}}},
    };
    // The same key is passed for every entry. Those that do not place rows must ignore it, which
    // shows in the missing placement pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target.View));
        EXPECT_EQ(DropCommandRules::SidebarChange(&row, &c.target, Today, u"n"_qs),
                  (FieldChange{u"t"_qs, c.fields, c.inverse}));
    }

    TodoRow live = row;
    live.Trashed = false;
    const T trash{View::Trash, std::nullopt};
    // Trash just sets the flag. Place, date and contact stay, so the row can return as it was, and
    // no key is needed.
    EXPECT_EQ(DropCommandRules::SidebarChange(&live, &trash, Today, std::nullopt),
              (FieldChange{u"t"_qs, {{u"trashed"_qs, True}}, {{u"trashed"_qs, False}}}));
    // The original row is in the trash already, so the result is empty.
    EXPECT_EQ(DropCommandRules::SidebarChange(&row, &trash, Today, std::nullopt), std::nullopt);
}

TEST(DropRulesTest, SidebarChangeLeavesRowsAlreadyInPlace)
{
    using T = DropSidebarTarget;
    TodoRow row = Row(u"t"_qs, u"r1"_qs);
    // Directly in project p, with no heading, flag or date: the plain case of a row that is
    // already where it is dropped.
    row.ProjectId = u"p"_qs;
    row.ContactId = u"c"_qs;
    const T project{View::Project, u"p"_qs};
    // Directly in the project with nothing else to change: nothing, also with a new key.
    EXPECT_EQ(DropCommandRules::SidebarChange(&row, &project, Today, u"r9"_qs), std::nullopt);
    // Without a key the outcome is the same, so the key plays no part in deciding whether the row
    // moves.
    EXPECT_EQ(DropCommandRules::SidebarChange(&row, &project, Today, std::nullopt), std::nullopt);
    // The person it already has.
    const T person{View::Person, u"c"_qs};
    EXPECT_EQ(DropCommandRules::SidebarChange(&row, &person, Today, std::nullopt), std::nullopt);

    // Under a heading of that project: out of the heading, keeping its key when none is given.
    TodoRow headed = row;
    headed.HeadingId = u"h"_qs;
    // Leaving the heading is a real move, so the placement is written. The key falls back to the
    // row's own r1, and the inverse puts the row back under h.
    EXPECT_EQ(DropCommandRules::SidebarChange(&headed, &project, Today, std::nullopt),
              (FieldChange{u"t"_qs,
                           {{u"placement"_qs, Placement(u"p"_qs, {}, {}, u"r1"_qs)}},
                           {{u"placement"_qs, Placement(u"p"_qs, u"h"_qs, {}, u"r1"_qs)}}}));

    // In the project but flagged for the Inbox: the flag goes, and the key comes along.
    TodoRow flagged = row;
    flagged.Inbox = true;
    // Here r9 is used, although the same key was ignored above. Clearing the flag is already a
    // change, so the row is also put at the new position. The project is the same before and
    // after.
    EXPECT_EQ(DropCommandRules::SidebarChange(&flagged, &project, Today, u"r9"_qs),
              (FieldChange{u"t"_qs,
                           {{u"inbox"_qs, False}, {u"placement"_qs, Placement(u"p"_qs, {}, {}, u"r9"_qs)}},
                           {{u"inbox"_qs, True}, {u"placement"_qs, Placement(u"p"_qs, {}, {}, u"r1"_qs)}}}));

    // A deleted row, or an entry that takes no rows, gives nothing.
    TodoRow deleted = row;
    deleted.Deleted = true;
    // Covers an entry that sets a flag, one that places the row and one that sets a contact, so
    // the deleted row is refused ahead of any of these paths.
    for (const T& target : {T{View::Trash, std::nullopt}, T{View::Inbox, std::nullopt}, T{View::Person, u"x"_qs}})
        EXPECT_EQ(DropCommandRules::SidebarChange(&deleted, &target, Today, u"r"_qs), std::nullopt);
    const T upcoming{View::Upcoming, std::nullopt};
    EXPECT_EQ(DropCommandRules::SidebarChange(&row, &upcoming, Today, u"r"_qs), std::nullopt);

    try {
        // No key is passed, which is allowed here, so the error is about the row alone.
        DropCommandRules::SidebarChange(nullptr, &project, Today, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"row"_qs);
    }
    try {
        DropCommandRules::SidebarChange(&row, nullptr, Today, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"target"_qs);
    }
}

TEST(DropRulesTest, PlusButtonPlaces)
{
    // The plus button reads the same targets as a drop, so the evening group again needs today's
    // date to be set.
    DropListTarget today = Target(View::Today, u"evening"_qs);
    today.Today = Today;
    DropListTarget todayArea = Target(View::Today, u"area:A"_qs);
    todayArea.Today = Today;
    DropListTarget project = Target(View::Project);
    project.ProjectId = u"p"_qs;
    project.HeadingId = u"h"_qs;
    DropListTarget area = Target(View::Area);
    area.AreaId = u"a"_qs;

    // The second argument marks the evening. The expected place carries both the date and that
    // mark.
    NewTodoPlace evening = NewTodoPlace::Today(Today, true);
    NewTodoPlace inArea = NewTodoPlace::Today(Today, false);
    // A group in Today combines two things: the date of the list and the owner of the group.
    inArea.AreaId = u"A"_qs;
    // Just the date is set; a month group again gives the first of the month.
    NewTodoPlace upcoming;
    upcoming.WhenDate = u"2025-02-01"_qs;
    NewTodoPlace underHeading;
    underHeading.ProjectId = u"p"_qs;
    underHeading.HeadingId = u"h"_qs;
    NewTodoPlace anytimeProject;
    anytimeProject.ProjectId = u"q"_qs;
    // Same content as the place for Anytime above: a project group gives the project alone, and
    // the surrounding area is not written.
    NewTodoPlace areaProject;
    areaProject.ProjectId = u"q"_qs;

    struct Case {
        DropListTarget target;
        std::optional<NewTodoPlace> place;
    };
    // The empty results match targets that refuse a drop: Today without a known date for lack of
    // anything to write, the Inbox with a group, and Logbook. In an area list the group wins, so
    // "project:q" gives that project even without an area id.
    const QList<Case> cases{
        {Target(View::Inbox), NewTodoPlace::InInbox()},
        {today, evening},
        {todayArea, inArea},
        {Target(View::Today), std::nullopt}, // today's date unknown
        {Target(View::Upcoming, u"month:2025-02"_qs), upcoming},
        {Target(View::Someday), NewTodoPlace::Someday()},
        {project, underHeading},
        {area, NewTodoPlace::InArea(u"a"_qs)},
        {Target(View::Area, u"project:q"_qs), areaProject},
        {Target(View::Anytime), NewTodoPlace::Sorted()},
        {Target(View::Anytime, u"project:q"_qs), anytimeProject},
        {Target(View::Inbox, u"project:q"_qs), std::nullopt},
        {Target(View::Logbook), std::nullopt},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DropCommandRules::PlusButtonPlace(cases[i].target), cases[i].place) << "case " << i;
    // A place dated today leaves the Inbox flag unset instead of setting it to false, and adding
    // an area does not change that.
    EXPECT_FALSE(inArea.Inbox.has_value());
}
