// Real devices against the real server over a slow link (a throttling loopback proxy between a
// device and the server), with the program's own HTTP client and settings. A full pull page, one
// operation far over the page budget, and a large push each take about a minute at the link's rate,
// far longer than any limit a request's total time used to have, and must arrive without a failed
// try; a link that stops carrying bytes fails the transfer once the stall limit has passed; an
// upload such a link stalls is held back while everything else keeps syncing.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"
#include "tests/support/ThrottlingProxy.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Quillmere::Testing;
using namespace std::chrono_literals;
using Quillmere::Tasks::Sync::Client::DeviceClock;
using Quillmere::Tasks::Sync::Client::SyncStatus;
using Quillmere::Tasks::Sync::Core::Operation;

namespace {

const QString Email = QStringLiteral("pat@example.com");
const QString Password = QStringLiteral("correct horse");
constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// A note's value: a JSON text of that many letters.
QString Note(std::int64_t letters, char16_t letter)
{
    return QStringLiteral("\"%1\"").arg(QString(letters, QChar(letter)));
}

QUrl Through(const ThrottlingProxy& proxy)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port()));
}

// How the slow side's device meets the data: pulling what another device wrote, or pushing.
enum class Way { Pull, Push };

struct SlowCase {
    const char* Name;
    Way Travel;
    std::int64_t BytesPerSecond; // of the link, in the direction the data travels
    QList<std::int64_t> Notes;   // the notes' letters
};

// Runs one case on a server of its own; returns what went wrong, or an empty text.
QString RunCase(const SlowCase& c)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    ThrottlingProxy::Direction slow{c.BytesPerSecond, std::nullopt};
    ThrottlingProxy proxy(server.host->Port(), c.Travel == Way::Push ? slow : ThrottlingProxy::Direction{},
                          c.Travel == Way::Pull ? slow : ThrottlingProxy::Direction{});
    SyncDevice fast(QStringLiteral("Desktop"), server.Address());
    SyncDevice far(QStringLiteral("Cabin"), Through(proxy));
    fast.Register(Email, Password);
    fast.SignIn(Email, Password);
    far.SignIn(Email, Password);
    SyncDevice& writer = c.Travel == Way::Push ? far : fast;
    SyncDevice& reader = c.Travel == Way::Push ? fast : far;

    QList<QString> notes;
    for (qsizetype i = 0; i < c.Notes.size(); ++i)
        notes.append(Note(c.Notes[i], u'a' + char16_t(i % 26)));
    std::int64_t total = 0;
    if (c.Travel == Way::Pull) {
        // Stored at the server already, as another device pushed them.
        DeviceClock other(QStringLiteral("0ther0device"));
        QList<Operation> ops;
        for (qsizetype i = 0; i < notes.size(); ++i) {
            ops.append(
                other.Stamp(QStringLiteral("todo"), QStringLiteral("n%1").arg(i), QStringLiteral("notes"), notes[i]));
            total += notes[i].size();
        }
        server.store->Append(server.store->AccountIds().value(0), ops, QDateTime::currentMSecsSinceEpoch());
    } else {
        for (qsizetype i = 0; i < notes.size(); ++i) {
            writer.Edit({{QStringLiteral("todo"), QStringLiteral("n%1").arg(i), QStringLiteral("notes"), notes[i]}});
            total += notes[i].size();
        }
    }

    const auto started = std::chrono::steady_clock::now();
    fast.client->Start();
    far.client->Start();
    const QString last = QStringLiteral("n%1").arg(notes.size() - 1);
    // The last note is read only once it has arrived whole (a page is applied at once). The wait
    // ends well inside the five minutes the test runner gives a test, so that a case that never
    // arrives is reported by name rather than cut off with the others.
    const bool arrived = WaitUntil([&] { return reader.Field(last, QStringLiteral("notes")) != u"null"; }, 4min);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    QStringList wrong;
    if (!arrived)
        wrong << QStringLiteral("nothing arrived after %1 s").arg(took.count());
    for (qsizetype i = 0; arrived && i < notes.size(); ++i)
        if (reader.Field(QStringLiteral("n%1").arg(i), QStringLiteral("notes")) != notes[i])
            wrong << QStringLiteral("note %1 differs").arg(i);
    // The data crossed the link once: no try was cut and made again.
    for (const auto& state : far.states->All())
        if (state.Status == SyncStatus::Error)
            wrong << QStringLiteral("the slow device failed: %1").arg(state.Error.value_or(QString()));
    const std::int64_t crossed = c.Travel == Way::Push ? proxy.RelayedUp() : proxy.RelayedDown();
    if (crossed < total || crossed > total + total / 2)
        wrong << QStringLiteral("%1 bytes crossed the link for %2 bytes of notes").arg(crossed).arg(total);
    // The case is only worth something when the link held the data longer than the old limits.
    if (arrived && took < 45s)
        wrong << QStringLiteral("the link took only %1 s").arg(took.count());
    return wrong.join(u"; ");
}

} // namespace

// The three cases run at once (each takes about a minute), each with its own server and link.
TEST(SlowLink, PagesOperationsAndPushesArriveWhileTheirBytesFlowHoweverLongTheyTake)
{
    const SlowCase cases[] = {
        {"a full page of 4 MiB over 64 KiB/s", Way::Pull, 64 * KiB, QList<std::int64_t>(16, 4 * MiB / 16 - 512)},
        {"one operation of 16 MiB over 256 KiB/s", Way::Pull, 256 * KiB, {16 * MiB}},
        {"a push of 4 MiB over an uplink of 64 KiB/s", Way::Push, 64 * KiB, {4 * MiB}},
    };
    std::vector<QString> failures(std::size(cases));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        runs.emplace_back([&, i] { failures[i] = RunCase(cases[i]); });
    for (std::thread& run : runs)
        run.join();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(failures[i], QString()) << cases[i].Name;
}

