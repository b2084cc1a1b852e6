/*
 * Checks that ListRows::Reconcile turns the rows of an Items collection into a target order
 * through single insert, move and remove steps, and that Items refuses edits that would break its
 * rows. A test fills Items from a RowPool, which must outlive it because the collection holds
 * plain pointers. A Recorder is attached only after that fill, then Reconcile runs with rows from
 * the same pool. The outcome is judged twice, by the collection's own rows and by the copy the
 * Recorder rebuilt from the notifications alone.
 */
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"

#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using Quillmere::Tasks::App::Views::Items;
using Quillmere::Tasks::App::Views::ListRows;
using Quillmere::Testing::ArgumentErrorOf;

namespace {

// Row objects named by one letter each, owned by the test.
class RowPool {
public:
    QObject* Row(QChar name)
    {
        // Indexing creates an empty slot for a new name, which is filled below. A name asked for
        // again yields the same object, so Before and After sequences share rows, and "cac" holds
        // one pointer twice.
        auto& row = m_rows[name];
        if (!row) {
            row = std::make_unique<QObject>();
            row->setObjectName(QString(name));
        }
        return row.get();
    }
    QList<QObject*> Rows(const QString& names)
    {
        QList<QObject*> rows;
        for (const QChar name : names)
            rows.append(Row(name));
        return rows;
    }

private:
    std::map<QChar, std::unique_ptr<QObject>> m_rows;
};

// Joins the object names so that an order can be compared as text, such as "cab". The rows must
// not be null, since each one is dereferenced.
QString Names(const QList<QObject*>& rows)
{
    QString names;
    for (const QObject* row : rows)
        names += row->objectName();
    return names;
}

// Records every notification of a collection and replays it on its own copy of the rows, so a test sees
// both what was said and whether it adds up to the collection's contents.
class Recorder {
public:
    // The copy is taken when the recorder is built, so rows set earlier are its starting point and
    // leave no event.
    explicit Recorder(Items& items) : m_replay(items.Rows())
    {
        QObject::connect(&items, &Items::inserted, &m_context, [this](int index, QObject* row) {
            Events << QStringLiteral("insert %1 at %2").arg(row->objectName()).arg(index);
            m_replay.insert(index, row);
        });
        // Both indexes follow QList::move: from is the place before the move, to is the place once
        // the row has been taken out and put back. On abcd, 3>0 gives dabc.
        QObject::connect(&items, &Items::moved, &m_context, [this](int from, int to, QObject* row) {
            Events << QStringLiteral("move %1 %2>%3").arg(row->objectName()).arg(from).arg(to);
            EXPECT_EQ(m_replay.at(from), row);
            m_replay.move(from, to);
        });
        QObject::connect(&items, &Items::removed, &m_context, [this](int index, QObject* row) {
            Events << QStringLiteral("remove %1 at %2").arg(row->objectName()).arg(index);
            // Compared before the copy is edited, as the index refers to the rows while the
            // removed one is still among them.
            EXPECT_EQ(m_replay.at(index), row);
            m_replay.removeAt(index);
            Removed.insert(row);
        });
        QObject::connect(&items, &Items::reset, &m_context, [this, &items] {
            Events << QStringLiteral("reset");
            // A reset carries no rows, so the copy is read again from the collection, which must
            // already hold its new rows when it notifies.
            m_replay = items.Rows();
        });
    }

    const QList<QObject*>& Replay() const { return m_replay; }

    QStringList Events;
    QSet<QObject*> Removed;

private:
    // Context object of the connections: when it is destroyed with the recorder they are cut, so
    // no lambda runs on a dead recorder while the collection lives on.
    QObject m_context;
    QList<QObject*> m_replay;
};

struct ReconcileCase {
    const char* Name;
    QString Before;
    QString After;
    QStringList Events;
};

} // namespace

