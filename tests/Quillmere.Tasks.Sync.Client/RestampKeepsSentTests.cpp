// Which pending rows a re-stamp after a clock_ahead refusal moves: what the server named, and rows
// never sent that the server's rule refuses, with every row after them; never a row of the refused
// batch the server did not name (it lies within the rule, and may be held there already, its
// answer lost), nor a row before one. In every case this device's edits keep their journal order in
// their stamps, counting every stamp an edit has had that the server may hold.

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <tuple>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

constexpr std::int64_t Skew = 300'000;

auto Position(const QString& stamp)
{
    const auto parts = HlcStamp::Parse(stamp);
    return std::tuple(parts.Milliseconds, parts.Counter);
}

// One pending row of this device: its stamp, whether it went to the server (in the refused batch,
// or unanswered before), whether the refusal named it, whether it is set aside for push.
struct Row {
    std::int64_t Ms = 0;
    int Counter = 0;
    bool Sent = false;
    bool Named = false;
    bool SetAside = false;
    bool Moves = false; // expected
};

struct Case {
    const char* Name;
    // The greatest stamp this device has seen the server hold (another device's, pulled), as an
    // offset from the server's time and a counter.
    std::int64_t SeenMs;
    int SeenCounter;
    QList<Row> Rows; // Ms as offsets from the server's time
};

} // namespace