// A link that carries part of a page and then nothing: the pull fails once the stall limit has
// passed without a byte, and the device says why; it is not left waiting for ever.
TEST(SlowLink, APageWhoseLinkStopsCarryingBytesFailsAfterTheStallLimit)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    ThrottlingProxy proxy(server.host->Port(), {}, {0, 256 * KiB});
    SyncDevice fast(QStringLiteral("Desktop"), server.Address());
    fast.Register(Email, Password);
    fast.SignIn(Email, Password);
    SyncDevice far(QStringLiteral("Cabin"), Through(proxy));
    far.stallLimit = 5s;
    far.retryBase = 1h; // one try is enough to see
    far.MakeClient();
    far.SignIn(Email, Password);
    fast.Edit({{QStringLiteral("todo"), QStringLiteral("n0"), QStringLiteral("notes"), Note(MiB, u'a')}});
    fast.client->Start();
    ASSERT_TRUE(WaitUntil([&] { return fast.Pending() == 0; }));

    const auto started = std::chrono::steady_clock::now();
    far.client->Start();
    ASSERT_TRUE(WaitUntil([&] { return far.states->Count(SyncStatus::Error) > 0; }));
    const auto took = std::chrono::steady_clock::now() - started;
    const auto failed = far.states->All();
    const auto error =
        std::find_if(failed.begin(), failed.end(), [](const auto& state) { return state.Status == SyncStatus::Error; });
    EXPECT_TRUE(error->Error.value_or(QString()).contains(u"stalled"))
        << error->Error.value_or(QString()).toStdString();
    EXPECT_GE(took, 5s);
    EXPECT_GE(proxy.RelayedDown(), 256 * KiB);
    EXPECT_EQ(far.Field(QStringLiteral("n0"), QStringLiteral("notes")), u"null");
}

// A link that takes the first 64 KiB of an upload and then nothing more, without a reset (a path
// that silently drops large packets): the long note's upload stalls, is halved down to the note
// alone and held back, while the edit behind it goes and the other device's edits keep arriving
// within seconds through the long poll; once the link carries it again, the next retry sends it.
TEST(SlowLink, AnUploadTheLinkStallsIsHeldBackWhileEverythingElseKeepsSyncing)
{
    TempFolder folder;
    LoopbackServer server(folder.Path());
    ThrottlingProxy proxy(server.host->Port(), {0, std::nullopt, 64 * KiB}, {});
    SyncDevice desk(QStringLiteral("Desktop"), server.Address());
    desk.Register(Email, Password);
    desk.SignIn(Email, Password);
    SyncDevice far(QStringLiteral("Cabin"), Through(proxy));
    far.stallLimit = 1s;
    far.heldBackRetry = 4s;
    far.MakeClient();
    far.SignIn(Email, Password);
    const QString note = Note(100 * KiB, u'n');
    far.Edit({{QStringLiteral("todo"), QStringLiteral("long"), QStringLiteral("notes"), note}});
    far.SetTitle(QStringLiteral("after"), QStringLiteral("behind the note"));
    desk.client->Start();
    far.client->Start();

    ASSERT_TRUE(WaitUntil(
        [&] { return desk.Field(QStringLiteral("after"), QStringLiteral("title")) == u"\"behind the note\""; }));
    ASSERT_TRUE(WaitUntil([&] { return far.State().Status == SyncStatus::Idle && far.State().HeldBackCount == 1; }));
    EXPECT_TRUE(far.State().HeldBackReason.value_or(QString()).contains(u"stalls: the network stops carrying it"))
        << far.State().HeldBackReason.value_or(QString()).toStdString();
    EXPECT_EQ(far.Pending(), 1);
    EXPECT_EQ(far.store->SetAsideCount(), 0);
    EXPECT_GE(proxy.Stalls(), 2);
    // Nothing the far device did failed: it never backed off.
    EXPECT_EQ(far.states->Count(SyncStatus::Error), 0);

    // The desk's edits reach the far device within seconds while the note waits (a retry that
    // stalls holds the next long poll back by one stall at most).
    for (int i = 0; i < 3; ++i) {
        const QString title = QStringLiteral("from the desk %1").arg(i);
        const auto written = std::chrono::steady_clock::now();
        desk.SetTitle(QStringLiteral("d%1").arg(i), title);
        desk.client->RequestSync();
        const QString value = QStringLiteral("\"%1\"").arg(title);
        ASSERT_TRUE(
            WaitUntil([&] { return far.Field(QStringLiteral("d%1").arg(i), QStringLiteral("title")) == value; }));
        EXPECT_LT(std::chrono::steady_clock::now() - written, 10s) << i;
        std::this_thread::sleep_for(2s);
    }
    EXPECT_EQ(far.State().HeldBackCount, 1);
    EXPECT_EQ(far.states->Count(SyncStatus::Error), 0);

    // The link heals: the next retry gets the note through, at most its interval (and a retry
    // that was stalling at that moment) later.
    proxy.Heal();
    const auto healed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return desk.Field(QStringLiteral("long"), QStringLiteral("notes")) == note; }));
    EXPECT_LT(std::chrono::steady_clock::now() - healed, *far.heldBackRetry + 10s);
    ASSERT_TRUE(WaitUntil([&] { return far.Pending() == 0 && far.State().HeldBackCount == 0; }));
    EXPECT_EQ(far.State().HeldBackReason, std::nullopt);
    EXPECT_EQ(far.store->SetAsideCount(), 0);
}
