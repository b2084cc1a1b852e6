/*
 * Checks how a list turns user actions into planned changes, with no storage involved. The
 * ListOrder cases give a group of id and rank pairs plus a selection and expect back only the keys
 * to write, so an empty result means there is nothing to do. Their expected keys are built with
 * Rank::Between, the bounds being the neighbours that keep their rank or a key handed out just
 * before. The command cases take a row and compare a whole FieldChange: the fields to write and
 * the inverse that undoes them. Field values there are JSON texts, which is why strings appear
 * with their quotes.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListIconCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Tasks::Sync::Core::Rank;

namespace {

// Goes both to ListOrder and to the Rank::Between calls that build the expected keys; with
// different digits the two sides could not be relied on to match. The K keys themselves were made
// with '1'.
const QChar Digit = u'3';
using namespace Quillmere::Testing::RankKeys;

// Builds a group in the order the items are listed, without sorting, so a test can set up equal or
// falling ranks. std::nullopt stands for an item without a rank. The ids must end in a zero, as
// literals do, because fromUtf16 is given no length.
QList<RankedId> Group(std::initializer_list<std::pair<const char16_t*, std::optional<QString>>> items)
{
    QList<RankedId> group;
    for (const auto& [id, rank] : items)
        group.append({QString::fromUtf16(id), rank});
    return group;
}

} // namespace

TEST(CommandsListOrderTest, ShiftRefusesNoMovesAndGroupsThatDoNotRiseStrictly)
{
    const auto group = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}});
    EXPECT_TRUE(ListOrder::Shift(group, {u"a"_qs}, -1, Digit).isEmpty()); // already first
    EXPECT_TRUE(ListOrder::Shift(group, {u"c"_qs}, 1, Digit).isEmpty());  // already last
    EXPECT_TRUE(ListOrder::Shift(group, {u"b"_qs}, 0, Digit).isEmpty());
    // The item to move has a good key here; it is the equal pair a and b that makes the whole
    // group unusable. The next two cases do the same with a missing key after the first item and
    // with falling keys.
    EXPECT_TRUE(ListOrder::Shift(Group({{u"a", K1}, {u"b", K1}, {u"c", K3}}), {u"c"_qs}, -1, Digit).isEmpty());
    EXPECT_TRUE(ListOrder::Shift(Group({{u"a", K1}, {u"b", std::nullopt}, {u"c", K3}}), {u"c"_qs}, -1, Digit).isEmpty());
    EXPECT_TRUE(ListOrder::Shift(Group({{u"a", K2}, {u"b", K1}}), {u"b"_qs}, -1, Digit).isEmpty());
}

TEST(CommandsListOrderTest, ShiftUpMovesEachSelectedRunOnePlace)
{
    // One step up turns a, s1, b, s2 into s1, a, s2, b. Since a and b keep K1 and K3, s1 needs a
    // key below K1 and s2 one between K1 and K3.
    const auto group = Group({{u"a", K1}, {u"s1", K2}, {u"b", K3}, {u"s2", K4}});
    const auto assignment = ListOrder::Shift(group, {u"s1"_qs, u"s2"_qs}, -1, Digit);
    const RankAssignment expected = {{u"s1"_qs, Rank::Between(QString(), K1, Digit)}, {u"s2"_qs, Rank::Between(K1, K3, Digit)}};
    EXPECT_EQ(assignment, expected);
}

TEST(CommandsListOrderTest, ShiftDownOfTheFirstOfThree)
{
    const auto group = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}});
    // The order becomes b, a, c, so the new key for a lies between K2 and K3. Neither b nor c is
    // rewritten.
    EXPECT_EQ(ListOrder::Shift(group, {u"a"_qs}, 1, Digit), (RankAssignment{{u"a"_qs, Rank::Between(K2, K3, Digit)}}));
    // A block of two moves down together; both are re-ranked.
    const auto block = ListOrder::Shift(group, {u"a"_qs, u"b"_qs}, 5, Digit);
    // A step of 5 in a group of three puts the block right after c, giving c, a, b. The key for a
    // follows K3 with no upper bound, and b is then placed after the new key of a, not after its
    // own old K2.
    const QString first = Rank::Between(K3, QString(), Digit);
    EXPECT_EQ(block, (RankAssignment{{u"a"_qs, first}, {u"b"_qs, Rank::Between(first, QString(), Digit)}}));
    // A group whose first item lacks a key still rises.
    EXPECT_EQ(ListOrder::Shift(Group({{u"a", std::nullopt}, {u"b", K2}}), {u"b"_qs}, -1, Digit),
              (RankAssignment{{u"b"_qs, Rank::Between(QString(), QString(), Digit)}}));
}

TEST(CommandsListOrderTest, AssignReRanksEverySelectedItemEvenOneThatDidNotMove)
{
    const auto old = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}, {u"d", K4}});
    const auto moved = Group({{u"a", K1}, {u"c", K3}, {u"b", K2}, {u"d", K4}});
    // With the old and new order equal there is nothing to assign, even though b is selected.
    EXPECT_TRUE(ListOrder::Assign(old, old, {u"b"_qs}, Digit).isEmpty());
    // In a, c, b, d the selected a and c form one run in front of b. Both get keys below K2: a
    // first, then c between that new key and K2. The old K1 of a plays no part, although a is
    // still first; b and d keep their keys.
    EXPECT_EQ(ListOrder::Assign(old, moved, {u"a"_qs, u"c"_qs}, Digit),
              (RankAssignment{{u"a"_qs, Rank::Between(QString(), K2, Digit)},
                              {u"c"_qs, Rank::Between(Rank::Between(QString(), K2, Digit), K2, Digit)}}));
}

TEST(CommandsListOrderTest, BetweenMakesRisingKeysInsideTheGap)
{
    // The keys must be strictly above the lower bound, strictly below the upper one and rising
    // among themselves. Starting previous at K1 lets one loop check the lower bound and the rise
    // together.
    const auto inside = ListOrder::Between(K1, K2, 3, Digit);
    ASSERT_EQ(inside.size(), 3);
    QString previous = K1;
    for (const QString& rank : inside) {
        EXPECT_GT(QString::compare(rank, previous), 0);
        EXPECT_LT(QString::compare(rank, K2), 0);
        previous = rank;
    }
    // An empty upper bound leaves the range open at the end, so the keys only have to rise from
    // K4.
    const auto open = ListOrder::Between(K4, QString(), 2, Digit);
    ASSERT_EQ(open.size(), 2);
    EXPECT_GT(QString::compare(open[0], K4), 0);
    EXPECT_GT(QString::compare(open[1], open[0]), 0);
    // A count of zero is a valid request with an empty answer, whereas a negative count throws.
    EXPECT_TRUE(ListOrder::Between(K1, K2, 0, Digit).isEmpty());
    EXPECT_THROW_MESSAGE(ListOrder::Between(K1, K2, -1, Digit), ArgumentOutOfRangeException,
                         u"Specified argument was out of the range of valid values."_qs);
}

TEST(CommandsListOrderTest, AscendingTable)
{
    EXPECT_TRUE(ListOrder::Ascending({}));
    EXPECT_TRUE(ListOrder::Ascending(Group({{u"a", std::nullopt}})));
    // A missing key is accepted in first place, where it counts as lower than a real key. Two
    // missing keys fail below, as do two equal ones, because the rise has to be strict.
    EXPECT_TRUE(ListOrder::Ascending(Group({{u"a", std::nullopt}, {u"b", K1}, {u"c", K2}})));
    EXPECT_FALSE(ListOrder::Ascending(Group({{u"a", std::nullopt}, {u"b", std::nullopt}})));
    EXPECT_FALSE(ListOrder::Ascending(Group({{u"a", K1}, {u"b", K1}})));
    EXPECT_FALSE(ListOrder::Ascending(Group({{u"a", K2}, {u"b", K1}})));
}

TEST(CommandsListOrderTest, ShiftUpOnThreeRowsTable)
{
    const auto group = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}});
    // The key for b once it stands above a. In the last case c must follow b but stay above a, so
    // its key is taken between bTop and K1.
    const QString bTop = Rank::Between(QString(), K1, Digit);
    const struct {
        QSet<QString> selected;
        RankAssignment expected;
    } cases[] = {
        {{u"b"_qs}, {{u"b"_qs, bTop}}},
        {{u"a"_qs}, {}},
        {{u"b"_qs, u"c"_qs}, {{u"b"_qs, bTop}, {u"c"_qs, Rank::Between(bTop, K1, Digit)}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListOrder::Shift(group, c.selected, -1, Digit), c.expected) << c.selected.size();
    // The table compares with keys that come from Rank::Between as well. This part checks the
    // resulting order directly: new b, then new c, then a with its K1.
    const auto moved = ListOrder::Shift(group, {u"b"_qs, u"c"_qs}, -1, Digit);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_LT(moved[0].second, moved[1].second);
    EXPECT_LT(moved[1].second, K1);
}

TEST(CommandsListOrderTest, ToEdgeMovesTheSelectionAsOneBlock)
{
    const auto group = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}});
    // The flag true means the top and false the bottom. A selection already at the wanted edge
    // gives no keys, as the two calls after this one show.
    EXPECT_EQ(ListOrder::ToEdge(group, {u"c"_qs}, true, Digit),
              (RankAssignment{{u"c"_qs, Rank::Between(QString(), K1, Digit)}}));
    EXPECT_TRUE(ListOrder::ToEdge(group, {u"a"_qs}, true, Digit).isEmpty());
    EXPECT_TRUE(ListOrder::ToEdge(group, {u"c"_qs}, false, Digit).isEmpty());
    // To the bottom: a and c leave their places and follow b in their own order.
    const QString first = Rank::Between(K2, QString(), Digit);
    // Naming c before a has no effect: the block keeps the order of the group. The first key
    // follows K2, the rank of b, and not K3, because c itself is among the items that move.
    EXPECT_EQ(ListOrder::ToEdge(group, {u"c"_qs, u"a"_qs}, false, Digit),
              (RankAssignment{{u"a"_qs, first}, {u"c"_qs, Rank::Between(first, QString(), Digit)}}));
    // Moving to the edge also refuses a group with equal keys, even though c is not one of the
    // pair.
    EXPECT_TRUE(ListOrder::ToEdge(Group({{u"a", K2}, {u"b", K2}, {u"c", K3}}), {u"c"_qs}, true, Digit).isEmpty());
}

TEST(CommandsListOrderTest, UnderPlacesEachCopyRightUnderItsOriginal)
{
    const auto group = Group({{u"a", K1}, {u"b", K2}, {u"c", K3}});
    // The result holds one key per original, in matching order. The copy of a goes between K1 and
    // K2 and the copy of b between K2 and K3, each bounded by the item that follows the original.
    const QStringList adjacent = ListOrder::Under(group, {u"a"_qs, u"b"_qs}, Digit);
    EXPECT_EQ(adjacent, (QStringList{Rank::Between(K1, K2, Digit), Rank::Between(K2, K3, Digit)}));
    EXPECT_EQ(ListOrder::Under(group, {u"c"_qs}, Digit), QStringList{Rank::Between(K3, QString(), Digit)});
    // A follower whose rank is not greater gives no upper bound.
    EXPECT_EQ(ListOrder::Under(Group({{u"a", K2}, {u"b", K1}}), {u"a"_qs}, Digit),
              QStringList{Rank::Between(K2, QString(), Digit)});
    EXPECT_TRUE(ListOrder::Under(group, {}, Digit).isEmpty());
    try {
        ListOrder::Under(group, {u"a"_qs, u"x"_qs}, Digit);
        // Without this line a call that throws nothing would let the test pass. The explicit try
        // is used because both the parameter name and part of the message are checked.
        ADD_FAILURE() << "no error";
    } catch (const Quillmere::Foundation::ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"originals"_qs);
        EXPECT_TRUE(e.Message().contains(u"Row x is not in the group."_qs)) << e.Message().toStdString();
    }
}

TEST(CommandsListCommandsTest, CreateTrashAndPutBack)
{
    const QString placement = FieldJson::Of(TodoPlacement{std::nullopt, std::nullopt, u"a1"_qs, K1});
    EXPECT_EQ(ListCommands::Create(u"n"_qs, u"Plan \"trip\""_qs, placement, QList<FieldPair>{{u"inbox"_qs, u"true"_qs}}),
              (FieldChange{u"n"_qs,
                           {{u"title"_qs, u"\"Plan \\u0022trip\\u0022\""_qs}, {u"placement"_qs, placement}, {u"inbox"_qs, u"true"_qs}},
                           {{u"deleted"_qs, u"true"_qs}}}));
    EXPECT_EQ(ListCommands::Create(u"n"_qs, u"x"_qs, placement).Fields.size(), 2);
    EXPECT_EQ(ListCommands::Trash(u"t"_qs), (FieldChange{u"t"_qs, {{u"trashed"_qs, u"true"_qs}}, {{u"trashed"_qs, u"false"_qs}}}));
    EXPECT_EQ(ListCommands::PutBack(u"t"_qs), (FieldChange{u"t"_qs, {{u"trashed"_qs, u"false"_qs}}, {{u"trashed"_qs, u"true"_qs}}}));
}

TEST(CommandsListCommandsTest, CopyDuplicatesAnOpenTodo)
{
    TodoRow row;
    row.Id = u"t1"_qs;
    row.ProjectId = u"p"_qs;
    row.HeadingId = u"h"_qs;
    row.Rank = K1;
    // An empty note differs from an unset one: it is copied as an empty JSON string, while the
    // plain row further down, with no notes set, gets no notes field.
    row.Notes = u""_qs;
    row.WhenDate = u"2025-03-10"_qs;
    row.WhenEvening = true;
    row.Deadline = u"2025-03-12"_qs;
    row.Reminder = u"08:00"_qs;
    // The space after the bracket is deliberate: the expected tags still have it, which shows the
    // stored JSON is passed on verbatim and not parsed and rewritten.
    row.Tags = u"[ \"g1\",\"g2\"]"_qs;
    row.Inbox = true;
    // Status, completion time, repeat rule and contact are filled in only to show that the copy
    // carries none of them.
    row.Status = u"completed"_qs;
    row.CompletedAt = u"2025-03-09T10:00:00Z"_qs;
    row.RepeatRule = u"{}"_qs;
    row.ContactId = u"c"_qs;

    // The copy takes the project and heading of the row but the rank K2 from the argument, not the
    // row's own K1. A title that was never set becomes an empty JSON string.
    EXPECT_EQ(ListCommands::Copy(&row, u"t2"_qs, K2),
              (FieldChange{u"t2"_qs,
                           {{u"title"_qs, u"\"\""_qs},
                            {u"placement"_qs, FieldJson::Of(TodoPlacement{u"p"_qs, u"h"_qs, std::nullopt, K2})},
                            {u"notes"_qs, u"\"\""_qs},
                            {u"when_date"_qs, u"\"2025-03-10\""_qs},
                            {u"when_evening"_qs, u"true"_qs},
                            {u"deadline"_qs, u"\"2025-03-12\""_qs},
                            {u"reminder"_qs, u"\"08:00\""_qs},
                            {u"tags"_qs, u"[ \"g1\",\"g2\"]"_qs},
                            {u"inbox"_qs, u"true"_qs}},
                           {{u"deleted"_qs, u"true"_qs}}}));

    TodoRow plain;
    plain.Id = u"t3"_qs;
    plain.Title = u"Buy milk"_qs;
    plain.WhenEvening = true; // without a When date neither member is copied
    // Unset members are left out, not written as null, which leaves only the title and a placement
    // with nothing filled in.
    EXPECT_EQ(ListCommands::Copy(&plain, u"t4"_qs, std::nullopt),
              (FieldChange{u"t4"_qs,
                           {{u"title"_qs, u"\"Buy milk\""_qs}, {u"placement"_qs, FieldJson::Of(TodoPlacement{})}},
                           {{u"deleted"_qs, u"true"_qs}}}));
    EXPECT_THROW_MESSAGE(ListCommands::Copy(nullptr, u"x"_qs, std::nullopt), ArgumentNullException, u"Value cannot be null."_qs);
}

TEST(CommandsListCommandsTest, ChangeRankWritesThePlacementEvenWhenUnchanged)
{
    TodoRow row;
    row.Id = u"t1"_qs;
    row.AreaId = u"a"_qs;
    row.Rank = K1;
    // Placement is a single field, so the area has to be written again along with the new rank;
    // leaving it out would lose it. The inverse holds the same area with the old K1.
    EXPECT_EQ(ListCommands::ChangeRank(&row, K2),
              (FieldChange{u"t1"_qs, {{u"placement"_qs, FieldJson::Of(TodoPlacement{std::nullopt, std::nullopt, u"a"_qs, K2})}},
                           {{u"placement"_qs, FieldJson::Of(TodoPlacement{std::nullopt, std::nullopt, u"a"_qs, K1})}}}));
    // Choosing the rank the row already has still yields a change, whose fields and inverse are
    // the same.
    const auto same = ListCommands::ChangeRank(&row, K1);
    EXPECT_EQ(same.Fields, same.Inverse);
    EXPECT_THROW(ListCommands::ChangeRank(nullptr, K1), ArgumentNullException);
}

TEST(CommandsListIconTest, TheIconIsTheFirstGraphemeCluster)
{
    const QString flag = u"\U0001F1EB\U0001F1F7"_qs;                         // France: two regional indicators
    const QString family = u"\U0001F469\u200D\U0001F467\u200D\U0001F466"_qs; // joined by ZWJ
    const QString thumb = u"\U0001F44D\U0001F3FD"_qs;                        // with a skin-tone modifier
    AreaRow area;
    area.Id = u"a1"_qs;
    const struct {
        // Each text starts with a cluster of several code points or has more text behind it.
        // Cutting by QChar or by code point would split the flag, the family, the thumb or the
        // accented e.
        std::optional<QString> typed;
        std::optional<QString> icon;
    } cases[] = {
        {flag + u"Paris"_qs, flag}, {family + family, family}, {thumb + u" ok"_qs, thumb},
        {u"Work"_qs, u"W"_qs},      {u"e\u0301x"_qs, u"e\u0301"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed->toStdString());
        const auto change = ListIconCommands::Set(&area, c.typed);
        ASSERT_TRUE(change.has_value());
        // The area has no icon yet, so the inverse is the JSON null.
        EXPECT_EQ(*change, (FieldChange{u"a1"_qs, {{u"icon"_qs, FieldJson::Of(c.icon)}}, {{u"icon"_qs, u"null"_qs}}}));
    }
}

TEST(CommandsListIconTest, SameIconIsNothingAndEmptyTextClears)
{
    AreaRow area;
    area.Id = u"a1"_qs;
    area.Icon = u"\u2708"_qs;
    // The typed text is cut down to its first cluster before it is compared, so the extra word
    // does not count as a change.
    EXPECT_EQ(ListIconCommands::Set(&area, u"\u2708 travel"_qs), std::nullopt);
    const FieldChange cleared{u"a1"_qs, {{u"icon"_qs, u"null"_qs}}, {{u"icon"_qs, FieldJson::Of(u"\u2708"_qs)}}};
    EXPECT_EQ(ListIconCommands::Set(&area, u""_qs), cleared);
    EXPECT_EQ(ListIconCommands::Set(&area, std::nullopt), cleared);
    AreaRow bare;
    bare.Id = u"a2"_qs;
    // Clearing an icon that is not set changes nothing and gives no FieldChange, unlike the same
    // call on the area above.
    EXPECT_EQ(ListIconCommands::Set(&bare, std::nullopt), std::nullopt);
    EXPECT_THROW_MESSAGE(ListIconCommands::Set(nullptr, u"x"_qs), ArgumentNullException, u"Value cannot be null."_qs);
}
