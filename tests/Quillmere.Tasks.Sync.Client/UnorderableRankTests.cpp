// A device whose store already holds order keys Rank cannot order (written before keys were
// checked: "-1", an empty key, "zz", ...): dropping rows next to such a row, moving rows after it
// and placing a new to-do next to it never fail and never write such a key. Every key written is
// one Rank can order, and where the commands know the list's order it shows as asked.
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/Commands/DropCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ListOrder.h"
#include "Quillmere.Tasks.Sync.Client/Commands/MoveCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewProjectPosition.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntry.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QHash>

#include <algorithm>

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Core::Rank;

namespace {

const QChar Digit = u'3';
using namespace Quillmere::Testing::RankKeys;
const Date Today = Date::FromYmd(2024, 5, 1);

// Keys a store may hold from before keys were checked: below every good key, empty, above every
// good key, and malformed among the good keys.
const QStringList BadKeys{u"-1"_qs, u""_qs, u"zz"_qs, u"~"_qs, u"a10"_qs, u"b1"_qs, u"A00000000000000000000000000"_qs};

bool Less(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// The "rank" member of a placement value.
std::optional<QString> RankIn(const QString& placementJson)
{
    const auto value = Quillmere::Foundation::JsonReader::Parse(placementJson);
    for (const auto& [name, member] : value.Members())
        if (name == u"rank" && member.IsString())
            return member.AsString();
    return std::nullopt;
}

// The key each change writes, by entity id; every change writes one placement.
QHash<QString, QString> Written(const QList<FieldChange>& changes)
{
    QHash<QString, QString> keys;
    for (const FieldChange& change : changes) {
        const auto placement = std::find_if(change.Fields.begin(), change.Fields.end(),
                                            [](const FieldPair& pair) { return pair.first.endsWith(u"placement"); });
        EXPECT_NE(placement, change.Fields.end()) << change.ToString().toStdString();
        if (placement == change.Fields.end())
            continue;
        const std::optional<QString> rank = RankIn(placement->second);
        EXPECT_TRUE(rank && Rank::IsValid(*rank)) << change.ToString().toStdString();
        keys.insert(change.EntityId, rank.value_or(QString()));
    }
    return keys;
}

// The ids in the order their keys give, after the written keys replace the old ones.
QStringList ShownOrder(QList<std::pair<QString, QString>> idsAndKeys, const QHash<QString, QString>& written)
{
    for (auto& [id, key] : idsAndKeys)
        key = written.value(id, key);
    std::stable_sort(idsAndKeys.begin(), idsAndKeys.end(),
                     [](const auto& a, const auto& b) { return Less(a.second, b.second); });
    QStringList ids;
    for (const auto& pair : idsAndKeys)
        ids.append(pair.first);
    return ids;
}

TodoRow InboxRow(const QString& id, const QString& rank)
{
    TodoRow row;
    row.Id = id;
    row.Rank = rank;
    row.Inbox = true;
    return row;
}

DropListTarget InboxTarget()
{
    return DropListTarget{DropListView::Inbox, {}, {}, {}, {}, false, false, {}};
}

// ---- drag next to it ----

// A row dropped just below or just above the row with a bad key: the destination is ranked anew (the
// bad row gets a good key too) and shows in the dropped order; without the destination's order the
// bad key counts as absent, and the row still gets a good key on the right side of the good neighbour.
TEST(UnorderableRankTest, ADropNextToARowWithABadKeyWritesGoodKeysInTheDroppedOrder)
{
    for (const QString& bad : BadKeys) {
        SCOPED_TRACE("bad key '" + bad.toStdString() + "'");
        for (const bool badAbove : {true, false}) {
            SCOPED_TRACE(badAbove ? "bad row above the drop" : "bad row below the drop");
            // The dragged row comes from outside the gap, so the drop moves it.
            const TodoRow dragged = InboxRow(u"d"_qs, badAbove ? K4 : Rank::Between(QString(), K1, u'1'));
            const TodoRow badRow = InboxRow(u"x"_qs, bad);
            const TodoRow good = InboxRow(u"g"_qs, badAbove ? K2 : K1);
            const QList<TodoRow> order =
                badAbove ? QList<TodoRow>{badRow, dragged, good} : QList<TodoRow>{good, dragged, badRow};
            const std::optional<QString> above = badAbove ? bad : K1;
            const std::optional<QString> below = badAbove ? K2 : bad;
            const QList<TodoRow> rows{dragged};

            const auto change =
                DropCommands::InList(DropListView::Inbox, &rows, InboxTarget(), above, below, Digit, &order);
            ASSERT_TRUE(change);
            const QHash<QString, QString> written = Written(change->Changes);
            EXPECT_TRUE(written.contains(u"x"_qs)) << "the bad key is replaced";
            QList<std::pair<QString, QString>> keys;
            for (const TodoRow& row : order)
                keys.append({row.Id, *row.Rank});
            EXPECT_EQ(ShownOrder(keys, written), (QStringList{order[0].Id, order[1].Id, order[2].Id}));

            const auto alone = DropCommands::InList(DropListView::Inbox, &rows, InboxTarget(), above, below, Digit);
            ASSERT_TRUE(alone);
            const QString key = Written(alone->Changes).value(u"d"_qs);
            EXPECT_TRUE(badAbove ? Less(key, K2) : Less(K1, key)) << key.toStdString();
        }
    }
}

// A heading dropped right after a heading with a bad key: every heading gets a good key, in the new order.
TEST(UnorderableRankTest, AHeadingDroppedNextToAHeadingWithABadKeyRanksTheHeadingsAnew)
{
    for (const QString& bad : BadKeys) {
        SCOPED_TRACE("bad key '" + bad.toStdString() + "'");
        const auto heading = [](const QString& id, const QString& rank) {
            HeadingRow row;
            row.Id = id;
            row.ProjectId = u"p"_qs;
            row.Rank = rank;
            return row;
        };
        const QList<HeadingRow> headings{heading(u"h1"_qs, bad), heading(u"h2"_qs, K2), heading(u"h3"_qs, K3)};
        const ProjectContents contents{std::make_shared<const QList<HeadingRow>>(headings),
                                       std::make_shared<const QList<TodoRow>>()};
        // The others as shown (by key), and h3 dropped right after the bad one.
        QStringList order = ShownOrder({{u"h1"_qs, bad}, {u"h2"_qs, K2}}, {});
        const qsizetype at = order.indexOf(u"h1"_qs) + 1;
        const std::optional<QString> below = at < order.size() ? std::optional(order[at]) : std::nullopt;
        order.insert(at, u"h3"_qs);

        const auto change = DropCommands::Heading(&contents, u"h3"_qs, u"p"_qs, u"h1"_qs, below, Digit);
        ASSERT_TRUE(change);
        const QHash<QString, QString> written = Written(change->Changes);
        EXPECT_TRUE(written.contains(u"h1"_qs)) << "the bad key is replaced";
        EXPECT_EQ(ShownOrder({{u"h1"_qs, bad}, {u"h2"_qs, K2}, {u"h3"_qs, K3}}, written), order);
    }
}

// ---- move under it ----

class UnorderableRankStoreTest : public ::testing::Test {
protected:
    Quillmere::Testing::QueryStore q;
    LocalStore* s() { return q.store.get(); }
};

// The destination's last row has a bad key (or one below every good key): a move goes after the last
// good key, in the Inbox, a project, under a heading and in an area, and the keys it writes are good.
TEST_F(UnorderableRankStoreTest, AMoveAfterTheLastRowGoesAfterTheLastGoodKey)
{
    q.Project(u"p"_qs, u"P"_qs, std::nullopt, K1);
    q.Heading(u"h"_qs, u"p"_qs, K1);
    q.Area(u"a"_qs, u"A"_qs, K1);
    int n = 0;
    const auto todo = [&](const std::optional<QString>& project, const std::optional<QString>& heading,
                          const std::optional<QString>& area, const QString& rank) {
        const QString id = u"t%1"_qs.arg(++n);
        q.Todo(id, id);
        q.Place(id, project, heading, area, rank);
        if (!project && !area)
            q.Field(id, u"inbox"_qs, u"true"_qs);
    };
    const QList<std::pair<MoveTarget, std::function<void(const QString&)>>> destinations{
        {MoveTarget{MoveKind::Inbox, std::nullopt, u"Inbox"_qs, std::nullopt},
         [&](const QString& rank) { todo({}, {}, {}, rank); }},
        {MoveTarget{MoveKind::Project, u"p"_qs, u"P"_qs, std::nullopt},
         [&](const QString& rank) { todo(u"p"_qs, {}, {}, rank); }},
        {MoveTarget{MoveKind::Heading, u"h"_qs, u"h"_qs, u"p"_qs},
         [&](const QString& rank) { todo(u"p"_qs, u"h"_qs, {}, rank); }},
        {MoveTarget{MoveKind::Area, u"a"_qs, u"A"_qs, std::nullopt},
         [&](const QString& rank) { todo({}, {}, u"a"_qs, rank); }},
    };
    for (const auto& [target, add] : destinations) {
        SCOPED_TRACE(target.Key().toStdString());
        add(K2);
        for (const QString& bad : BadKeys)
            add(bad);
        const std::optional<QString> last = MoveCommands::LastRank(s(), &target);
        EXPECT_EQ(last, K2);
        // What a move of two rows writes after it.
        const QStringList keys = ListOrder::Between(last.value_or(QString()), QString(), 2, Digit);
        EXPECT_TRUE(Less(K2, keys[0]) && Less(keys[0], keys[1]));
        EXPECT_TRUE(Rank::IsValid(keys[0]) && Rank::IsValid(keys[1]));
    }
    // A destination whose only keys are bad: the moved rows go where an empty list puts them.
    q.Project(u"q"_qs, u"Q"_qs, std::nullopt, K2);
    for (const QString& bad : BadKeys)
        todo(u"q"_qs, {}, {}, bad);
    const MoveTarget onlyBad{MoveKind::Project, u"q"_qs, u"Q"_qs, std::nullopt};
    EXPECT_EQ(MoveCommands::LastRank(s(), &onlyBad), std::nullopt);
}

// Keyboard moves and copies in a group that holds a bad key: rows move past it and copies sit under
// their originals; the bad key is replaced when the order changes, and nothing fails.
TEST(UnorderableRankTest, KeyboardMovesPastABadKeyGiveItAGoodKeyInTheNewOrder)
{
    for (const QString& bad : {u"-1"_qs, u""_qs, u"a0 "_qs, u"a00"_qs}) { // keys that sort before K1
        SCOPED_TRACE("bad key '" + bad.toStdString() + "'");
        const QList<RankedId> group{{u"x"_qs, bad}, {u"y"_qs, K1}, {u"z"_qs, K2}};
        const QList<std::pair<QString, QString>> keys{{u"x"_qs, bad}, {u"y"_qs, K1}, {u"z"_qs, K2}};
        const auto shown = [&](const RankAssignment& assignment) {
            QHash<QString, QString> written;
            for (const auto& [id, key] : assignment) {
                EXPECT_TRUE(Rank::IsValid(key)) << key.toStdString();
                written.insert(id, key);
            }
            return ShownOrder(keys, written);
        };
        EXPECT_EQ(shown(ListOrder::Shift(group, {u"y"_qs}, -1, Digit)), (QStringList{u"y"_qs, u"x"_qs, u"z"_qs}));
        EXPECT_EQ(shown(ListOrder::Shift(group, {u"x"_qs}, 1, Digit)), (QStringList{u"y"_qs, u"x"_qs, u"z"_qs}));
        EXPECT_EQ(shown(ListOrder::ToEdge(group, {u"z"_qs}, true, Digit)), (QStringList{u"z"_qs, u"x"_qs, u"y"_qs}));
        // Nothing moves: nothing is written, the bad key stays.
        EXPECT_TRUE(ListOrder::Shift(group, {u"x"_qs}, -1, Digit).isEmpty());

        const QStringList copies = ListOrder::Under(group, {u"x"_qs, u"y"_qs}, Digit);
        ASSERT_EQ(copies.size(), 2);
        EXPECT_TRUE(Rank::IsValid(copies[0]) && Less(copies[0], K1)) << copies[0].toStdString();
        EXPECT_TRUE(Rank::IsValid(copies[1]) && Less(K1, copies[1]) && Less(copies[1], K2)) << copies[1].toStdString();
    }
}

// ---- a new to-do next to it ----

// Quick Entry puts the new to-do after the last good key of the Inbox, the project or the area, and
// a gap whose neighbour has a bad key still yields a good key.
TEST_F(UnorderableRankStoreTest, ANewToDoNextToARowWithABadKeyGetsAGoodKeyAfterTheLastGoodOne)
{
    DeviceClock clock(s()->DeviceId(), q.time);
    QuickEntry saver(s(), &clock);
    q.Project(u"p"_qs, u"P"_qs, std::nullopt, K1);
    q.Area(u"a"_qs, u"A"_qs, K1);
    int n = 0;
    const auto todo = [&](const std::optional<QString>& project, const std::optional<QString>& area,
                          const QString& rank) {
        const QString id = u"t%1"_qs.arg(++n);
        q.Todo(id, id);
        q.Place(id, project, {}, area, rank);
        if (!project && !area)
            q.Field(id, u"inbox"_qs, u"true"_qs);
    };
    for (const QString& bad : BadKeys) {
        todo({}, {}, bad);
        todo(u"p"_qs, {}, bad);
        todo({}, u"a"_qs, bad);
    }
    todo({}, {}, K2);
    todo(u"p"_qs, {}, K2);
    todo({}, u"a"_qs, K2);
    for (const auto& [place, id] : {std::pair{QuickEntryPlace::Inbox, std::optional<QString>()},
                                    std::pair{QuickEntryPlace::Project, std::optional<QString>(u"p"_qs)},
                                    std::pair{QuickEntryPlace::Area, std::optional<QString>(u"a"_qs)}}) {
        QuickEntryDraft draft;
        draft.Title = u"Call the plumber"_qs;
        draft.Place = place;
        draft.PlaceId = id;
        const auto row = s()->TodoById(saver.Save(draft, Today));
        ASSERT_TRUE(row && row->Rank);
        EXPECT_TRUE(Rank::IsValid(*row->Rank) && Less(K2, *row->Rank)) << row->Rank->toStdString();
    }

    for (const QString& bad : BadKeys) {
        const QStringList below = ListOrder::Between(bad, K2, 1, Digit);
        EXPECT_TRUE(Rank::IsValid(below[0]) && Less(below[0], K2)) << bad.toStdString();
        const QStringList above = ListOrder::Between(K2, bad, 1, Digit);
        EXPECT_TRUE(Rank::IsValid(above[0]) && Less(K2, above[0])) << bad.toStdString();
    }

    // A new project goes after the last good key of its area.
    q.Project(u"p2"_qs, u"P2"_qs, u"a"_qs, K2);
    q.Project(u"p3"_qs, u"P3"_qs, u"a"_qs, u"zz"_qs);
    const ProjectPlacement placed = NewProjectPosition::Resolve(s(), u"area:a"_qs, Digit);
    ASSERT_TRUE(placed.Rank);
    EXPECT_TRUE(Rank::IsValid(*placed.Rank) && Less(K2, *placed.Rank)) << placed.Rank->toStdString();
}

} // namespace
