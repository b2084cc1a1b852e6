// Local writes and re-stamps after the device clock was realigned back over stamps it issued: no
// write is dropped, and no op id stands for two different operations.

#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QSet>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::AppLog;
using Quillmere::Foundation::ILogger;
using Quillmere::Foundation::NullLogger;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::CapturingLogger;

namespace {

const LocalActionTag UserTag{LocalActionKind::User, std::nullopt};

QString Json(const QString& text)
{
    return u'"' + text + u'"';
}

class RealignedWriteTest : public ::testing::Test {
protected:
    RealignedWriteTest()
    {
        AppLog::Install([log = storeLog](const QString& category) -> std::shared_ptr<ILogger> {
            if (category == u"Store")
                return log;
            return NullLogger::Instance();
        });
    }
    ~RealignedWriteTest() override { AppLog::Uninstall(); }

    void SetTitle(const QString& todo, const QString& title)
    {
        LocalActions::WriteLocalAction(store.get(), clock.get(),
                                       {LocalField{u"todo"_qs, todo, u"title"_qs, Json(title)}}, UserTag);
    }
    // Realigns to the clock's own time with no floor (the server holds none of its stamps): it
    // forgets every stamp it issued, so it starts over within the millisecond the fake time stands
    // still in.
    void RealignBack() { clock->Realign(clock->Now(), std::nullopt, {}); }

    QString Title(const QString& id)
    {
        const auto titles =
            store->Query<QString>(u"SELECT title FROM todos WHERE id = $id"_qs,
                                  [](const SqliteStatement& r) { return r.Text(0); }, {{u"$id"_qs, id}});
        return titles.isEmpty() ? u"<none>"_qs : titles.front();
    }
    QList<Operation> Journal()
    {
        QList<Operation> operations;
        for (const auto& entry : store->ReadJournalPage(0, 1000))
            operations.append(entry.Operation);
        return operations;
    }
    QStringList Registers()
    {
        return store->Query<QString>(u"SELECT entity_id || field || hlc || value FROM field_versions ORDER BY 1"_qs,
                                     [](const SqliteStatement& r) { return r.Text(0); });
    }
    int Reissues() const
    {
        int count = 0;
        for (const auto& event : storeLog->events)
            count += event.EventName == u"StampReissued" ? 1 : 0;
        return count;
    }

    std::shared_ptr<CapturingLogger> storeLog = std::make_shared<CapturingLogger>();
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>(store->DeviceId(), time);
};

} // namespace

TEST_F(RealignedWriteTest, LocalActionsAfterRealigningBackKeepEveryWrite)
{
    QStringList written;
    for (int i = 0; i < 8; ++i) {
        SetTitle(u"a"_qs, u"a%1"_qs.arg(i));
        written.append(u"a%1"_qs.arg(i));
    }
    // Each realignment makes the clock issue stamps it issued already, with the same field.
    for (int round = 0; round < 2; ++round) {
        RealignBack();
        for (int i = 0; i < 5; ++i) {
            const QString title = u"b%1-%2"_qs.arg(round).arg(i);
            SetTitle(u"b"_qs, title);
            written.append(title);
        }
    }

    const QList<Operation> journal = Journal();
    ASSERT_EQ(journal.size(), written.size());
    QSet<QString> ids;
    QStringList values;
    for (const Operation& operation : journal) {
        ids.insert(operation.OpId);
        values.append(operation.Value);
        EXPECT_EQ(operation.OpId, operation.Hlc + u":title"_qs);
    }
    EXPECT_EQ(ids.size(), journal.size());
    QStringList expected;
    for (const QString& title : written)
        expected.append(Json(title));
    EXPECT_EQ(values, expected);
    // The latest write of each to-do wins: the later writes of b followed the stamps they had to skip.
    EXPECT_EQ(Title(u"a"_qs), u"a7"_qs);
    EXPECT_EQ(Title(u"b"_qs), u"b1-4"_qs);
    EXPECT_EQ(store->PendingCount(), written.size());
    // One warning per realignment, however many writes it took.
    EXPECT_EQ(Reissues(), 2);
}

TEST_F(RealignedWriteTest, ABatchStampedBeforeItsWriteKeepsItsOrder)
{
    store->UseClock(clock);
    const std::int64_t now = clock->Now();
    store->AppendLocal(clock->Stamp(u"todo"_qs, u"a"_qs, u"title"_qs, Json(u"a"_qs))); // (now, 0):title
    store->AppendLocal(clock->Stamp(u"todo"_qs, u"a"_qs, u"notes"_qs, Json(u"n"_qs))); // (now, 1):notes
    RealignBack();
    const Operation first = clock->Stamp(u"todo"_qs, u"c"_qs, u"title"_qs, Json(u"c1"_qs));  // taken
    const Operation second = clock->Stamp(u"todo"_qs, u"c"_qs, u"title"_qs, Json(u"c2"_qs)); // free
    ASSERT_EQ(first.Hlc, HlcStamp::Format(now, 0, store->DeviceId()));
    ASSERT_EQ(second.Hlc, HlcStamp::Format(now, 1, store->DeviceId()));

    EXPECT_EQ(store->AppendLocalBatch({first, second}), 2);
    const QList<Operation> journal = Journal();
    ASSERT_EQ(journal.size(), 4);
    EXPECT_EQ(journal[2].Value, Json(u"c1"_qs));
    EXPECT_EQ(journal[3].Value, Json(u"c2"_qs));
    EXPECT_LT(QString::compare(journal[1].Hlc, journal[2].Hlc), 0);
    EXPECT_LT(QString::compare(journal[2].Hlc, journal[3].Hlc), 0);
    EXPECT_EQ(Title(u"c"_qs), u"c2"_qs);
    EXPECT_EQ(Title(u"a"_qs), u"a"_qs);

    // The same operation again is still journaled once.
    EXPECT_FALSE(store->AppendLocal(journal[3]));
    EXPECT_EQ(store->JournalLength(), 4);
}

