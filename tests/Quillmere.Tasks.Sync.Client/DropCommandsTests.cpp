/*
 * Pins down what a finished drag writes: rows dropped into a gap of a list or on a heading, a
 * heading moved between headings, and rows dropped on a sidebar entry. A DropChange carries the
 * entity type, the selected ids and the field changes, and a change holds the new values followed
 * by the old ones. Three outcomes are kept apart: std::nullopt for a refused drop, a DropChange
 * without changes when nothing needs writing, and an exception for a missing argument. Expected
 * keys are computed with the same digit as the call under test instead of being spelled out.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommandRules.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Rank;
using Quillmere::Testing::QueryStore;

namespace Quillmere::Tasks::Sync::Client::Commands {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// DropChange. In the anonymous namespace below it would not be found, and a failed comparison
// would lose this readable output.
inline void PrintTo(const DropChange& change, std::ostream* out)
{
    *out << change.EntityType.toStdString() << " [" << change.Selection.join(u',').toStdString() << "]";
    for (const FieldChange& c : change.Changes)
        *out << "\n  " << c.ToString().toStdString();
}
} // namespace Quillmere::Tasks::Sync::Client::Commands

namespace {

using View = DropListView;

// Passed both to the code under test and to the Between calls that build the expected keys. Key
// generation depends on it, so the two sides agree only while they use the same digit.
const QChar Digit = u'3';
using namespace Quillmere::Testing::RankKeys;
// A null upper bound means an open end, so this key sorts after K4. It serves as a key outside the
// gaps that K1 to K4 form.
const QString K5 = Rank::Between(K4, QString(), u'1');
// A fixed day keeps the date checks independent of the clock.
const Date Today = Date::FromYmd(2024, 5, 1);

// A rank of std::nullopt makes a row without a key. Flags and dates keep their defaults, so a test
// that needs the Inbox flag, a date or the trash sets it afterwards.
TodoRow Row(const QString& id, std::optional<QString> rank, std::optional<QString> project = std::nullopt,
            std::optional<QString> heading = std::nullopt)
{
    TodoRow row;
    row.Id = id;
    row.Rank = rank;
    row.ProjectId = project;
    row.HeadingId = heading;
    return row;
}

// The project is fixed to "p", which is why the heading tests pass "p" as the project id.
HeadingRow Heading(const QString& id, std::optional<QString> rank, bool trashed = false)
{
    HeadingRow row;
    row.Id = id;
    row.ProjectId = u"p"_qs;
    row.Rank = rank;
    row.Trashed = trashed;
    return row;
}

// ProjectContents holds its lists through shared pointers to const data. The parameters are taken
// by value and moved in, so no second copy is made here.
ProjectContents Contents(QList<HeadingRow> headings, QList<TodoRow> todos)
{
    return ProjectContents{std::make_shared<const QList<HeadingRow>>(std::move(headings)),
                           std::make_shared<const QList<TodoRow>>(std::move(todos))};
}

// Project, heading, area and key are stored together as one JSON value. A change of key alone
// therefore rewrites the whole placement, and the expected value has to repeat the parts that
// stay.
QString Placement(std::optional<QString> project, std::optional<QString> heading, std::optional<QString> area,
                  std::optional<QString> rank)
{
    return FieldJson::Of(TodoPlacement{project, heading, area, rank});
}

// The parameters run from old to new, but FieldChange takes the new values first and the inverse
// second, so they are swapped here. The old key is optional because it may be absent.
FieldChange HeadingMove(const QString& id, const std::optional<QString>& from, const QString& to)
{
    return FieldChange{id,
                       {{u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{u"p"_qs, to})}},
                       {{u"heading_placement"_qs, FieldJson::Of(HeadingPlacement{u"p"_qs, from})}}};
}

// Filled by position, so a member added to or moved within DropListTarget shifts the meaning of
// these values. Tests that need a special target change a copy by member name.
DropListTarget InboxTarget()
{
    return DropListTarget{View::Inbox, {}, {}, {}, {}, false, false, {}};
}

// With the Inbox flag already set, a drop into the Inbox has just the key left to change. Without
// it the expected changes would also need an "inbox" pair.
TodoRow InboxRow(const QString& id, const QString& rank)
{
    TodoRow row = Row(id, rank);
    row.Inbox = true;
    return row;
}

} // namespace

// ---- rows into a gap ----

TEST(DropCommandsTest, RowsDroppedBackIntoTheirGapChangeNothing)
{
    // The keys K2 and K3 rise and lie strictly between the neighbours K1 and K4, so the rows
    // already stand where they are dropped.
    const QList<TodoRow> rows{InboxRow(u"b"_qs, K2), InboxRow(u"c"_qs, K3)};
    const auto result = DropCommands::InList(View::Inbox, &rows, InboxTarget(), K1, K4, Digit);
    // The drop is accepted and both ids stay selected; the empty change list says that nothing has
    // to be written. That differs from std::nullopt, which means refused.
    EXPECT_EQ(result, (DropChange{u"todo"_qs, {u"b"_qs, u"c"_qs}, {}}));

    // The caller may say so itself, even when the neighbours would not show it.
    EXPECT_EQ(DropCommands::InList(View::Inbox, &rows, InboxTarget(), K5, std::nullopt, Digit, nullptr, true),
              (DropChange{u"todo"_qs, {u"b"_qs, u"c"_qs}, {}}));

    // No rows at all: an empty result.
    const QList<TodoRow> none;
    // With no rows the gap does not matter: the answer is an empty DropChange, not a refusal.
    EXPECT_EQ(DropCommands::InList(View::Inbox, &none, InboxTarget(), K1, K2, Digit), (DropChange{u"todo"_qs, {}, {}}));
}

// Row d is listed twice and both distinct rows have keys outside the gap between K2 and K3, so the
// drop has to write keys and drop the repetition.
TEST(DropCommandsTest, RowsGetFreshKeysInTheGapOncePerId)
{
    const QList<TodoRow> rows{InboxRow(u"d"_qs, K4), InboxRow(u"a"_qs, K1), InboxRow(u"d"_qs, K4)};
    // Two keys, not three, because the second d takes none. Asking for three here could give
    // different keys for the same gap.
    const QStringList ranks = ListOrder::Between(K2, K3, 2, Digit);
    const auto result = DropCommands::InList(View::Inbox, &rows, InboxTarget(), K2, K3, Digit);
    ASSERT_TRUE(result.has_value());
    // The order is that of the first occurrence in the drag, d before a, although K1 sorts before
    // K4.
    EXPECT_EQ(result->Selection, (QStringList{u"d"_qs, u"a"_qs}));
    // The first key of the gap goes to the first dragged id, and the inverse holds the key the row
    // had before, K4 for d and K1 for a.
    EXPECT_EQ(result->Changes, (QList<FieldChange>{FieldChange{u"d"_qs,
                                                               {{u"placement"_qs, Placement({}, {}, {}, ranks[0])}},
                                                               {{u"placement"_qs, Placement({}, {}, {}, K4)}}},
                                                   FieldChange{u"a"_qs,
                                                               {{u"placement"_qs, Placement({}, {}, {}, ranks[1])}},
                                                               {{u"placement"_qs, Placement({}, {}, {}, K1)}}}}));
}

TEST(DropCommandsTest, RefusedDropsAnswerNothing)
{
    const QList<TodoRow> rows{InboxRow(u"a"_qs, K1)};
    // The drag started in Anytime but the target is the Inbox list. Sorting into a gap works
    // within one view, so this is refused.
    EXPECT_EQ(DropCommands::InList(View::Anytime, &rows, InboxTarget(), K1, K2, Digit), std::nullopt);
    DropListTarget hidden = InboxTarget();
    // While some rows are hidden the neighbours on screen may not be the real ones, and the drop
    // is refused.
    hidden.HasHiddenRows = true;
    EXPECT_EQ(DropCommands::InList(View::Inbox, &rows, hidden, K1, K2, Digit), std::nullopt);
    try {
        // A missing row list is a programming error and throws, unlike the refusals above. The
        // line after the call is reached only when nothing was thrown.
        DropCommands::InList(View::Inbox, nullptr, InboxTarget(), K1, K2, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"items"_qs);
    }
}

TEST(DropCommandsTest, AGapWithoutRoomRanksTheWholeDestinationAnew)
{
    // Neighbours b and c share a key; a is dropped between them.
    const QList<TodoRow> rows{InboxRow(u"a"_qs, K4)};
    const TodoRow b = InboxRow(u"b"_qs, K2);
    const TodoRow c = InboxRow(u"c"_qs, K2);
    // Four keys for the four distinct rows b, a, c and d over the full open range.
    const QStringList fresh = ListOrder::Between(QString(), QString(), 4, Digit);
    // d already holds the last fresh key: it is left alone.
    const TodoRow d = InboxRow(u"d"_qs, fresh[3]);
    // The list is the order wanted after the drop, with a already between b and c. The second b at
    // the end must not take a key, or five keys would be needed and the expected ones would no
    // longer match.
    const QList<TodoRow> destination{b, rows[0], c, d, b};

    // Equal neighbours (K2, K2) and neighbours in falling order (K3, K2) both leave no key in
    // between, and both must lead to the same new ranking.
    for (const auto& [above, below] : {std::pair{K2, K2}, std::pair{K3, K2}}) {
        const auto result = DropCommands::InList(View::Inbox, &rows, InboxTarget(), above, below, Digit, &destination);
        ASSERT_TRUE(result.has_value());
        // b and c are rewritten too, but only the dragged row is selected.
        EXPECT_EQ(result->Selection, QStringList{u"a"_qs});
        // The changes follow the destination order: b gets fresh[0], a fresh[1] and c fresh[2]. d
        // is absent because its key already equals fresh[3].
        EXPECT_EQ(result->Changes, (QList<FieldChange>{FieldChange{u"b"_qs,
                                                                   {{u"placement"_qs, Placement({}, {}, {}, fresh[0])}},
                                                                   {{u"placement"_qs, Placement({}, {}, {}, K2)}}},
                                                       FieldChange{u"a"_qs,
                                                                   {{u"placement"_qs, Placement({}, {}, {}, fresh[1])}},
                                                                   {{u"placement"_qs, Placement({}, {}, {}, K4)}}},
                                                       FieldChange{u"c"_qs,
                                                                   {{u"placement"_qs, Placement({}, {}, {}, fresh[2])}},
                                                                   {{u"placement"_qs, Placement({}, {}, {}, K2)}}}}));
    }

    try {
        // Without a destination order there is nothing to rank anew, so a gap without room is an
        // error that names the missing argument.
        DropCommands::InList(View::Inbox, &rows, InboxTarget(), K2, K2, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"destinationOrder"_qs);
    }
    // The dragged row a is not in this order, so no place for it can be derived.
    const QList<TodoRow> lacking{b, c};
    try {
        DropCommands::InList(View::Inbox, &rows, InboxTarget(), K2, K2, Digit, &lacking);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException&) {
        // The null error is caught first so that it is not mistaken for the plain argument error
        // expected below. Both name the same parameter.
        ADD_FAILURE() << "not a null error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"destinationOrder"_qs);
        EXPECT_EQ(e.Message(), u"The destination order must contain every moved row."_qs);
    }
}

TEST(DropCommandsTest, KeysThatGrowTooLongRebalanceOnlyWithADestinationOrder)
{
    // Two neighbours that differ only after 70 digits leave no short key between them.
    const QString above = K1 + QString(70, u'0') + u'1';
    // A key between these two has to share the prefix of K1 and 70 zeros and then go on, so it is
    // longer than 70 digits.
    const QString below = K1 + QString(70, u'0') + u'2';
    const QList<TodoRow> rows{InboxRow(u"a"_qs, K5)};
    const QList<TodoRow> destination{InboxRow(u"x"_qs, above), rows[0], InboxRow(u"y"_qs, below)};

    // No destination order is given. Room does exist here, unlike between equal keys, so the long
    // key is accepted instead of raising an error.
    const auto kept = DropCommands::InList(View::Inbox, &rows, InboxTarget(), above, below, Digit);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->Changes.size(), 1);
    const QString longRank = ListOrder::Between(above, below, 1, Digit).first();
    // Guards the premise of the test: if this key did not count as too long, the second half would
    // prove nothing.
    EXPECT_TRUE(Rank::NeedsRebalance(longRank));
    EXPECT_EQ(kept->Changes[0].Fields, (QList<FieldPair>{{u"placement"_qs, Placement({}, {}, {}, longRank)}}));

    // The same drop with a destination order replaces the long key by ranking x, a and y anew.
    const auto rebalanced = DropCommands::InList(View::Inbox, &rows, InboxTarget(), above, below, Digit, &destination);
    ASSERT_TRUE(rebalanced.has_value());
    const QStringList fresh = ListOrder::Between(QString(), QString(), 3, Digit);
    // The neighbours x and y are written as well, since their own long keys are replaced. The
    // indexes below follow the destination order x, a, y.
    ASSERT_EQ(rebalanced->Changes.size(), 3);
    EXPECT_EQ(rebalanced->Changes[0].EntityId, u"x"_qs);
    EXPECT_EQ(rebalanced->Changes[1].Fields, (QList<FieldPair>{{u"placement"_qs, Placement({}, {}, {}, fresh[1])}}));
    EXPECT_EQ(rebalanced->Changes[2].Fields, (QList<FieldPair>{{u"placement"_qs, Placement({}, {}, {}, fresh[2])}}));
}

TEST(DropCommandsTest, ARowWithoutKeyIsRankedAnewEvenWhenTheCallerSaysNothingMoved)
{
    const QList<TodoRow> rows{InboxRow(u"a"_qs, K2), InboxRow(u"n"_qs, u""_qs), InboxRow(u"m"_qs, QString())};
    QList<TodoRow> withoutKey = rows;
    // Takes the key away altogether, so the row differs from one that holds a null string as its
    // key.
    withoutKey[2].Rank.reset();
    // The last argument claims that nothing moved. A row without a key has no place to keep, so
    // the claim is overruled and new keys are handed out between K1 and K3.
    const auto result = DropCommands::InList(View::Inbox, &withoutKey, InboxTarget(), K1, K3, Digit, nullptr, true);
    ASSERT_TRUE(result.has_value());
    const QStringList ranks = ListOrder::Between(K1, K3, 3, Digit);
    // Row a is ranked anew too, although its key K2 already lies in the gap: the dragged rows get
    // their keys as one run.
    ASSERT_EQ(result->Changes.size(), 3);
    // The inverse holds a placement without a key, so undoing the change brings back the missing
    // key.
    EXPECT_EQ(result->Changes[2], (FieldChange{u"m"_qs,
                                               {{u"placement"_qs, Placement({}, {}, {}, ranks[2])}},
                                               {{u"placement"_qs, Placement({}, {}, {}, std::nullopt)}}}));
}

TEST(DropCommandsTest, InGapNeedsRisingKeysInsideTheNeighbours)
{
    const QList<TodoRow> rising{Row(u"a"_qs, K2), Row(u"b"_qs, K3)};
    EXPECT_TRUE(DropCommands::InGap(rising, K1, K4));
    // A neighbour of std::nullopt leaves that side open.
    EXPECT_TRUE(DropCommands::InGap(rising, std::nullopt, std::nullopt));
    // The bounds are exclusive: the first row has the key K2 itself, so it does not lie after K2.
    // The next check does the same at the lower end with K3.
    EXPECT_FALSE(DropCommands::InGap(rising, K2, K4));
    EXPECT_FALSE(DropCommands::InGap(rising, K1, K3));
    // Falling keys fail even with both sides open, and so do equal ones, because their order is
    // not settled by key.
    EXPECT_FALSE(DropCommands::InGap({Row(u"a"_qs, K3), Row(u"b"_qs, K2)}, std::nullopt, std::nullopt));
    EXPECT_FALSE(DropCommands::InGap({Row(u"a"_qs, K2), Row(u"b"_qs, K2)}, std::nullopt, std::nullopt));
    // A row without a key is never in place, whatever the neighbours are.
    EXPECT_FALSE(DropCommands::InGap({Row(u"a"_qs, std::nullopt)}, std::nullopt, std::nullopt));
}

// ---- rows onto a heading ----

TEST(DropCommandsTest, RowsDroppedOnAHeadingGoAfterItsLastOtherRow)
{
    // Heading h1 holds x, y and a; b is under h2 and c directly in the project. The drag thus
    // mixes a row already under the heading, one from another heading and one from none.
    const auto contents =
        Contents({Heading(u"h1"_qs, K1), Heading(u"h2"_qs, K2)},
                 {Row(u"x"_qs, K1, u"p"_qs, u"h1"_qs), Row(u"y"_qs, K3, u"p"_qs, u"h1"_qs),
                  Row(u"a"_qs, K5, u"p"_qs, u"h1"_qs), Row(u"b"_qs, K2, u"p"_qs, u"h2"_qs), Row(u"c"_qs, K4, u"p"_qs)});
    // The order of the ids, not that of the keys, decides the order under the heading. The second
    // c is ignored.
    const QStringList ids{u"c"_qs, u"a"_qs, u"b"_qs, u"c"_qs};
    const auto result = DropCommands::OnHeading(&contents, &ids, u"p"_qs, u"h1"_qs, Digit);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Selection, (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
    // "a" is dragged, so the key to follow is y's.
    const QStringList ranks = ListOrder::Between(K3, QString(), 3, Digit);
    // All three rows end under h1 with keys after K3. For a, which was there already, only the key
    // inside the placement differs, while b and c also change heading.
    EXPECT_EQ(result->Changes,
              (QList<FieldChange>{FieldChange{u"c"_qs,
                                              {{u"placement"_qs, Placement(u"p"_qs, u"h1"_qs, {}, ranks[0])}},
                                              {{u"placement"_qs, Placement(u"p"_qs, {}, {}, K4)}}},
                                  FieldChange{u"a"_qs,
                                              {{u"placement"_qs, Placement(u"p"_qs, u"h1"_qs, {}, ranks[1])}},
                                              {{u"placement"_qs, Placement(u"p"_qs, u"h1"_qs, {}, K5)}}},
                                  FieldChange{u"b"_qs,
                                              {{u"placement"_qs, Placement(u"p"_qs, u"h1"_qs, {}, ranks[2])}},
                                              {{u"placement"_qs, Placement(u"p"_qs, u"h2"_qs, {}, K2)}}}}));
}

TEST(DropCommandsTest, DropsOnAHeadingAreRefusedForDeadRowsAndHeadings)
{
    TodoRow trashed = Row(u"t"_qs, K2, u"p"_qs);
    trashed.Trashed = true;
    TodoRow deleted = Row(u"d"_qs, K3, u"p"_qs);
    deleted.Deleted = true;
    const auto contents =
        Contents({Heading(u"h1"_qs, K1), Heading(u"dead"_qs, K2, true)}, {Row(u"a"_qs, K1, u"p"_qs), trashed, deleted});
    // Keeps the contents and the project fixed, so the checks below vary just the dragged ids and
    // the heading.
    const auto drop = [&](const QStringList& ids, const QString& heading) {
        return DropCommands::OnHeading(&contents, &ids, u"p"_qs, heading, Digit);
    };
    EXPECT_TRUE(drop({u"a"_qs}, u"h1"_qs).has_value());
    // One trashed row refuses the whole drop. The live row a is not moved on its own, so a drag is
    // never half carried out.
    EXPECT_EQ(drop({u"a"_qs, u"t"_qs}, u"h1"_qs), std::nullopt);
    EXPECT_EQ(drop({u"d"_qs}, u"h1"_qs), std::nullopt);
    EXPECT_EQ(drop({u"unknown"_qs}, u"h1"_qs), std::nullopt);
    // A trashed heading is refused in the same way as one that does not exist.
    EXPECT_EQ(drop({u"a"_qs}, u"dead"_qs), std::nullopt);
    EXPECT_EQ(drop({u"a"_qs}, u"missing"_qs), std::nullopt);

    const QStringList ids{u"a"_qs};
    try {
        DropCommands::OnHeading(nullptr, &ids, u"p"_qs, u"h1"_qs, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"contents"_qs);
    }
    try {
        DropCommands::OnHeading(&contents, nullptr, u"p"_qs, u"h1"_qs, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"ids"_qs);
    }
}

// ---- a heading between headings ----

TEST(DropCommandsTest, AHeadingDroppedBetweenNeighboursGetsOneKey)
{
    // Given out of order: the live headings are ordered by key, then id.
    const auto contents = Contents(
        {Heading(u"h3"_qs, K3), Heading(u"h1"_qs, K1), Heading(u"h2"_qs, K2), Heading(u"gone"_qs, K4, true)}, {});
    // Neighbours are given by id, not by key as for rows, and std::nullopt stands for the top or
    // the end of the list.
    const auto drop = [&](const QString& id, std::optional<QString> above, std::optional<QString> below) {
        return DropCommands::Heading(&contents, id, u"p"_qs, above, below, Digit);
    };

    // The live order is h1, h2, h3. With h3 taken out, h1 and h2 are neighbours, and one key
    // between K1 and K2 is enough; the other headings stay untouched.
    EXPECT_EQ(drop(u"h3"_qs, u"h1"_qs, u"h2"_qs),
              (DropChange{u"heading"_qs, {u"h3"_qs}, {HeadingMove(u"h3"_qs, K3, Rank::Between(K1, K2, Digit))}}));
    EXPECT_EQ(
        drop(u"h1"_qs, u"h3"_qs, std::nullopt),
        (DropChange{u"heading"_qs, {u"h1"_qs}, {HeadingMove(u"h1"_qs, K1, Rank::Between(K3, QString(), Digit))}}));
    // Dropped above the first heading, so the lower bound of the key is open.
    EXPECT_EQ(
        drop(u"h3"_qs, std::nullopt, u"h1"_qs),
        (DropChange{u"heading"_qs, {u"h3"_qs}, {HeadingMove(u"h3"_qs, K3, Rank::Between(QString(), K1, Digit))}}));

    // Back where it was: nothing to write.
    EXPECT_EQ(drop(u"h2"_qs, u"h1"_qs, u"h3"_qs), (DropChange{u"heading"_qs, {u"h2"_qs}, {}}));
    // h3 is already the last live heading. The trashed one with key K4 does not count as coming
    // after it.
    EXPECT_EQ(drop(u"h3"_qs, u"h2"_qs, std::nullopt), (DropChange{u"heading"_qs, {u"h3"_qs}, {}}));

    // Not neighbours once the dragged heading is out, unknown ids, dead headings: refused.
    EXPECT_EQ(drop(u"h3"_qs, u"h2"_qs, u"h1"_qs), std::nullopt);
    // Taking out h1 leaves h2, h3, so the gap at the top lies before h2. Naming h3 as the heading
    // below does not describe a real gap.
    EXPECT_EQ(drop(u"h1"_qs, std::nullopt, u"h3"_qs), std::nullopt);
    EXPECT_EQ(drop(u"h1"_qs, u"h2"_qs, u"zz"_qs), std::nullopt);
    EXPECT_EQ(drop(u"h1"_qs, u"gone"_qs, std::nullopt), std::nullopt);
    EXPECT_EQ(drop(u"gone"_qs, u"h1"_qs, u"h2"_qs), std::nullopt);
    // The dragged heading is taken out before the neighbours are looked up, so it cannot be its
    // own neighbour.
    EXPECT_EQ(drop(u"h1"_qs, u"h1"_qs, u"h2"_qs), std::nullopt);

    try {
        DropCommands::Heading(nullptr, u"h1"_qs, u"p"_qs, std::nullopt, std::nullopt, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"contents"_qs);
    }
}

TEST(DropCommandsTest, HeadingsWithoutRoomAreRankedAnew)
{
    // One key for each of the four headings, in their order after the drop: b, a, c, d.
    const QStringList fresh = ListOrder::Between(QString(), QString(), 4, Digit);
    // b and c share a key; a goes between them. d already holds its fresh key.
    const auto contents =
        Contents({Heading(u"a"_qs, K4), Heading(u"b"_qs, K1), Heading(u"c"_qs, K1), Heading(u"d"_qs, fresh[3])}, {});
    // b and c both have K1 and are ordered by id, so they are neighbours with no key between them.
    // No destination order is passed, unlike for rows, because the contents already hold every
    // heading to rank.
    const auto result = DropCommands::Heading(&contents, u"a"_qs, u"p"_qs, u"b"_qs, u"c"_qs, Digit);
    EXPECT_EQ(result, (DropChange{u"heading"_qs,
                                  {u"a"_qs},
                                  {HeadingMove(u"b"_qs, K1, fresh[0]), HeadingMove(u"a"_qs, K4, fresh[1]),
                                   HeadingMove(u"c"_qs, K1, fresh[2])}}));
}

// ---- rows onto the sidebar ----

namespace {

// GoogleTest builds a new fixture for each test, so entries put into the store by one test do not
// show up in another.
class DropSidebarTest : public ::testing::Test {
protected:
    QueryStore q;
    // The store stays owned by q; the pointer is valid as long as the fixture lives.
    LocalStore* s() { return q.store.get(); }

    // Passes the address of the list, so the null checks on the arguments have to call
    // DropCommands::Sidebar directly.
    std::optional<DropChange> Drop(const QList<TodoRow>& rows, const DropSidebarTarget& target)
    {
        return DropCommands::Sidebar(s(), &rows, target, Today, Digit);
    }
};

} // namespace

TEST_F(DropSidebarTest, PlacingEntriesRankTheRowsAfterTheLastOneThere)
{
    q.Todo(u"i1"_qs, u"i1"_qs, K2);
    // Without this flag i1 would not be an Inbox row, and its key K2 could not be the one to
    // follow there.
    q.Field(u"i1"_qs, u"inbox"_qs, u"true"_qs);
    q.Project(u"p"_qs, u"P"_qs, std::nullopt, K1);
    q.Heading(u"h"_qs, u"p"_qs, K1);
    q.Todo(u"pl"_qs, u"pl"_qs);
    q.Place(u"pl"_qs, u"p"_qs, {}, {}, K3);
    q.Todo(u"ph"_qs, u"ph"_qs);
    // This row is in the same project but under a heading, with a higher key than pl. If it
    // counted, the last key of the project would be K5 instead of K3.
    q.Place(u"ph"_qs, u"p"_qs, u"h"_qs, {}, K5);
    q.Area(u"a"_qs, u"A"_qs, K1);
    q.Todo(u"al"_qs, u"al"_qs);
    q.Place(u"al"_qs, {}, {}, u"a"_qs, K4);

    const TodoRow x = Row(u"x"_qs, K1, u"q"_qs);
    const TodoRow y = Row(u"y"_qs, K5, u"q"_qs);
    // y comes first and is repeated, so the selection must be y, x and just two keys are needed.
    const QList<TodoRow> rows{y, x, y};
    // Holds the last key expected at the destination and the place the rows should end up in.
    struct Case {
        DropSidebarTarget target;
        std::optional<QString> last;
        std::optional<QString> project;
        std::optional<QString> area;
    };
    const QList<Case> cases{
        {DropSidebarTarget{View::Inbox, std::nullopt}, K2, std::nullopt, std::nullopt},
        {DropSidebarTarget{View::Project, u"p"_qs}, K3, u"p"_qs, std::nullopt}, // rows under headings do not count
        {DropSidebarTarget{View::Area, u"a"_qs}, K4, std::nullopt, u"a"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target.View));
        // Checked on its own first, so that a wrong starting key is not confused with a wrong
        // change.
        EXPECT_EQ(DropCommands::LastSidebarRank(*s(), c.target), c.last);
        const auto result = Drop(rows, c.target);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Selection, (QStringList{u"y"_qs, u"x"_qs}));
        const QStringList ranks = ListOrder::Between(*c.last, QString(), 2, Digit);
        ASSERT_EQ(result->Changes.size(), 2);
        // The expected change is built by the rule for a single row with the key this row should
        // get, which ties the command to the rule. Project q differs from every destination here,
        // so both rows change.
        EXPECT_EQ(result->Changes[0], *DropCommandRules::SidebarChange(&y, &c.target, Today, ranks[0]));
        EXPECT_EQ(result->Changes[1], *DropCommandRules::SidebarChange(&x, &c.target, Today, ranks[1]));
        // Placement is the last pair, after flags such as "inbox". The check spells out the place,
        // so it does not rest on the rule alone.
        EXPECT_EQ(result->Changes[1].Fields.last(),
                  (FieldPair{u"placement"_qs, Placement(c.project, {}, c.area, ranks[1])}));
    }
}

TEST_F(DropSidebarTest, TodayChangesDatesButNoKeysAndRowsInPlaceAreLeftOut)
{
    TodoRow dated = Row(u"d"_qs, K1);
    // Already dated today, so the entry has nothing to change for this row.
    dated.WhenDate = Today.ToIso();
    TodoRow later = Row(u"l"_qs, K2);
    later.WhenDate = u"2024-06-01"_qs;
    const QList<TodoRow> rows{dated, later};
    // Only l is selected. A sidebar drop leaves unchanged rows out of the selection too, while a
    // drop into a list gap keeps them. There is no placement pair, since Today does not rank rows.
    EXPECT_EQ(Drop(rows, DropSidebarTarget{View::Today, std::nullopt}),
              (DropChange{u"todo"_qs,
                          {u"l"_qs},
                          {FieldChange{u"l"_qs,
                                       {{u"when_date"_qs, FieldJson::Of(Today.ToIso())}},
                                       {{u"when_date"_qs, FieldJson::Of(u"2024-06-01"_qs)}}}}}));
    // Nothing to change at all: both lists empty.
    EXPECT_EQ(Drop({dated}, DropSidebarTarget{View::Today, std::nullopt}), (DropChange{u"todo"_qs, {}, {}}));
}

TEST_F(DropSidebarTest, MissingOrClosedDestinationsRefuseTheDrop)
{
    q.Project(u"open"_qs, u"Open"_qs, std::nullopt, K1);
    q.Project(u"done"_qs, u"Done"_qs, std::nullopt, K2);
    // A completed or canceled project still exists in the store, but it no longer takes rows.
    q.Put(u"project"_qs, u"done"_qs, u"status"_qs, QueryStore::Text(u"completed"_qs));
    q.Project(u"dropped"_qs, u"Dropped"_qs, std::nullopt, K3);
    q.Put(u"project"_qs, u"dropped"_qs, u"status"_qs, QueryStore::Text(u"canceled"_qs));
    q.Area(u"a"_qs, u"A"_qs, K1);
    q.Area(u"t"_qs, u"T"_qs, K2);
    q.Flag(u"area"_qs, u"t"_qs, u"trashed"_qs);
    q.Put(u"contact"_qs, u"c"_qs, u"title"_qs, QueryStore::Text(u"Ann"_qs));
    q.Put(u"contact"_qs, u"gone"_qs, u"title"_qs, QueryStore::Text(u"Bob"_qs));
    q.Flag(u"contact"_qs, u"gone"_qs, u"deleted"_qs);

    struct Case {
        DropSidebarTarget target;
        bool exists;
    };
    // Besides missing, closed, trashed and deleted entries, the table has two targets refused by
    // their form: Upcoming takes no rows from the sidebar, and the Inbox must not carry an id.
    const QList<Case> cases{
        {{View::Project, u"open"_qs}, true},     {{View::Project, u"done"_qs}, false},
        {{View::Project, u"dropped"_qs}, false}, {{View::Project, u"nope"_qs}, false},
        {{View::Area, u"a"_qs}, true},           {{View::Area, u"t"_qs}, false},
        {{View::Person, u"c"_qs}, true},         {{View::Person, u"gone"_qs}, false},
        {{View::Person, u"nobody"_qs}, false},   {{View::Trash, std::nullopt}, true},
        {{View::Anytime, std::nullopt}, true},   {{View::Upcoming, std::nullopt}, false},
        {{View::Inbox, u"x"_qs}, false},
    };
    const QList<TodoRow> rows{Row(u"r"_qs, K1)};
    // The lookup and the whole drop must agree for every target. The row is live and in none of
    // these places, so a refusal can come only from the destination.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.target.View)).arg(c.target.Id.value_or(u"-"_qs)).toStdString());
        EXPECT_EQ(DropCommands::SidebarDestinationExists(*s(), c.target), c.exists);
        EXPECT_EQ(Drop(rows, c.target).has_value(), c.exists);
    }
    const auto person = Drop(rows, DropSidebarTarget{View::Person, u"c"_qs});
    ASSERT_TRUE(person.has_value());
    // The row had no contact, so the inverse is the JSON null, and no other field is touched.
    EXPECT_EQ(person->Changes,
              (QList<FieldChange>{FieldChange{
                  u"r"_qs, {{u"contact_id"_qs, FieldJson::Of(u"c"_qs)}}, {{u"contact_id"_qs, u"null"_qs}}}}));

    try {
        // The missing store has to be reported as an error, not as a refused drop, whatever the
        // target is.
        DropCommands::Sidebar(nullptr, &rows, DropSidebarTarget{}, Today, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
    try {
        DropCommands::Sidebar(s(), nullptr, DropSidebarTarget{}, Today, Digit);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"items"_qs);
    }
}
