// Body limits, storage failures and what the request log may hold.
#include "ServerTestSupport.h"

#include <QMutex>
#include <QTcpSocket>

using namespace Quillmere::Testing;
using namespace Quillmere::Tasks::Sync::Core;
using namespace Quillmere::Tasks::SyncServer;

namespace {

// Tests how the sync server refuses what it can't take and what is left behind afterwards. The
// fixture tests send real requests over loopback: they go over the body limits or leave
// connections idle, then check that the server still answers, and one reads back the request log.
// The core tests call SyncServerCore or SqliteServerStore directly, with a store that throws on
// demand or a trigger that aborts an insert, and compare status, error code and stored rows. SetUp
// has already started a server, so a test that needs its own options or logger calls Start again
// over the same folder.
class ServerLimitsTests : public ServerFixture {};

// An answer of 413, or a connection the server closed: either refuses the body.
bool Refused(QFuture<HttpResponse> future, int* status)
{
    try {
        *status = Quillmere::Foundation::Async::Await(future).StatusCode;
        // Any status other than 413 makes this false, and the status is kept so that the caller
        // can print or check it.
        return *status == 413;
    } catch (const Quillmere::Foundation::HttpRequestError&) {
        *status = 0;
        // A closed connection brings no status, so it is stored as 0 and still counts as refused.
        // A test that insists on the 413 must check the status as well.
        return true;
    }
}

TEST_F(ServerLimitsTests, BodiesOverTheLimitAreRefusedAndTheServerGoesOnServing)
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxSmallBodyBytes = 4 * 1024;
    options.MaxPushBodyBytes = 256 * 1024;
    Start(options);
    const QString account = Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // Taken after the login, because registering and logging in change the stored state
    // themselves.
    const QString before = StoredState();

    // Just over the limit: the core refuses it with 413 (the socket budget leaves room for headers).
    const QString name(3 * 1024, u'n');
    // The name sent is name + name, 6,144 bytes against a limit of 4,096, so the body is too large
    // whatever its other fields add.
    int status = -1;
    EXPECT_TRUE(Refused(SendAsync("POST", QStringLiteral("/v1/auth/login"),
                                  SyncJsonContext::SerializeUtf8(LoginRequest{QStringLiteral("ada@example.org"),
                                                                              QStringLiteral("password1"),
                                                                              QStringLiteral("d"), name + name}),
                                  {}),
                        &status));
    EXPECT_EQ(status, 413);

