// The store's side of a clock correction: after the server refused stamps as too far ahead, every
// pending operation of this device from the first refused one is re-stamped in journal order above
// every stamp the server may hold, set-aside rows follow their journal rows, and the correction is
// kept with the store, so a clock made again after a restart keeps it and never stamps below an
// earlier edit.

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

constexpr std::int64_t Skew = 300'000;

std::int64_t Ms(const QString& stamp) { return HlcStamp::Parse(stamp).Milliseconds; }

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
    const Operation other = MakeOp(u"todo"_qs, u"t2"_qs, u"notes"_qs, u"\"other\""_qs, Stamp(now + 5'000, 0, u"0ther0device"_qs),
                                   u"0ther0device"_qs);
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
    // The correction is kept, and later stamps follow the re-stamped ones.
    EXPECT_EQ(store->Meta(LocalStore::ClockOffsetKey), QString::number(server - now));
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

TEST_F(ClockCorrectionTest, AClockMadeAgainKeepsTheCorrectionAndStartsAboveTheJournal)
{
    // A fresh store: no correction, and the first stamp is the wall time.
    EXPECT_EQ(store->NewClock()->Offset(), 0);
    EXPECT_FALSE(store->GreatestOwnStamp(false).has_value());

    const Operation taken = Own(u"t1"_qs, u"taken"_qs, server + 100'000);
    const Operation ahead = Own(u"t1"_qs, u"ahead"_qs, now);
    const Operation foreign = MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"x\""_qs,
                                     Stamp(now + 86'400'000, 0, u"0ther0device"_qs), u"0ther0device"_qs);
    ASSERT_EQ(store->AppendLocalBatch({taken, ahead}), 2);
    store->Acknowledge({taken.OpId});
    store->ApplyRemotePage({foreign}, 1);
    // Only this device's stamps count, and acknowledgedOnly leaves the pending ones out.
    EXPECT_EQ(store->GreatestOwnStamp(false), ahead.Hlc);
    EXPECT_EQ(store->GreatestOwnStamp(true), taken.Hlc);

    DeviceClock clock(device, time);
    const auto pairs = store->RestampAhead(clock, server, Skew, {ahead.OpId});
    ASSERT_EQ(pairs.size(), 1);
    store->Dispose();
    store.reset();

    // After a restart, with the wall clock still ten minutes ahead: the kept correction applies.
    store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    const auto again = store->NewClock();
    EXPECT_EQ(again->Offset(), server - now);
    EXPECT_EQ(again->Now(), server);
    const QString next = again->Next();
    EXPECT_LT(QString::compare(pairs[0].second.Hlc, next), 0);
    EXPECT_LE(Ms(next) - server, Skew);

    // The wall clock set back an hour before the next start: still above every stamp of the journal.
    time->SetUtcNow(time->UtcNow().AddTicks(-3'600'000LL * 10'000));
    const auto behind = store->NewClock();
    const QString first = behind->Stamp(u"todo"_qs, u"t1"_qs, u"notes"_qs, u"\"after restart\""_qs).Hlc;
    EXPECT_LT(QString::compare(pairs[0].second.Hlc, first), 0);
    // The store's own clock is made the same way.
    EXPECT_EQ(store->Clock()->Offset(), server - now);
}
