/*
 * Runs journal compaction against a store in a temporary folder, with a fake clock that moves only
 * when a test advances it. Operations enter the journal either as acknowledged pages from a remote
 * device or as pending local edits, and a compaction then removes acknowledged rows that a later
 * stamp on the same field has beaten, once they are old enough. The first tests call the store
 * directly and compare its report and the rows left over. The later ones drive the compactor,
 * which decides when a pass is due and runs it in the background, so those tests wait on
 * conditions instead of assuming timing.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionReport.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactor.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Foundation::FormatException;
using Quillmere::Foundation::ILogger;
using Quillmere::Foundation::LogEvent;
using Quillmere::Foundation::ObjectDisposedException;
using Quillmere::Foundation::SqliteConnection;
using Quillmere::Foundation::SqliteStatement;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

// The compactor can log from its own thread while the test polls Events(), so both sides take the
// lock. Events() hands back a copy, which the test can read after the lock is released.
class SafeLogger final : public ILogger {
public:
    void Log(const LogEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }
    QList<LogEvent> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QList<LogEvent> m_events;
};

// Polls in real time on the steady clock, so a fake clock that stands still cannot hang it. The
// condition is tested before the limit, so one that already holds succeeds at once, and false
// means it stayed unmet for the whole limit.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

constexpr auto Day = std::chrono::hours(24);

class CompactionTest : public ::testing::Test {
protected:
    // Two calls with the same id and field compete, and the larger ms wins; counter separates
    // stamps that share a millisecond. The value is derived from ms, so 2000 gives the JSON string
    // "v2000" and a test can tell from it which operation won. An empty opId keeps the one MakeOp
    // assigned.
    static Operation Remote(const QString& id, const QString& field, qint64 ms, int counter = 0,
                            const QString& opId = {})
    {
        Operation op = MakeOp(u"todo"_qs, id, field, u"\"v%1\""_qs.arg(ms), Stamp(ms, counter, u"remote000001"_qs),
                              u"remote000001"_qs);
        if (!opId.isEmpty())
            op.OpId = opId;
        return op;
    }
    // The cursor is raised before use, so each page arrives with a higher one than the page
    // before.
    void Acked(const QList<Operation>& operations) { store->ApplyRemotePage(operations, ++cursor); }
    void Pending(const Operation& operation) { store->AppendLocal(operation); }
    QStringList Remaining()
    {
        QStringList ids;
        for (const auto& entry : store->ReadJournalPage(0, 100000))
            ids.append(entry.Operation.OpId);
        return ids;
    }
    // Every row gets its own id, so none supersedes another and compaction finds nothing to
    // delete: the journal simply grows. Callers move from onwards to keep ids distinct between
    // calls.
    void Fill(int rows, int from = 0)
    {
        QList<Operation> operations;
        for (int i = 0; i < rows; ++i)
            operations.append(Remote(u"bulk%1"_qs.arg(from + i), u"title"_qs, 1000, from + i));
        Acked(operations);
    }

    // Members are destroyed in reverse order, so the fixture lets go of the store before the
    // folder that holds its database is removed. The clock must also stay ahead of the store,
    // whose initializer uses it.
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = Quillmere::Testing::MakeFakeTime();
    std::shared_ptr<LocalStore> store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
    std::int64_t cursor = 0;
};

TEST_F(CompactionTest, OldAcknowledgedLosersGoWinnersStay)
{
    const Operation older = Remote(u"t1"_qs, u"title"_qs, 1000);
    const Operation newer = Remote(u"t1"_qs, u"title"_qs, 2000);
    const Operation other = Remote(u"t1"_qs, u"notes"_qs, 1500);
    // Journal order differs from stamp order: the winner came first.
    Acked({newer, other, older});
    time->Advance(91 * Day);
    int changes = 0;
    store->Changed().Subscribe([&] { ++changes; });
    // Three rows in the journal, one superseded, one deleted. The notes row competes with nobody
    // because it belongs to another field.
    EXPECT_EQ(store->CompactJournal(90 * Day), (JournalCompactionReport{3, 1, 1}));
    EXPECT_EQ(Remaining(), (QStringList{newer.OpId, other.OpId}));
    // Compaction drops history but alters no visible value, so subscribers must not be notified.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t1"_qs, u"title"_qs), u"\"v2000\""_qs);
    const auto last = store->LastJournalCompaction();
    ASSERT_TRUE(last.has_value());
    // The recorded length is the one after the pass: 3 rows minus 1 deleted.
    EXPECT_EQ(last->first, 2);
    EXPECT_EQ(last->second.Utc, time->UtcNow());
}

TEST_F(CompactionTest, PendingRowsAndPendingWinnersProtectLosers)
{
    const QString device = store->DeviceId();
    // Loser acknowledged, winner pending.
    Acked({Remote(u"t1"_qs, u"title"_qs, 1000)});
    Pending(MakeOp(u"todo"_qs, u"t1"_qs, u"title"_qs, u"\"mine\""_qs, Stamp(5000, 0, device), device));
    // Loser pending, winner acknowledged.
    Pending(MakeOp(u"todo"_qs, u"t2"_qs, u"title"_qs, u"\"mine\""_qs, Stamp(1000, 0, device), device));
    Acked({Remote(u"t2"_qs, u"title"_qs, 6000)});
    time->Advance(91 * Day);
    // Both losers are counted as superseded but neither goes: t1's loser is acknowledged while its
    // winner is still pending, and t2's loser is itself pending.
    EXPECT_EQ(store->CompactJournal(90 * Day), (JournalCompactionReport{4, 2, 0}));
    EXPECT_EQ(store->JournalLength(), 4);
}

TEST_F(CompactionTest, RetentionIsStrict)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds age;
        std::chrono::milliseconds retention;
        int deleted;
    };
    // Age has to exceed the retention, not just reach it. It runs from the moment the rows were
    // applied, not from their stamps: the last case keeps its loser although the stamps are the
    // same as in the first case and the clock has moved on by months since.
    const Case cases[] = {
        {"89 days, kept", 89 * Day, 90 * Day, 0},
        {"exactly 90 days, kept", 90 * Day, 90 * Day, 0},
        {"90 days and 1 ms, deleted", 90 * Day + 1ms, 90 * Day, 1},
        {"zero retention", 1ms, 0ms, 1},
        {"zero retention, same instant", 0ms, 0ms, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = u"r%1"_qs.arg(++n);
        Acked({Remote(id, u"title"_qs, 1000), Remote(id, u"title"_qs, 2000)});
        time->Advance(c.age);
        const JournalCompactionReport report = store->CompactJournal(c.retention);
        EXPECT_EQ(report.Deleted, c.deleted);
        EXPECT_EQ(store->JournalLength(), 2 - c.deleted);
        // The next case starts from an empty journal.
        store->WriteLocalData([](SqliteConnection& db) { db.Execute(u"DELETE FROM journal"_qs); });
    }
}

TEST_F(CompactionTest, EqualStampsLoseInJournalOrder)
{
    const Operation first = Remote(u"t1"_qs, u"title"_qs, 1000, 0, u"op-first"_qs);
    Operation second = Remote(u"t1"_qs, u"title"_qs, 1000, 0, u"op-second"_qs);
    // Stamp and value are identical here, so the explicit operation ids are what shows that the
    // row journalled first counts as the winner.
    Acked({first, second});
    time->Advance(91 * Day);
    EXPECT_EQ(store->CompactJournal(90 * Day), (JournalCompactionReport{2, 1, 1}));
    EXPECT_EQ(Remaining(), QStringList{u"op-first"_qs});
}

// The update hook raises sinceCommit, and the commit hook moves it into perCommit and resets it,
// giving one number for each transaction that deleted journal rows.
struct DeleteCounter {
    int sinceCommit = 0;
    QList<int> perCommit;
};

TEST_F(CompactionTest, DeletesInChunksOfTwoHundred)
{
    QList<Operation> operations;
    for (int i = 0; i < 450; ++i) {
        operations.append(Remote(u"c%1"_qs.arg(i), u"title"_qs, 1000, i));
        operations.append(Remote(u"c%1"_qs.arg(i), u"title"_qs, 2000, i));
    }
    Acked(operations);
    time->Advance(91 * Day);

    DeleteCounter counter;
    sqlite3* handle = nullptr;
    // The write itself does nothing; the call serves to get hold of the store's connection. SQLite
    // hooks belong to one connection, so they have to sit on the one that compaction deletes
    // through.
    store->WriteLocalData([&](SqliteConnection&) {}, [&](SqliteConnection& db) {
        handle = db.Handle();
        return true;
    });
    ASSERT_NE(handle, nullptr);
    sqlite3_update_hook(
        handle,
        [](void* data, int op, const char*, const char* table, sqlite3_int64) {
            if (op == SQLITE_DELETE && qstrcmp(table, "journal") == 0)
                ++static_cast<DeleteCounter*>(data)->sinceCommit;
        },
        &counter);
    sqlite3_commit_hook(
        handle,
        [](void* data) {
            auto* c = static_cast<DeleteCounter*>(data);
            // Commits without journal deletes, such as one that only writes metadata, are left out
            // so that they add no zeros to the list.
            if (c->sinceCommit > 0)
                c->perCommit.append(c->sinceCommit);
            c->sinceCommit = 0;
            // Zero lets the commit proceed; any other value would make SQLite roll it back.
            return 0;
        },
        &counter);
    const JournalCompactionReport report = store->CompactJournal(90 * Day);
    // Both hooks hold a pointer to the local counter, so they are removed before it goes out of
    // scope while the store lives on.
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    EXPECT_EQ(report, (JournalCompactionReport{900, 450, 450}));
    // 450 losers take two full chunks of 200 and a rest of 50, each in its own transaction.
    EXPECT_EQ(counter.perCommit, (QList<int>{200, 200, 50}));
    EXPECT_EQ(store->JournalLength(), 450);
    EXPECT_EQ(store->Meta(u"journal_compacted_length"_qs), u"450"_qs);
}

TEST_F(CompactionTest, NegativeRetentionFails)
{
    try {
        // Zero is a valid retention, as RetentionIsStrict shows; the first value below it is
        // refused.
        store->CompactJournal(-1ms);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), u"retention.Ticks"_qs);
    }
}

TEST_F(CompactionTest, MalformedMetaValuesFail)
{
    store->SetMeta(u"journal_compacted_at"_qs, u"2024-05-01T12:00:00.0000000+00:00"_qs);
    // A time without a length counts as no recorded compaction, not as an error.
    EXPECT_FALSE(store->LastJournalCompaction().has_value());
    store->SetMeta(u"journal_compacted_length"_qs, u" 12 "_qs);
    // Surrounding spaces are tolerated, while trailing letters are not.
    EXPECT_EQ(store->LastJournalCompaction()->first, 12);
    store->SetMeta(u"journal_compacted_length"_qs, u"12x"_qs);
    EXPECT_THROW_MESSAGE(store->LastJournalCompaction(), FormatException,
                         u"The input string '12x' was not in a correct format."_qs);
    // Twenty digits exceed the Int64 maximum of 9223372036854775807, which is reported differently
    // from text that is no number.
    store->SetMeta(u"journal_compacted_length"_qs, u"99999999999999999999"_qs);
    EXPECT_THROW_MESSAGE(store->LastJournalCompaction(), FormatException,
                         u"Value was either too large or too small for an Int64."_qs);
    // The length is made valid again so that the failure can only come from the time.
    store->SetMeta(u"journal_compacted_length"_qs, u"1"_qs);
    store->SetMeta(u"journal_compacted_at"_qs, u"yesterday"_qs);
    EXPECT_THROW_MESSAGE(store->LastJournalCompaction(), FormatException,
                         u"String 'yesterday' was not recognized as a valid DateTime."_qs);
}

TEST_F(CompactionTest, DueByGrowthOrAge)
{
    JournalCompactor compactor(store, std::nullopt, time);
    // With default options a pass is due at 5000 new rows: 4999 are not enough, one more is.
    Fill(4999);
    EXPECT_FALSE(compactor.IsDue());
    Fill(1, 4999);
    EXPECT_TRUE(compactor.IsDue());
    // Nothing is deleted, but the length 5000 is recorded and growth counts from there. The next
    // 4999 rows stay below the threshold, so the later change to due comes from age alone, at
    // exactly one day.
    store->CompactJournal(90 * Day);
    EXPECT_FALSE(compactor.IsDue());
    Fill(4999, 5000);
    time->Advance(Day - 1ms);
    EXPECT_FALSE(compactor.IsDue());
    time->Advance(1ms);
    EXPECT_TRUE(compactor.IsDue());
    store->CompactJournal(90 * Day);
    Fill(5000, 10000);
    EXPECT_TRUE(compactor.IsDue());
}

TEST_F(CompactionTest, LoopCompactsWhenDueAndLogs)
{
    auto logger = std::make_shared<SafeLogger>();
    JournalCompactionOptions options;
    options.GrowthThreshold = 2;
    Acked({Remote(u"t1"_qs, u"title"_qs, 1000), Remote(u"t1"_qs, u"title"_qs, 2000)});
    auto writer = std::make_shared<StoreWriter>(store);
    options.Writer = writer;
    time->Advance(91 * Day);
    JournalCompactor compactor(store, options, time, logger);
    compactor.Start();
    compactor.Start(); // once only
    // The loop must be sitting in its delay before the clock moves, or the advance could pass
    // unnoticed. A count of one also shows that the second Start added no second loop.
    ASSERT_TRUE(WaitFor([&] { return time->WaitingDelays() == 1; }));
    EXPECT_TRUE(logger->Events().isEmpty()); // the first check comes one interval after Start
    time->Advance(10min);
    ASSERT_TRUE(WaitFor([&] { return !logger->Events().isEmpty(); }));
    const LogEvent event = logger->Events().front();
    EXPECT_EQ(event.EventName, u"JournalCompacted"_qs);
    EXPECT_EQ(event.Values, (QVariantList{2, 1}));
    EXPECT_EQ(store->JournalLength(), 1);
    // Stopping only once the loop is back in its delay proves that stopping ends a waiting loop,
    // and that one check logged one event.
    ASSERT_TRUE(WaitFor([&] { return time->WaitingDelays() == 1; }));
    QFuture<void> stopped = compactor.StopAsync();
    stopped.waitForFinished();
    EXPECT_TRUE(stopped.isFinished());
    EXPECT_EQ(logger->Events().size(), 1);
    // The loop was given this writer, so it is disposed only after the loop has stopped.
    writer->Dispose();
}

TEST_F(CompactionTest, StartAndStopEdges)
{
    {
        JournalCompactor compactor(store, std::nullopt, time);
        EXPECT_TRUE(compactor.StopAsync().isFinished()); // never started
    }
    {
        JournalCompactionOptions options;
        options.Enabled = false;
        JournalCompactor compactor(store, options, time);
        compactor.Start();
        EXPECT_TRUE(compactor.StopAsync().isFinished());
        EXPECT_EQ(time->WaitingDelays(), 0);
    }
    {
        JournalCompactionOptions options;
        // At a threshold of zero even an empty journal is due, so the missing compaction record
        // below means that no pass ran.
        options.GrowthThreshold = 0;
        JournalCompactor compactor(store, options, time);
        compactor.Dispose();
        compactor.Start();
        QFuture<void> stopped = compactor.StopAsync();
        // Start on a disposed compactor does not throw; the error surfaces through the future that
        // StopAsync returns.
        EXPECT_THROW(stopped.waitForFinished(), ObjectDisposedException);
        EXPECT_FALSE(store->LastJournalCompaction().has_value());
    }
    try {
        JournalCompactor missing(nullptr);
        ADD_FAILURE();
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"store"_qs);
    }
}

TEST_F(CompactionTest, RunOnceWithoutWriterUsesAPoolThread)
{
    Acked({Remote(u"t1"_qs, u"title"_qs, 1000), Remote(u"t1"_qs, u"title"_qs, 2000)});
    time->Advance(91 * Day);
    JournalCompactor compactor(store, std::nullopt, time);
    // Without options there is no writer to run the pass on. result() blocks until the pass has
    // ended, so the report is complete when compared.
    EXPECT_EQ(compactor.RunOnceAsync().result(), (JournalCompactionReport{2, 1, 1}));
}

} // namespace
