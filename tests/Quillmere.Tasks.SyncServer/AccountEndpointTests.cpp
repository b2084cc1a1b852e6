// Capabilities, registration, sign-in, bearer tokens and devices, through the HTTP transport.
#include "ServerTestSupport.h"

using namespace Quillmere::Testing;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// Adds nothing to the shared fixture and only gives these tests their own suite name, so a change
// to the fixture's helpers reaches all of them.
class AccountEndpointTests : public ServerFixture {};

TEST_F(AccountEndpointTests, CapabilitiesAnswerWithoutAuthorisationAndUnknownPathsAndMethodsAreRefused)
{
    // No token is passed here or in the rows below.
    const HttpResponse caps = Send("GET", QStringLiteral("/v1/capabilities"));
    EXPECT_EQ(caps.StatusCode, 200);
    // The push limit is the server's own, so that clients need no answer to keep under it.
    EXPECT_EQ(caps.Body, QByteArray(R"({"api":"v1","features":["sync.long_poll","journal"],"limits":{"push_body_bytes":)") +
                             QByteArray::number(SyncServerOptions::ForTests().MaxPushBodyBytes) + "}}");
    EXPECT_EQ(caps.Header("Content-Type").value_or(""), "application/json");

    // One refused request: what is sent, the status and the error code expected in the body.
    struct Case {
        QByteArray Method;
        const char* Path;
        int Status;
        const char* Code;
    };
    // A known path with the wrong method gives 405, and a path that matches no route gives 404. A
    // trailing slash, an empty device id and an id containing a bare slash all count as no match.
    // The sync and device paths are refused this way without a token, so the route is settled
    // before authorisation.
    const Case cases[] = {
        {"POST", "/v1/capabilities", 405, "method_not_allowed"},
        {"GET", "/v1/auth/login", 405, "method_not_allowed"},
        {"DELETE", "/v1/sync/push", 405, "method_not_allowed"},
        {"POST", "/v1/sync/pull?after=0&limit=1", 405, "method_not_allowed"},
        {"GET", "/v1/capabilities/", 404, "not_found"},
        {"GET", "/v2/capabilities", 404, "not_found"},
        {"POST", "/v1/auth/devices//revoke", 404, "not_found"},
        {"POST", "/v1/auth/devices/a/b/revoke", 404, "not_found"},
        {"GET", "/", 404, "not_found"},
    };
    for (const Case& c : cases) {
        // POST rows send a well-formed empty object, so the body's syntax cannot be what is
        // refused.
        const HttpResponse r =
            Send(c.Method, QString::fromLatin1(c.Path), c.Method == "POST" ? QByteArray("{}") : QByteArray());
        EXPECT_EQ(r.StatusCode, c.Status) << c.Method.constData() << " " << c.Path;
        EXPECT_EQ(ErrorOf(r).Error, QString::fromLatin1(c.Code)) << c.Path;
    }
}

TEST_F(AccountEndpointTests, RegistrationTrimsTheEmailAndRefusesBadRequestsAndTakenAddressesWithoutChanges)
{
    const QString id = Register(QStringLiteral("  Ada@Example.org "));
    EXPECT_EQ(id.size(), 32);
    // Taken after the one good registration, so the comparison after the loop covers only the
    // refused requests.
    const QString before = StoredState();

    struct Case {
        QByteArray Body;
        int Status;
        const char* Code;
    };
    // The rows go from unreadable bodies through wrong or missing members to unacceptable values.
    // The seven-character password is one short of the minimum that is met further down. The last
    // two are the address already registered, once in other letter case and with a leading blank,
    // so both must be compared in normalised form.
    const Case cases[] = {
        {"{", 400, "invalid_request"},
        {"[]", 400, "invalid_request"},
        {R"({"email":5,"password":"password1"})", 400, "invalid_request"},
        {R"({"password":"password1"})", 400, "invalid_request"},
        {R"({"email":"bob@example.org"})", 400, "invalid_request"},
        {R"({"email":"   ","password":"password1"})", 400, "invalid_request"},
        {R"({"email":"bob.example.org","password":"password1"})", 400, "invalid_request"},
        {R"({"email":"bob@example.org","password":"1234567"})", 400, "invalid_request"},
        {"\xff\xfe", 400, "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1"})", 409, "email_taken"},
        {R"({"email":" ADA@EXAMPLE.ORG","password":"password2"})", 409, "email_taken"},
    };
    for (const Case& c : cases) {
        const HttpResponse r = Post(QStringLiteral("/v1/auth/register"), c.Body);
        EXPECT_EQ(r.StatusCode, c.Status) << c.Body.toStdString();
        const SyncError error = ErrorOf(r);
        EXPECT_EQ(error.Error, QString::fromLatin1(c.Code)) << c.Body.toStdString();
        EXPECT_FALSE(error.Message.isEmpty());
        // Each member name in the body ends in a quote and a colon, so a count of two means that
        // no optional member of the error was written.
        EXPECT_EQ(r.Body.count("\":"), 2) << "only error and message: " << r.Body.toStdString();
    }
    EXPECT_EQ(StoredState(), before);

    // Eight UTF-16 units, one of them a pair: long enough.
    const HttpResponse ok = Post(
        QStringLiteral("/v1/auth/register"),
        SyncJsonContext::SerializeUtf8(RegisterRequest{QStringLiteral("eve@example.org"), QStringLiteral("123456😀")}));
    // Counted as whole characters this password has only seven, so a limit on those would refuse
    // it.
    EXPECT_EQ(ok.StatusCode, 201);
    // Only the first address and this one exist; none of the refused requests left an account
    // behind.
    EXPECT_EQ(store->AccountIds().size(), 2);
}

