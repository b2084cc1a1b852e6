// Stamps ahead of the server's clock that the server already holds, and a server whose clock was set
// back, end to end: the real server on a clock the test shifts, devices on the program's own store,
// clock (LocalStore::NewClock, UseClock) and sync client over the real transport. A stamp the server
// took never makes a device's later edits unsendable, however far ahead of the server's clock it
// lies and whoever pulled it. A clock set back by less than the tolerance while the server runs does
// not move the server's time back, so edits made meanwhile keep their own stamps and the later one
// wins; set back further, the server's time follows it, devices follow at their next answer, and once
// their time has passed the stamps held the later edit wins again.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::HoldCause;
using Quillmere::Tasks::Sync::Client::SyncState;
using Quillmere::Tasks::Sync::Client::SyncStatus;
using Quillmere::Tasks::Sync::Core::HlcStamp;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");
constexpr std::int64_t Hour = 3'600'000;
constexpr std::int64_t Year = 365 * 24 * Hour;

using Steady = std::chrono::steady_clock;

QString Text(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// The server's value of the to-do's field: the one with the greatest stamp.
std::optional<Operation> ServerWinner(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& todo,
                                      const QString& field)
{
    std::optional<Operation> winner;
    for (const auto& stored : store.ReadAll(store.AccountIds().value(0)).Operations)
        if (stored.Operation.EntityId == todo && stored.Operation.Field == field &&
            (!winner || QString::compare(stored.Operation.Hlc, winner->Hlc, Qt::CaseSensitive) > 0))
            winner = stored.Operation;
    return winner;
}
QString ServerValue(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& todo, const QString& field)
{
    const std::optional<Operation> winner = ServerWinner(store, todo, field);
    return winner ? winner->Value : QStringLiteral("<none>");
}

// Nothing was held back, nothing failed: the device never said its edits wait, for the server's
// clock or anything else.
QStringList Holds(const PublishedStates& states)
{
    QStringList seen;
    for (const SyncState& state : states.All()) {
        if (state.HeldBackCount > 0 || state.HeldBackCause != HoldCause::None)
            seen.append(state.HeldBackReason.value_or(QStringLiteral("held back")));
        if (state.Status == SyncStatus::Error)
            seen.append(state.Error.value_or(QStringLiteral("error")));
    }
    return seen;
}

// The op ids of the device's pending operations as it wrote them.
QSet<QString> PendingIds(SyncDevice& device)
{
    QSet<QString> ids;
    for (const Operation& operation : device.store->PendingOperations(1000))
        ids.insert(operation.OpId);
    return ids;
}

QSet<QString> ServerIds(Quillmere::Tasks::SyncServer::SqliteServerStore& store)
{
    QSet<QString> ids;
    for (const auto& stored : store.ReadAll(store.AccountIds().value(0)).Operations)
        ids.insert(stored.Operation.OpId);
    return ids;
}

// A device that joins now and pulls everything.
QString JoiningValue(const LoopbackServer& server, const QString& todo, const QString& field)
{
    SyncDevice joining(QStringLiteral("New"), server.Address());
    joining.SignIn(Email, Password);
    joining.client->Synchronize(0, {});
    return joining.Field(todo, field);
}

} // namespace

class StampsTheServerHolds : public ::testing::TestWithParam<std::int64_t> {};

