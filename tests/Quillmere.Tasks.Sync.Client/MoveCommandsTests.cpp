/*
 * Checks the steps by which a to-do or project is moved, and where a new project is placed. For a
 * to-do, MoveCommands lists the targets, narrows them by a query, finds the last rank at the
 * chosen one and turns the choice into field values together with the inverse that undoes them.
 * ProjectMoveCommands does the like for a project going to another area, and NewProjectPosition
 * picks area and rank for a new one. The first half works on rows built in memory, the second on a
 * store the fixture fills. Ranks are text keys, with K1 to K4 in ascending order.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewProjectPosition.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ProjectMoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Rank;
using Quillmere::Testing::QueryStore;

namespace Quillmere::Tasks::Sync::Client::Commands {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// MoveTarget. A heading prints as heading:h1 "Later" in p1, and a target without project shows a
// dash in its place.
inline void PrintTo(const MoveTarget& target, std::ostream* out)
{
    *out << target.Key().toStdString() << " \"" << target.Title.toStdString() << "\" in "
         << target.ProjectId.value_or(u"-"_qs).toStdString();
}
} // namespace Quillmere::Tasks::Sync::Client::Commands

namespace {

// Handed to the commands and to Rank::Between in the expected values alike, so that both sides
// arrive at the same key and the tests can compare ranks exactly.
const QChar Digit = u'3';
using namespace Quillmere::Testing::RankKeys;
// A fixed day keeps the expected when_date of a move to Today the same whenever the tests run.
const Date Today = Date::FromYmd(2024, 5, 1);

// A built-in list has neither id nor project, and its key is the bare kind, such as "today".
MoveTarget Builtin(MoveKind kind, const QString& title)
{
    return {kind, std::nullopt, title, std::nullopt};
}
// The project is given for headings, whose placement needs both ids; projects and areas leave it
// absent.
MoveTarget Of(MoveKind kind, const QString& id, const QString& title, std::optional<QString> project = std::nullopt)
{
    return {kind, id, title, project};
}

// For must return targets equal to these three in every member, so the titles are part of what is
// expected.
const MoveTarget InboxTarget = Builtin(MoveKind::Inbox, u"Inbox"_qs);
const MoveTarget TodayTarget = Builtin(MoveKind::Today, u"Today"_qs);
const MoveTarget SomedayTarget = Builtin(MoveKind::Someday, u"Someday"_qs);

// The four parts travel as one JSON value in a single field. A move therefore replaces project,
// heading, area and rank together, and no half of an old placement can remain beside a new one.
QString Placement(std::optional<QString> project, std::optional<QString> heading, std::optional<QString> area,
                  std::optional<QString> rank)
{
    return FieldJson::Of(TodoPlacement{project, heading, area, rank});
}

// Field values are JSON texts, so an expected date or time has to carry its quotes; the plain
// string would not compare equal.
QString J(const QString& text)
{
    return FieldJson::Of(text);
}
// These are the JSON literals as text: a cleared field is written as the word null, which differs
// from a pair that is left out.
const QString Null = u"null"_qs;
const QString True = u"true"_qs;
const QString False = u"false"_qs;

} // namespace

// ---- targets and matching ----

TEST(MoveTargetTest, KeysAndTextForm)
{
    EXPECT_EQ(InboxTarget.Key(), u"inbox"_qs);
    EXPECT_EQ(TodayTarget.Key(), u"today"_qs);
    EXPECT_EQ(SomedayTarget.Key(), u"someday"_qs);
    EXPECT_EQ(Of(MoveKind::Project, u"p1"_qs, u"Plan"_qs).Key(), u"project:p1"_qs);
    EXPECT_EQ(Of(MoveKind::Area, u"a1"_qs, u"Home"_qs).Key(), u"area:a1"_qs);
    EXPECT_EQ(Of(MoveKind::Heading, u"h1"_qs, u"Later"_qs, u"p1"_qs).Key(), u"heading:h1"_qs);
    EXPECT_EQ(Of(MoveKind::Heading, u"h1"_qs, u"Later"_qs, u"p1"_qs).ToString(), u"Later"_qs);
    // Equality looks at every member, texts ordinally.
    EXPECT_NE(Of(MoveKind::Heading, u"h1"_qs, u"Later"_qs, u"p1"_qs),
              Of(MoveKind::Heading, u"h1"_qs, u"Later"_qs, u"p2"_qs));
    EXPECT_NE(Of(MoveKind::Area, u"a"_qs, u"x"_qs), Of(MoveKind::Area, u"a"_qs, u"X"_qs));
}

TEST(MoveCommandsTest, MatchingKeepsQueryHitsFirstAndAlternativesAfter)
{
    // Traced for the query "day": Today, Someday, Home today and Holiday are hits, in target
    // order. Of the alternatives, the empty one adds nothing, since otherwise Inbox would appear;
    // "рем" adds Ремонт, so case is ignored beyond Latin letters too; and "HOME" finds just Home
    // today, which is listed already.
    const QList<MoveTarget> targets{InboxTarget,
                                    TodayTarget,
                                    SomedayTarget,
                                    Of(MoveKind::Project, u"p"_qs, u"Ремонт"_qs),
                                    Of(MoveKind::Area, u"a"_qs, u"Home today"_qs),
                                    Of(MoveKind::Project, u"q"_qs, u"Holiday"_qs)};

    // Blank or absent query: the very same list.
    for (const std::optional<QString>& query : {std::optional<QString>(), std::optional<QString>(u"   "_qs)}) {
        const QList<MoveTarget> same = MoveCommands::Matching(&targets, query, QStringList{u"x"_qs});
        // Sharing the buffer is a stronger demand than equality: a blank query must hand back the
        // list without building a new one, and the alternative "x" must have no say.
        EXPECT_TRUE(same.isSharedWith(targets));
    }

    // Trimmed, ignoring case; in target order.
    EXPECT_EQ(MoveCommands::Matching(&targets, u"  TODAY "_qs), (QList<MoveTarget>{TodayTarget, targets[4]}));
    // Alternatives add the targets not found by the query, after them; a target matching both is listed once.
    EXPECT_EQ(MoveCommands::Matching(&targets, u"day"_qs, QStringList{u""_qs, u"рем"_qs, u"HOME"_qs}),
              (QList<MoveTarget>{TodayTarget, SomedayTarget, targets[4], targets[5], targets[3]}));
    // Alternatives are used untrimmed.
    EXPECT_TRUE(MoveCommands::Matching(&targets, u"zzz"_qs, QStringList{u" inbox"_qs}).isEmpty());
    EXPECT_EQ(MoveCommands::Matching(&targets, u"zzz"_qs, QStringList{u"inbox"_qs}), QList<MoveTarget>{InboxTarget});
    // A query without hits and without alternatives gives an empty list and does not fall back to
    // all targets.
    EXPECT_TRUE(MoveCommands::Matching(&targets, u"zzz"_qs).isEmpty());

    EXPECT_THROW_MESSAGE(MoveCommands::Matching(nullptr, u"a"_qs), ArgumentNullException, u"Value cannot be null."_qs);
}

// The answer agrees with what Operations writes: the kinds that place get a placement field and
// need a rank, whereas Today and Someday change dates and flags and leave the to-do where it is.
TEST(MoveCommandsTest, PlacesOnlyForPlacingKinds)
{
    EXPECT_TRUE(MoveCommands::Places(&InboxTarget));
    EXPECT_FALSE(MoveCommands::Places(&TodayTarget));
    EXPECT_FALSE(MoveCommands::Places(&SomedayTarget));
    for (const MoveKind kind : {MoveKind::Project, MoveKind::Area, MoveKind::Heading}) {
        const MoveTarget target = Of(kind, u"x"_qs, u"X"_qs);
        EXPECT_TRUE(MoveCommands::Places(&target));
    }
    // The exception is caught by hand because its parameter name is checked as well; ADD_FAILURE
    // catches the case where the call returns normally.
    try {
        MoveCommands::Places(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"target"_qs);
    }
}

// ---- the change of one moved to-do ----

namespace {

// Every field a move may touch holds a value here, and the date and rank differ from Today and
// from the K2 passed later. A change or an inverse that forgets a field therefore shows up in the
// comparison.
TodoRow Dated()
{
    TodoRow row;
    row.Id = u"t1"_qs;
    row.ProjectId = u"p0"_qs;
    row.HeadingId = u"h0"_qs;
    row.Rank = K1;
    row.WhenDate = u"2024-04-20"_qs;
    row.WhenEvening = true;
    row.Reminder = u"09:30"_qs;
    row.Inbox = true;
    return row;
}

} // namespace

TEST(MoveCommandsTest, OperationsByKind)
{
    const TodoRow row = Dated();
    const QString current = Placement(u"p0"_qs, u"h0"_qs, std::nullopt, K1);
    struct Case {
        MoveTarget target;
        QList<FieldPair> fields;
        QList<FieldPair> inverse;
    };
    // The lists compare in order, so the sequence of the pairs counts too. Each inverse holds the
    // same fields as its change, with the values of the row before the move. The Inbox case
    // expects no inbox pair, the row being flagged already.
    const QList<Case> cases{
        {InboxTarget,
         {{u"placement"_qs, Placement({}, {}, {}, K2)},
          {u"when_date"_qs, Null},
          {u"when_evening"_qs, False},
          {u"reminder"_qs, Null}},
         {{u"placement"_qs, current},
          {u"when_date"_qs, J(u"2024-04-20"_qs)},
          {u"when_evening"_qs, True},
          {u"reminder"_qs, J(u"09:30"_qs)}}},
        // Today keeps the reminder and clears the evening flag.
        {TodayTarget,
         {{u"when_date"_qs, J(u"2024-05-01"_qs)}, {u"when_evening"_qs, False}, {u"inbox"_qs, False}},
         {{u"when_date"_qs, J(u"2024-04-20"_qs)}, {u"when_evening"_qs, True}, {u"inbox"_qs, True}}},
        {SomedayTarget,
         {{u"when_date"_qs, J(u"someday"_qs)},
          {u"when_evening"_qs, False},
          {u"reminder"_qs, Null},
          {u"inbox"_qs, False}},
         {{u"when_date"_qs, J(u"2024-04-20"_qs)},
          {u"when_evening"_qs, True},
          {u"reminder"_qs, J(u"09:30"_qs)},
          {u"inbox"_qs, True}}},
        // Containers keep the dates but clear the Inbox flag.
        {Of(MoveKind::Project, u"p1"_qs, u"P"_qs),
         {{u"placement"_qs, Placement(u"p1"_qs, {}, {}, K2)}, {u"inbox"_qs, False}},
         {{u"placement"_qs, current}, {u"inbox"_qs, True}}},
        {Of(MoveKind::Area, u"a1"_qs, u"A"_qs),
         {{u"placement"_qs, Placement({}, {}, u"a1"_qs, K2)}, {u"inbox"_qs, False}},
         {{u"placement"_qs, current}, {u"inbox"_qs, True}}},
        {Of(MoveKind::Heading, u"h1"_qs, u"H"_qs, u"p1"_qs),
         {{u"placement"_qs, Placement(u"p1"_qs, u"h1"_qs, {}, K2)}, {u"inbox"_qs, False}},
         {{u"placement"_qs, current}, {u"inbox"_qs, True}}},
    };
    for (const Case& c : cases) {
        // Names the target in a failure message, since all cases share the one assertion below.
        SCOPED_TRACE(c.target.Key().toStdString());
        // K2 is passed for every target, even for Today and Someday, whose expected pairs hold no
        // placement to carry it.
        EXPECT_EQ(MoveCommands::Operations(&c.target, &row, K2, Today), (FieldChange{u"t1"_qs, c.fields, c.inverse}));
    }
}

TEST(MoveCommandsTest, OperationsLeaveOutUnchangedPairsButAlwaysWriteThePlacement)
{
    // The row already lies in the Inbox at K3 without date, evening flag or reminder, so moving it
    // there with the same rank changes nothing. What is left is the placement, equal in the change
    // and its inverse.
    TodoRow inInbox;
    inInbox.Id = u"t2"_qs;
    inInbox.Rank = K3;
    inInbox.Inbox = true;
    const QString here = Placement({}, {}, {}, K3);
    EXPECT_EQ(MoveCommands::Operations(&InboxTarget, &inInbox, K3, Today),
              (FieldChange{u"t2"_qs, {{u"placement"_qs, here}}, {{u"placement"_qs, here}}}));

    // Today and Someday write no placement, whatever rank is passed.
    TodoRow today = inInbox;
    // With the flag off and the date set to today, each value the move would write is there
    // already. The result is still a change carrying the row's id, with both lists empty, and not
    // an absent one.
    today.Inbox = false;
    today.WhenDate = Today.ToIso();
    EXPECT_EQ(MoveCommands::Operations(&TodayTarget, &today, K1, Today), (FieldChange{u"t2"_qs, {}, {}}));

    // An absent rank is written as null.
    EXPECT_EQ(MoveCommands::Operations(&InboxTarget, &inInbox, std::nullopt, Today).Fields.first(),
              (FieldPair{u"placement"_qs, Placement({}, {}, {}, std::nullopt)}));
}

TEST(MoveCommandsTest, OperationsNeedTargetAndRow)
{
    const TodoRow row = Dated();
    try {
        MoveCommands::Operations(nullptr, &row, K1, Today);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"target"_qs);
    }
    try {
        MoveCommands::Operations(&InboxTarget, nullptr, K1, Today);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"row"_qs);
    }
}

// ---- projects between areas ----

namespace {

// Neither Trashed nor Deleted is set, so the project counts as live; tests that need a dead one
// set the flag on the row afterwards.
ProjectRow Project(const QString& id, std::optional<QString> area, std::optional<QString> rank)
{
    ProjectRow row;
    row.Id = id;
    row.AreaId = area;
    row.Rank = rank;
    return row;
}

AreaRow Area(const QString& id, bool trashed = false, bool deleted = false)
{
    AreaRow row;
    row.Id = id;
    row.Trashed = trashed;
    row.Deleted = deleted;
    return row;
}

} // namespace

TEST(MoveProjectTest, DestinationsStartWithNoAreaAndSkipDeadAreas)
{
    // The ids stand out of alphabetical order on purpose of the check: "b" comes before "a" in the
    // result, so the given order is kept and not sorted.
    const QList<AreaRow> areas{Area(u"b"_qs), Area(u"t"_qs, true), Area(u"a"_qs), Area(u"d"_qs, false, true)};
    EXPECT_EQ(ProjectMoveCommands::Destinations(areas),
              (QList<std::optional<QString>>{std::nullopt, u"b"_qs, u"a"_qs}));
    // "No area" is a destination of its own, offered even when there are no areas.
    EXPECT_EQ(ProjectMoveCommands::Destinations({}), (QList<std::optional<QString>>{std::nullopt}));
}

TEST(MoveProjectTest, MovePutsTheProjectAfterTheLastLiveProjectOfTheArea)
{
    const QList<AreaRow> areas{Area(u"a"_qs), Area(u"t"_qs, true)};
    // Holds the highest rank in the area, so counting trashed projects would give a key after K4
    // and not after K3.
    ProjectRow trashed = Project(u"x"_qs, u"a"_qs, K4);
    trashed.Trashed = true;
    const ProjectRow moved = Project(u"m"_qs, std::nullopt, K1);
    // For area "a" the live ranks are K2, K3 and an absent one, which is passed over, so the moved
    // project goes after K3. The inverse restores the old pair, no area at K1. The K4 of "n1"
    // matters just for the move out of an area.
    const QList<ProjectRow> projects{moved,
                                     Project(u"a1"_qs, u"a"_qs, K2),
                                     Project(u"a2"_qs, u"a"_qs, K3),
                                     Project(u"a3"_qs, u"a"_qs, std::nullopt),
                                     trashed,
                                     Project(u"n1"_qs, std::nullopt, K4)};

    EXPECT_EQ(ProjectMoveCommands::Move(&moved, projects, areas, u"a"_qs, Digit),
              (FieldChange{u"m"_qs,
                           {{u"project_placement"_qs,
                             FieldJson::Of(ProjectPlacement{u"a"_qs, Rank::Between(K3, QString(), Digit)})}},
                           {{u"project_placement"_qs, FieldJson::Of(ProjectPlacement{std::nullopt, K1})}}}));

    // Out of an area: after the last project without area, the moved one itself passed over.
    const ProjectRow inArea = Project(u"a1"_qs, u"a"_qs, K2);
    EXPECT_EQ(ProjectMoveCommands::Move(&inArea, projects, areas, std::nullopt, Digit)->Fields.first().second,
              FieldJson::Of(ProjectPlacement{std::nullopt, Rank::Between(K4, QString(), Digit)}));
    // An empty area: the first key.
    const QList<AreaRow> withEmpty{Area(u"a"_qs), Area(u"e"_qs)};
    EXPECT_EQ(ProjectMoveCommands::Move(&moved, projects, withEmpty, u"e"_qs, Digit)->Fields.first().second,
              FieldJson::Of(ProjectPlacement{u"e"_qs, Rank::Between(QString(), QString(), Digit)}));
}

// A refusal is an absent result, so a caller must look before using the change; a null project is
// the one input here that throws.
TEST(MoveProjectTest, MoveRefusesWhatChangesNothingOrCannotBeDone)
{
    const QList<AreaRow> areas{Area(u"a"_qs), Area(u"t"_qs, true), Area(u"d"_qs, false, true)};
    const ProjectRow inArea = Project(u"p"_qs, u"a"_qs, K1);
    const ProjectRow loose = Project(u"q"_qs, std::nullopt, K1);
    ProjectRow trashed = Project(u"r"_qs, std::nullopt, K1);
    trashed.Trashed = true;
    ProjectRow deleted = trashed;
    // The trashed mark is taken off again so that the deleted mark alone must cause the refusal.
    deleted.Trashed = false;
    deleted.Deleted = true;
    const QList<ProjectRow> projects{inArea, loose, trashed};

    // The first two calls name the place the project is in already, the next two move a dead
    // project, and the last three name an area that is trashed, deleted or not in the list.
    EXPECT_EQ(ProjectMoveCommands::Move(&inArea, projects, areas, u"a"_qs, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&loose, projects, areas, std::nullopt, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&trashed, projects, areas, u"a"_qs, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&deleted, projects, areas, u"a"_qs, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&loose, projects, areas, u"t"_qs, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&loose, projects, areas, u"d"_qs, Digit), std::nullopt);
    EXPECT_EQ(ProjectMoveCommands::Move(&loose, projects, areas, u"unknown"_qs, Digit), std::nullopt);
    try {
        ProjectMoveCommands::Move(nullptr, projects, areas, u"a"_qs, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"project"_qs);
    }
}

// ---- reads of the store ----

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts from its own empty
// store. The store stays owned by q, and s() merely lends the pointer for the calls.
class MoveStoreTest : public ::testing::Test {
protected:
    QueryStore q;
    LocalStore* s() { return q.store.get(); }

    // A project without a stored status counts as open in For; this is how a test makes one
    // completed or canceled.
    void Status(const QString& project, const QString& status)
    {
        q.Put(u"project"_qs, project, u"status"_qs, QueryStore::Text(status));
    }
};

} // namespace

TEST_F(MoveStoreTest, ForWithNothingStoredListsTheBuiltInsAndTheCurrentProjectsLiveHeadings)
{
    EXPECT_EQ(MoveCommands::For(s(), std::nullopt), (QList<MoveTarget>{InboxTarget, TodayTarget, SomedayTarget}));

    // The headings are listed even though the project itself has no row.
    q.Heading(u"h1"_qs, u"p"_qs, K2);
    // Stored second but ranked first, so "h2" must come before "h1": headings follow their rank,
    // not the order of writing. "h3" is left out as trashed, and "other" because it belongs to
    // another project.
    q.Heading(u"h2"_qs, u"p"_qs, K1);
    q.Heading(u"h3"_qs, u"p"_qs, K3);
    q.Flag(u"heading"_qs, u"h3"_qs, u"trashed"_qs);
    q.Heading(u"other"_qs, u"p2"_qs, K1);
    EXPECT_EQ(MoveCommands::For(s(), u"p"_qs), (QList<MoveTarget>{InboxTarget, TodayTarget, SomedayTarget,
                                                                  Of(MoveKind::Heading, u"h2"_qs, u"h2"_qs, u"p"_qs),
                                                                  Of(MoveKind::Heading, u"h1"_qs, u"h1"_qs, u"p"_qs)}));
}

// Ranks are mixed on purpose of the ordering check: areas come as a2 (K1) then a1 (K2), and the
// loose projects as p3 (K2), p1 (K3), p7 (K4). The projects p3 and p7 count as loose because one
// area is trashed and the other has no row, so they stay reachable.
TEST_F(MoveStoreTest, ForListsLooseProjectsThenEachAreaWithItsOpenProjects)
{
    q.Area(u"a1"_qs, u"Work"_qs, K2);
    q.Area(u"a2"_qs, u"Home"_qs, K1);
    q.Area(u"a3"_qs, u"Old"_qs, K3);
    q.Flag(u"area"_qs, u"a3"_qs, u"trashed"_qs);
    q.Project(u"p1"_qs, u"Loose"_qs, std::nullopt, K3);
    q.Project(u"p2"_qs, u"Report"_qs, u"a1"_qs, K1);
    q.Project(u"p3"_qs, u"In trashed area"_qs, u"a3"_qs, K2);
    q.Project(u"p4"_qs, u"Done"_qs, std::nullopt, K1);
    Status(u"p4"_qs, u"completed"_qs);
    q.Project(u"p5"_qs, u"Dropped"_qs, u"a1"_qs, K2);
    Status(u"p5"_qs, u"canceled"_qs);
    q.Project(u"p6"_qs, u"Garden"_qs, u"a2"_qs, K2);
    // A project put off to someday is still open and must be offered as a target, unlike the
    // completed p4 and the canceled p5.
    q.Put(u"project"_qs, u"p6"_qs, u"when_date"_qs, QueryStore::Text(u"someday"_qs));
    q.Project(u"p7"_qs, u"Unknown area"_qs, u"zz"_qs, K4);
    q.Project(u"p8"_qs, u"Trashed"_qs, std::nullopt, K4);
    q.Flag(u"project"_qs, u"p8"_qs, u"trashed"_qs);

    const QList<MoveTarget> targets = MoveCommands::For(s(), std::nullopt);
    QStringList keys;
    for (const MoveTarget& target : targets)
        keys.append(target.Key());
    // No current project was given, so the list ends after the areas and their projects, without
    // headings.
    EXPECT_EQ(keys, (QStringList{u"inbox"_qs, u"today"_qs, u"someday"_qs, u"project:p3"_qs, u"project:p1"_qs,
                                 u"project:p7"_qs, u"area:a2"_qs, u"project:p6"_qs, u"area:a1"_qs, u"project:p2"_qs}));
    EXPECT_EQ(targets[6], Of(MoveKind::Area, u"a2"_qs, u"Home"_qs));
    EXPECT_EQ(targets[9], Of(MoveKind::Project, u"p2"_qs, u"Report"_qs));
}

// The rank found here is the one a moved to-do has to follow. Rows that lie elsewhere carry high
// ranks, so that a search reaching too far gives a visibly wrong key.
TEST_F(MoveStoreTest, LastRankLooksOnlyAtTheDestinationsRows)
{
    // Inbox: flagged to-dos without date.
    q.Todo(u"i1"_qs, u"i1"_qs, K2);
    q.Field(u"i1"_qs, u"inbox"_qs, u"true"_qs);
    // Written after "i1" but ranked lower, so the answer K2 is the greatest rank and not that of
    // the latest row. The unflagged to-do at K4 must not count.
    q.Todo(u"i2"_qs, u"i2"_qs, K1);
    q.Field(u"i2"_qs, u"inbox"_qs, u"true"_qs);
    q.Todo(u"notInbox"_qs, u"n"_qs, K4);
    // Project p: loose rows and rows under headings.
    q.Project(u"p"_qs, u"P"_qs, std::nullopt, K1);
    q.Heading(u"h"_qs, u"p"_qs, K1);
    q.Heading(u"h2"_qs, u"p"_qs, K2);
    q.Todo(u"pl"_qs, u"pl"_qs);
    q.Place(u"pl"_qs, u"p"_qs, {}, {}, K1);
    q.Todo(u"ph"_qs, u"ph"_qs);
    q.Place(u"ph"_qs, u"p"_qs, u"h"_qs, {}, K3);
    q.Todo(u"ph2"_qs, u"ph2"_qs);
    q.Place(u"ph2"_qs, u"p"_qs, u"h2"_qs, {}, K4);
    q.Todo(u"phNoRank"_qs, u"x"_qs);
    // A row without rank must neither hide nor replace the K3 of its neighbour under the same
    // heading.
    q.Place(u"phNoRank"_qs, u"p"_qs, u"h"_qs, {}, std::nullopt);
    // Area a: to-dos outside projects only.
    q.Area(u"a"_qs, u"A"_qs, K1);
    q.Todo(u"al"_qs, u"al"_qs);
    q.Place(u"al"_qs, {}, {}, u"a"_qs, K2);
    q.Todo(u"ap"_qs, u"ap"_qs);
    // This row names both the project and the area. It counts for the project and not for the
    // area, whose last rank therefore stays K2 although this one is K4.
    q.Place(u"ap"_qs, u"p"_qs, {}, u"a"_qs, K4);

    const auto last = [&](const MoveTarget& target) { return MoveCommands::LastRank(s(), &target); };
    EXPECT_EQ(last(InboxTarget), K2);
    // Both lists answer no rank, in line with Places, since moving a to-do there writes no
    // placement.
    EXPECT_EQ(last(TodayTarget), std::nullopt);
    EXPECT_EQ(last(SomedayTarget), std::nullopt);
    EXPECT_EQ(last(Of(MoveKind::Project, u"p"_qs, u"P"_qs)), K4); // "ap" sits directly in p too
    EXPECT_EQ(last(Of(MoveKind::Heading, u"h"_qs, u"h"_qs, u"p"_qs)), K3);
    EXPECT_EQ(last(Of(MoveKind::Heading, u"h2"_qs, u"h2"_qs, u"p"_qs)), K4);
    // A heading or area without rows has no last rank, which is an ordinary answer and not an
    // error, even for an id that was never stored.
    EXPECT_EQ(last(Of(MoveKind::Heading, u"h9"_qs, u"h9"_qs, u"p"_qs)), std::nullopt);
    EXPECT_EQ(last(Of(MoveKind::Area, u"a"_qs, u"A"_qs)), K2);
    EXPECT_EQ(last(Of(MoveKind::Area, u"empty"_qs, u"E"_qs)), std::nullopt);

    try {
        MoveCommands::LastRank(nullptr, &InboxTarget);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
    try {
        MoveCommands::LastRank(s(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"target"_qs);
    }
    try {
        MoveCommands::For(nullptr, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
}

TEST_F(MoveStoreTest, ResolvePlacesANewProjectAtTheEndOfTheListsArea)
{
    // Two ends are prepared. In area "a" the last project is pa2 at K3, and without area it is n2
    // at K4, so a wrong choice of area also shows in the rank.
    q.Area(u"a"_qs, u"A"_qs, K1);
    q.Area(u"t"_qs, u"T"_qs, K2);
    q.Flag(u"area"_qs, u"t"_qs, u"trashed"_qs);
    q.Project(u"pa1"_qs, u"pa1"_qs, u"a"_qs, K1);
    q.Project(u"pa2"_qs, u"pa2"_qs, u"a"_qs, K3);
    Status(u"pa2"_qs, u"completed"_qs); // any status counts
    q.Project(u"n1"_qs, u"n1"_qs, std::nullopt, K2);
    q.Project(u"n2"_qs, u"n2"_qs, std::nullopt, K4);
    // Lies after K4, so a search that counted trashed projects would give a later key than the one
    // expected for the loose case.
    q.Project(u"nt"_qs, u"nt"_qs, std::nullopt, Rank::Between(K4, QString(), u'1'));
    q.Flag(u"project"_qs, u"nt"_qs, u"trashed"_qs); // not live: passed over
    q.Project(u"pt"_qs, u"pt"_qs, u"t"_qs, K1);

    const ProjectPlacement inArea{u"a"_qs, Rank::Between(K3, QString(), Digit)};
    const ProjectPlacement loose{std::nullopt, Rank::Between(K4, QString(), Digit)};
    // The key names an area directly, or a project whose own area is used. Every other key below
    // falls back to no area: a built-in list, an unknown or loose project, a trashed area or a
    // project in one, and keys without a usable id.
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area:a"_qs, Digit), inArea);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"project:pa1"_qs, Digit), inArea);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"list:today"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"project:unknown"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"project:n1"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area:t"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"project:pt"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area:"_qs, Digit), loose);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area"_qs, Digit), loose);
    // The key is cut at its first colon. Cutting at each one would find the live area "a" and
    // wrongly place the project there.
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area:a:b"_qs, Digit), loose); // the id is "a:b"

    try {
        NewProjectPosition::Resolve(nullptr, u"area:a"_qs, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
}

// With no project to follow, the rank is the same starting key that a move into an empty area
// gives; the area's own rank K1 plays no part in it.
TEST_F(MoveStoreTest, ResolveInAnEmptyAreaGivesTheFirstKey)
{
    q.Area(u"a"_qs, u"A"_qs, K1);
    EXPECT_EQ(NewProjectPosition::Resolve(s(), u"area:a"_qs, Digit),
              (ProjectPlacement{u"a"_qs, Rank::Between(QString(), QString(), Digit)}));
}