TEST(ListRowsTests, ReconcileMakesTheMinimalEdit)
{
    // The expected events fix the order of work: rows that leave go first, from the back so that
    // the indexes still to be removed stay valid, then the target is filled from the front. In
    // "mixed", abcde loses d and b to become ace, e 2>0 gives eac, c 2>1 gives eca, and x at 2
    // gives ecxa.
    const std::vector<ReconcileCase> cases = {
        {"unchanged", "abcd", "abcd", {}},
        {"both empty", "", "", {}},
        {"adjacent swap", "abcd", "abdc", {"move d 3>2"}},
        {"first two swapped", "abcd", "bacd", {"move b 1>0"}},
        {"ends swapped", "abcd", "dbca", {"move d 3>0", "move b 2>1", "move c 3>2"}},
        {"block rotated", "abcdef", "defabc", {"move d 3>0", "move e 4>1", "move f 5>2"}},
        {"insert in the middle", "ac", "abc", {"insert b at 1"}},
        {"insert at both ends", "bc", "abcd", {"insert a at 0", "insert d at 3"}},
        {"fill an empty list", "", "ab", {"insert a at 0", "insert b at 1"}},
        {"remove from the middle", "abc", "ac", {"remove b at 1"}},
        {"remove everything", "abc", "", {"remove c at 2", "remove b at 1", "remove a at 0"}},
        {"replace one", "abc", "axc", {"remove b at 1", "insert x at 1"}},
        {"mixed", "abcde", "ecxa", {"remove d at 3", "remove b at 1", "move e 2>0", "move c 2>1", "insert x at 2"}},
    };
    for (const ReconcileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RowPool pool;
        Items items;
        items.Reset(pool.Rows(c.Before));
        Recorder recorder(items);

        ListRows::Reconcile(items, pool.Rows(c.After));

        EXPECT_EQ(Names(items.Rows()), c.After);
        EXPECT_EQ(recorder.Events, c.Events);
        EXPECT_EQ(Names(recorder.Replay()), c.After);
    }
}

// Any pair of row sequences: the rows end as the target, the notifications replay to it, a row that stays
// is only ever moved, and no row is touched when it already stands in place with all rows before it.
TEST(ListRowsTests, ReconcileKeepsEveryRowThatStaysAcrossRandomEdits)
{
    // A fixed seed makes each run produce the same sequences, so a failing round can be repeated.
    QRandomGenerator random(20261213);
    const QString letters = QStringLiteral("abcdefghijkl");
    auto sequence = [&] {
        QString pool = letters;
        QString picked;
        // The bound is exclusive, hence the + 1: lengths run from 0 to all 12 letters, which
        // covers empty lists on either side.
        const int count = static_cast<int>(random.bounded(pool.size() + 1));
        for (int i = 0; i < count; ++i) {
            const int at = static_cast<int>(random.bounded(pool.size()));
            picked += pool.at(at);
            // Taking the picked letter out keeps a sequence free of duplicates, which Reconcile
            // refuses in a target.
            pool.remove(at, 1);
        }
        return picked;
    };
    for (int round = 0; round < 300; ++round) {
        const QString before = sequence();
        const QString after = sequence();
        SCOPED_TRACE((before + QStringLiteral(" -> ") + after).toStdString());
        RowPool pool;
        Items items;
        items.Reset(pool.Rows(before));
        Recorder recorder(items);

        ListRows::Reconcile(items, pool.Rows(after));

        ASSERT_EQ(Names(items.Rows()), after);
        ASSERT_EQ(Names(recorder.Replay()), after);
        int inserts = 0;
        for (const QString& event : std::as_const(recorder.Events))
            if (event.startsWith(QStringLiteral("insert")))
                ++inserts;
        int removals = 0;
        for (const QChar name : before) {
            if (after.contains(name))
                EXPECT_FALSE(recorder.Removed.contains(pool.Row(name))) << "removed " << QString(name).toStdString();
            else
                ++removals;
        }
        int fresh = 0;
        for (const QChar name : after)
            if (!before.contains(name))
                ++fresh;
        // Equality rules out a staying row being taken out and inserted again, which would add an
        // insert beyond the new letters. For abcde to ecxa only x is fresh, so one insert is
        // expected.
        EXPECT_EQ(inserts, fresh);
        EXPECT_EQ(recorder.Removed.size(), removals);
        // At most one edit for each target index plus one for each row that left.
        EXPECT_LE(recorder.Events.size(), after.size() + removals);
    }
}