    // Far over: the connection is refused before the body is held whole.
    QList<OperationDto> ops;
    // All operations share one millisecond; the loop index serves as the stamp's counter and as
    // part of the entity name, which keeps every stamp and id distinct.
    const std::int64_t now = NowMs();
    for (int i = 0; i < 20'000; ++i)
        ops.append(Op(QStringLiteral("laptop"), now, QStringLiteral("t%1").arg(i), QStringLiteral("notes"),
                      QStringLiteral("\"%1\"").arg(QString(40, u'x')), i));
    const QByteArray huge = SyncJsonContext::SerializeUtf8(PushRequest{1, ops});
    // Makes sure the batch is at least eight times the 256 KiB push limit, so the refusal below
    // can't hinge on a few bytes.
    ASSERT_GT(huge.size(), 2 * 1024 * 1024);
    // Either outcome is accepted here: the server may close the connection while the client is
    // still sending, and then no 413 arrives.
    EXPECT_TRUE(Refused(SendAsync("POST", QStringLiteral("/v1/sync/push"), huge, Bearer(token)), &status)) << status;
    EXPECT_TRUE(
        Refused(SendAsync("POST", QStringLiteral("/v1/auth/register"), QByteArray(1024 * 1024, ' '), {}), &status))
        << status;

    // Compares accounts, devices and operations as one text, so a refused request that stored even
    // one row would show up.
    EXPECT_EQ(StoredState(), before);
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
    // Keeps the first 100 operations of the batch just refused. Their acceptance shows that size
    // was the reason for the refusal, not the token or the operations' form.
    ops.resize(100);
    EXPECT_EQ(Push(token, ops).StatusCode, 200);
    EXPECT_EQ(store->ReadAll(account).Operations.size(), 100);
}

TEST_F(ServerLimitsTests, AHundredMegabytePushIsCutOffNearTheLimitWithDefaultOptions)
{
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, host->Port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The request is written by hand on a raw socket so that the test can announce 104,857,600
    // bytes (100 chunks of 1 MiB) and see how many of them it gets rid of before the server cuts
    // it off.
    socket.write("POST /v1/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toLatin1() +
                 "\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\n\r\n[");
    const QByteArray chunk(1024 * 1024, ' ');
    qint64 sent = 0;
    while (sent < 100 * chunk.size() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(chunk);
        // Waits until the chunk has left the socket's own buffer. QTcpSocket::write only queues
        // data, so without this wait the loop would count all 100 chunks as sent however early the
        // server stopped reading.
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(100);
        sent += chunk.size();
    }
    // The bound lies well above the budget because bytes also sit in the system's socket buffers
    // on both sides, and a chunk cut off halfway is counted whole.
    EXPECT_LT(sent, 40 * chunk.size()) << "the server stops reading soon after its 16 MiB budget";
    const QByteArray answer = socket.readAll();
    // A connection reset can discard the answer before it is read, so an empty one is accepted; if
    // there is one, it must be a 413.
    if (!answer.isEmpty()) {
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413 ")) << answer.left(200).toStdString();
    }
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
}

TEST_F(ServerLimitsTests, IdleConnectionsDoNotStopTheServerAndAreClosedAfterTheIdleTimeOut)
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    // Short enough for the server to close the connections well within the five seconds each wait
    // below allows.
    options.IdleConnectionTimeout = std::chrono::seconds(1);
    Start(options);
    // Held by pointer because a QTcpSocket can be neither copied nor moved.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, host->Port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000)) << i;
    }
    EXPECT_EQ(Send("GET", QStringLiteral("/v1/capabilities")).StatusCode, 200);
    // A half-sent request counts as idle too.
    idle.front()->write("POST /v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    for (auto& socket : idle) {
        // waitForDisconnected returns false on a socket that is already unconnected, so those
        // closed earlier are skipped.
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            EXPECT_TRUE(socket->waitForDisconnected(5000));
        }
    }
}

// One body of 101 bytes breaks two rules at once, being over the limit of 100 and not valid JSON.
// Without a token the answer is unauthorized, with one it is 413, and only when cut to exactly 100
// bytes, which the limit still allows, does it reach the parser and get 400.
TEST(ServerCoreTests, ThePushChecksTheTokenBeforeTheSizeAndTheSizeBeforeTheForm)
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxPushBodyBytes = 100;
    SyncServerCore core(std::make_shared<SqliteServerStore>(QStringLiteral(":memory:")), options);
    core.Handle(
        {"POST", "/v1/auth/register", {}, {}, R"({"email":"a@b.c","password":"password1"})", QStringLiteral("p")});
    const SyncServerResponse login = core.Handle({"POST",
                                                  "/v1/auth/login",
                                                  {},
                                                  {},
                                                  R"({"email":"a@b.c","password":"password1","device_id":"d"})",
                                                  QStringLiteral("p")});
    const QByteArray bearer = "Bearer " + SyncJsonContext::DeserializeUtf8<LoginResponse>(login.Body).Token.toLatin1();
    const QByteArray oversized(101, '{');
    EXPECT_EQ(core.Handle({"POST", "/v1/sync/push", {}, {}, oversized, QStringLiteral("p")}).ErrorCode,
              u"unauthorized");
    // The header name is in lower case here and capitalised in the next call; the token has to be
    // found both ways.
    const SyncServerResponse tooLarge =
        core.Handle({"POST", "/v1/sync/push", {}, {{"authorization", bearer}}, oversized, QStringLiteral("p")});
    EXPECT_EQ(tooLarge.Status, 413);
    EXPECT_EQ(SyncJsonContext::DeserializeUtf8<SyncError>(tooLarge.Body).Error, u"payload_too_large");
    EXPECT_EQ(
        core.Handle(
                {"POST", "/v1/sync/push", {}, {{"Authorization", bearer}}, oversized.left(100), QStringLiteral("p")})
            .Status,
        400);
}