TEST(RestampKeepsSentTest, OnlyNamedRowsAndUnsentRowsPastTheRuleMoveAndEditsKeepTheirOrder)
{
    constexpr std::int64_t Far = 580'000; // past the tolerance
    const Case cases[] = {
        // v1 went with the refused batch (the server took it earlier, the answer lost) far past the
        // server's time and past what the device has seen; only v2 was named.
        {"a row of the refused batch that was not named stays",
         100,
         0,
         {{Far, 0, true, false, false, false}, {Far + 20'000, 0, true, true, false, true}}},
        // Another device's stamp at the top of a held millisecond's counter, pulled: the rows that
        // follow it lie one and two steps past it, which the server takes; only the named one moves.
        {"rows following a greatest stamp at the counter's top stay",
         Far,
         HlcStamp::MaxCounter,
         {{Far + 1, 0, false, false, false, false},
          {Far + 1, 1, false, false, false, false},
          {Far + 1, 5'000, true, true, false, true}}},
        // Exactly 1000 steps plus the row's place past the greatest seen stays; one step more moves,
        // with every row after it; a row set aside takes no place.
        {"unsent rows within the rule by their places stay, the first past it moves",
         Far,
         0,
         {{Far, 1'000, false, false, false, false},
          {Far, 1'001, false, false, false, false},
          {Far, 1'002, false, false, true, false},
          {Far, 1'003, false, false, false, true},
          {Far, 1'004, false, false, false, true},
          {Far + 9'000, 0, true, true, false, true}}},
        {"an unsent row past the rule after the batch's kept rows moves",
         100,
         0,
         {{100'000, 0, true, false, false, false},
          {Far, 0, false, false, false, true},
          {Far + 1'000, 0, true, true, false, true}}},
        {"unsent rows within the tolerance stay",
         100,
         0,
         {{200'000, 0, false, false, false, false},
          {250'000, 0, true, false, false, false},
          {260'000, 0, false, false, false, false},
          {Far, 0, true, true, false, true}}},
        // An unsent row the rule refuses before a row of the batch the server did not name: moving
        // it would lift it above that row, which stays.
        {"a row before an unnamed row of the batch stays",
         100,
         0,
         {{Far, 0, false, false, false, false},
          {Far + 1, 0, true, false, false, false},
          {Far + 2, 0, true, true, false, true}}},
        // A server naming a row before one it did not name: the later one moves too, above the copy
        // of itself the server may hold.
        {"a row the server may hold after a named one moves above its own stamp",
         100,
         0,
         {{Far, 0, true, true, false, true}, {Far + 5'000, 0, true, false, false, true}}},
        {"nothing seen: named rows move, unnamed sent rows stay",
         0,
         -1,
         {{Far, 0, true, false, false, false}, {Far + 1, 0, true, true, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Quillmere::Testing::TempFolder folder;
        auto time = Quillmere::Testing::MakeFakeTime();
        auto store = Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), time);
        const QString device = store->DeviceId();
        // The device's clock runs ten minutes ahead of the server.
        const std::int64_t now = time->UtcNow().ToUnixMilliseconds();
        const std::int64_t server = now - 600'000;
        std::optional<QString> seen;
        if (c.SeenCounter >= 0) {
            const QString other = u"0ther0device"_qs;
            const Operation pulled = MakeOp(u"todo"_qs, u"elsewhere"_qs, u"notes"_qs, u"\"other\""_qs,
                                            Stamp(server + c.SeenMs, c.SeenCounter, other), other);
            store->ApplyRemotePage({pulled}, 1);
            seen = pulled.Hlc;
        }
        QList<Operation> rows;
        QStringList named;
        QStringList sent;
        QList<SetAsideOperation> setAside;
        int i = 0;
        for (const Row& row : c.Rows) {
            const Operation op = MakeOp(u"todo"_qs, u"p1"_qs, u"notes"_qs, u"\"edit %1\""_qs.arg(++i),
                                        Stamp(server + row.Ms, row.Counter, device), device);
            rows.append(op);
            if (row.Sent)
                sent.append(op.OpId);
            if (row.Named)
                named.append(op.OpId);
            if (row.SetAside)
                setAside.append(SetAsideOperation{SetAsideDirection::Push, std::nullopt, op, u"too large"_qs, {}});
        }
        ASSERT_EQ(store->AppendLocalBatch(rows), rows.size());
        if (!setAside.isEmpty())
            store->SetAside(setAside);

        DeviceClock clock(device, time);
        const auto pairs = store->RestampAhead(clock, server, Skew, named, sent);

        // The rows that moved, and only those (a row may move to the stamp it had, when that is
        // the next one above the rows kept).
        QList<Operation> after;
        for (const auto& entry : store->ReadJournalPage(0, 1000))
            if (entry.Pending && entry.Operation.Device == device)
                after.append(entry.Operation);
        ASSERT_EQ(after.size(), rows.size());
        QList<Operation> moved;
        for (qsizetype k = 0; k < rows.size(); ++k) {
            if (!c.Rows[k].Moves)
                EXPECT_EQ(after[k], rows[k]) << "row " << k;
            EXPECT_EQ(after[k].Value, rows[k].Value) << "row " << k;
            if (c.Rows[k].Moves)
                moved.append(rows[k]);
        }
        QList<Operation> movedFrom;
        for (const auto& pair : pairs)
            movedFrom.append(pair.first);
        EXPECT_EQ(movedFrom, moved);

        // Every stamp a row may have on the server: its stamp now, and its old one when the server
        // may hold that (sent, not named). No later edit lies below any of an earlier edit's.
        const auto mayHold = [&](qsizetype k) {
            QList<QString> stamps{after[k].Hlc};
            if (c.Rows[k].Sent && !c.Rows[k].Named)
                stamps.append(rows[k].Hlc);
            return stamps;
        };
        for (qsizetype later = 0; later < rows.size(); ++later)
            for (qsizetype earlier = 0; earlier < later; ++earlier)
                for (const QString& stamp : mayHold(earlier))
                    EXPECT_GT(Position(after[later].Hlc), Position(stamp)) << "row " << later << " below row " << earlier;
        // None ends below a copy of itself the server may hold.
        for (qsizetype k = 0; k < rows.size(); ++k)
            for (const QString& stamp : mayHold(k))
                EXPECT_GE(Position(after[k].Hlc), Position(stamp)) << "row " << k;
        // The re-stamped rows start above the kept rows and the greatest stamp seen, and the clock
        // goes on above all of them.
        for (qsizetype k = 0; k < rows.size(); ++k) {
            if (!c.Rows[k].Moves)
                continue;
            if (seen)
                EXPECT_GT(Position(after[k].Hlc), Position(*seen)) << "row " << k;
            for (qsizetype kept = 0; kept < rows.size(); ++kept)
                if (!c.Rows[kept].Moves)
                    EXPECT_GT(Position(after[k].Hlc), Position(rows[kept].Hlc)) << "row " << k;
        }
        const QString next = clock.Next();
        for (const Operation& row : after)
            EXPECT_GT(Position(next), Position(row.Hlc));
        // The last edit is still p1's notes.
        EXPECT_EQ(store->FieldValue(u"todo"_qs, u"p1"_qs, u"notes"_qs), rows.last().Value);
    }
}