TEST_F(AccountEndpointTests, PasswordsAreStoredOnlyAsArgon2idHashes)
{
    Register(QStringLiteral("ada@example.org"), QStringLiteral("secret-password"));
    const auto login = store->FindAccount(QStringLiteral("ada@example.org"));
    ASSERT_TRUE(login.has_value());
    // The prefix names the algorithm in the usual encoded form of a hash, which also holds its
    // parameters and salt.
    EXPECT_TRUE(login->PasswordHash.startsWith(u"$argon2id$"));
    QFile file(folder.File(QStringLiteral("server/sync.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In SQLite's write-ahead mode a fresh commit can still be in the -wal file only, so searching
    // the main file alone could miss a password that had just been written.
    QFile wal(folder.File(QStringLiteral("server/sync.db-wal")));
    (void)wal.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll() + wal.readAll();
    EXPECT_FALSE(bytes.contains("secret-password"));
    // Masks the six permission bits outside the owner's. A file with mode 0600 leaves 0, while
    // 0640 would leave ReadGroup and fail.
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file.fileName()) & groupOrOther, 0);
    EXPECT_EQ(QFile::permissions(wal.fileName()) & groupOrOther, 0);
    // The folder is checked as well, because files created in it later are shielded by its own
    // permissions.
    EXPECT_EQ(QFile::permissions(folder.File(QStringLiteral("server"))) & groupOrOther, 0);
}

TEST_F(AccountEndpointTests, LoginRefusalsAreAlikeForUnknownEmailAndWrongPasswordAndStoreNothing)
{
    Register(QStringLiteral("ada@example.org"));
    const QString before = StoredState();
    struct Case {
        QByteArray Body;
        int Status;
        const char* Code;
    };
    // One unit over the longest length accepted; the sign-in at the end of the test uses exactly
    // 256.
    const QByteArray longId(257, 'd');
    // The length limit is tested on the device id and on the device name separately. The last two
    // rows are well formed and fail only on the credentials.
    const Case cases[] = {
        {"{", 400, "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1","device_id":""})", 400, "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1"})", 400, "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1","device_id":7})", 400, "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1","device_id":")" + longId + R"("})", 400,
         "invalid_request"},
        {R"({"email":"ada@example.org","password":"password1","device_id":"d","device_name":")" + longId + R"("})", 400,
         "invalid_request"},
        {R"({"email":"ada@example.org","password":"password2","device_id":"d"})", 401, "invalid_credentials"},
        {R"({"email":"nobody@example.org","password":"password1","device_id":"d"})", 401, "invalid_credentials"},
    };
    // Keeps the two 401 bodies so that they can be compared byte for byte after the loop.
    QByteArray unknownBody, wrongBody;
    for (const Case& c : cases) {
        const HttpResponse r = Post(QStringLiteral("/v1/auth/login"), c.Body);
        EXPECT_EQ(r.StatusCode, c.Status) << c.Body.toStdString();
        EXPECT_EQ(ErrorOf(r).Error, QString::fromLatin1(c.Code)) << c.Body.toStdString();
        // The rows are recognised by their content. Another row containing nobody or password2
        // would overwrite the body kept here.
        if (c.Body.contains("nobody"))
            unknownBody = r.Body;
        if (c.Body.contains("password2"))
            wrongBody = r.Body;
    }
    // Any difference, even in the message text, would tell a caller which addresses have an
    // account.
    EXPECT_EQ(unknownBody, wrongBody);
    // A refused sign-in must not register the device it named.
    EXPECT_EQ(StoredState(), before);

    // 256 units is still fine, and the e-mail matches without regard to case and blanks.
    const HttpResponse ok =
        LoginResponse(QStringLiteral(" ADA@example.org "), QStringLiteral("password1"), QString(256, u'd'));
    EXPECT_EQ(ok.StatusCode, 200);
}

