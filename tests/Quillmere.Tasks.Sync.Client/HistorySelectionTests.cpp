/*
 * Checks how a list selection is remembered and later found again. Capture takes the visible rows,
 * the selected rows, the affected ids and a direction, and yields the target rows plus their
 * neighbours in order of preference. Resolve then matches both against the rows present at that
 * time. Rows are identified by kind and id together, while affected ids carry no kind.
 */
#include "Quillmere.Tasks.Sync.Client/History/HistorySelection.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client::History;

namespace {

HistoryRow Todo(const QString& id) { return HistoryRow{u"todo"_qs, id}; }

// Eight visible to-do rows r0 .. r7.
QList<HistoryRow> EightRows()
{
    QList<HistoryRow> rows;
    for (int i = 0; i < 8; ++i)
        rows.append(Todo(u"r"_qs + QString::number(i)));
    return rows;
}

// Rows come out in the order of the given positions, not in list order, which lets expected
// neighbour orders be written as numbers. Positions must lie within the list.
QList<HistoryRow> At(const QList<HistoryRow>& rows, std::initializer_list<int> positions)
{
    QList<HistoryRow> picked;
    for (int p : positions)
        picked.append(rows[p]);
    return picked;
}

} // namespace

TEST(HistorySelectionTest, HiddenNewTodoIsTheTargetAndNeighboursRunFromTheEndBackwards)
{
    // The id "new" is not among the visible rows, so it replaces the selected row "a" as target.
    // Having no position to start from, the neighbours run from the last row up.
    const QList<HistoryRow> visible = {Todo(u"a"_qs), HistoryRow{u"heading"_qs, u"h"_qs}, Todo(u"b"_qs)};
    const auto selection = HistorySelection::Capture(visible, {Todo(u"a"_qs)}, {u"new"_qs}, false);

    EXPECT_EQ(selection.Targets, QList<HistoryRow>{Todo(u"new"_qs)});
    const QList<HistoryRow> expected = {Todo(u"b"_qs), HistoryRow{u"heading"_qs, u"h"_qs}, Todo(u"a"_qs)};
    EXPECT_EQ(selection.Neighbors, expected);
}

TEST(HistorySelectionTest, AllAffectedVisibleAndNothingSelectedGivesAnEmptySelection)
{
    const auto rows = EightRows();
    // Both affected ids are visible, so neither becomes a hidden target, and with no selection
    // there is nothing to remember.
    const auto selection = HistorySelection::Capture(rows, {}, {u"r1"_qs, u"r2"_qs}, false);

    EXPECT_TRUE(selection.Targets.isEmpty());
    EXPECT_TRUE(selection.Neighbors.isEmpty());
    EXPECT_TRUE(selection.Resolve(rows).isEmpty());
}

TEST(HistorySelectionTest, NeighboursStartAtTheFirstOrLastTarget)
{
    const auto rows = EightRows();
    const auto targets = At(rows, {3, 5});
    // Targets sit at 3 and 5. Forwards starts at 3: down over 4, 6 and 7, then up from 2.
    // Backwards starts at 5: down over 6 and 7, then up over 4, 2, 1 and 0. Targets themselves are
    // left out of the neighbours.
    const struct {
        bool backwards;
        std::initializer_list<int> neighbors;
    } cases[] = {
        {false, {4, 6, 7, 2, 1, 0}},
        {true, {6, 7, 4, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backwards);
        const auto selection = HistorySelection::Capture(rows, targets, {u"r3"_qs, u"r5"_qs}, c.backwards);
        EXPECT_EQ(selection.Targets, targets);
        EXPECT_EQ(selection.Neighbors, At(rows, c.neighbors));
    }
}

TEST(HistorySelectionTest, SelectedTargetsThatAreNotVisibleStartAtTheEnd)
{
    const auto rows = EightRows();
    // Since r0 is visible the selection stays the target, although its own row is not in the list.
    const auto selection = HistorySelection::Capture(rows, {Todo(u"gone"_qs)}, {u"r0"_qs}, false);

    EXPECT_EQ(selection.Targets, QList<HistoryRow>{Todo(u"gone"_qs)});
    EXPECT_EQ(selection.Neighbors, At(rows, {7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(HistorySelectionTest, AVisibleHeadingWithAnAffectedIdCountsAsVisible)
{
    const QList<HistoryRow> visible = {Todo(u"a"_qs), HistoryRow{u"heading"_qs, u"x"_qs}};
    // The affected id "x" is shown (as a heading), so it is not a hidden target; the selection is kept.
    const auto selection = HistorySelection::Capture(visible, {Todo(u"a"_qs)}, {u"x"_qs}, false);

    EXPECT_EQ(selection.Targets, QList<HistoryRow>{Todo(u"a"_qs)});
    EXPECT_EQ(selection.Neighbors, QList<HistoryRow>{(HistoryRow{u"heading"_qs, u"x"_qs})});
}

TEST(HistorySelectionTest, RowsOfAnotherKindWithTheSameIdAreNotTargets)
{
    // The project shares the id of the target. Matching by id alone would drop it from the
    // neighbours.
    const QList<HistoryRow> visible = {HistoryRow{u"project"_qs, u"p"_qs}, Todo(u"p"_qs), Todo(u"q"_qs)};
    const auto selection = HistorySelection::Capture(visible, {Todo(u"p"_qs)}, {u"p"_qs}, false);

    const QList<HistoryRow> expected = {Todo(u"q"_qs), HistoryRow{u"project"_qs, u"p"_qs}};
    EXPECT_EQ(selection.Neighbors, expected);
}

TEST(HistorySelectionTest, ResolvePrefersPresentTargetsThenTheFirstPresentNeighbour)
{
    const auto rows = EightRows();
    // Built directly, so Resolve is tested apart from Capture; the values equal the forwards case
    // above.
    const HistorySelection selection{At(rows, {3, 5}), At(rows, {4, 6, 7, 2, 1, 0})};

    // With 0, 2, 6 and 7 present, neighbour 4 is passed over and 6 is chosen; 2 and 0 come later
    // in preference.
    const struct {
        std::initializer_list<int> present;
        std::initializer_list<int> expected;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, {3, 5}}, // both targets back
        {{5, 4, 0}, {5}},                   // one target wins over every neighbour
        {{0, 2, 6, 7}, {6}},                // no target: exactly the first present neighbour
        {{1}, {1}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto present = At(rows, c.present);
        EXPECT_EQ(selection.Resolve(present), At(rows, c.expected));
    }
}
