/*
 * Checks how a sync client lists an account's devices, orders them for display, signs one out and
 * decides when to ask the server again. The plain tests pass hand-built devices to the row, path
 * and JSON functions and compare the results. The fixture tests queue a scripted answer, call the
 * client, then look at the requests sent, the snapshot left in the store and the client's state.
 * That stored snapshot is shared: a fetch writes it with account, server and time, and a later
 * client on the same store takes its last check time from it. Answers are queued before the call
 * that consumes them, and time moves when a test advances the fake clock.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/JournalDevices.h"
#include "Quillmere.Tasks.Sync.Client/SyncDevices.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncClientTestSupport.h"

#include <thread>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sync::Core::DeviceDto;
using Quillmere::Testing::ScriptedHttpTransport;

namespace {

// The text must be a timestamp Parse accepts, because the result is dereferenced without a check.
// The offset is kept, which the JSON test relies on.
OffsetInstant At(const char* text)
{
    return *OffsetInstant::Parse(QString::fromLatin1(text));
}

// The name is derived from the id ("d1" gives "Name d1") and the registration time is the same
// throughout, so row order in these tests can come only from last seen, revoked, current and input
// order.
DeviceDto Device(const char* id, std::optional<OffsetInstant> lastSeen, std::optional<OffsetInstant> revoked,
                 bool current = false)
{
    return DeviceDto{QString::fromLatin1(id), QStringLiteral("Name ") + QString::fromLatin1(id),
                     At("2024-01-01T00:00:00Z"), lastSeen, revoked, current};
}

QStringList Ids(const QList<DeviceRow>& rows)
{
    QStringList ids;
    for (const DeviceRow& row : rows)
        ids.append(row.DeviceId);
    return ids;
}

// The first device has a non-UTC offset and a fractional second, the second has never been seen,
// so one answer covers both forms of time and a null.
const QByteArray TwoDevices =
    R"({"devices":[{"device_id":"dev-a","name":"Laptop","registered_at":"2024-04-01T08:00:00+02:00",)"
    R"("last_seen_at":"2024-04-30T10:00:00.5Z","revoked_at":null,"current":true},)"
    R"({"device_id":"dev-b","name":"Phone","registered_at":"2024-04-02T08:00:00Z","last_seen_at":null,)"
    R"("revoked_at":null,"current":false}]})";

// Gives these tests a suite name of their own. GoogleTest builds a new fixture object for each
// test, so store, clock and queued answers don't carry over.
class DevicesTest : public Quillmere::Testing::SyncClientTest {};

} // namespace

TEST(SyncDevicesTest, RowsOrderCurrentThenActiveThenRevokedNewestFirst)
{
    // The input is shuffled so that each rule shows. "current" comes first although it was never
    // seen. "revoked-old" has the latest last-seen time of all, yet ends up last, because revoked
    // devices are ordered by revocation time: 1 March is older than 20 April.
    const QList<DeviceDto> devices = {
        Device("revoked-old", At("2024-04-30T00:00:00Z"), At("2024-03-01T00:00:00Z")),
        Device("active-old", At("2024-04-01T00:00:00Z"), std::nullopt),
        Device("revoked-new", std::nullopt, At("2024-04-20T00:00:00+05:00")),
        Device("current", std::nullopt, std::nullopt, true),
        Device("active-new", At("2024-04-29T00:00:00-03:00"), std::nullopt),
    };
    const QList<DeviceRow> rows = SyncDevices::Rows(devices);
    EXPECT_EQ(Ids(rows), (QStringList{"current", "active-new", "active-old", "revoked-new", "revoked-old"}));
    EXPECT_EQ(rows[0], (DeviceRow{"current", "Name current", true, DeviceLine::NeverSeen, std::nullopt, false}));
    EXPECT_EQ(rows[1], (DeviceRow{"active-new", "Name active-new", false, DeviceLine::LastSeen,
                                  At("2024-04-29T00:00:00-03:00"), true}));
    // A revoked row carries the time of revocation, not the later last-seen time of 30 April.
    EXPECT_EQ(rows[4], (DeviceRow{"revoked-old", "Name revoked-old", false, DeviceLine::SignedOutOn,
                                  At("2024-03-01T00:00:00Z"), false}));
}

TEST(SyncDevicesTest, EqualActivityKeepsTheServerOrderAndActivityComparesInstants)
{
    // 12:00+02:00 and 10:00Z are the same instant, so "b" and "a" tie and stay in input order.
    // "later" at 11:00Z goes before both, though its clock reading is lower than that of "b".
    // Devices never seen come last, also in input order.
    const QList<DeviceDto> devices = {
        Device("b", At("2024-04-01T12:00:00+02:00"), std::nullopt),
        Device("a", At("2024-04-01T10:00:00Z"), std::nullopt),
        Device("never-1", std::nullopt, std::nullopt),
        Device("later", At("2024-04-01T11:00:00Z"), std::nullopt),
        Device("never-2", std::nullopt, std::nullopt),
    };
    EXPECT_EQ(Ids(SyncDevices::Rows(devices)), (QStringList{"later", "b", "a", "never-1", "never-2"}));
    EXPECT_TRUE(SyncDevices::Rows({}).isEmpty());
}

// Revocation decides the line and its time even when the device is current and has a last-seen
// time. The last check shows that being current is enough to rule out sign-out, revoked or not.
TEST(SyncDevicesTest, ARevokedCurrentDeviceCannotBeSignedOutAgain)
{
    const DeviceRow row = SyncDevices::Row(Device("me", At("2024-04-30T00:00:00Z"), At("2024-05-01T00:00:00Z"), true));
    EXPECT_EQ(row.Line, DeviceLine::SignedOutOn);
    EXPECT_EQ(row.When, At("2024-05-01T00:00:00Z"));
    EXPECT_FALSE(row.CanSignOut);
    EXPECT_TRUE(row.IsCurrent);
    EXPECT_FALSE(SyncDevices::Row(Device("me", At("2024-04-30T00:00:00Z"), std::nullopt, true)).CanSignOut);
}

// An escaped slash keeps the id within one path segment. A space becomes %20, not a plus, and
// other characters are escaped byte by byte in UTF-8, so U+00E9 gives %C3%A9.
TEST(SyncDevicesTest, RevokePathEscapesEverythingButUnreservedCharacters)
{
    const struct {
        QString id;
        const char* path;
    } cases[] = {
        {QStringLiteral("dev-1.a_b~"), "/v1/auth/devices/dev-1.a_b~/revoke"},
        {QStringLiteral("a/b c"), "/v1/auth/devices/a%2Fb%20c/revoke"},
        {QStringLiteral("\u00e9?#%"), "/v1/auth/devices/%C3%A9%3F%23%25/revoke"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncClient::RevokePath(c.id), QString::fromLatin1(c.path));
}

TEST(JournalDevicesSnapshotTest, JsonUsesExactNamesAndReadsTimesWithAndWithoutFractions)
{
    JournalDevicesSnapshot snapshot{QStringLiteral("acc-1"), std::nullopt, At("2024-05-01T12:00:00.25+00:00"),
                                    QList<DeviceDto>{Device("d1", At("2024-04-30T00:00:00+02:00"), std::nullopt, true)}};
    const QString json = snapshot.ToJson();
    EXPECT_EQ(json, QStringLiteral(
                        R"({"Account":"acc-1","Server":null,"At":"2024-05-01T12:00:00.2500000\u002B00:00","Devices":[)"
                        R"({"DeviceId":"d1","Name":"Name d1","RegisteredAt":"2024-01-01T00:00:00.0000000\u002B00:00",)"
                        R"("LastSeenAt":"2024-04-30T00:00:00.0000000\u002B02:00","RevokedAt":null,"Current":true}]})"));
    EXPECT_EQ(JournalDevicesSnapshot::FromJson(json), snapshot); // written with the default escaping
    // The same text with a bare plus must read back to an equal snapshot, so the escape matters
    // only for writing.
    EXPECT_EQ(JournalDevicesSnapshot::FromJson(QString(json).replace(QStringLiteral("\\u002B"), QStringLiteral("+"))),
              snapshot);
    // Member names are exact: "account" is not "Account".
    EXPECT_EQ(JournalDevicesSnapshot::FromJson(uR"({"account":"acc-1","At":"2024-05-01T12:00:00Z"})").Account,
              std::nullopt);

    // A time without a fraction and a null device list are both valid; the list then stays empty
    // as an optional, which differs from a list with no devices.
    const auto plain = JournalDevicesSnapshot::FromJson(
        uR"({"Account":null,"Server":"https://s","At":"2024-05-01T12:00:00Z","Devices":null})");
    EXPECT_EQ(plain.At, At("2024-05-01T12:00:00Z"));
    EXPECT_EQ(plain.Devices, std::nullopt);
    // Covers truncated text, a root that isn't an object, a missing time, an unparsable time, a
    // null list entry and a device lacking its other members. A missing Account is accepted above,
    // but a missing At is not.
    for (const char16_t* bad : {u"{", u"[]", uR"({"Account":null})", uR"({"At":"yesterday"})",
                                uR"({"At":"2024-05-01T12:00:00Z","Devices":[null]})",
                                uR"({"At":"2024-05-01T12:00:00Z","Devices":[{"DeviceId":"x"}]})"})
        EXPECT_THROW(JournalDevicesSnapshot::FromJson(bad), Quillmere::Foundation::FormatException);
}

TEST_F(DevicesTest, TheFetchedListIsCachedForTheAccountAndServer)
{
    SignIn(QStringLiteral("acc-1"));
    const auto client = MakeClient();
    transport->Enqueue(answers.Json(200, TwoDevices));
    const QList<DeviceDto> devices = client->Devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].DeviceId, QStringLiteral("dev-a"));
    EXPECT_EQ(devices[1].DeviceId, QStringLiteral("dev-b"));
    const HttpRequest sent = transport->Requests().at(0);
    EXPECT_EQ(sent.Url, QUrl(QStringLiteral("https://sync.example:8443/v1/auth/devices")));
    EXPECT_EQ(sent.Header("Authorization"), QByteArray("Bearer tok-1"));

    const auto cached = JournalDeviceCache::Load(*store);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Account, QStringLiteral("acc-1"));
    // The base URL's trailing slash is not part of the stored server name.
    EXPECT_EQ(cached->Server, QStringLiteral("https://sync.example:8443"));
    // Exact equality works because the fake clock has not moved since the fetch.
    EXPECT_EQ(cached->At.Utc, time->UtcNow());
    EXPECT_EQ(cached->Devices, devices);
    EXPECT_EQ(client->Capabilities().Discovery().CheckedAt(), time->UtcNow());

    // Another account's sign-in makes the list count for nothing.
    SignIn(QStringLiteral("acc-2"));
    // The stored snapshot is not erased, only disregarded while its account differs from the
    // signed-in one: signing in as acc-1 again below makes it load without a new fetch.
    EXPECT_EQ(JournalDeviceCache::Load(*store), std::nullopt);
    EXPECT_EQ(client->Capabilities().Discovery().CheckedAt(), std::nullopt);

    // A list of another server tells no check time.
    SignIn(QStringLiteral("acc-1"));
    // Load sees only the store, so it still returns the list here. The server comparison happens
    // in the client's discovery, which therefore reports no check time.
    const auto other = MakeClient(Http(QStringLiteral("https://other.example/")));
    EXPECT_TRUE(JournalDeviceCache::Load(*store));
    EXPECT_EQ(other->Capabilities().Discovery().CheckedAt(), std::nullopt);
}

TEST_F(DevicesTest, RefusalsAndSignedOutAnswers)
{
    SignIn();
    const auto client = MakeClient();
    transport->Enqueue(answers.Json(403, R"({"error":"forbidden","message":"no"})"));
    try {
        client->Devices();
        // Without this line a call that throws nothing would let the test pass.
        ADD_FAILURE() << "expected SyncServerException";
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Device list refused (forbidden): no"));
    }
    // A refused fetch must leave nothing in the cache.
    EXPECT_EQ(store->LoadJournalDeviceCache(), std::nullopt);

    transport->Enqueue(answers.Json(500, R"({"error":"boom","message":"down"})"));
    try {
        client->RevokeDevice(QStringLiteral("dev b"));
        ADD_FAILURE() << "expected SyncServerException";
    } catch (const SyncServerException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Revocation refused (boom): down"));
    }
    // Index 1, since the refused list request above was recorded as index 0.
    EXPECT_EQ(transport->Requests().at(1).Method, QByteArray("POST"));
    EXPECT_EQ(transport->Requests().at(1).Url.path(QUrl::FullyEncoded), QStringLiteral("/v1/auth/devices/dev%20b/revoke"));
    EXPECT_THROW(client->RevokeDevice(QString()), Quillmere::Foundation::ArgumentException);

    // Unlike the 403 above, a 401 with this code raises its own exception type and moves the
    // client to the signed-out state, keeping the server's code.
    transport->Enqueue(answers.Json(401, R"({"error":"token_revoked","message":"gone"})"));
    EXPECT_THROW(client->Devices(), SyncSignedOutException);
    EXPECT_EQ(client->State().Status, SyncStatus::SignedOut);
    EXPECT_EQ(client->State().ErrorCode, QStringLiteral("token_revoked"));
}

TEST_F(DevicesTest, DiscoveryFetchesOnlyForNewAuthorsForcingOrAfterTenMinutes)
{
    SignIn();
    const auto client = MakeClient();
    JournalDeviceDiscovery& discovery = client->Capabilities().Discovery();
    // A fallback answers however many requests are made, so the request count alone tells whether
    // Refresh fetched.
    transport->SetFallback([this](const HttpRequest&, std::stop_token) { return answers.Json(200, TwoDevices); });

    discovery.Refresh({}, true); // at sign-in: no authors, forced
    EXPECT_EQ(transport->RequestCount(), 1);
    discovery.Refresh({QStringLiteral("dev-a"), QStringLiteral("dev-b")}, false); // all listed
    EXPECT_EQ(transport->RequestCount(), 1);
    // The answer still lacks dev-x, so discovery has to remember that it asked; otherwise this
    // author would cause a fetch on every call.
    discovery.Refresh({QStringLiteral("dev-a"), QStringLiteral("dev-x")}, false); // unlisted, not yet asked
    EXPECT_EQ(transport->RequestCount(), 2);
    time->Advance(9min);
    discovery.Refresh({QStringLiteral("dev-x")}, false); // asked already
    EXPECT_EQ(transport->RequestCount(), 2);
    // 9 + 1 minutes is exactly the limit, and reaching it is enough to fetch again.
    time->Advance(1min); // ten minutes since the last check
    discovery.Refresh({QStringLiteral("dev-x")}, false);
    EXPECT_EQ(transport->RequestCount(), 3);
    discovery.Refresh({}, true);
    EXPECT_EQ(transport->RequestCount(), 4);

    // A new client falls back on the stored time of the list.
    const auto fresh = MakeClient();
    fresh->Capabilities().Discovery().Refresh({QStringLiteral("dev-a")}, false);
    EXPECT_EQ(transport->RequestCount(), 4);
    time->Advance(10min);
    fresh->Capabilities().Discovery().Refresh({QStringLiteral("dev-a")}, false);
    EXPECT_EQ(transport->RequestCount(), 5);
}

TEST_F(DevicesTest, DiscoveryWhileSignedOutOrFailingStaysQuiet)
{
    const auto client = MakeClient();
    // Even forcing with an unknown author sends nothing without an account.
    client->Capabilities().Discovery().Refresh({QStringLiteral("dev-x")}, true);
    EXPECT_EQ(transport->RequestCount(), 0);

    SignIn();
    // Network failure, server error and sign-out are all swallowed by Refresh, but the 401 still
    // reaches the client's state.
    transport->Enqueue(ScriptedHttpTransport::NetworkFailure(QStringLiteral("down")));
    EXPECT_NO_THROW(client->Capabilities().Discovery().Refresh({}, true));
    transport->Enqueue(answers.Json(500, R"({"error":"boom","message":"down"})"));
    EXPECT_NO_THROW(client->Capabilities().Discovery().Refresh({}, true));
    transport->Enqueue(answers.Json(401, R"({"error":"token_revoked","message":"gone"})"));
    EXPECT_NO_THROW(client->Capabilities().Discovery().Refresh({}, true));
    EXPECT_EQ(client->State().ErrorCode, QStringLiteral("token_revoked"));
    EXPECT_EQ(transport->RequestCount(), 3);

    transport->Enqueue(ScriptedHttpTransport::Hang());
    std::stop_source stop;
    std::jthread canceller([&] {
        // Three requests were counted above, so the hanging one is the fourth. Waiting for it
        // makes the stop arrive while the request is under way rather than before it starts.
        transport->WaitForRequests(4);
        stop.request_stop();
    });
    // Cancellation is the one outcome here that Refresh passes on to its caller. The clock stands
    // still, so the stall limit can't end the request first.
    EXPECT_THROW(client->Capabilities().Discovery().Refresh({}, true, stop.get_token()),
                 Quillmere::Foundation::OperationCanceledException);
}

TEST_F(DevicesTest, ADamagedCacheIsIgnoredLoggedAndReplacedByTheForcedFetch)
{
    SignIn();
    // The text breaks off after "At": and is written straight to the store, bypassing the
    // snapshot's own JSON writer.
    store->SaveJournalDeviceCache(QStringLiteral("{\"Account\":\"acc-1\",\"At\":"));
    const auto client = MakeClient();
    // An unreadable cache counts as no check time instead of throwing, and the log then ends with
    // the warning examined below.
    EXPECT_EQ(client->Capabilities().Discovery().CheckedAt(), std::nullopt);
    ASSERT_FALSE(logger->events.isEmpty());
    const auto& event = logger->events.back();
    EXPECT_EQ(event.EventId, 211);
    EXPECT_EQ(event.EventName, QStringLiteral("DevicesCacheUnreadable"));
    EXPECT_EQ(event.Level, Quillmere::Foundation::LogLevel::Warning);
    EXPECT_EQ(event.MessageTemplate, QStringLiteral("The cached device list is unreadable and was ignored"));

    transport->Enqueue(answers.Json(200, TwoDevices));
    EXPECT_NO_THROW(client->Capabilities().Discovery().Refresh({}, true));
    EXPECT_EQ(transport->RequestCount(), 1);
    // Loading succeeds again, which shows that the fetched list has overwritten the damaged text.
    ASSERT_TRUE(JournalDeviceCache::Load(*store));
    EXPECT_EQ(JournalDeviceCache::Load(*store)->Devices->size(), 2);
}