// A store whose writes fail after they started, to see the refusal and the rollback.
class FailingStore final : public ServerStore {
public:
    // Shares ownership of the inner store, so a test can keep its own pointer and read the data
    // without going through this wrapper.
    explicit FailingStore(std::shared_ptr<ServerStore> inner) : m_inner(std::move(inner)) {}
    // Off at first so that an account and a login can be set up; only Append looks at it.
    bool failAppend = false;

    bool CreateAccount(const NewAccount& a) override { return m_inner->CreateAccount(a); }
    std::optional<AccountLogin> FindAccount(const QString& k) override { return m_inner->FindAccount(k); }
    void SaveLogin(const QString& a, const QString& d, const QString& n, const QByteArray& h, std::int64_t t) override
    {
        m_inner->SaveLogin(a, d, n, h, t);
    }
    std::optional<TokenOwner> FindToken(const QByteArray& h) override { return m_inner->FindToken(h); }
    void SetLastSeen(const QString& a, const QString& d, std::int64_t t) override { m_inner->SetLastSeen(a, d, t); }
    QList<DeviceRecord> Devices(const QString& a) override { return m_inner->Devices(a); }
    bool RevokeDevice(const QString& a, const QString& d, std::int64_t t) override
    {
        return m_inner->RevokeDevice(a, d, t);
    }
    AppendResult Append(const QString& a, const QList<Operation>& ops, std::int64_t t) override
    {
        // Throws before the inner store is called, so nothing of the batch reaches it. The undoing
        // of a batch that is partly written is tested separately with a trigger in SQLite.
        if (failAppend)
            throw Quillmere::Foundation::SqliteException(QStringLiteral("SQLite Error 13: 'database or disk is full'."),
                                                         13, 13);
        return m_inner->Append(a, ops, t);
    }
    AccountCursor Cursor(const QString& a) override { return m_inner->Cursor(a); }
    std::optional<Quillmere::Tasks::Sync::Core::StampPosition> GreatestStamp(const QString& a) override
    {
        return m_inner->GreatestStamp(a);
    }
    OperationPage ReadPage(const QString& a, std::int64_t after, int limit, std::int64_t maxBytes) override
    {
        return m_inner->ReadPage(a, after, limit, maxBytes);
    }
    OperationPage ReadAll(const QString& a) override { return m_inner->ReadAll(a); }
    QList<QString> AccountIds() override { return m_inner->AccountIds(); }
    std::int64_t Compact(const QString& a, std::int64_t c, const CompactionChooser& ch) override
    {
        return m_inner->Compact(a, c, ch);
    }

private:
    std::shared_ptr<ServerStore> m_inner;
};

TEST(ServerCoreTests, AStorageFailureAnswers500AndChangesNothing)
{
    auto sqlite = std::make_shared<SqliteServerStore>(QStringLiteral(":memory:"));
    auto failing = std::make_shared<FailingStore>(sqlite);
    SyncServerCore core(failing, SyncServerOptions::ForTests());
    // Without auth the request carries no Authorization header at all, as registering and logging
    // in need.
    auto post = [&](const char* path, const QByteArray& body, const QByteArray& auth = {}) {
        SyncServerRequest r{"POST", path, {}, {}, body, QStringLiteral("127.0.0.1")};
        if (!auth.isEmpty())
            r.Headers.append({"Authorization", auth});
        return core.Handle(r);
    };
    ASSERT_EQ(post("/v1/auth/register", R"({"email":"a@b.c","password":"password1"})").Status, 201);
    const SyncServerResponse login =
        post("/v1/auth/login", R"({"email":"a@b.c","password":"password1","device_id":"d"})");
    const QString token = SyncJsonContext::DeserializeUtf8<LoginResponse>(login.Body).Token;
    failing->failAppend = true;
    const QString hlc = Stamp(NowMs(), 0, QStringLiteral("d"));
    // The id is the stamp, a colon and the field, the same form Op builds, so the push gets past
    // the form checks and as far as Append.
    const OperationDto op{hlc + QStringLiteral(":title"), QStringLiteral("d"), hlc,
                          QStringLiteral("todo"),         QStringLiteral("t"), QStringLiteral("title"),
                          QStringLiteral("\"1\"")};
    const QByteArray push = SyncJsonContext::SerializeUtf8(PushRequest{1, QList<OperationDto>{op}});
    const SyncServerResponse failed = post("/v1/sync/push", push, "Bearer " + token.toLatin1());
    EXPECT_EQ(failed.Status, 500);
    EXPECT_EQ(SyncJsonContext::DeserializeUtf8<SyncError>(failed.Body).Error, u"internal_error");
    EXPECT_FALSE(failed.Body.contains("disk")) << "no storage detail leaves the server";
    // Reads the inner store directly, using the only account registered.
    EXPECT_TRUE(sqlite->ReadAll(sqlite->AccountIds().value(0)).Operations.isEmpty());
}