TEST_F(RealignedWriteTest, RestampNeverHitsATakenOpId)
{
    store->UseClock(clock);
    const QString device = store->DeviceId();
    const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
    const Operation a = clock->Stamp(u"todo"_qs, u"t1"_qs, u"title"_qs, Json(u"a"_qs)); // (now, 0)
    store->AppendLocalBatch({a});
    store->Acknowledge({a.OpId});
    time->Advance(std::chrono::minutes(10));
    const Operation b = clock->Stamp(u"todo"_qs, u"t2"_qs, u"title"_qs, Json(u"b"_qs));
    const Operation c = clock->Stamp(u"todo"_qs, u"t3"_qs, u"title"_qs, Json(u"c"_qs));
    store->AppendLocalBatch({b, c});
    // A faulty client's edit, pulled, whose op id has the shape of the stamp right above a of this
    // device and field: the one the re-stamp gives b first.
    Operation shaped =
        Quillmere::Testing::MakeOp(u"todo"_qs, u"t9"_qs, u"title"_qs, Json(u"shaped"_qs),
                                   Quillmere::Testing::Stamp(now - 5'000, 0, u"0ther0device"_qs), u"0ther0device"_qs);
    shaped.OpId = Quillmere::Testing::Stamp(now, 1, device) + u":title"_qs;
    store->ApplyRemotePage({shaped}, 1);

    // The server, an hour behind, refuses b: b and c move down right above a.
    const auto pairs = store->RestampAhead(*clock, now + 600'000 - 3'600'000, 300'000, {b.OpId});
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].first, b);
    EXPECT_EQ(pairs[1].first, c);
    EXPECT_NE(pairs[0].second.OpId, shaped.OpId);
    EXPECT_EQ(HlcStamp::Parse(pairs[0].second.Hlc).Milliseconds, now);

    const QList<Operation> pending = store->PendingOperations(10);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].EntityId, u"t2"_qs);
    EXPECT_EQ(pending[1].EntityId, u"t3"_qs);
    EXPECT_LT(QString::compare(a.Hlc, pending[0].Hlc), 0);
    EXPECT_LT(QString::compare(pending[0].Hlc, pending[1].Hlc), 0);
    const QList<Operation> journal = Journal();
    ASSERT_EQ(journal.size(), 4);
    EXPECT_EQ(journal[0], a);
    // Four rows under four op ids, the shaped one's kept by the row it belongs to.
    const QStringList ids = store->Query<QString>(u"SELECT op_id FROM journal ORDER BY seq"_qs,
                                                  [](const SqliteStatement& r) { return r.Text(0); });
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 4);
    EXPECT_EQ(ids.value(3), shaped.OpId);
    EXPECT_EQ(Title(u"t1"_qs), u"a"_qs);
    EXPECT_EQ(Title(u"t2"_qs), u"b"_qs);
    EXPECT_EQ(Title(u"t3"_qs), u"c"_qs);
    EXPECT_EQ(Title(u"t9"_qs), u"shaped"_qs);
    const QStringList registers = Registers();
    store->RebuildProjection();
    EXPECT_EQ(Registers(), registers);
    EXPECT_EQ(Reissues(), 1);
}

TEST_F(RealignedWriteTest, AnOpIdTakenByOtherContentGetsALaterStampOfTheStoresClock)
{
    int changes = 0;
    store->Changed().Subscribe([&] { ++changes; });
    const QString device = store->DeviceId();
    const Operation first = Quillmere::Testing::MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, Json(u"Buy milk"_qs),
                                                       Quillmere::Testing::Stamp(10, 0, device), device);
    EXPECT_TRUE(store->AppendLocal(first));
    Operation other = first;
    other.Value = Json(u"other"_qs);
    EXPECT_TRUE(store->AppendLocal(other));
    EXPECT_EQ(changes, 2);

    const QList<Operation> journal = Journal();
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(journal[0], first);
    EXPECT_EQ(journal[1].Value, other.Value);
    EXPECT_EQ(journal[1].Device, device);
    EXPECT_NE(journal[1].OpId, first.OpId);
    EXPECT_LT(QString::compare(first.Hlc, journal[1].Hlc), 0);
    EXPECT_EQ(Title(u"t1"_qs), u"other"_qs);
    // The store made its own clock for it, which now continues after that stamp.
    EXPECT_LT(QString::compare(journal[1].Hlc, store->Clock()->Next()), 0);
}

TEST_F(RealignedWriteTest, AClockOfAnotherDeviceIsRefused)
{
    EXPECT_THROW(store->UseClock(std::make_shared<DeviceClock>(u"000000000abc"_qs, time)),
                 Quillmere::Foundation::ArgumentException);
    EXPECT_THROW(store->UseClock(nullptr), Quillmere::Foundation::ArgumentNullException);
    store->UseClock(clock);
    EXPECT_EQ(store->Clock(), clock);
}