TEST_F(AccountEndpointTests, FailedLoginsPerAddressAndEmailAndRegistrationsPerPeerAreLimited)
{
    // Lowers both limits so that a few requests reach them; the other options keep their test
    // values.
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.FreeFailedLoginsPerPair = 3;
    options.MaxRegistrationsPerPeer = 2;
    // Must come before the first registration, since the limits are set when the server starts and
    // that registration already counts towards its limit of two.
    Start(options);
    Register(QStringLiteral("ada@example.org"));
    // All three free failures are used up here, and each is still answered as an ordinary wrong
    // password.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoginResponse(QStringLiteral("ada@example.org"), QStringLiteral("wrong-pass"), QStringLiteral("d"))
                      .StatusCode,
                  401);
    // The fourth attempt has the right password and is refused all the same, so the limit is
    // applied before a correct password can help. The other letter case shows that the count
    // belongs to the normalised address. LoginResponse here is the test helper that sends a
    // sign-in, not the message type.
    const HttpResponse limited =
        LoginResponse(QStringLiteral("ADA@example.org"), QStringLiteral("password1"), QStringLiteral("d"));
    EXPECT_EQ(limited.StatusCode, 429);
    EXPECT_EQ(ErrorOf(limited).Error, u"too_many_attempts");
    // The refused sign-in left no device, although its password was right.
    EXPECT_TRUE(store->Devices(store->AccountIds().value(0)).isEmpty());
    // Another e-mail from the same peer is not yet limited.
    EXPECT_EQ(
        LoginResponse(QStringLiteral("bob@example.org"), QStringLiteral("password1"), QStringLiteral("d")).StatusCode,
        401);

    // The second registration from this peer reaches the limit without exceeding it; the third is
    // the first to be refused.
    Register(QStringLiteral("bob@example.org"));
    const HttpResponse third = Post(
        QStringLiteral("/v1/auth/register"),
        SyncJsonContext::SerializeUtf8(RegisterRequest{QStringLiteral("cy@example.org"), QStringLiteral("password1")}));
    EXPECT_EQ(third.StatusCode, 429);
    EXPECT_EQ(ErrorOf(third).Error, u"too_many_attempts");
    EXPECT_EQ(store->AccountIds().size(), 2);
}

TEST_F(AccountEndpointTests, BearerEndpointsRefuseEveryKindOfBadTokenWith401)
{
    Register(QStringLiteral("ada@example.org"));
    // Signing in again with the same device id replaces that device's token, so this one is out of
    // date as soon as the next line has run.
    const QString superseded = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const QString current = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    const QString revoked = Login(QStringLiteral("ada@example.org"), QStringLiteral("phone"));
    // The phone is revoked with the laptop's token, which leaves current valid for the checks at
    // the end.
    ASSERT_EQ(Post(QStringLiteral("/v1/auth/devices/phone/revoke"), {}, current).StatusCode, 204);
    // Taken after the sign-ins and the revocation, so that only the refused requests below can
    // make a difference.
    const QString before = StoredState();

    struct Case {
        const char* Name;
        QByteArray Authorization; // null: no header
        const char* Code;
    };
    // Every row gets the general code except the last: a token whose device was revoked is
    // reported as token_revoked, so that a client can tell the two situations apart.
    const Case cases[] = {
        {"no header", QByteArray(), "unauthorized"},
        {"basic", "Basic YWRhOnBhc3N3b3JkMQ==", "unauthorized"},
        {"bearer without token", "Bearer", "unauthorized"},
        {"malformed token", "Bearer abc$def", "unauthorized"},
        {"unknown token", "Bearer " + QByteArray(43, 'A'), "unauthorized"},
        {"superseded token", Bearer(superseded), "unauthorized"},
        {"revoked device", Bearer(revoked), "token_revoked"},
    };
    // Revoking the laptop is among the requests on purpose: if a bad token were honoured there,
    // current would stop working and the final checks would fail.
    const QList<std::pair<QByteArray, QString>> endpoints = {
        {"GET", QStringLiteral("/v1/auth/devices")},  {"POST", QStringLiteral("/v1/auth/devices/laptop/revoke")},
        {"POST", QStringLiteral("/v1/sync/push")},    {"GET", QStringLiteral("/v1/sync/pull?after=0&limit=1")},
        {"GET", QStringLiteral("/v1/sync/snapshot")},
    };
    for (const Case& c : cases) {
        for (const auto& [method, path] : endpoints) {
            // The body is a valid empty push, so on that path a 401 can only come from the token.
            const QByteArray body =
                method == "POST" ? QByteArray(R"({"schema_version":1,"operations":[]})") : QByteArray();
            const HttpResponse r = Send(method, path, body, c.Authorization);
            EXPECT_EQ(r.StatusCode, 401) << c.Name << " " << path.toStdString();
            EXPECT_EQ(ErrorOf(r).Error, QString::fromLatin1(c.Code)) << c.Name << " " << path.toStdString();
        }
    }
    EXPECT_EQ(StoredState(), before);
    EXPECT_EQ(Get(QStringLiteral("/v1/auth/devices"), current).StatusCode, 200);
    // The scheme's letter case does not matter.
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/auth/devices"), {}, "bearer " + current.toLatin1()).StatusCode, 200);
}