TEST(ServerCoreTests, AFailingAppendRollsBackTheWholeBatch)
{
    // Declared before the store so that it is destroyed after it, once the database file is
    // closed.
    Quillmere::Testing::TempFolder folder;
    // A file is needed because a second connection adds the trigger; each plain :memory:
    // connection would have a database of its own.
    const QString path = folder.File(QStringLiteral("sync.db"));
    SqliteServerStore store(path);
    ASSERT_TRUE(store.CreateAccount(
        NewAccount{QStringLiteral("acc"), QStringLiteral("a@b.c"), QStringLiteral("a@b.c"), QStringLiteral("h"), 0}));
    {
        // Fails the second insert of a batch, after the first went in.
        Quillmere::Foundation::SqliteConnection db(path);
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction with its
        // earlier inserts open. Operation 1 therefore disappears only if Append rolls back the
        // whole batch.
        db.ExecuteScript(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON operations WHEN NEW.op_id = '2' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    const Operation ok{QStringLiteral("1"), QStringLiteral("d"),     QStringLiteral("h"), QStringLiteral("todo"),
                       QStringLiteral("t"), QStringLiteral("title"), QStringLiteral("1")};
    Operation second = ok;
    second.OpId = QStringLiteral("2");
    EXPECT_THROW(store.Append(QStringLiteral("acc"), {ok, second}, 0), Quillmere::Foundation::SqliteException);
    EXPECT_TRUE(store.ReadAll(QStringLiteral("acc")).Operations.isEmpty());
    EXPECT_EQ(store.Cursor(QStringLiteral("acc")).MaxSeq, 0);
    // The store goes on working after the failure.
    EXPECT_EQ(store.Append(QStringLiteral("acc"), {ok}, 0).MaxSeq, 1);
}

// Keeps each event as its finished text, values filled in, so a search sees what a written log
// would show.
class CapturingLogger final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& event) override
    {
        QMutexLocker lock(&mutex);
        lines.append(Quillmere::Foundation::FormatLogTemplate(event.MessageTemplate, event.Values));
    }
    // Public because a reader of lines must hold it too; Log may run on another thread.
    QMutex mutex;
    QStringList lines;
};

TEST_F(ServerLimitsTests, TheRequestLogHasOneLinePerRequestAndNoSecrets)
{
    auto capture = std::make_shared<CapturingLogger>();
    // Has to be set before Start, which hands the logger to the core and the host. The server from
    // SetUp had the null logger.
    logger = capture;
    Start(SyncServerOptions::ForTests());
    Register(QStringLiteral("ada@example.org"), QStringLiteral("hunter2-secret"));
    const QString token =
        Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"), QStringLiteral("hunter2-secret"));
    Pull(token, 0, 5);
    host->Stop();
    QMutexLocker lock(&capture->mutex);
    // One line each for the register, login and pull requests, in that order.
    ASSERT_EQ(capture->lines.size(), 3);
    EXPECT_TRUE(capture->lines[0].startsWith(u"POST /v1/auth/register 201 ")) << capture->lines[0].toStdString();
    // The request was sent with ?after=0&limit=5&wait=0, so a space straight after the path shows
    // that the query was left out.
    EXPECT_TRUE(capture->lines[2].startsWith(u"GET /v1/sync/pull 200 "))
        << "no query: " << capture->lines[2].toStdString();
    const QString all = capture->lines.join(u'\n');
    // Fragments such as hunter2 and ada@ also catch a password or address that was logged only in
    // part, and argon2 would betray an encoded password hash.
    for (const QString& secret : {QStringLiteral("hunter2"), token, QStringLiteral("ada@"), QStringLiteral("argon2")})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

} // namespace