// What the list control hangs on a row (its container, its selection state) lives as long as the row
// object: a move hands over the same object, and even a removed row stays alive for the list to reuse.
TEST(ListRowsTests, RowsSurviveMovesAndRemovals)
{
    RowPool pool;
    Items items;
    items.Reset(pool.Rows(QStringLiteral("abc")));
    QObject* const selected = pool.Row(QLatin1Char('c'));
    // Goes null if the row object is destroyed, and the handler below clears it if the row is
    // reported removed, so a surviving value rules out both.
    QPointer<QObject> selection = selected;
    QList<QObject*> movedRows;
    QObject context;
    QObject::connect(&items, &Items::moved, &context, [&](int, int, QObject* row) { movedRows << row; });
    QObject::connect(&items, &Items::removed, &context, [&](int, QObject* row) {
        if (row == selection)
            selection = nullptr;
    });

    ListRows::Reconcile(items, pool.Rows(QStringLiteral("cab")));
    // Moving c from 2 to 0 is enough for cab; a and b shift along without a notification of their
    // own.
    EXPECT_EQ(movedRows, QList<QObject*>{selected});
    EXPECT_EQ(selection.data(), selected);
    EXPECT_EQ(items.IndexOf(selected), 0);

    QPointer<QObject> gone = pool.Row(QLatin1Char('a'));
    ListRows::Reconcile(items, pool.Rows(QStringLiteral("cb")));
    // The pool still owns the removed row, so leaving the collection must not delete it.
    EXPECT_FALSE(gone.isNull());
    EXPECT_FALSE(items.Contains(gone));
    EXPECT_EQ(selection.data(), selected);
}

TEST(ListRowsTests, ABadTargetLeavesTheRowsAsTheyWere)
{
    RowPool pool;
    Items items;
    items.Reset(pool.Rows(QStringLiteral("abc")));
    Recorder recorder(items);

    // The target repeats c and leaves out b. With no event recorded at the end, the refusal must
    // come before b is removed.
    EXPECT_EQ(ArgumentErrorOf([&] { ListRows::Reconcile(items, pool.Rows(QStringLiteral("cac"))); }),
              QStringLiteral("target"));
    EXPECT_EQ(ArgumentErrorOf([&] {
                  ListRows::Reconcile(items, {pool.Row(QLatin1Char('a')), nullptr});
              }),
              QStringLiteral("target"));

    EXPECT_EQ(Names(items.Rows()), QStringLiteral("abc"));
    EXPECT_TRUE(recorder.Events.isEmpty());
}

TEST(ListRowsTests, ItemsRejectsWhatWouldBreakItsRows)
{
    RowPool pool;
    Items items;
    items.Reset(pool.Rows(QStringLiteral("ab")));
    QObject* const a = pool.Row(QLatin1Char('a'));
    QObject* const x = pool.Row(QLatin1Char('x'));

    EXPECT_EQ(ArgumentErrorOf([&] { items.Insert(0, a); }), QStringLiteral("row"));
    EXPECT_EQ(ArgumentErrorOf([&] { items.Insert(0, nullptr); }), QStringLiteral("row"));
    // With two rows, 2 would append, as "insert at both ends" does at index 3 of three rows; 3
    // lies beyond that.
    EXPECT_EQ(ArgumentErrorOf([&] { items.Insert(3, x); }), QStringLiteral("index"));
    // A move needs an existing place as its destination, so with two rows index 2 is already out
    // of range.
    EXPECT_EQ(ArgumentErrorOf([&] { items.Move(0, 2); }), QStringLiteral("index"));
    EXPECT_EQ(ArgumentErrorOf([&] { items.RemoveAt(-1); }), QStringLiteral("index"));
    // The duplicate lies within the new rows themselves, and the check after it shows that a
    // refused reset keeps the old ones.
    EXPECT_EQ(ArgumentErrorOf([&] { items.Reset({x, x}); }), QStringLiteral("rows"));
    EXPECT_EQ(Names(items.Rows()), QStringLiteral("ab"));

    Recorder recorder(items);
    // Moving a row onto its own place is accepted silently, and removing an absent row returns
    // false instead of throwing; neither notifies.
    items.Move(1, 1);
    EXPECT_FALSE(items.Remove(x));
    EXPECT_TRUE(recorder.Events.isEmpty());
    EXPECT_TRUE(items.Remove(a));
    EXPECT_EQ(recorder.Events, QStringList{QStringLiteral("remove a at 0")});
}
