/*
 * Checks how a drop in the sidebar turns into changes of stored order. Move takes a snapshot of
 * the sidebar, the dragged and target rows as "area:id" or "project:id" and a drop zone. It
 * returns nothing for a refused drop, otherwise the field changes with their inverses and the
 * place of the insertion indicator. Ranks is tested on its own for the rule the moves also show:
 * one new key if the neighbours leave room, else fresh keys for the whole list. Expected keys are
 * mostly computed with the same rank function and digit, not spelled out.
 */
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarOrderCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/SidebarTestSupport.h"

namespace {

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Tasks::Sync::Core::Rank;
using Quillmere::Testing::ArgumentFailure;
using Zone = SidebarDropZone;

// The expected keys and the calls under test must use the same digit, since it goes into the
// making of each key. A zero is not accepted, as RanksRejectBadArguments shows.
const QChar Digit = u'7';

// The id doubles as the title. A rank of nullopt stands for a row that was never ranked, which is
// not the same as an open end of the list.
ProjectRow Project(const QString& id, const std::optional<QString>& area, const std::optional<QString>& rank)
{
    ProjectRow row;
    row.Id = id;
    row.Title = id;
    row.AreaId = area;
    row.Rank = rank;
    return row;
}

AreaRow Area(const QString& id, const std::optional<QString>& rank)
{
    AreaRow row;
    row.Id = id;
    row.Title = id;
    row.Rank = rank;
    return row;
}

// A default QString leaves that side open: with it as the first argument the key sorts before the
// other bound, as the second after it. With both sides open the result is the first key of a fresh
// list.
QString Between(const QString& before, const QString& after) { return Rank::Between(before, after, Digit); }

// Area and rank travel as one JSON field, so a project's move to another area and its new position
// are written, and undone, together.
QString Placement(const std::optional<QString>& area, const std::optional<QString>& rank)
{
    return FieldJson::Of(ProjectPlacement{area, rank});
}

// The first map holds the new values and the second the old ones, which serve as the inverse. The
// old area and rank must be those of the row before the move.
FieldChange Placed(const QString& id, const std::optional<QString>& area, const QString& rank,
                   const std::optional<QString>& oldArea, const std::optional<QString>& oldRank)
{
    return FieldChange{id,
                       {{u"project_placement"_qs, Placement(area, rank)}},
                       {{u"project_placement"_qs, Placement(oldArea, oldRank)}}};
}

// Loose projects n1, n2; area a (projects a1, a2), area b (b1), area c (none).
Sidebar Standard()
{
    // Ranks count within one list, so n1, a1 and b1 can share the rank a1. Projects use a1 and a3
    // and areas a2, a4 and a6, which leaves room between neighbours. Ids and ranks look alike but
    // differ: the project a2 has the rank a3.
    Sidebar sidebar;
    sidebar.Projects = {Project(u"n1"_qs, std::nullopt, u"a1"_qs), Project(u"n2"_qs, std::nullopt, u"a3"_qs)};
    sidebar.Areas = {
        {Area(u"a"_qs, u"a2"_qs), {Project(u"a1"_qs, u"a"_qs, u"a1"_qs), Project(u"a2"_qs, u"a"_qs, u"a3"_qs)}},
        {Area(u"b"_qs, u"a4"_qs), {Project(u"b1"_qs, u"b"_qs, u"a1"_qs)}},
        {Area(u"c"_qs, u"a6"_qs), {}},
    };
    return sidebar;
}

// Without a collapsed set the call treats the areas as expanded.
std::optional<SidebarOrderChange> Move(const Sidebar& sidebar, const QString& dragged, const QString& target, Zone zone,
                                       const QSet<QString>* collapsed = nullptr)
{
    return SidebarOrderCommands::Move(&sidebar, dragged, target, zone, Digit, collapsed);
}

// A refused drop gives nullopt, not an exception. That covers rows that don't exist, pairings that
// make no sense, and drops that would leave the order as it is, such as area a before b when a
// already stands directly above b.
TEST(SidebarOrder, RefusedDrops)
{
    const Sidebar sidebar = Standard();
    // The set holds bare area ids, without the "area:" prefix of the row keys.
    const QSet<QString> collapsedA{u"a"_qs};
    // The last three rows would put the project at a place hidden by the collapsed area. Before
    // area b means last in the area above it, which is a, so that drop is refused too although b
    // itself is visible.
    const struct {
        const char* what;
        QString dragged;
        QString target;
        Zone zone;
        const QSet<QString>* collapsed;
    } cases[] = {
        {"area on itself", u"area:a"_qs, u"area:a"_qs, Zone::After, nullptr},
        {"project on itself", u"project:a1"_qs, u"project:a1"_qs, Zone::Before, nullptr},
        {"area inside an area", u"area:a"_qs, u"area:b"_qs, Zone::Inside, nullptr},
        {"area on a project row", u"area:a"_qs, u"project:b1"_qs, Zone::Before, nullptr},
        {"unknown dragged row", u"area:zz"_qs, u"area:b"_qs, Zone::Before, nullptr},
        {"person dragged", u"person:p"_qs, u"area:b"_qs, Zone::Before, nullptr},
        {"area before its own successor", u"area:a"_qs, u"area:b"_qs, Zone::Before, nullptr},
        {"area after its own predecessor", u"area:b"_qs, u"area:a"_qs, Zone::After, nullptr},
        {"project inside a project", u"project:n1"_qs, u"project:b1"_qs, Zone::Inside, nullptr},
        {"project on an unknown row", u"project:n1"_qs, u"area:zz"_qs, Zone::Inside, nullptr},
        {"project where it is", u"project:n1"_qs, u"project:n2"_qs, Zone::Before, nullptr},
        {"last project inside its own area", u"project:a2"_qs, u"area:a"_qs, Zone::Inside, nullptr},
        {"project before a row of a collapsed area", u"project:n1"_qs, u"project:a2"_qs, Zone::Before, &collapsedA},
        {"project after a collapsed area row", u"project:n1"_qs, u"area:a"_qs, Zone::After, &collapsedA},
        {"project before the area below a collapsed one", u"project:n1"_qs, u"area:b"_qs, Zone::Before, &collapsedA},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Move(sidebar, c.dragged, c.target, c.zone, c.collapsed), std::nullopt) << c.what;
}

TEST(SidebarOrder, TrashedAreasAreRefused)
{
    Sidebar sidebar = Standard();
    // Area b is now trashed and c deleted. The drops below use them as target of an area, as the
    // dragged row and as destination of a project, and each of these is refused.
    sidebar.Areas[1].Area.Trashed = true;
    sidebar.Areas[2].Area.Deleted = true;
    EXPECT_EQ(Move(sidebar, u"area:a"_qs, u"area:b"_qs, Zone::After), std::nullopt);
    EXPECT_EQ(Move(sidebar, u"area:c"_qs, u"area:a"_qs, Zone::Before), std::nullopt);
    EXPECT_EQ(Move(sidebar, u"project:n1"_qs, u"area:b"_qs, Zone::Inside), std::nullopt);
    // A finished project handed in by the caller is not moved as a project.
    Sidebar finished = Standard();
    // The same drop is accepted for an open project, so the status alone causes the refusal.
    finished.Projects[0].Status = u"completed"_qs;
    EXPECT_EQ(Move(finished, u"project:n1"_qs, u"area:c"_qs, Zone::Inside), std::nullopt);
}

// The neighbours are those at the new place, and just the moved area is written. For c after a
// they are a with a2 and b with a4, so c gets a key between these two. At either end of the list
// one side stays open.
TEST(SidebarOrder, AreaMovesTakeOneRankBetweenTheirNewNeighbours)
{
    const Sidebar sidebar = Standard();
    const struct {
        QString dragged;
        QString target;
        Zone zone;
        QString id;
        QString rank;
        QString oldRank;
    } cases[] = {
        {u"area:c"_qs, u"area:a"_qs, Zone::Before, u"c"_qs, Between(QString(), u"a2"_qs), u"a6"_qs},
        {u"area:c"_qs, u"area:a"_qs, Zone::After, u"c"_qs, Between(u"a2"_qs, u"a4"_qs), u"a6"_qs},
        {u"area:a"_qs, u"area:c"_qs, Zone::After, u"a"_qs, Between(u"a6"_qs, QString()), u"a2"_qs},
        {u"area:a"_qs, u"area:c"_qs, Zone::Before, u"a"_qs, Between(u"a4"_qs, u"a6"_qs), u"a2"_qs},
    };
    for (const auto& c : cases) {
        const auto change = Move(sidebar, c.dragged, c.target, c.zone);
        ASSERT_TRUE(change.has_value()) << c.dragged.toStdString();
        EXPECT_EQ(change->EntityType, u"area"_qs);
        EXPECT_FALSE(change->IntoArea);
        // The inverse carries the old rank, so undoing the move needs no other row.
        const QList<FieldChange> expected{
            FieldChange{c.id, {{u"rank"_qs, FieldJson::Of(c.rank)}}, {{u"rank"_qs, FieldJson::Of(c.oldRank)}}}};
        EXPECT_EQ(change->Changes, expected) << c.dragged.toStdString();
    }
}

// An area's projects are shown below its row, so an area dropped after an expanded one really
// lands below the last of them. The indicator therefore moves from the target a to the project a2.
// If the area is collapsed or has no projects, it stays at the area's own row.
TEST(SidebarOrder, IndicatorAfterAnExpandedAreaGoesBelowItsLastProject)
{
    const Sidebar sidebar = Standard();
    const QSet<QString> collapsedA{u"a"_qs};
    EXPECT_EQ(Move(sidebar, u"area:c"_qs, u"area:a"_qs, Zone::After)->Insertion,
              (SidebarInsertion{u"project:a2"_qs, Zone::After}));
    EXPECT_EQ(Move(sidebar, u"area:c"_qs, u"area:a"_qs, Zone::After, &collapsedA)->Insertion,
              (SidebarInsertion{u"area:a"_qs, Zone::After}));
    EXPECT_EQ(Move(sidebar, u"area:a"_qs, u"area:c"_qs, Zone::After)->Insertion,
              (SidebarInsertion{u"area:c"_qs, Zone::After})); // no projects
    EXPECT_EQ(Move(sidebar, u"area:c"_qs, u"area:a"_qs, Zone::Before)->Insertion,
              (SidebarInsertion{u"area:a"_qs, Zone::Before}));
}

TEST(SidebarOrder, ProjectsDroppedOnAreaRowsLandByZone)
{
    const Sidebar sidebar = Standard();
    // After an area row means first in that area and inside means last. Before an area row means
    // last in the list above: for n2 before b this is area a, whose last rank is a3, so the new
    // key follows a3. Before the first area, the list above is that of the projects without an
    // area.
    const struct {
        const char* what;
        QString dragged;
        QString target;
        Zone zone;
        FieldChange change;
        bool intoArea;
    } cases[] = {
        {"after an area row: first in it", u"project:n1"_qs, u"area:b"_qs, Zone::After,
         Placed(u"n1"_qs, u"b"_qs, Between(QString(), u"a1"_qs), std::nullopt, u"a1"_qs), false},
        {"inside an area row: last in it", u"project:n1"_qs, u"area:b"_qs, Zone::Inside,
         Placed(u"n1"_qs, u"b"_qs, Between(u"a1"_qs, QString()), std::nullopt, u"a1"_qs), true},
        {"inside an empty area", u"project:a1"_qs, u"area:c"_qs, Zone::Inside,
         Placed(u"a1"_qs, u"c"_qs, Between(QString(), QString()), u"a"_qs, u"a1"_qs), true},
        {"before the first area: last without area", u"project:a1"_qs, u"area:a"_qs, Zone::Before,
         Placed(u"a1"_qs, std::nullopt, Between(u"a3"_qs, QString()), u"a"_qs, u"a1"_qs), false},
        {"before a later area: last in the area above", u"project:n2"_qs, u"area:b"_qs, Zone::Before,
         Placed(u"n2"_qs, u"a"_qs, Between(u"a3"_qs, QString()), std::nullopt, u"a3"_qs), false},
        {"before another project of another area", u"project:b1"_qs, u"project:a2"_qs, Zone::Before,
         Placed(u"b1"_qs, u"a"_qs, Between(u"a1"_qs, u"a3"_qs), u"b"_qs, u"a1"_qs), false},
        {"after a project without area", u"project:a2"_qs, u"project:n1"_qs, Zone::After,
         Placed(u"a2"_qs, std::nullopt, Between(u"a1"_qs, u"a3"_qs), u"a"_qs, u"a3"_qs), false},
        {"within its own area", u"project:a2"_qs, u"project:a1"_qs, Zone::Before,
         Placed(u"a2"_qs, u"a"_qs, Between(QString(), u"a1"_qs), u"a"_qs, u"a3"_qs), false},
    };
    for (const auto& c : cases) {
        const auto change = Move(sidebar, c.dragged, c.target, c.zone);
        ASSERT_TRUE(change.has_value()) << c.what;
        EXPECT_EQ(change->EntityType, u"project"_qs) << c.what;
        EXPECT_EQ(change->Changes, QList<FieldChange>{c.change}) << c.what;
        // True just for drops inside an area row. Landing in an area by way of before or after
        // doesn't set it.
        EXPECT_EQ(change->IntoArea, c.intoArea) << c.what;
        // Unlike for areas, the indicator stays exactly where the project was dropped, even if its
        // new place is the end of another list.
        EXPECT_EQ(change->Insertion, (SidebarInsertion{c.target, c.zone})) << c.what;
    }
}

// The collapsed area's own row is visible, so a drop inside it is clear, unlike the hidden
// positions in RefusedDrops. The project goes last, behind a2 with its rank a3.
TEST(SidebarOrder, InsideACollapsedAreaIsAccepted)
{
    const Sidebar sidebar = Standard();
    const QSet<QString> collapsedA{u"a"_qs};
    const auto change = Move(sidebar, u"project:n1"_qs, u"area:a"_qs, Zone::Inside, &collapsedA);
    ASSERT_TRUE(change.has_value());
    EXPECT_TRUE(change->IntoArea);
    EXPECT_EQ(change->Changes,
              QList<FieldChange>{Placed(u"n1"_qs, u"a"_qs, Between(u"a3"_qs, QString()), std::nullopt, u"a1"_qs)});
}

TEST(SidebarOrder, NoRoomBetweenNeighboursReRanksTheWholeDestination)
{
    // The two passes give b2 the same rank as b1 and then no rank. Neither leaves a place for a
    // key between them.
    for (const std::optional<QString>& secondRank : {std::optional<QString>(u"a1"_qs), std::optional<QString>()}) {
        Sidebar sidebar = Standard();
        sidebar.Areas[1].Projects.append(Project(u"b2"_qs, u"b"_qs, secondRank));
        const auto change = Move(sidebar, u"project:n1"_qs, u"project:b1"_qs, Zone::After);
        ASSERT_TRUE(change.has_value());
        // Fresh keys start from a list open on both sides, and each further key follows the one
        // before it.
        const QString r1 = Between(QString(), QString());
        const QString r2 = Between(r1, QString());
        const QString r3 = Between(r2, QString());
        // The changes come in the new order b1, n1, b2. The rows that keep their place are written
        // too, with area b on both sides, so that the inverse can restore their old ranks,
        // including a missing one.
        const QList<FieldChange> expected{
            Placed(u"b1"_qs, u"b"_qs, r1, u"b"_qs, u"a1"_qs),
            Placed(u"n1"_qs, u"b"_qs, r2, std::nullopt, u"a1"_qs),
            Placed(u"b2"_qs, u"b"_qs, r3, u"b"_qs, secondRank),
        };
        EXPECT_EQ(change->Changes, expected);
    }
}

TEST(SidebarOrder, FullAreaReRankWritesEveryArea)
{
    Sidebar sidebar = Standard();
    // With a and b both at a2, no key fits between them for c. The three areas get fresh ranks in
    // the order a, c, b, and the inverse brings back the tie.
    sidebar.Areas[1].Area.Rank = u"a2"_qs; // b ties with a
    const auto change = Move(sidebar, u"area:c"_qs, u"area:a"_qs, Zone::After);
    ASSERT_TRUE(change.has_value());
    const QString r1 = Between(QString(), QString());
    const QString r2 = Between(r1, QString());
    const QString r3 = Between(r2, QString());
    const QList<FieldChange> expected{
        FieldChange{u"a"_qs, {{u"rank"_qs, FieldJson::Of(r1)}}, {{u"rank"_qs, u"\"a2\""_qs}}},
        FieldChange{u"c"_qs, {{u"rank"_qs, FieldJson::Of(r2)}}, {{u"rank"_qs, u"\"a6\""_qs}}},
        FieldChange{u"b"_qs, {{u"rank"_qs, FieldJson::Of(r3)}}, {{u"rank"_qs, u"\"a2\""_qs}}},
    };
    EXPECT_EQ(change->Changes, expected);
}

TEST(SidebarOrder, RanksTakeOneKeyWhenThereIsRoom)
{
    using Ranks = QList<std::optional<QString>>;
    using Pairs = QList<std::pair<QString, qsizetype>>;
    // The list is already in its new order, and the index names the entry that needs a key. Each
    // resulting pair is a key and the index it belongs to. A missing neighbour at the start or end
    // of the list counts as an open side.
    EXPECT_EQ(SidebarOrderCommands::Ranks(Ranks{u"a1"_qs, std::nullopt, u"a3"_qs}, 1, Digit),
              (Pairs{{Between(u"a1"_qs, u"a3"_qs), 1}}));
    EXPECT_EQ(SidebarOrderCommands::Ranks(Ranks{std::nullopt, u"a3"_qs}, 0, Digit), (Pairs{{Between(QString(), u"a3"_qs), 0}}));
    EXPECT_EQ(SidebarOrderCommands::Ranks(Ranks{u"a3"_qs, std::nullopt}, 1, Digit), (Pairs{{Between(u"a3"_qs, QString()), 1}}));
    EXPECT_EQ(SidebarOrderCommands::Ranks(Ranks{std::nullopt}, 0, Digit), (Pairs{{Between(QString(), QString()), 0}}));
}

TEST(SidebarOrder, RanksStartAfreshWhenTheNeighboursLeaveNoRoom)
{
    using Ranks = QList<std::optional<QString>>;
    QString lower = Between(QString(), QString());
    const QString upper = Between(lower, QString());
    // Narrows the gap from below until the next key between the two would be one that needs a
    // rebalance. Both bounds are still in order then, so that case fails on the key to be made,
    // not on its neighbours.
    while (!Rank::NeedsRebalance(Between(lower, upper)))
        lower = Between(lower, upper);

    // The entry at index 1 is the moved one, so its missing rank is normal. A neighbour without a
    // rank is different: it exists but gives no bound, and treating it as an open end could put
    // the key on the wrong side of it.
    const struct {
        const char* what;
        Ranks ranks;
    } cases[] = {
        {"equal neighbours", Ranks{u"a1"_qs, std::nullopt, u"a1"_qs}},
        {"neighbours out of order", Ranks{u"a3"_qs, std::nullopt, u"a1"_qs}},
        {"neighbour before without rank", Ranks{std::nullopt, std::nullopt, u"a1"_qs}},
        {"neighbour after without rank", Ranks{u"a1"_qs, std::nullopt, std::nullopt}},
        {"key would need a rebalance", Ranks{lower, std::nullopt, upper}},
        {"stored key that is not an order key", Ranks{u"!x"_qs, std::nullopt, u"a3"_qs}},
    };
    const QString r1 = Between(QString(), QString());
    const QString r2 = Between(r1, QString());
    const QString r3 = Between(r2, QString());
    // Fresh keys cover the whole list, the moved entry at index 1 included, and don't depend on
    // the old ranks. That is why one expected list fits these different cases.
    const QList<std::pair<QString, qsizetype>> fresh{{r1, 0}, {r2, 1}, {r3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(SidebarOrderCommands::Ranks(c.ranks, 1, Digit), fresh) << c.what;
}

TEST(SidebarOrder, RanksRejectBadArguments)
{
    using Ranks = QList<std::optional<QString>>;
    // The index must point at an existing entry. With one entry 1 is already too far, and an empty
    // list has no valid index, not even 0.
    EXPECT_EQ(ArgumentFailure<ArgumentOutOfRangeException>([] { SidebarOrderCommands::Ranks(Ranks{u"a1"_qs}, 1, Digit); }),
              u"index: Specified argument was out of the range of valid values."_qs);
    EXPECT_EQ(ArgumentFailure<ArgumentOutOfRangeException>([] { SidebarOrderCommands::Ranks(Ranks{}, 0, Digit); }),
              u"index: Specified argument was out of the range of valid values."_qs);
    // The index is valid here, so the failure can come only from the digit.
    EXPECT_EQ(ArgumentFailure([] { SidebarOrderCommands::Ranks(Ranks{u"a1"_qs, std::nullopt}, 1, u'0'); }),
              u"deviceDigit: Device digit must be a non-zero rank digit."_qs);
}

TEST(SidebarOrder, PlacementChangeCarriesOldPlacementAsInverse)
{
    // The old placement is taken from the row passed in, so the row must still have its state from
    // before the move. The expected JSON is spelled out to pin the field names and to show that no
    // area is written as an explicit null, not left out.
    const FieldChange change =
        SidebarOrderCommands::PlacementChange(Project(u"p"_qs, u"a"_qs, u"a1"_qs), std::nullopt, u"a5"_qs);
    EXPECT_EQ(change, (FieldChange{u"p"_qs,
                                   {{u"project_placement"_qs, u"{\"area_id\":null,\"rank\":\"a5\"}"_qs}},
                                   {{u"project_placement"_qs, u"{\"area_id\":\"a\",\"rank\":\"a1\"}"_qs}}}));
}

TEST(SidebarOrder, AbsentSidebarIsNamed)
{
    const QString null = u"sidebar: Value cannot be null."_qs;
    // Area a on itself is a refused drop, which would quietly give nullopt. The exception shows
    // that an absent sidebar is reported ahead of that.
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>(
                  [] { SidebarOrderCommands::Move(nullptr, u"area:a"_qs, u"area:a"_qs, Zone::After, Digit, nullptr); }),
              null);
    EXPECT_EQ(ArgumentFailure<ArgumentNullException>([] {
                  // The empty row would not be a sensible project to move either, yet the failure
                  // names the sidebar.
                  SidebarOrderCommands::MoveProject(nullptr, {}, ProjectRow{}, u"area:a"_qs, Zone::After, Digit, nullptr);
              }),
              null);
}

} // namespace