// The server's clock and the phone's run ahead (an hour, a year), and the server takes the phone's
// edit of p1; a laptop with a right clock follows the server's time meanwhile. The server's clock
// is put right and the server restarted (put right while it runs, its time follows the same way).
// Once the laptop has heard the restarted server's time (its own clock is right again), it edits
// an unrelated to-do t9 and then p1: both edits reach the phone within seconds, re-stamped once at
// most to follow what the server holds; p1's later edit wins on every device, on the server and on
// a device that joins. After the laptop's program restarts, its clock resumes above what it holds
// and its next edit of p1 wins the same way. Nothing ever says the server's clock is behind.
TEST_P(StampsTheServerHolds, APulledStampAheadOfTheServersClockNeverStopsLaterEdits)
{
    const std::int64_t ahead = GetParam();
    TempFolder folder;
    auto serverTime = std::make_shared<ShiftedTime>(ahead);
    LoopbackServer server(folder.Path(), serverTime);
    SyncDevice phone(QStringLiteral("Phone"), server.Address(), std::make_shared<ShiftedTime>(ahead));
    SyncDevice laptop(QStringLiteral("Laptop"), server.Address());
    phone.Register(Email, Password);
    phone.SignIn(Email, Password);
    laptop.SignIn(Email, Password);
    phone.client->Start();
    laptop.client->Start();

    phone.SetTitle(QStringLiteral("p1"), QStringLiteral("from the phone"));
    phone.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] {
        return laptop.Field(QStringLiteral("p1"), QStringLiteral("title")) == Text(QStringLiteral("from the phone"));
    }));
    const std::optional<Operation> taken = ServerWinner(*server.store, QStringLiteral("p1"), QStringLiteral("title"));
    ASSERT_TRUE(taken.has_value());
    ASSERT_GT(HlcStamp::Parse(taken->Hlc).Milliseconds, QDateTime::currentMSecsSinceEpoch() + ahead - 60'000);

    // The devices' sync stops while the server restarts, so that no request of theirs meets the
    // server gone, which that sync would report as its failure.
    QStringList holds = Holds(*laptop.states) + Holds(*phone.states);
    laptop.Close();
    phone.Close();
    serverTime->offsetMs = 0;
    server.Restart();
    for (SyncDevice* device : {&laptop, &phone}) {
        device->MakeClient();
        device->client->Start();
    }
    ASSERT_TRUE(WaitUntil([&] { return std::abs(laptop.clock->Now() - laptop.clock->UncorrectedNow()) < 60'000; }));
    laptop.SetTitle(QStringLiteral("t9"), QStringLiteral("from the laptop"));
    laptop.SetTitle(QStringLiteral("p1"), QStringLiteral("from the laptop"));
    const QSet<QString> written = PendingIds(laptop);
    ASSERT_FALSE(written.isEmpty());
    const auto pushed = Steady::now();
    laptop.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] {
        return phone.Field(QStringLiteral("t9"), QStringLiteral("title")) == Text(QStringLiteral("from the laptop")) &&
               phone.Field(QStringLiteral("p1"), QStringLiteral("title")) == Text(QStringLiteral("from the laptop"));
    })) << phone.Field(QStringLiteral("p1"), QStringLiteral("title")).toStdString();
    EXPECT_LT(Steady::now() - pushed, 10s);
    // The laptop's clock followed the server's time while that ran ahead, and its hybrid clock took
    // that time as it pulled p1: its stamps lay past every stamp the server holds, so the server
    // refused them once and they went re-stamped above p1's, with nothing held back.
    EXPECT_FALSE(ServerIds(*server.store).contains(written));
    // The phone can pull the edits as soon as the server has taken them, before the server's answer
    // is back on the laptop and recorded there: wait for the laptop to acknowledge them.
    EXPECT_TRUE(WaitUntil([&] { return laptop.Pending() == 0; })) << laptop.Pending();
    EXPECT_EQ(laptop.Field(QStringLiteral("p1"), QStringLiteral("title")), Text(QStringLiteral("from the laptop")));
    EXPECT_EQ(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("title")),
              Text(QStringLiteral("from the laptop")));
    EXPECT_EQ(JoiningValue(server, QStringLiteral("p1"), QStringLiteral("title")),
              Text(QStringLiteral("from the laptop")));
    EXPECT_EQ(JoiningValue(server, QStringLiteral("t9"), QStringLiteral("title")),
              Text(QStringLiteral("from the laptop")));

    holds += Holds(*laptop.states);
    laptop.Restart();
    laptop.client->Start();
    laptop.SetTitle(QStringLiteral("p1"), QStringLiteral("after a restart"));
    const auto again = Steady::now();
    laptop.client->RequestSync();
    ASSERT_TRUE(WaitUntil([&] {
        return phone.Field(QStringLiteral("p1"), QStringLiteral("title")) == Text(QStringLiteral("after a restart"));
    })) << phone.Field(QStringLiteral("p1"), QStringLiteral("title")).toStdString();
    EXPECT_LT(Steady::now() - again, 10s);
    EXPECT_EQ(laptop.Field(QStringLiteral("p1"), QStringLiteral("title")), Text(QStringLiteral("after a restart")));
    EXPECT_EQ(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("title")),
              Text(QStringLiteral("after a restart")));
    EXPECT_EQ(JoiningValue(server, QStringLiteral("p1"), QStringLiteral("title")),
              Text(QStringLiteral("after a restart")));

    EXPECT_EQ(holds, QStringList());
    EXPECT_EQ(Holds(*laptop.states), QStringList());
    EXPECT_EQ(Holds(*phone.states), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Ahead, StampsTheServerHolds, ::testing::Values(Hour, Year),
                         [](const auto& info) { return info.param == Hour ? "AnHour" : "AYear"; });

