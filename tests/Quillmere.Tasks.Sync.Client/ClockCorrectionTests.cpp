// The store's side of a clock correction: after the server refused stamps as too far ahead, every
// pending operation of this device from the first refused one is re-stamped in journal order above
// every stamp the server may hold that the device has seen, its own or another device's, set-aside
// rows follow their journal rows, and a re-stamp that fails leaves the clock as it was. Nothing of
// the correction is kept on disk: a clock made again after a restart starts above every stamp of the
// journal, read from the operations themselves, and on the wall clock.

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ProjectionDump.h"

#include <QFile>

#include <functional>
#include <tuple>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

constexpr std::int64_t Skew = 300'000;

std::int64_t Ms(const QString& stamp) { return HlcStamp::Parse(stamp).Milliseconds; }
// How far the clock's time lies from the device's own (0 without a correction).
std::int64_t Correction(const DeviceClock& clock) { return clock.Now() - clock.UncorrectedNow(); }

class ClockCorrectionTest : public ::testing::Test {
protected:
    // This device's edit of a to-do's notes under the given stamp.
    Operation Own(const QString& todo, const QString& value, std::int64_t ms, int counter = 0)
    {
        return MakeOp(u"todo"_qs, todo, u"notes"_qs, u'"' + value + u'"', Stamp(ms, counter, device), device);
    }
    QString Notes(const QString& todo) { return store->FieldValue(u"todo"_qs, todo, u"notes"_qs); }
    QStringList Registers()
    {
        return store->Query<QString>(u"SELECT entity_id || field || hlc || value FROM field_versions ORDER BY 1"_qs,
                                     [](const SqliteStatement& r) { return r.Text(0); });
    }
    QList<Operation> PendingRows()
    {
        QList<Operation> rows;
        for (const auto& entry : store->ReadJournalPage(0, 1000))
            if (entry.Pending)
                rows.append(entry.Operation);
        return rows;
    }

    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    QString device = store->DeviceId();
    // The device's wall time; the server's is ten minutes behind it.
    std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    std::int64_t server = now - 600'000;
};

} // namespace

