// Which pending rows a re-stamp after a clock_ahead refusal moves: what the server named, and rows
// never sent that the server's rule refuses, with every row after them; never a row of the refused
// batch the server did not name (it lies within the rule, and may be held there already, its
// answer lost), nor a row before one. A row whose upload got no answer counts as one the server
// may hold at or below the greatest stamp the refusal states the account held (without one stated:
// the greatest this device has seen), and as one never sent above it. In every case this device's
// edits keep their journal order in their stamps, counting every stamp an edit has had that the
// server may hold.

#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <tuple>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::StampPosition;
using Quillmere::Testing::MakeOp;
using Quillmere::Testing::Stamp;

namespace {

constexpr std::int64_t Skew = 300'000;

auto Position(const QString& stamp)
{
    const auto parts = HlcStamp::Parse(stamp);
    return std::tuple(parts.Milliseconds, parts.Counter);
}

// One pending row of this device: its stamp, whether it went with the refused batch, whether the
// refusal named it, whether it is set aside for push, and whether an earlier upload of it got no
// answer.
struct Row {
    std::int64_t Ms = 0;
    int Counter = 0;
    bool Batch = false;
    bool Named = false;
    bool SetAside = false;
    bool Moves = false; // expected
    bool Unanswered = false;
};

// What the refusal stated of the account's stamps.
enum class Stated { Nothing, NoneHeld, Greatest };

struct Case {
    const char* Name;
    // The greatest stamp this device has seen the server hold (another device's, pulled), as an
    // offset from the server's time and a counter; a negative counter: none.
    std::int64_t SeenMs;
    int SeenCounter;
    QList<Row> Rows; // Ms as offsets from the server's time
    Stated States = Stated::Nothing;
    // The greatest stamp the refusal states, as an offset from the server's time and a counter.
    std::int64_t GreatestMs = 0;
    int GreatestCounter = 0;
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
        // A long note whose upload kept breaking (held back, never on the server), past the rule,
        // then a short edit the server named: the greatest stated lies below the note, which moves
        // as a row never sent would, and the edit after it with it.
        {"a row whose answer never came above the greatest stated moves",
         100,
         0,
         {{Far, 0, false, false, false, true, true}, {Far + 20'000, 0, true, true, false, true}},
         Stated::Greatest,
         100,
         0},
        // The same row taken with its answer lost: the greatest stated is that row's own stamp, or
        // another device's above it that this device has not seen; the row keeps its stamp.
        {"a row whose answer never came at the greatest stated stays",
         100,
         0,
         {{Far, 0, false, false, false, false, true}, {Far + 20'000, 0, true, true, false, true}},
         Stated::Greatest,
         Far,
         0},
        {"a row whose answer never came below the greatest stated stays",
         100,
         0,
         {{Far, 0, false, false, false, false, true}, {Far + 20'000, 0, true, true, false, true}},
         Stated::Greatest,
         Far + 10'000,
         0},
        // Above the greatest stated but within the tolerance: never sent, and the rule takes it.
        {"a row whose answer never came above the greatest stated but within the rule stays",
         100,
         0,
         {{200'000, 0, false, false, false, false, true}, {Far, 0, true, true, false, true}},
         Stated::Greatest,
         100,
         0},
        // A row of the refused batch the server did not name still keeps every row before it.
        {"a row whose answer never came above the greatest stated, before an unnamed row of the batch, stays",
         100,
         0,
         {{Far, 0, false, false, false, false, true},
          {Far + 1, 0, true, false, false, false},
          {Far + 2, 0, true, true, false, true}},
         Stated::Greatest,
         100,
         0},
        {"an account that held nothing holds no row whose answer never came",
         0,
         -1,
         {{Far, 0, false, false, false, true, true}, {Far + 1, 0, true, true, false, true}},
         Stated::NoneHeld},
        // A server that does not state the greatest: the greatest this device has seen stands in.
        {"not stated: a row whose answer never came above the greatest seen and past the rule moves",
         100,
         0,
         {{Far, 0, false, false, false, true, true}, {Far + 20'000, 0, true, true, false, true}}},
        {"not stated: a row whose answer never came at the greatest seen stays",
         Far,
         7,
         {{Far, 7, false, false, false, false, true}, {Far + 20'000, 0, true, true, false, true}}},
        {"not stated: a row whose answer never came below the greatest seen stays",
         Far,
         7,
         {{Far, 3, false, false, false, false, true}, {Far + 20'000, 0, true, true, false, true}}},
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
        QStringList batch;
        QStringList unanswered;
        QList<SetAsideOperation> setAside;
        int i = 0;
        for (const Row& row : c.Rows) {
            const Operation op = MakeOp(u"todo"_qs, u"p1"_qs, u"notes"_qs, u"\"edit %1\""_qs.arg(++i),
                                        Stamp(server + row.Ms, row.Counter, device), device);
            rows.append(op);
            if (row.Batch)
                batch.append(op.OpId);
            if (row.Unanswered)
                unanswered.append(op.OpId);
            if (row.Named)
                named.append(op.OpId);
            if (row.SetAside)
                setAside.append(SetAsideOperation{SetAsideDirection::Push, std::nullopt, op, u"too large"_qs, {}});
        }
        ASSERT_EQ(store->AppendLocalBatch(rows), rows.size());
        if (!setAside.isEmpty())
            store->SetAside(setAside);

        std::optional<HeldStamps> held;
        if (c.States == Stated::NoneHeld)
            held = HeldStamps{};
        if (c.States == Stated::Greatest)
            held = HeldStamps{StampPosition{server + c.GreatestMs, c.GreatestCounter}};

        DeviceClock clock(device, time);
        const auto pairs = store->RestampAhead(clock, server, Skew, named, batch, unanswered, held);

        // The rows that moved, and only those (a row may move to the stamp it had, when that is
        // the next one above the rows kept).
        QList<Operation> after;
        for (const auto& entry : store->ReadJournalPage(0, 1000))
            if (entry.Pending && entry.Operation.Device == device)
                after.append(entry.Operation);
        ASSERT_EQ(after.size(), rows.size());
        QList<Operation> moved;
        for (qsizetype k = 0; k < rows.size(); ++k) {
            if (!c.Rows[k].Moves) {
                EXPECT_EQ(after[k], rows[k]) << "row " << k;
            }
            EXPECT_EQ(after[k].Value, rows[k].Value) << "row " << k;
            if (c.Rows[k].Moves)
                moved.append(rows[k]);
        }
        QList<Operation> movedFrom;
        for (const auto& pair : pairs)
            movedFrom.append(pair.first);
        EXPECT_EQ(movedFrom, moved);

        // Every stamp a row may have on the server: its stamp now, and its old one when the server
        // may hold that (sent with the batch and not named, or unanswered at or below the greatest
        // the account held, as stated or else as seen). No later edit lies below any of an earlier
        // edit's.
        const std::optional<StampPosition> heldAt = held   ? held->Greatest
                                                    : seen ? std::optional(StampPosition::Of(HlcStamp::Parse(*seen)))
                                                           : std::nullopt;
        const auto mayHold = [&](qsizetype k) {
            QList<QString> stamps{after[k].Hlc};
            const bool unanswered =
                c.Rows[k].Unanswered && heldAt && StampPosition::Of(HlcStamp::Parse(rows[k].Hlc)) <= *heldAt;
            if ((c.Rows[k].Batch || unanswered) && !c.Rows[k].Named)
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
            if (seen) {
                EXPECT_GT(Position(after[k].Hlc), Position(*seen)) << "row " << k;
            }
            for (qsizetype kept = 0; kept < rows.size(); ++kept) {
                if (!c.Rows[kept].Moves) {
                    EXPECT_GT(Position(after[k].Hlc), Position(rows[kept].Hlc)) << "row " << k;
                }
            }
        }
        const QString next = clock.Next();
        for (const Operation& row : after)
            EXPECT_GT(Position(next), Position(row.Hlc));
        // The last edit is still p1's notes.
        EXPECT_EQ(store->FieldValue(u"todo"_qs, u"p1"_qs, u"notes"_qs), rows.last().Value);
    }
}