// Both devices' clocks are right and the server's is set back while it runs, then no one edits for a
// while. A edits p1's notes 40 seconds later, B 20 seconds after A without having seen A's edit;
// whichever pushes first, each edit keeps its own stamp and B's, the later one, is the value on both
// devices, on the server and on a device that joins. Neither says anything waits.
// - Set back four minutes (under the tolerance), with no quiet time or one past the tolerance: the
//   server's time runs on as if its clock had not been set back, so the devices, which have not heard
//   the server since, stamp their own time.
// - Set back ten minutes: the server's time follows its clock, and the devices follow it at their next
//   answer. Edits of theirs made before their time passes "first" (stamped before the step) follow
//   that stamp and are ordered by its counter, not by when they were made; after a quiet time that
//   takes their time past it, they are stamped at the server's time and the later one wins again.
TEST(ServerClockSetBack, TheLaterOfTwoEditsMadeMeanwhileWinsWhoeverPushesFirst)
{
    const struct {
        const char* Name;
        std::int64_t Back;
        std::int64_t Quiet;
        bool Heard; // the devices sync once after the step, before the quiet time
    } cases[] = {
        {"four minutes back, no quiet time", 240'000, 0, false},
        {"four minutes back, a quiet time past the tolerance", 240'000, 400'000, false},
        {"ten minutes back, heard, a quiet time past the stamps held", 600'000, 600'000, true},
    };
    for (const auto& c : cases) {
        for (const bool bFirst : {false, true}) {
            SCOPED_TRACE(bFirst ? "B pushes first" : "A pushes first");
            SCOPED_TRACE(c.Name);
            TempFolder folder;
            auto serverTime = std::make_shared<ShiftedTime>();
            auto aTime = std::make_shared<ShiftedTime>();
            auto bTime = std::make_shared<ShiftedTime>();
            LoopbackServer server(folder.Path(), serverTime);
            SyncDevice a(QStringLiteral("A"), server.Address(), aTime);
            SyncDevice b(QStringLiteral("B"), server.Address(), bTime);
            a.Register(Email, Password);
            a.SignIn(Email, Password);
            b.SignIn(Email, Password);
            const auto notes = [](SyncDevice& device) {
                return device.Field(QStringLiteral("p1"), QStringLiteral("notes"));
            };
            const auto setNotes = [](SyncDevice& device, const QString& value) {
                device.Edit({{QStringLiteral("todo"), QStringLiteral("p1"), QStringLiteral("notes"), Text(value)}});
            };
            setNotes(a, QStringLiteral("first"));
            a.client->Synchronize(0, {});
            b.client->Synchronize(0, {});
            ASSERT_EQ(notes(b), Text(QStringLiteral("first")));

            serverTime->offsetMs -= c.Back;
            const auto pass = [&](std::int64_t ms) {
                for (ShiftedTime* time : {serverTime.get(), aTime.get(), bTime.get()})
                    time->Pass(ms);
            };
            if (c.Heard) {
                a.client->Synchronize(0, {});
                b.client->Synchronize(0, {});
                // Both now follow the server's time, which followed its clock back.
                for (SyncDevice* device : {&a, &b})
                    EXPECT_NEAR(double(device->clock->Now() - device->clock->UncorrectedNow()), double(-c.Back),
                                2'000.0);
            }
            pass(c.Quiet);
            pass(40'000);
            setNotes(a, QStringLiteral("from A"));
            pass(20'000);
            setNotes(b, QStringLiteral("from B"));
            const QSet<QString> written = PendingIds(a) + PendingIds(b);
            if (bFirst) {
                b.client->Synchronize(0, {});
                a.client->Synchronize(0, {});
            } else {
                a.client->Synchronize(0, {});
                b.client->Synchronize(0, {});
            }
            a.client->Synchronize(0, {});
            EXPECT_EQ(a.Pending() + b.Pending(), 0);
            EXPECT_TRUE(ServerIds(*server.store).contains(written));
            EXPECT_EQ(notes(a), Text(QStringLiteral("from B")));
            EXPECT_EQ(notes(b), Text(QStringLiteral("from B")));
            EXPECT_EQ(ServerValue(*server.store, QStringLiteral("p1"), QStringLiteral("notes")),
                      Text(QStringLiteral("from B")));
            EXPECT_EQ(JoiningValue(server, QStringLiteral("p1"), QStringLiteral("notes")),
                      Text(QStringLiteral("from B")));
            EXPECT_EQ(Holds(*a.states), QStringList());
            EXPECT_EQ(Holds(*b.states), QStringList());
        }
    }
}