TEST_F(ClockCorrectionTest, EveryPendingEditFromTheFirstRefusedOneIsRestampedInJournalOrderAboveWhatTheServerMayHold)
{
    // t1's notes in journal order: taken (within the server's tolerance), pending within it, then
    // three ahead of it: one set aside for push, one the push held back, one the server named.
    const Operation taken = Own(u"t1"_qs, u"taken"_qs, server + 200'000);
    const Operation within = Own(u"t1"_qs, u"within"_qs, server + 250'000);
    const Operation setAside = Own(u"t1"_qs, u"set aside"_qs, now);
    const Operation held = Own(u"t1"_qs, u"held"_qs, now + 4'000);
    // Another device's edit the server took (within its tolerance), pulled between them.
    const Operation other = MakeOp(u"todo"_qs, u"t2"_qs, u"notes"_qs, u"\"other\""_qs,
                                   Stamp(server + 150'000, 0, u"0ther0device"_qs), u"0ther0device"_qs);
    const Operation named = Own(u"t1"_qs, u"named"_qs, now + 8'000);
    ASSERT_EQ(store->AppendLocalBatch({taken, within, setAside, held}), 4);
    store->ApplyRemotePage({other}, 7);
    ASSERT_EQ(store->AppendLocalBatch({named}), 1);
    store->Acknowledge({taken.OpId});
    store->SetAside({SetAsideOperation{SetAsideDirection::Push, std::nullopt, setAside, u"too large"_qs, {}}});
    ASSERT_EQ(Notes(u"t1"_qs), u"\"named\""_qs);

    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {named.OpId});

    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].first, setAside);
    EXPECT_EQ(pairs[1].first, held);
    EXPECT_EQ(pairs[2].first, named);
    // In journal order, above the last one kept, and all within what the server takes.
    QString previous = within.Hlc;
    for (const auto& [old, restamped] : pairs) {
        EXPECT_LT(QString::compare(previous, restamped.Hlc), 0) << restamped.Hlc.toStdString();
        EXPECT_LE(Ms(restamped.Hlc) - server, Skew);
        EXPECT_EQ(restamped.OpId, restamped.Hlc + u":notes"_qs);
        previous = restamped.Hlc;
    }
    // The rows kept their places; the one within the tolerance kept its stamp.
    EXPECT_EQ(PendingRows(), (QList<Operation>{within, pairs[0].second, pairs[1].second, pairs[2].second}));
    // The set-aside row follows its journal row: still set aside, under the new id and stamp.
    const auto kept = store->SetAsideOperations();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Operation.OpId, pairs[0].second.OpId);
    EXPECT_EQ(kept[0].Operation.Hlc, pairs[0].second.Hlc);
    EXPECT_EQ(store->PendingOperations(10), (QList<Operation>{within, pairs[1].second, pairs[2].second}));
    // The last edit still wins, and the projection is the journal's.
    EXPECT_EQ(Notes(u"t1"_qs), u"\"named\""_qs);
    const QStringList registers = Registers();
    store->RebuildProjection();
    EXPECT_EQ(Registers(), registers);
    // The correction holds in the clock, not on disk, and later stamps follow the re-stamped ones.
    EXPECT_EQ(Correction(clock), server - now);
    EXPECT_FALSE(store->Meta(u"clock_offset_ms"_qs).has_value());
    EXPECT_LT(QString::compare(pairs[2].second.Hlc, clock.Next()), 0);
}

TEST_F(ClockCorrectionTest, WhereTheFirstRefusedEditLiesDependsOnTheToleranceTheServerStated)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> skew;
        bool nameFirst; // the server names the first pending edit
        int kept;       // pending edits left as they were
    };
    const Case cases[] = {
        {"tolerance stated", Skew, false, 2},
        {"none stated: anything ahead of the server's time", std::nullopt, false, 1},
        {"a named edit within the tolerance", Skew, true, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString todo = u"r%1"_qs.arg(++round);
        DeviceClock clock(device, time);
        const QList<Operation> edits = {
            Own(todo, u"behind"_qs, server - 1'000 + round),
            Own(todo, u"ahead within"_qs, server + 100'000 + round),
            Own(todo, u"far ahead"_qs, now + round),
        };
        ASSERT_EQ(store->AppendLocalBatch(edits), 3) << c.name;
        QList<Operation> pendingBefore;
        for (const Operation& operation : PendingRows())
            if (operation.EntityId == todo)
                pendingBefore.append(operation);
        ASSERT_EQ(pendingBefore.size(), 3) << c.name;
        const auto pairs =
            store->RestampAhead(clock, server, c.skew, c.nameFirst ? QStringList{pendingBefore[0].OpId} : QStringList{});
        QList<Operation> restampedHere;
        for (const auto& pair : pairs)
            if (pair.first.EntityId == todo)
                restampedHere.append(pair.first);
        EXPECT_EQ(restampedHere, pendingBefore.mid(c.kept)) << c.name;
        EXPECT_EQ(Notes(todo), u"\"far ahead\""_qs) << c.name;
        // Everything is acknowledged before the next round, as a push that went through would.
        QStringList ids;
        for (const Operation& operation : PendingRows())
            ids.append(operation.OpId);
        store->Acknowledge(ids);
    }
}

// Which pending edits a re-stamp moves: what the server refuses by its own rule (more than the
// tolerance past its time and past the greatest stamp it holds, as far as this device has seen it)
// or names, and every pending edit of this device after the first such one. An edit held back here
// that lies below an edit pulled after it stays where it is, however far past the server's time:
// lifted, it would win over the later edit.
TEST_F(ClockCorrectionTest, ARestampMovesOnlyWhatTheServerRefusesByItsRuleOrNames)
{
    enum Kind { Pending, Taken, Pulled }; // this device's, pending or acknowledged; another device's
    struct Row {
        Kind kind;
        const char* entity;
        const char* value; // unique within a case
        std::int64_t at;   // after the server's time
        int counter = 0;
        bool named = false;
    };
    struct Case {
        const char* name;
        std::optional<std::int64_t> skew;
        QList<Row> rows;       // in journal order
        QStringList restamped; // the values of the rows moved, in journal order
        const char* shownOnP1; // p1's notes after the re-stamp
    };
    const Case cases[] = {
        {"held back before a later edit was pulled: stays, far past the server's time",
         Skew,
         {{Pending, "p1", "held", 600'000},
          {Pulled, "p1", "pulled", 602'300},
          {Pending, "t2", "created", 605'000, 0, true}},
         {u"created"_qs},
         "pulled"},
        {"past the tolerance and past the greatest stamp seen",
         Skew,
         {{Pulled, "p1", "pulled", 100'000}, {Pending, "p1", "ahead", 400'000}},
         {u"ahead"_qs},
         "ahead"},
        {"in the greatest stamp's millisecond with a higher counter",
         Skew,
         {{Pulled, "p1", "pulled", 500'000, 3}, {Pending, "p1", "same millisecond", 500'000, 5}},
         {},
         "same millisecond"},
        {"one millisecond past the greatest stamp seen",
         Skew,
         {{Pulled, "p1", "pulled", 500'000, 3}, {Pending, "p1", "one past", 500'001}},
         {u"one past"_qs},
         "one past"},
        {"below an edit of this device the server took",
         Skew,
         {{Pending, "p1", "held", 650'000}, {Taken, "t2", "taken", 700'000}},
         {},
         "held"},
        {"nothing seen: whatever lies past the tolerance",
         Skew,
         {{Pending, "p1", "within", 250'000}, {Pending, "t2", "past", 350'000}},
         {u"past"_qs},
         "within"},
        {"no tolerance stated: whatever lies past the server's time and the greatest stamp seen",
         std::nullopt,
         {{Pulled, "t2", "pulled", 50'000}, {Pending, "p1", "below", 40'000}, {Pending, "p1", "above", 60'000}},
         {u"above"_qs},
         "above"},
        {"named within the tolerance: it and every edit after it, in order",
         Skew,
         {{Pulled, "t2", "pulled", 50'000},
          {Pending, "p1", "kept", 80'000},
          {Pending, "p1", "named", 100'000, 0, true},
          {Pending, "t3", "next", 120'000}},
         {u"named"_qs, u"next"_qs},
         "named"},
        {"every edit after the first refused one, in order",
         Skew,
         {{Taken, "t2", "taken", 200'000},
          {Pending, "p1", "first", 350'000},
          {Pending, "t3", "second", 360'000},
          {Pending, "p1", "third", 370'000}},
         {u"first"_qs, u"second"_qs, u"third"_qs},
         "third"},
    };
    const QString otherDevice = u"0ther0device"_qs;
    const auto parts = [](const QString& stamp) {
        const auto p = HlcStamp::Parse(stamp);
        return std::tuple(p.Milliseconds, p.Counter, p.Device);
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto own = Quillmere::Testing::OpenStore(folder.File(u"case%1.db"_qs.arg(++round)), time);
        const QString ownDevice = own->DeviceId();
        QList<Operation> pulled;
        QList<Operation> others; // every row but this device's pending ones
        QStringList named;
        std::optional<std::int64_t> seenMs;
        std::int64_t cursor = 0;
        for (const Row& row : c.rows) {
            const QString device = row.kind == Pulled ? otherDevice : ownDevice;
            const Operation op =
                MakeOp(u"todo"_qs, QString::fromUtf8(row.entity), u"notes"_qs,
                       u'"' + QString::fromUtf8(row.value) + u'"', Stamp(server + row.at, row.counter, device), device);
            if (row.kind == Pulled) {
                own->ApplyRemotePage({op}, ++cursor);
                pulled.append(op);
            } else {
                ASSERT_EQ(own->AppendLocalBatch({op}), 1);
            }
            if (row.kind == Taken)
                own->Acknowledge({op.OpId});
            if (row.kind != Pending) {
                others.append(op);
                seenMs = std::max(seenMs.value_or(0), server + row.at);
            }
            if (row.named)
                named.append(op.OpId);
        }
        QList<Operation> pendingBefore;
        for (const auto& entry : own->ReadJournalPage(0, 1000))
            if (entry.Pending)
                pendingBefore.append(entry.Operation);

        DeviceClock clock(ownDevice, time);
        const auto pairs = own->RestampAhead(clock, server, c.skew, named);

        QStringList moved;
        for (const auto& [old, restamped] : pairs)
            moved.append(old.Value.mid(1, old.Value.size() - 2));
        EXPECT_EQ(moved, c.restamped);
        // The rest keep their stamps; the moved ones keep their places and their order.
        QList<Operation> pendingAfter;
        for (const auto& entry : own->ReadJournalPage(0, 1000))
            if (entry.Pending)
                pendingAfter.append(entry.Operation);
        ASSERT_EQ(pendingAfter.size(), pendingBefore.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < pendingBefore.size(); ++i) {
            if (next < pairs.size() && pairs[next].first == pendingBefore[i]) {
                EXPECT_EQ(pendingAfter[i], pairs[next].second);
                ++next;
            } else {
                EXPECT_EQ(pendingAfter[i], pendingBefore[i]);
            }
        }
        EXPECT_EQ(next, pairs.size());
        for (qsizetype i = 1; i < pairs.size(); ++i)
            EXPECT_LT(parts(pairs[i - 1].second.Hlc), parts(pairs[i].second.Hlc));
        QList<Operation> unmoved = others;
        for (const Operation& operation : pendingAfter)
            if (pendingBefore.contains(operation))
                unmoved.append(operation);
        for (const auto& [old, restamped] : pairs) {
            // Above every edit left as it was that it was above, kept ones and those the server
            // holds alike, below every pulled edit it was below, and a stamp the server takes.
            for (const Operation& kept : unmoved)
                if (parts(kept.Hlc) < parts(old.Hlc))
                    EXPECT_LT(parts(kept.Hlc), parts(restamped.Hlc)) << kept.Value.toStdString();
            for (const Operation& edit : pulled)
                if (parts(old.Hlc) < parts(edit.Hlc))
                    EXPECT_LT(parts(restamped.Hlc), parts(edit.Hlc)) << edit.Value.toStdString();
            const std::int64_t ms = Ms(restamped.Hlc);
            EXPECT_TRUE(ms - server <= c.skew.value_or(0) || (seenMs && ms <= *seenMs)) << restamped.Hlc.toStdString();
        }
        EXPECT_EQ(own->FieldValue(u"todo"_qs, u"p1"_qs, u"notes"_qs), u'"' + QString::fromUtf8(c.shownOnP1) + u'"');
        const auto shown = Quillmere::Testing::ProjectionRows(*own);
        own->RebuildProjection();
        EXPECT_EQ(Quillmere::Testing::ProjectionRows(*own), shown);
        own->Dispose();
    }
}

TEST_F(ClockCorrectionTest, AnEditAfterOneTheServerTookIsStampedAboveIt)
{
    // Taken with a stamp four minutes ahead of the server (within its tolerance), then the server
    // corrects the clock by ten minutes: the next edit must still beat it.
    const Operation taken = Own(u"t1"_qs, u"taken"_qs, server + 240'000, 3);
    ASSERT_EQ(store->AppendLocalBatch({taken}), 1);
    store->Acknowledge({taken.OpId});
    const Operation ahead = Own(u"t9"_qs, u"ahead"_qs, now);
    ASSERT_EQ(store->AppendLocalBatch({ahead}), 1);
    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {ahead.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second.Hlc, Stamp(server + 240'000, 4, device));
    time->Advance(std::chrono::seconds(6));
    const Operation later = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"later\""_qs);
    ASSERT_TRUE(store->AppendLocal(later));
    EXPECT_EQ(Notes(u"t1"_qs), u"\"later\""_qs);
}

TEST_F(ClockCorrectionTest, AnEditAfterOneThisDevicePulledIsStampedAboveItWhenRealigned)
{
    // Another device, three minutes ahead of the server (within its tolerance), wrote the notes;
    // this device, ten minutes ahead, pulled that and edited them. The server refuses the edit and
    // the re-stamp must keep it above what it followed.
    const QString otherDevice = u"0ther0device"_qs;
    const Operation pulled = MakeOp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"pulled\""_qs,
                                    Stamp(server + 180'000, 0, otherDevice), otherDevice);
    store->ApplyRemotePage({pulled}, 1);
    const Operation edit = Own(u"t1"_qs, u"edit"_qs, now);
    ASSERT_EQ(store->AppendLocalBatch({edit}), 1);

    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {edit.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second.Hlc, Stamp(server + 180'000, 1, device));
    EXPECT_EQ(Notes(u"t1"_qs), u"\"edit\""_qs);
    // The next edit too, although the corrected time is three minutes earlier.
    const Operation next = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"next\""_qs);
    EXPECT_LT(QString::compare(pairs[0].second.Hlc, next.Hlc), 0);
}

TEST_F(ClockCorrectionTest, AReStampWhoseTransactionFailsLeavesTheClockAsItWas)
{
    DeviceClock clock(device, time);
    const Operation ahead = clock.Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"ahead\""_qs);
    ASSERT_TRUE(store->AppendLocal(ahead));
    // The re-stamp's write fails inside its transaction.
    store->WriteLocalData([](Quillmere::Foundation::SqliteConnection& db) {
        db.Execute(u"CREATE TEMP TRIGGER refuse_restamp BEFORE UPDATE OF op_id ON journal "
                   "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"_qs);
    });
    EXPECT_THROW(store->RestampAhead(clock, server, Skew, {ahead.OpId}), Quillmere::Foundation::SqliteException);

    EXPECT_EQ(Correction(clock), 0);
    EXPECT_EQ(clock.Next(), Stamp(now, 1, device));
    EXPECT_EQ(PendingRows(), QList<Operation>{ahead});
    EXPECT_EQ(Notes(u"t1"_qs), u"\"ahead\""_qs);

    // Once the write goes through, the clock follows the server.
    store->WriteLocalData(
        [](Quillmere::Foundation::SqliteConnection& db) { db.Execute(u"DROP TRIGGER temp.refuse_restamp"_qs); });
    const auto pairs = store->RestampAhead(clock, server, Skew, {ahead.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second.Hlc, Stamp(server, 0, device));
    EXPECT_EQ(Correction(clock), server - now);
}

TEST_F(ClockCorrectionTest, AClockMadeAgainStartsAboveEveryStampOfTheJournalWithoutTheCorrection)
{
    // A fresh store: no correction, and the first stamp is the wall time.
    EXPECT_EQ(Correction(*store->NewClock()), 0);
    EXPECT_FALSE(store->GreatestStamp(false).has_value());

    const Operation taken = Own(u"t1"_qs, u"taken"_qs, server + 100'000);
    const Operation ahead = Own(u"t1"_qs, u"ahead"_qs, now + 8'000);
    const Operation pulled = MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"x\""_qs,
                                    Stamp(now - 60'000, 0, u"0ther0device"_qs), u"0ther0device"_qs);
    ASSERT_EQ(store->AppendLocalBatch({taken, ahead}), 2);
    store->Acknowledge({taken.OpId});
    store->ApplyRemotePage({pulled}, 1);
    // Any device's stamps count; acknowledgedOnly leaves the pending ones out.
    EXPECT_EQ(store->GreatestStamp(false), ahead.Hlc);
    EXPECT_EQ(store->GreatestStamp(true), pulled.Hlc);

    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {ahead.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second.Hlc, Stamp(now - 60'000, 1, device));
    // An older file kept the correction on disk; this one must not come back either.
    store->SetMeta(u"clock_offset_ms"_qs, QString::number(server - now));
    store->Dispose();
    store.reset();

    // After a restart the wall clock is taken as it is, and the old correction is gone.
    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    EXPECT_FALSE(store->Meta(u"clock_offset_ms"_qs).has_value());
    const auto again = store->NewClock();
    EXPECT_EQ(Correction(*again), 0);
    EXPECT_EQ(again->Next(), Stamp(now, 0, device));
    EXPECT_EQ(Correction(*store->Clock()), 0);

    // The wall clock set back an hour before the next start: still above every stamp of the
    // journal, the other device's it pulled included.
    time->SetUtcNow(time->UtcNow().AddTicks(-3'600'000LL * 10'000));
    const QString first = store->NewClock()->Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"after restart\""_qs).Hlc;
    EXPECT_EQ(first, Stamp(now - 60'000, 2, device));
}

TEST_F(ClockCorrectionTest, TheGreatestStampIsReadFromTheOperationsNeverFromTheirOpIds)
{
    // A faulty client's operations: one whose op id looks like a stamp of this device a day ahead
    // (its own stamp is older), one whose op id is no stamp at all (its stamp is the latest
    // acknowledged one).
    const QString otherDevice = u"0ther0device"_qs;
    Operation shaped =
        MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"shaped\""_qs, Stamp(now - 5'000, 0, otherDevice), otherDevice);
    shaped.OpId = Stamp(now + 86'400'000, 0, device) + u":title"_qs;
    Operation loose =
        MakeOp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"loose\""_qs, Stamp(now + 30'000, 4, otherDevice), otherDevice);
    loose.OpId = u"legacy-id-17"_qs;
    const Operation canonical = MakeOp(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"canonical\""_qs,
                                       Stamp(now + 20'000, 0, otherDevice), otherDevice);
    store->ApplyRemotePage({shaped, loose, canonical}, 3);
    EXPECT_EQ(store->GreatestStamp(false), loose.Hlc);
    EXPECT_EQ(store->GreatestStamp(true), loose.Hlc);
    const Operation pending = Own(u"t4"_qs, u"pending"_qs, now + 60'000);
    ASSERT_EQ(store->AppendLocalBatch({pending}), 1);
    EXPECT_EQ(store->GreatestStamp(false), pending.Hlc);
    EXPECT_EQ(store->GreatestStamp(true), loose.Hlc);
    EXPECT_EQ(store->NewClock()->Next(), Stamp(now + 60'000, 1, device));

    // A re-stamp after a refusal is not thrown a day ahead by the shaped op id either.
    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, now, Skew, {pending.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].second.Hlc, Stamp(now + 30'000, 5, device));
}

TEST_F(ClockCorrectionTest, AStoreFromBeforeMarksItsUnorderedRowsOnceWhenItOpens)
{
    const QString otherDevice = u"0ther0device"_qs;
    Operation loose =
        MakeOp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"loose\""_qs, Stamp(now + 30'000, 4, otherDevice), otherDevice);
    loose.OpId = u"legacy-id-17"_qs;
    const Operation canonical = MakeOp(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"canonical\""_qs,
                                       Stamp(now + 20'000, 0, otherDevice), otherDevice);
    store->ApplyRemotePage({loose, canonical}, 2);
    store->SetMeta(u"clock_offset_ms"_qs, u"-600000"_qs);
    store->Dispose();
    store.reset();
    {
        // The file as an earlier version left it: no column for the stamps of unordered rows.
        Quillmere::Foundation::SqliteConnection db(folder.File(u"tasks.db"_qs));
        db.Execute(u"DROP INDEX journal_unordered_hlc"_qs);
        db.Execute(u"ALTER TABLE journal DROP COLUMN unordered_hlc"_qs);
        db.Close();
    }
    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    EXPECT_EQ(
        store->Query<QString>(u"SELECT op_id || '=' || unordered_hlc FROM journal WHERE unordered_hlc IS NOT NULL"_qs,
                              [](const SqliteStatement& r) { return r.Text(0); }),
        QStringList{loose.OpId + u'=' + loose.Hlc});
    EXPECT_EQ(store->GreatestStamp(false), loose.Hlc);
    EXPECT_FALSE(store->Meta(u"clock_offset_ms"_qs).has_value());
    const auto clock = store->NewClock();
    EXPECT_EQ(Correction(*clock), 0);
    EXPECT_EQ(clock->Next(), Stamp(now + 30'000, 5, device));
}

TEST_F(ClockCorrectionTest, EveryRowWhoseOpIdIsNotItsStampInFixedFormIsMarkedWhenAppendedAndWhenAnOlderStoreOpens)
{
    // Another device's stamps written with a sign, which parse as the same stamps: the journal keeps
    // the op ids as written, which the op id index sorts elsewhere (a "+" before every digit), while
    // the codec rebuilds the stamp, and so the op id, in fixed form.
    const QString otherDevice = u"0ther0device"_qs;
    const QString signedMs = Stamp(now + 40'000, 2, otherDevice);
    const QString signedCounter = Stamp(now + 30'000, 4, otherDevice);
    const Operation first =
        MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"signed milliseconds\""_qs, u'+' + signedMs.mid(1), otherDevice);
    const Operation second = MakeOp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"signed counter\""_qs,
                                    signedCounter.left(16) + u'+' + signedCounter.mid(17), otherDevice);
    const Operation canonical = MakeOp(u"todo"_qs, u"t3"_qs, u"title"_qs, u"\"canonical\""_qs,
                                       Stamp(now + 20'000, 0, otherDevice), otherDevice);
    store->ApplyRemotePage({first, second, canonical}, 3);
    const auto marks = [&] {
        return store->Query<QString>(
            u"SELECT op_id || '=' || unordered_hlc FROM journal WHERE unordered_hlc IS NOT NULL ORDER BY seq"_qs,
            [](const SqliteStatement& r) { return r.Text(0); });
    };
    const QStringList expected = {first.OpId + u'=' + signedMs, second.OpId + u'=' + signedCounter};
    EXPECT_EQ(marks(), expected);
    EXPECT_EQ(store->GreatestStamp(false), signedMs);
    store->Dispose();
    store.reset();
    {
        // The file as an earlier version left it: no column for the stamps of unordered rows.
        Quillmere::Foundation::SqliteConnection db(folder.File(u"tasks.db"_qs));
        db.Execute(u"DROP INDEX journal_unordered_hlc"_qs);
        db.Execute(u"ALTER TABLE journal DROP COLUMN unordered_hlc"_qs);
        db.Close();
    }
    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    EXPECT_EQ(marks(), expected);
    EXPECT_EQ(store->GreatestStamp(false), signedMs);
    EXPECT_EQ(store->NewClock()->Next(), Stamp(now + 40'000, 3, device));
}

TEST_F(ClockCorrectionTest, ACorrectedClockStampsTheServersTimeWhileTheWallClockIsSetAndTimePasses)
{
    // The store's own clock, ten minutes ahead, corrected by a re-stamp.
    const auto clock = store->NewClock();
    store->UseClock(clock);
    const Operation ahead = clock->Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"ahead\""_qs);
    ASSERT_TRUE(store->AppendLocal(ahead));
    ASSERT_EQ(store->RestampAhead(*clock, server, Skew, {ahead.OpId}).size(), 1);
    // No server answers now (the device is offline). The wall clock is fixed, an hour of sleep
    // passes, the wall clock is set an hour back by mistake, a minute passes.
    time->SetUtcNow(time->UtcNow().AddTicks(-600'000LL * 10'000));
    time->Advance(std::chrono::hours(1));
    time->SetUtcNow(time->UtcNow().AddTicks(-3'600'000LL * 10'000));
    time->Advance(std::chrono::minutes(1));
    const std::int64_t trueNow = server + 3'660'000;
    // Another device's edit made ten seconds ago arrives, then the notes are edited here: the later
    // edit, stamped at the true time, wins.
    const QString otherDevice = u"0ther0device"_qs;
    store->ApplyRemotePage({MakeOp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"other\""_qs,
                                   Stamp(trueNow - 10'000, 0, otherDevice), otherDevice)},
                           1);
    const Operation edit = clock->Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"edit\""_qs);
    ASSERT_TRUE(store->AppendLocal(edit));
    EXPECT_EQ(edit.Hlc, Stamp(trueNow, 0, device));
    EXPECT_EQ(Notes(u"t1"_qs), u"\"edit\""_qs);
}

// A stamp written with a sign in its milliseconds (taken before servers checked the form) orders
// by its value wherever the projection decides a winner: appended before or after other stamps of
// its field, one page or operation by operation, and under a re-stamp; the values shown are always
// a full rebuild's.
TEST_F(ClockCorrectionTest, AStampWithASignOrdersByItsValueOnAppendRestampAndRebuild)
{
    const QString otherDevice = u"0ther0device"_qs;
    const auto remote = [&](const QString& todo, const QString& value, const QString& stamp) {
        return MakeOp(u"todo"_qs, todo, u"notes"_qs, u'"' + value + u'"', stamp, otherDevice);
    };
    // One operation: its value, its stamp's milliseconds after now, and whether the stamp has a sign.
    struct Edit {
        const char* value;
        std::int64_t at;
        bool withSign;
    };
    struct Case {
        const char* name;
        QList<QList<Edit>> pages;
        const char* shown;
    };
    const Case cases[] = {
        {"signed, then a lower one", {{{"signed", 40'000, true}, {"lower", 30'000, false}}}, "signed"},
        {"a lower one, then signed", {{{"lower", 30'000, false}}, {{"signed", 40'000, true}}}, "signed"},
        {"signed, then a higher one", {{{"signed", 40'000, true}}, {{"higher", 50'000, false}}}, "higher"},
        {"a higher one, then signed", {{{"higher", 50'000, false}, {"signed", 40'000, true}}}, "higher"},
    };
    int round = 0;
    for (const bool folded : {false, true}) {
        store->SetBulkPages(folded);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (folded ? " (folded page)" : ""));
            const QString todo = u"s%1"_qs.arg(++round);
            for (const auto& page : c.pages) {
                QList<Operation> operations;
                for (const Edit& edit : page) {
                    // Each case in milliseconds of its own, so that no two share an op id.
                    const QString stamp = Stamp(now + edit.at + round, 2, otherDevice);
                    operations.append(
                        remote(todo, QString::fromUtf8(edit.value), edit.withSign ? u'+' + stamp.mid(1) : stamp));
                }
                store->ApplyRemotePage(operations, round);
            }
            EXPECT_EQ(Notes(todo), u'"' + QString::fromUtf8(c.shown) + u'"');
        }
    }
    const auto shown = Quillmere::Testing::ProjectionRows(*store);
    store->RebuildProjection();
    EXPECT_EQ(Quillmere::Testing::ProjectionRows(*store), shown);

    // This device's edit of s1's notes, stamped ahead; the server, ten minutes behind, refuses it:
    // re-stamped, it stays above every stamp it followed, as a rebuild has it.
    const Operation edit = Own(u"s1"_qs, u"edit"_qs, now + 600'000);
    ASSERT_TRUE(store->AppendLocal(edit));
    ASSERT_EQ(Notes(u"s1"_qs), u"\"edit\""_qs);
    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {edit.OpId});
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_LT(Ms(pairs[0].second.Hlc), now + 600'000);
    EXPECT_LT(QString::compare(Stamp(now + 50'000 + round, 2, otherDevice), pairs[0].second.Hlc), 0);
    EXPECT_EQ(Notes(u"s1"_qs), u"\"edit\""_qs);
    const auto restamped = Quillmere::Testing::ProjectionRows(*store);
    store->RebuildProjection();
    EXPECT_EQ(Quillmere::Testing::ProjectionRows(*store), restamped);
}

// A store an earlier build opened with the unordered_hlc column but marked by another rule (or not
// at all), whose registers keep stamps as they arrived: it is marked once when it opens, its
// projection is the rebuild's, and a new clock there starts above every stamp of the journal.
TEST_F(ClockCorrectionTest, AStoreWhoseColumnAnEarlierBuildAddedIsMarkedOnceWhenItOpens)
{
    const QString otherDevice = u"0ther0device"_qs;
    const QString signedMs = Stamp(now + 36'000'000, 2, otherDevice); // ten hours ahead
    const Operation first =
        MakeOp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"signed\""_qs, u'+' + signedMs.mid(1), otherDevice);
    const Operation lower =
        MakeOp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"lower\""_qs, Stamp(now + 20'000, 0, otherDevice), otherDevice);
    store->ApplyRemotePage({first, lower}, 2);
    const auto marks = [&] {
        return store->Query<QString>(
            u"SELECT op_id || '=' || unordered_hlc FROM journal WHERE unordered_hlc IS NOT NULL ORDER BY seq"_qs,
            [](const SqliteStatement& r) { return r.Text(0); });
    };
    const QStringList marked = {first.OpId + u'=' + signedMs};
    ASSERT_EQ(marks(), marked);
    const auto rebuilt = Quillmere::Testing::ProjectionRows(*store);
    store->Dispose();
    store.reset();
    const auto asAnEarlierBuildLeftIt = [&] {
        Quillmere::Foundation::SqliteConnection db(folder.File(u"tasks.db"_qs));
        db.Execute(u"UPDATE journal SET unordered_hlc = NULL"_qs);
        db.Execute(u"DELETE FROM meta WHERE key = 'unordered_hlc_marks'"_qs);
        // Its register kept the stamp as it arrived.
        db.Execute(u"UPDATE field_versions SET hlc = $h WHERE entity_id = 't1' AND field = 'notes'"_qs,
                   {{u"$h", Quillmere::Foundation::SqliteValue(first.Hlc)}});
        db.Close();
    };
    asAnEarlierBuildLeftIt();

    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    EXPECT_EQ(marks(), marked);
    EXPECT_EQ(store->GreatestStamp(false), signedMs);
    EXPECT_EQ(store->NewClock()->Next(), Stamp(now + 36'000'000, 3, device));
    EXPECT_EQ(Quillmere::Testing::ProjectionRows(*store), rebuilt);
    EXPECT_EQ(Notes(u"t1"_qs), u"\"signed\""_qs);

    // Once: a store whose marks follow the rule is not read again when it opens.
    store->Dispose();
    store.reset();
    {
        Quillmere::Foundation::SqliteConnection db(folder.File(u"tasks.db"_qs));
        db.Execute(u"UPDATE journal SET unordered_hlc = NULL"_qs);
        db.Close();
    }
    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    EXPECT_EQ(marks(), QStringList());
}

namespace {

// How an earlier build left a store whose journal holds a stamp not in its fixed form.
enum class EarlierMarks {
    NoColumn,         // from before the unordered_hlc column
    Unmarked,         // the column added, no row marked, the step never noted
    MarkedNotNoted,   // the rows marked, the step not noted as done
    MarkedEarlierRule // marked and noted by a build that rebuilt only registers not in fixed form
};

// Another device's notes of t1: "earlier" under a stamp in fixed form, "latest" 30 s later under
// a stamp in another form, which an earlier build ordered as text (a sign or a blank before every
// digit) and so left behind the lower one.
struct LaterStamp {
    const char* name;
    std::function<Operation(const QString& fixed, const QString& device)> make;
};

Operation NotesEdit(const QString& opId, const QString& hlc, const QString& value, const QString& device)
{
    return Operation{opId, device, hlc, u"todo"_qs, u"t1"_qs, u"notes"_qs, u'"' + value + u'"'};
}

const LaterStamp LaterStamps[] = {
    {"signed", [](const QString& fixed, const QString& device) {
         const QString hlc = u'+' + fixed.mid(1);
         return NotesEdit(hlc + u":notes"_qs, hlc, u"latest"_qs, device);
     }},
    {"blank-padded", [](const QString& fixed, const QString& device) {
         const QString hlc = u' ' + fixed.mid(1);
         return NotesEdit(hlc + u":notes"_qs, hlc, u"latest"_qs, device);
     }},
    {"signed under an op id in fixed form", [](const QString& fixed, const QString& device) {
         return NotesEdit(fixed + u":notes"_qs, u'+' + fixed.mid(1), u"latest"_qs, device);
     }},
};

class EarlierBuildStoreTest : public ClockCorrectionTest {
protected:
    const QString otherDevice = u"0ther0device"_qs;
    const QString lowerStamp = Stamp(now + 20'000, 0, otherDevice);
    const QString laterStamp = Stamp(now + 50'000, 0, otherDevice);
    const Operation lower = NotesEdit(lowerStamp + u":notes"_qs, lowerStamp, u"earlier"_qs, otherDevice);

    // A store file as an earlier build left it: "earlier" in t1's notes and its register, the
    // journal holding both edits.
    QString MakeEarlierStore(const QString& name, const Operation& later, EarlierMarks marks)
    {
        const QString file = folder.File(name);
        {
            auto made = Quillmere::Testing::OpenStore(file, time);
            made->ApplyRemotePage({lower}, 1);
            made->Dispose();
        }
        Quillmere::Foundation::SqliteConnection db(file);
        auto insert = db.Prepare(u"INSERT INTO journal (op_id, pending, payload, journaled_at) "
                                 "SELECT $id, 0, $payload, journaled_at FROM journal"_qs);
        insert.Bind(u"$id", later.OpId).Bind(u"$payload", Quillmere::Tasks::Sync::Core::OperationCodec::Encode(later));
        EXPECT_EQ(insert.Execute(), 1);
        EXPECT_EQ(db.Execute(u"UPDATE meta SET value = '2' WHERE key = 'unordered_hlc_marks'"_qs), 1);
        if (marks == EarlierMarks::NoColumn) {
            db.Execute(u"DROP INDEX journal_unordered_hlc"_qs);
            db.Execute(u"ALTER TABLE journal DROP COLUMN unordered_hlc"_qs);
        }
        if (marks == EarlierMarks::MarkedNotNoted || marks == EarlierMarks::MarkedEarlierRule)
            db.Execute(u"UPDATE journal SET unordered_hlc = $h WHERE op_id = $id AND op_id <> $h || ':notes'"_qs,
                       {{u"$h", Quillmere::Foundation::SqliteValue(laterStamp)},
                        {u"$id", Quillmere::Foundation::SqliteValue(later.OpId)}});
        if (marks != EarlierMarks::MarkedEarlierRule)
            db.Execute(u"DELETE FROM meta WHERE key = 'unordered_hlc_marks'"_qs);
        EXPECT_EQ(db.Scalar(u"SELECT hlc || ' ' || value FROM field_versions WHERE entity_id = 't1'"_qs).Text(),
                  lowerStamp + u" \"earlier\""_qs);
        db.Close();
        return file;
    }
    // The projection of a store that applied both edits as this build does.
    QMap<QString, QStringList> Expected(const Operation& later)
    {
        auto reference = Quillmere::Testing::OpenStore(folder.File(u"reference.db"_qs), time);
        reference->ApplyRemotePage({lower}, 1);
        reference->ApplyRemotePage({later}, 2);
        EXPECT_EQ(reference->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"\"latest\""_qs);
        auto rows = Quillmere::Testing::ProjectionRows(*reference);
        reference->Dispose();
        QFile::remove(folder.File(u"reference.db"_qs));
        return rows;
    }
    static QStringList Marks(LocalStore& opened)
    {
        return opened.Query<QString>(
            u"SELECT op_id || '=' || unordered_hlc FROM journal WHERE unordered_hlc IS NOT NULL ORDER BY seq"_qs,
            [](const SqliteStatement& r) { return r.Text(0); });
    }
    static QString Raw(const QString& file, const QString& sql)
    {
        Quillmere::Foundation::SqliteConnection db(file);
        const auto value = db.Scalar(sql);
        return value.IsNull() ? u"<null>"_qs : value.IsInteger() ? QString::number(value.Integer()) : value.Text();
    }
};

} // namespace

// An earlier build ordered stamps as text, so a stamp written with a sign or a blank lost to a
// lower one in fixed form: the register keeps "earlier" though the journal says "latest". Whatever
// the earlier build did to the marks, the store is marked when it opens and, since a stamp of its
// journal may not have come in its fixed form, its projection is written again from the journal.
TEST_F(EarlierBuildStoreTest, AStoreWhoseRegisterAnEarlierBuildOrderedAsTextShowsTheLatestEditWhenItOpens)
{
    const struct {
        const char* name;
        EarlierMarks marks;
    } states[] = {
        {"from before the column", EarlierMarks::NoColumn},
        {"the column unmarked", EarlierMarks::Unmarked},
        {"marked, the step not noted", EarlierMarks::MarkedNotNoted},
        {"marked and noted by the rule before", EarlierMarks::MarkedEarlierRule},
    };
    int round = 0;
    for (const LaterStamp& form : LaterStamps) {
        const Operation later = form.make(laterStamp, otherDevice);
        const auto expected = Expected(later);
        const QStringList marked =
            later.OpId == laterStamp + u":notes"_qs ? QStringList() : QStringList{later.OpId + u'=' + laterStamp};
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(form.name) + ", " + state.name);
            const QString file = MakeEarlierStore(u"earlier%1.db"_qs.arg(++round), later, state.marks);
            auto opened = Quillmere::Testing::OpenStore(file, time);
            EXPECT_EQ(opened->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"\"latest\""_qs);
            EXPECT_EQ(Quillmere::Testing::ProjectionRows(*opened), expected);
            EXPECT_EQ(Marks(*opened), marked);
            EXPECT_EQ(opened->GreatestStamp(false), laterStamp);
            EXPECT_TRUE(opened->Meta(u"unordered_hlc_marks"_qs).has_value());
            opened->Dispose();
        }
    }
}

// The marks, the rebuild and the note that the step is done are one transaction: a store killed
// anywhere in the step (here: its rebuild, or the note itself, fails) is left as it was, and the
// step runs whole at the next open.
TEST_F(EarlierBuildStoreTest, AStepThatDidNotCompleteRunsAgainAtTheNextOpen)
{
    const struct {
        const char* name;
        const char* key; // the meta write that fails
    } kills[] = {
        {"in the rebuild", "projection_schema_version"},
        {"at the note", "unordered_hlc_marks"},
    };
    const Operation later = LaterStamps[0].make(laterStamp, otherDevice);
    int round = 0;
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.name);
        const QString file = MakeEarlierStore(u"killed%1.db"_qs.arg(++round), later, EarlierMarks::NoColumn);
        {
            Quillmere::Foundation::SqliteConnection db(file);
            db.ExecuteScript(u"CREATE TRIGGER killed BEFORE INSERT ON meta WHEN NEW.key = '%1' "
                             "BEGIN SELECT RAISE(ABORT, 'killed'); END"_qs.arg(QString::fromLatin1(kill.key)));
        }
        EXPECT_ANY_THROW(Quillmere::Testing::OpenStore(file, time));
        // Nothing of the step was kept.
        EXPECT_EQ(Raw(file, u"SELECT COUNT(*) FROM pragma_table_info('journal') WHERE name = 'unordered_hlc'"_qs),
                  u"0"_qs);
        EXPECT_EQ(Raw(file, u"SELECT value FROM meta WHERE key = 'unordered_hlc_marks'"_qs), u"<null>"_qs);
        EXPECT_EQ(Raw(file, u"SELECT value FROM field_versions WHERE entity_id = 't1'"_qs), u"\"earlier\""_qs);

        {
            Quillmere::Foundation::SqliteConnection db(file);
            db.ExecuteScript(u"DROP TRIGGER killed"_qs);
        }
        auto opened = Quillmere::Testing::OpenStore(file, time);
        EXPECT_EQ(opened->FieldValue(u"todo"_qs, u"t1"_qs, u"notes"_qs), u"\"latest\""_qs);
        EXPECT_EQ(Marks(*opened), QStringList{later.OpId + u'=' + laterStamp});
        EXPECT_TRUE(opened->Meta(u"unordered_hlc_marks"_qs).has_value());
        opened->Dispose();
    }
}