TEST_F(AccountEndpointTests, DevicesListInRegistrationOrderWithCurrentAndLastSeenOnlyAfterUse)
{
    const QString account = Register(QStringLiteral("ada@example.org"));
    const QString laptop = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    Login(QStringLiteral("ada@example.org"), QStringLiteral("phone"));
    // Read straight from the store, because asking over HTTP needs a token and would itself count
    // as use.
    const auto beforeUse = store->Devices(account);
    ASSERT_EQ(beforeUse.size(), 2);
    EXPECT_FALSE(beforeUse[0].LastSeenMs.has_value()) << "a login alone is no sighting";

    const std::int64_t start = NowMs();
    // This request is itself the first use of the laptop's token, and its own answer already shows
    // the sighting.
    const HttpResponse r = Get(QStringLiteral("/v1/auth/devices"), laptop);
    ASSERT_EQ(r.StatusCode, 200);
    const auto devices = Read<DevicesResponse>(r).Devices.value();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].DeviceId, u"laptop");
    EXPECT_TRUE(devices[0].Current);
    ASSERT_TRUE(devices[0].LastSeenAt.has_value());
    // Allows the recorded time to lie up to a second before the moment noted above.
    EXPECT_GE(devices[0].LastSeenAt->Utc.ToUnixMilliseconds(), start - 1000);
    EXPECT_EQ(devices[1].DeviceId, u"phone");
    EXPECT_FALSE(devices[1].Current);
    // The phone has signed in but sent no request with its token, so it remains unseen.
    EXPECT_FALSE(devices[1].LastSeenAt.has_value());
    EXPECT_FALSE(devices[1].RevokedAt.has_value());
    EXPECT_EQ(devices[1].Name, u"Device");
    // Looks at the raw body because an absent member and a null one both read as no value, so the
    // check above cannot tell them apart.
    EXPECT_TRUE(r.Body.contains(R"("revoked_at":null)"));
}

TEST_F(AccountEndpointTests, RevocationSetsTheTimeOnceRevokesTokensAndALaterLoginRestoresTheDevice)
{
    const QString account = Register(QStringLiteral("ada@example.org"));
    const QString laptop = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // The blank, the slash and the check mark all need encoding to fit in a path.
    const QString odd = QStringLiteral("my phone/2 ✓");
    const QString phone = Login(QStringLiteral("ada@example.org"), odd);

    // The slash must be decoded only after the path has been split. Decoded earlier, the id would
    // become two segments, a path that is answered with 404.
    const QString path =
        QStringLiteral("/v1/auth/devices/%1/revoke").arg(QString::fromLatin1(QUrl::toPercentEncoding(odd)));
    const HttpResponse revoked = Post(path, {}, laptop);
    EXPECT_EQ(revoked.StatusCode, 204);
    EXPECT_TRUE(revoked.Body.isEmpty());
    // Devices come in registration order, so index 1 is the second one to have signed in.
    const auto first = store->Devices(account).value(1).RevokedMs;
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(ErrorOf(Get(QStringLiteral("/v1/auth/devices"), phone)).Error, u"token_revoked");

    // Lets the clock move on by some milliseconds; otherwise a second revocation that overwrote
    // the time could store the same value and go unnoticed.
    QThread::msleep(5);
    // Revoking a device that is already revoked succeeds again, so a client may repeat the request
    // after a lost answer.
    EXPECT_EQ(Post(path, {}, laptop).StatusCode, 204);
    EXPECT_EQ(store->Devices(account).value(1).RevokedMs, first) << "set once";

    const HttpResponse missing = Post(QStringLiteral("/v1/auth/devices/tablet/revoke"), {}, laptop);
    EXPECT_EQ(missing.StatusCode, 404);
    EXPECT_EQ(ErrorOf(missing).Error, u"not_found");

    // Signing in again un-revokes the device and renames it; the revoked token stays dead.
    ASSERT_EQ(
        LoginResponse(QStringLiteral("ada@example.org"), QStringLiteral("password1"), odd, QStringLiteral("Phone 2"))
            .StatusCode,
        200);
    // Still index 1: the new sign-in restores the existing entry instead of adding another.
    const auto devices = store->Devices(account);
    EXPECT_FALSE(devices.value(1).RevokedMs.has_value());
    EXPECT_EQ(devices.value(1).Name, u"Phone 2");
    // The code changes from token_revoked to unauthorized: the device is no longer revoked, but
    // its old token was replaced by the new sign-in.
    EXPECT_EQ(ErrorOf(Get(QStringLiteral("/v1/auth/devices"), phone)).Error, u"unauthorized");

    // A device may revoke itself (a declined sign-in).
    EXPECT_EQ(Post(QStringLiteral("/v1/auth/devices/laptop/revoke"), {}, laptop).StatusCode, 204);
    // The revocation takes effect with the very next request, even for the device that asked for
    // it.
    EXPECT_EQ(ErrorOf(Get(QStringLiteral("/v1/auth/devices"), laptop)).Error, u"token_revoked");
}

TEST_F(AccountEndpointTests, AnotherAccountsTokenNeverSeesOrRevokesTheseDevicesOrOperations)
{
    const QString ada = Register(QStringLiteral("ada@example.org"));
    Register(QStringLiteral("bob@example.org"));
    const QString adaToken = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // Gives Ada one stored operation, which the checks on Bob's side must not find and the last
    // line must still find.
    ASSERT_EQ(Push(adaToken, {Op(QStringLiteral("laptop"), NowMs(), QStringLiteral("t1"), QStringLiteral("title"),
                                 QStringLiteral("\"Ada's\""))})
                  .StatusCode,
              200);
    // Bob uses the same device id on his own account.
    const QString bobToken = Login(QStringLiteral("bob@example.org"), QStringLiteral("laptop"));

    const auto bobDevices = Read<DevicesResponse>(Get(QStringLiteral("/v1/auth/devices"), bobToken)).Devices.value();
    // With both accounts using the id laptop, a lookup by device id alone would mix them up; Bob
    // must see exactly one entry.
    ASSERT_EQ(bobDevices.size(), 1);
    EXPECT_TRUE(bobDevices[0].Current);
    // The path names only the device, so the account has to come from the token.
    EXPECT_EQ(Post(QStringLiteral("/v1/auth/devices/laptop/revoke"), {}, bobToken).StatusCode, 204);
    EXPECT_FALSE(store->Devices(ada).value(0).RevokedMs.has_value()) << "Bob revoked only his own laptop";
    EXPECT_EQ(Get(QStringLiteral("/v1/auth/devices"), adaToken).StatusCode, 200);

    // Bob's laptop token died with the revocation above, so he needs another device to go on.
    const QString bob2 = Login(QStringLiteral("bob@example.org"), QStringLiteral("desk"));
    // Neither account has a device with this id, so the answer is the same 404 as for any unknown
    // one.
    EXPECT_EQ(Post(QStringLiteral("/v1/auth/devices/phone/revoke"), {}, bob2).StatusCode, 404);
    const auto page = Read<PullResponse>(Pull(bob2, 0));
    EXPECT_TRUE(page.Operations.value().isEmpty());
    EXPECT_EQ(Read<SnapshotResponse>(Get(QStringLiteral("/v1/sync/snapshot"), bob2)).Operations.value().size(), 0);
    // Bob's account holds no operations, so a position of 1 lies beyond all it has, and he is told
    // to take a snapshot instead of getting an empty page.
    EXPECT_EQ(ErrorOf(Pull(bob2, 1)).Error, u"snapshot_required") << "Ada's sequence numbers are not Bob's";
    // Read from the store directly, to show that nothing Bob did removed Ada's operation.
    EXPECT_EQ(store->ReadAll(ada).Operations.size(), 1);
}

} // namespace
