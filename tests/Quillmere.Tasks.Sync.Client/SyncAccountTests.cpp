/*
 * Tests signing in to, registering with and signing out of the sync server. The first part checks
 * pure rules: which server addresses and form entries are accepted, and how an error maps to a
 * SignInFailure. The second part drives a SyncClient over a real store and a scripted transport.
 * Signing in has two phases there: Authenticate returns a PendingSignIn and stores nothing, and
 * then either CompleteSignIn stores it or DeclineSignIn revokes it. The tests follow the token,
 * the account id, the pull cursor and the published states through these steps.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"

#include "tests/Quillmere.Tasks.Sync.Client/SyncEngineTestSupport.h"

#include <atomic>

using namespace Quillmere::Tasks::Sync::Client;
using namespace std::chrono_literals;
using Quillmere::Foundation::HttpRequest;
using Quillmere::Foundation::HttpResponse;
using Quillmere::Testing::ScriptedHttpTransport;
using Quillmere::Testing::SyncServerScript;

namespace {

// Looks a member up by name and returns its text. An absent member gives a marker text instead of
// an error, so the comparison in the test fails with a readable value.
QString Field(const Quillmere::Foundation::JsonValue& object, QStringView name)
{
    for (const auto& [member, value] : object.Members())
        if (member == name)
            return value.AsString();
    return QStringLiteral("<missing>");
}

// ---- rules ----

TEST(SyncAccountRulesTest, ServerAddress)
{
    // One address as typed, whether insecure addresses are allowed, and the address it must
    // become.
    struct Case {
        const char* text;
        bool allowInsecure;
        const char* expected; // null: refused
    };
    // https is taken for any host here, while plain http without the flag is limited to localhost,
    // 127.x.x.x and ::1. The name is compared whole, so localhost.example.com is refused, and so
    // is 128.0.0.1. The flag lifts the limit for http alone: a query, a relative address or
    // another scheme stays refused.
    const Case cases[] = {
        {"  https://sync.example.com  ", false, "https://sync.example.com"},
        {"https://sync.example.com/tasks/api", false, "https://sync.example.com/tasks/api"},
        {"HTTPS://Sync.Example.com:8443/", false, "https://sync.example.com:8443/"},
        {"http://127.0.0.1:5000", false, "http://127.0.0.1:5000"},
        {"http://127.1.2.3/", false, "http://127.1.2.3/"},
        {"http://[::1]:8080/", false, "http://[::1]:8080/"},
        {"http://localhost:5000", false, "http://localhost:5000"},
        {"http://LocalHost/", false, "http://localhost/"},
        {"http://loopback/", false, nullptr},
        {"http://loopback/", true, "http://loopback/"},
        {"http://128.0.0.1/", false, nullptr},
        {"http://[::2]/", false, nullptr},
        {"http://localhost.example.com/", false, nullptr},
        {"http://sync.example.com", false, nullptr},
        {"http://sync.example.com", true, "http://sync.example.com"},
        {"https://sync.example.com/?a=1", false, nullptr},
        {"https://sync.example.com/#top", false, nullptr},
        {"https://sync.example.com/?a=1", true, nullptr},
        {"sync.example.com", true, nullptr},
        {"/v1/sync", true, nullptr},
        {"ftp://sync.example.com", true, nullptr},
        {"file:///tmp/x", true, nullptr},
        {"", true, nullptr},
        {"   ", true, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = SyncAccountRules::ServerAddress(QString::fromUtf8(c.text), c.allowInsecure);
        // A null expectation means refusal, which the function reports as an empty optional and
        // not as an exception.
        if (!c.expected) {
            EXPECT_FALSE(url.has_value()) << c.text << " " << c.allowInsecure;
            continue;
        }
        ASSERT_TRUE(url.has_value()) << c.text;
        // The comparison is between parsed addresses; surrounding blanks are gone and the host is
        // in lower case, while a path such as /tasks/api is kept.
        EXPECT_EQ(*url, QUrl(QString::fromUtf8(c.expected))) << c.text;
    }
    // A null string is treated like an empty one.
    EXPECT_FALSE(SyncAccountRules::ServerAddress(QString(), true).has_value());
}

TEST(SyncAccountRulesTest, CanSignInAndCanRegister)
{
    struct SignInCase {
        const char* email;
        const char* password;
        bool expected;
    };
    // The check is deliberately loose: the email needs an @ and nothing more, so "@" passes, and
    // the password must not be empty. A single blank is a valid password, so passwords are not
    // trimmed.
    const SignInCase signIn[] = {
        {"me@example.com", "secret", true}, {"  me@x  ", " ", true}, {"me.example.com", "secret", false},
        {"me@example.com", "", false},      {"@", "x", true},        {"   ", "x", false},
    };
    for (const SignInCase& c : signIn)
        EXPECT_EQ(SyncAccountRules::CanSignIn(QString::fromUtf8(c.email), QString::fromUtf8(c.password)), c.expected)
            << c.email << "/" << c.password;
    EXPECT_FALSE(SyncAccountRules::CanSignIn(QString(), QStringLiteral("x")));

    struct RegisterCase {
        const char* email;
        const char* password;
        const char* confirmation;
        bool expected;
    };
    // Registration also needs at least eight characters and an identical confirmation. 1234567 has
    // seven and fails, 12345678 passes, and Password against password fails because case counts.
    // Eight blanks pass, since blanks are characters like others here.
    const RegisterCase registers[] = {
        {"me@example.com", "1234567", "1234567", false},    {"me@example.com", "12345678", "12345678", true},
        {"me@example.com", "Password", "password", false},  {"me@example.com", "12345678", "12345679", false},
        {"me.example.com", "12345678", "12345678", false},  {"me@example.com", "        ", "        ", true},
        {" me@example.com ", "pässwört", "pässwört", true},
    };
    for (const RegisterCase& c : registers)
        EXPECT_EQ(SyncAccountRules::CanRegister(QString::fromUtf8(c.email), QString::fromUtf8(c.password),
                                                QString::fromUtf8(c.confirmation)),
                  c.expected)
            << c.email << "/" << c.password << "/" << c.confirmation;
}

// Wraps an exception object as an exception_ptr without throwing it, which lets the table below
// list errors as plain values.
template <typename E> std::exception_ptr Make(E error)
{
    return std::make_exception_ptr(std::move(error));
}

TEST(SyncAccountRulesTest, FailureOf)
{
    using Quillmere::Foundation::HttpRequestError;
    // Builds the refusal the client raises for a given server code; the message plays no part in
    // the mapping.
    const auto server = [](const char* code) {
        return Make(SyncServerException(QString::fromLatin1(code), QStringLiteral("refused")));
    };
    // Known codes get a reason of their own. 502 and 503 count as network trouble both as a server
    // code and as an HTTP status, whereas 500 does not. A transport error without a status, a
    // cancellation and a timeout are network trouble too. What is left, the null pointer included,
    // ends as Other.
    const std::pair<std::exception_ptr, SignInFailure> cases[] = {
        {server("invalid_credentials"), SignInFailure::InvalidCredentials},
        {server("too_many_attempts"), SignInFailure::TooManyAttempts},
        {server("invalid_request"), SignInFailure::InvalidRequest},
        {server("email_taken"), SignInFailure::EmailTaken},
        {server("unknown_code"), SignInFailure::Other},
        {server("500"), SignInFailure::Other},
        {server("502"), SignInFailure::Network},
        {server("503"), SignInFailure::Network},
        {Make(HttpRequestError(QStringLiteral("refused"))), SignInFailure::Network},
        {Make(HttpRequestError(QStringLiteral("bad gateway"), 502)), SignInFailure::Network},
        {Make(HttpRequestError(QStringLiteral("unavailable"), 503)), SignInFailure::Network},
        {Make(HttpRequestError(QStringLiteral("server"), 500)), SignInFailure::Other},
        {Make(HttpRequestError(QStringLiteral("teapot"), 418)), SignInFailure::Other},
        {Make(Quillmere::Foundation::OperationCanceledException()), SignInFailure::Network},
        {Make(Quillmere::Foundation::TimeoutException(QStringLiteral("late"))), SignInFailure::Network},
        {Make(SyncSignedOutException(QStringLiteral("unauthorized"), QStringLiteral("no"))), SignInFailure::Other},
        {Make(std::runtime_error("other")), SignInFailure::Other},
        {nullptr, SignInFailure::Other},
    };
    int index = 0;
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(SyncAccountRules::FailureOf(error), expected) << index++;
}

// Adds nothing to the engine fixture; it gives these tests a suite name of their own.
class AccountCheckTest : public Quillmere::Testing::SyncEngineTest {};

TEST_F(AccountCheckTest, IsOtherAccount)
{
    // A missing store is an error of the caller and is not answered with false.
    EXPECT_THROW(AccountCheck::IsOtherAccount(static_cast<LocalStore*>(nullptr), QStringLiteral("a")),
                 Quillmere::Foundation::ArgumentNullException);
    // Fresh store: no last account.
    EXPECT_FALSE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-2")));
    // From here on the store has a last account, but holds nothing that came from or went to its
    // server.
    SignIn(QStringLiteral("acc-1"));
    // Nothing synchronised yet: another account needs no question.
    EXPECT_FALSE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-2")));
    DeviceClock clock(store->DeviceId(), time);
    const auto operation =
        clock.Stamp(QStringLiteral("todo"), QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"x\""));
    // The operation is in the journal but not yet pushed, so it is not tied to acc-1 and could go
    // to another account without mixing data.
    store->AppendLocalBatch({operation});
    EXPECT_FALSE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-2"))); // only pending changes
    // Acknowledging marks the operation as received by acc-1's server. From now on the local data
    // belongs to that account and a change of account needs a question.
    store->Acknowledge({operation.OpId});
    EXPECT_TRUE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-2"))); // pushed
    EXPECT_FALSE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-1")));
    // Account ids are compared character by character, so a different case is a different account.
    EXPECT_TRUE(AccountCheck::IsOtherAccount(store, QStringLiteral("ACC-1"))); // ordinal
    // Signing out removes the credentials but not the last account id; otherwise a sign-out in
    // between would hide the change of account.
    store->ClearCredentials();
    EXPECT_TRUE(AccountCheck::IsOtherAccount(store, QStringLiteral("acc-2"))); // last account kept
}

// ---- flows on a real store ----

QByteArray LoginAnswer(const QString& account, const QString& token)
{
    // Both values go into one arg call, which fills the places in a single pass, so a percent
    // sequence inside the account is not expanded again.
    return QStringLiteral(R"({"account_id":"%1","device_id":"dev","token":"%2"})").arg(account, token).toUtf8();
}

// Gives each test a client on the fixture's store and short helpers for logging in, reading the
// stored token and marking data as pulled.
class SignInFlow : public Quillmere::Testing::SyncEngineTest {
protected:
    void SetUp() override { MakeClient(); }

    // The login of the next Authenticate answers this account and token.
    PendingSignIn Login(const QString& account, const QString& token,
                        const QString& email = QStringLiteral("me@example.com"))
    {
        // The answer must be queued before the call, because the transport hands it to the next
        // request.
        transport->Enqueue(answers.Json(200, LoginAnswer(account, token)));
        return Quillmere::Foundation::Async::Await(client->AuthenticateAsync(email, QStringLiteral("secret")));
    }
    // Reads the token back through the protector, so a test compares plain text. Without stored
    // credentials the result is an empty string, and the protected token is not touched.
    QString StoredToken()
    {
        const auto credentials = store->LoadCredentials();
        return credentials.Found ? QString::fromUtf8(protector->Unprotect(*credentials.ProtectedToken)) : QString();
    }
    // Marks data as pulled from the current account's server journal.
    void Pulled(std::int64_t cursor) { store->ApplyRemotePage({}, cursor); }
    // Collects the requests whose path matches exactly, in the order they were sent; host and
    // query are not looked at.
    QList<HttpRequest> RequestsTo(const QString& path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& request : transport->Requests())
            if (request.Url.path() == path)
                found.append(request);
        return found;
    }
};

TEST_F(SignInFlow, FirstSignIn)
{
    EXPECT_EQ(client->State().Status, SyncStatus::SignedOut);
    EXPECT_EQ(client->State().Error, QStringLiteral("Not signed in."));
    // Only the first phase. The answer is held in the pending object, so the checks that follow
    // find the client still signed out.
    const PendingSignIn pending = Login(QStringLiteral("acc-1"), QStringLiteral("tok-A"));
    EXPECT_EQ(pending.Email(), QStringLiteral("me@example.com"));
    EXPECT_EQ(pending.AccountId(), QStringLiteral("acc-1"));
    EXPECT_EQ(pending.Token(), QStringLiteral("tok-A"));
    EXPECT_FALSE(pending.IsOtherAccount());
    EXPECT_FALSE(client->IsSignedIn()); // nothing stored yet
    // A pending sign-in is not a change of state, so nobody is notified before it is completed.
    EXPECT_TRUE(states.States().isEmpty());

    const HttpRequest login = transport->Requests().front();
    EXPECT_EQ(login.Url, QUrl(QStringLiteral("https://sync.example:8443/v1/auth/login")));
    EXPECT_EQ(login.Method, QByteArray("POST"));
    // A login has no token to show yet, so the header must be absent and not merely empty.
    EXPECT_FALSE(login.Header("Authorization").has_value());
    const auto body = Quillmere::Foundation::JsonReader::ParseUtf8(login.Body);
    EXPECT_EQ(Field(body, u"email"), QStringLiteral("me@example.com"));
    EXPECT_EQ(Field(body, u"password"), QStringLiteral("secret"));
    // The login names this device, and the same id is later used in the path that revokes it.
    EXPECT_EQ(Field(body, u"device_id"), store->DeviceId());
    EXPECT_EQ(Field(body, u"device_name"), client->Options().DeviceName);

    Quillmere::Foundation::Async::Await(client->CompleteSignInAsync(pending));
    EXPECT_TRUE(client->IsSignedIn());
    EXPECT_EQ(StoredToken(), QStringLiteral("tok-A"));
    EXPECT_EQ(store->LastAccountId(), QStringLiteral("acc-1"));
    EXPECT_EQ(store->AccountEmail(), QStringLiteral("me@example.com"));
    // Completion publishes exactly one state, Idle without an error.
    ASSERT_EQ(states.States().size(), 1);
    EXPECT_EQ(states.States().back().Status, SyncStatus::Idle);
    EXPECT_FALSE(states.States().back().Error.has_value());
    EXPECT_EQ(client->Wake()->Count(), 1); // a synchronisation was requested
    // The capabilities and the device list were fetched by force, with the new token.
    EXPECT_EQ(RequestsTo(QStringLiteral("/v1/capabilities")).size(), 1);
    const QList<HttpRequest> devices = RequestsTo(QStringLiteral("/v1/auth/devices"));
    ASSERT_EQ(devices.size(), 1);
    // The device list must be asked for with tok-A, which shows that the new token is in use as
    // soon as it is stored.
    EXPECT_EQ(devices.front().Header("Authorization"), QByteArray("Bearer tok-A"));
    EXPECT_TRUE(logger->Named(QStringLiteral("SignInStepFailed")).isEmpty());
}

TEST_F(SignInFlow, SameAccountAgainKeepsTheCursorWithoutAQuestion)
{
    Quillmere::Foundation::Async::Await(
        client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t1"))));
    // Puts the cursor at 42 with an empty page; a cursor above zero is enough to count as
    // synchronised data.
    Pulled(42);
    Quillmere::Foundation::Async::Await(client->SignOutAsync());
    const PendingSignIn again = Login(QStringLiteral("acc-1"), QStringLiteral("t2"));
    EXPECT_FALSE(again.IsOtherAccount());
    Quillmere::Foundation::Async::Await(client->CompleteSignInAsync(again));
    // The cursor is still valid for the same account, so the next pull goes on after 42 instead of
    // reading the journal again.
    EXPECT_EQ(store->PullCursor(), 42);
    EXPECT_EQ(StoredToken(), QStringLiteral("t2"));
}

TEST_F(SignInFlow, AnotherAccountAfterAPullAsksAndStartsItsJournalFromTheBeginning)
{
    Quillmere::Foundation::Async::Await(
        client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t1"))));
    Pulled(42);
    Quillmere::Foundation::Async::Await(client->SignOutAsync());
    const PendingSignIn other = Login(QStringLiteral("acc-2"), QStringLiteral("t2"), QStringLiteral("you@example.com"));
    // The store was last used with acc-1 and has pulled from it, so the pending sign-in says that
    // the user has to be asked.
    EXPECT_TRUE(other.IsOtherAccount());
    EXPECT_EQ(store->PullCursor(), 42); // nothing changes before the answer
    Quillmere::Foundation::Async::Await(client->CompleteSignInAsync(other));
    // 42 was a position in acc-1's journal and means nothing in that of acc-2. Keeping it would
    // skip the first entries of the new account.
    EXPECT_EQ(store->PullCursor(), 0);
    EXPECT_EQ(store->LastAccountId(), QStringLiteral("acc-2"));
    EXPECT_EQ(store->AccountEmail(), QStringLiteral("you@example.com"));
    EXPECT_EQ(StoredToken(), QStringLiteral("t2"));
}

TEST_F(SignInFlow, DeclineRevokesTheNewLoginOnceAndStoresNothing)
{
    Quillmere::Foundation::Async::Await(
        client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t1"))));
    Pulled(42);
    // Taken before the second login, to compare with at the end: declining must leave the stored
    // credentials of acc-1 as they were.
    const auto credentials = store->LoadCredentials();
    const PendingSignIn other = Login(QStringLiteral("acc-2"), QStringLiteral("t-new"));
    ASSERT_TRUE(other.IsOtherAccount());
    // Counts from before the call, so that the checks below see only what declining itself sends
    // and publishes.
    const int published = states.States().size();
    const int before = transport->RequestCount();
    Quillmere::Foundation::Async::Await(client->DeclineSignInAsync(other));
    ASSERT_EQ(transport->RequestCount(), before + 1);
    const HttpRequest revoke = transport->Requests().back();
    EXPECT_EQ(revoke.Method, QByteArray("POST"));
    EXPECT_EQ(revoke.Url.path(), SyncClient::RevokePath(store->DeviceId()));
    // The revocation has to use the token of the declined login. With the stored t1 it would end
    // the wrong session.
    EXPECT_EQ(revoke.Header("Authorization"), QByteArray("Bearer t-new"));
    EXPECT_EQ(store->LoadCredentials(), credentials);
    EXPECT_EQ(store->LastAccountId(), QStringLiteral("acc-1"));
    EXPECT_EQ(store->PullCursor(), 42);
    EXPECT_EQ(states.States().size(), published);

    // A refused revocation reaches the caller with its label.
    transport->Enqueue(answers.Json(403, R"({"error":"forbidden","message":"no"})"));
    // Unlike a sign-out, declining does not swallow the server's refusal, and the caller can tell
    // the user about it.
    try {
        Quillmere::Foundation::Async::Await(client->DeclineSignInAsync(other));
        ADD_FAILURE();
    } catch (const SyncServerException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Revocation refused (forbidden): no"));
    }
    // An empty pending sign-in is refused by the call itself, before there is anything to revoke.
    EXPECT_THROW(client->DeclineSignIn(PendingSignIn()), Quillmere::Foundation::ArgumentNullException);
}

TEST_F(SignInFlow, AFailedCacheWriteAfterTheSignInIsStoredIsLoggedNotRaised)
{
    // Write 1 stores the account; write 2 the capability flags; write 3 the device list.
    for (const int failing : {2, 3}) {
        // Each round must start signed out, otherwise IsSignedIn would already be true from the
        // round before.
        store->ClearCredentials();
        std::atomic<int> writes = 0;
        // Lets exactly one write fail. With failing at 2, the account write passes, the capability
        // write throws, and the device list is written normally again.
        client->SetWriteHook([&writes, failing] {
            if (++writes == failing)
                throw Quillmere::Foundation::IOException(QStringLiteral("disk full"));
        });
        const int published = states.States().size();
        const int logged = logger->Named(QStringLiteral("SignInStepFailed")).size();
        // Empties the wake signal, so that the count of 1 checked below can only come from this
        // round.
        client->Wake()->TakeAll();
        Quillmere::Foundation::Async::Await(
            client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("tok"))));
        EXPECT_TRUE(client->IsSignedIn()) << failing;
        // The sign-in is already valid once the account is stored, so a failing cache write must
        // not keep the state or the wake signal from going out.
        ASSERT_EQ(states.States().size(), published + 1) << failing;
        EXPECT_EQ(states.States().back().Status, SyncStatus::Idle) << failing;
        EXPECT_EQ(client->Wake()->Count(), 1) << failing;
        const auto events = logger->Named(QStringLiteral("SignInStepFailed"));
        // One more event than before: the step that works does not log a failure.
        ASSERT_EQ(events.size(), logged + 1) << failing;
        const auto& event = events.back();
        EXPECT_EQ(event.EventId, 210);
        EXPECT_EQ(event.Level, Quillmere::Foundation::LogLevel::Warning);
        EXPECT_EQ(event.MessageTemplate, QStringLiteral("Sign-in stored; {Step} failed ({Code})"));
        EXPECT_EQ(event.Values.value(0).toString(),
                  failing == 2 ? QStringLiteral("capability refresh") : QStringLiteral("device discovery"));
        // The code is the name of the exception type; its message, "disk full", is not among the
        // values.
        EXPECT_EQ(event.Values.value(1).toString(), QStringLiteral("IOException"));
    }
}

TEST_F(SignInFlow, AFailedAccountWriteOrProtectorStoresNothing)
{
    // This hook fails every write, so the very first one, which stores the account, is hit as
    // well.
    client->SetWriteHook([] { throw Quillmere::Foundation::IOException(QStringLiteral("disk full")); });
    const PendingSignIn pending = Login(QStringLiteral("acc-1"), QStringLiteral("tok"));
    EXPECT_THROW(Quillmere::Foundation::Async::Await(client->CompleteSignInAsync(pending)),
                 Quillmere::Foundation::IOException);
    EXPECT_FALSE(client->IsSignedIn());
    EXPECT_FALSE(store->LastAccountId().has_value());
    // No state is published, since nothing has changed for the user.
    EXPECT_TRUE(states.States().isEmpty());
    EXPECT_THROW(client->CompleteSignIn(PendingSignIn()), Quillmere::Foundation::ArgumentNullException);

    // A protector that can neither lock nor unlock, as when no key is available.
    class Broken final : public ITokenProtector {
    public:
        QByteArray Protect(const QByteArray&) override
        {
            throw Quillmere::Foundation::CryptographicException(QStringLiteral("no key"));
        }
        QByteArray Unprotect(const QByteArray&) override
        {
            throw Quillmere::Foundation::CryptographicException(QStringLiteral("no key"));
        }
    };
    // This second client works on the same store as the first, so anything it stored before
    // failing would show up there.
    auto broken = SyncClient::Create(store, Http(), std::nullopt, time, std::make_shared<Broken>(), nullptr, logger);
    EXPECT_THROW(broken->CompleteSignIn(pending), Quillmere::Foundation::CryptographicException);
    // The token could not be protected, so it must not be stored in any form.
    EXPECT_FALSE(client->IsSignedIn());
}

TEST_F(SignInFlow, CompletionWithoutAnEmailRemovesTheEarlierOne)
{
    Quillmere::Foundation::Async::Await(
        client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t1"))));
    ASSERT_EQ(store->AccountEmail(), QStringLiteral("me@example.com"));
    // A pending sign-in built by hand with a null email. Completing it must remove the stored
    // address, or the new token would stand beside an email that does not belong to it.
    client->CompleteSignIn(PendingSignIn(QString(), QStringLiteral("acc-1"), QStringLiteral("t2"), false));
    EXPECT_FALSE(store->AccountEmail().has_value());
    EXPECT_EQ(StoredToken(), QStringLiteral("t2"));
}

TEST_F(SignInFlow, SignOutRevokesWithTheStoredTokenAndClearsTheCredentials)
{
    Quillmere::Foundation::Async::Await(
        client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t1"))));
    // Gives the store a cursor whose survival is checked after the sign-out.
    Pulled(9);
    const int before = transport->RequestCount();
    Quillmere::Foundation::Async::Await(client->SignOutAsync());
    // Signing out sends a single request, the revocation, and no last synchronisation.
    ASSERT_EQ(transport->RequestCount(), before + 1);
    const HttpRequest revoke = transport->Requests().back();
    EXPECT_EQ(revoke.Url.path(), SyncClient::RevokePath(store->DeviceId()));
    // The stored token is needed for the revocation, so it has to be read before the credentials
    // are cleared.
    EXPECT_EQ(revoke.Header("Authorization"), QByteArray("Bearer t1"));
    EXPECT_FALSE(client->IsSignedIn());
    // The account id and the cursor stay, so that signing in to the same account can go on where
    // it stopped. The email is removed with the credentials.
    EXPECT_EQ(store->LastAccountId(), QStringLiteral("acc-1"));
    EXPECT_FALSE(store->AccountEmail().has_value());
    EXPECT_EQ(store->PullCursor(), 9);
    const SyncState last = states.States().back();
    EXPECT_EQ(last.Status, SyncStatus::SignedOut);
    EXPECT_EQ(last.Error, QStringLiteral("Signed out."));
    EXPECT_EQ(last.ErrorCode, QStringLiteral("signed_out"));
    // The gate must be free again afterwards, or no later synchronisation could run.
    EXPECT_FALSE(client->SyncGate()->IsHeld());

    // Whatever the server answers, the local sign-out goes on.
    for (const auto& answer : {ScriptedHttpTransport::Handler([this](const HttpRequest&, std::stop_token) {
                                   return answers.Json(500, R"({"error":"server_error","message":"down"})");
                               }),
                               ScriptedHttpTransport::NetworkFailure(QStringLiteral("unreachable"))}) {
        Quillmere::Foundation::Async::Await(
            client->CompleteSignInAsync(Login(QStringLiteral("acc-1"), QStringLiteral("t2"))));
        // Set only after the sign-in is complete, so that it meets just the revocation that
        // follows.
        server.Revoke = answer;
        Quillmere::Foundation::Async::Await(client->SignOutAsync());
        EXPECT_FALSE(client->IsSignedIn());
        // The published text is the same as for an accepted revocation; the server's error does
        // not show in the state.
        EXPECT_EQ(states.States().back().Error, QStringLiteral("Signed out."));
    }
}

TEST_F(SignInFlow, RegistrationAndRefusals)
{
    transport->Enqueue(answers.Json(201, R"({"account_id":"acc-9"})"));
    EXPECT_EQ(Quillmere::Foundation::Async::Await(
                  client->RegisterAsync(QStringLiteral("new@example.com"), QStringLiteral("password1"))),
              QStringLiteral("acc-9"));
    const HttpRequest request = transport->Requests().back();
    EXPECT_EQ(request.Url, QUrl(QStringLiteral("https://sync.example:8443/v1/auth/register")));
    EXPECT_FALSE(request.Header("Authorization").has_value());
    const auto body = Quillmere::Foundation::JsonReader::ParseUtf8(request.Body);
    EXPECT_EQ(Field(body, u"email"), QStringLiteral("new@example.com"));
    EXPECT_EQ(Field(body, u"password"), QStringLiteral("password1"));
    // Registering creates the account and returns its id but does not sign in; that takes a login
    // of its own.
    EXPECT_FALSE(client->IsSignedIn());

    transport->Enqueue(answers.Json(409, R"({"error":"email_taken","message":"taken"})"));
    try {
        client->Register(QStringLiteral("new@example.com"), QStringLiteral("password1"));
        ADD_FAILURE();
    } catch (const SyncServerException& error) {
        EXPECT_EQ(error.Code(), QStringLiteral("email_taken"));
        EXPECT_EQ(error.Message(), QStringLiteral("Registration refused (email_taken): taken"));
        // FailureOf needs an exception_ptr, and current_exception gives one only inside the
        // handler.
        EXPECT_EQ(SyncAccountRules::FailureOf(std::current_exception()), SignInFailure::EmailTaken);
    }
    // A 401 at sign-in is a refusal, not a signed-out state.
    transport->Enqueue(answers.Json(401, R"({"error":"invalid_credentials","message":"wrong"})"));
    try {
        client->Authenticate(QStringLiteral("me@example.com"), QStringLiteral("bad"));
        ADD_FAILURE();
    } catch (const SyncServerException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Sign-in refused (invalid_credentials): wrong"));
    }
    // A gateway's 502, 503 or 504 without the server's time header, whatever it says, means the
    // server was not reached: a network problem, at registration as at sign-in. Any other answer
    // without the header (a proxy's own refusal, a server that writes no such header) is read as the
    // server's refusal would be.
    const struct {
        // One answer as it arrives, the server code it must be reported with, and the reason shown
        // for it.
        HttpResponse page;
        std::optional<QString> code; // none: out of reach
        SignInFailure failure;
    } pages[] = {
        {ScriptedHttpTransport::Body(502, "<html>bad gateway</html>", QStringLiteral("Bad Gateway"), "text/html"),
         std::nullopt, SignInFailure::Network},
        {ScriptedHttpTransport::Json(502, R"({"error":"bad_gateway","message":"upstream down"})"), std::nullopt,
         SignInFailure::Network},
        {ScriptedHttpTransport::Json(504, "", QStringLiteral("Gateway Timeout")), std::nullopt,
         SignInFailure::Network},
        {ScriptedHttpTransport::Json(401, R"({"error":"invalid_credentials","message":"wrong"})"),
         QStringLiteral("invalid_credentials"), SignInFailure::InvalidCredentials},
        {ScriptedHttpTransport::Json(409, R"({"error":"email_taken","message":"taken"})"), QStringLiteral("email_taken"),
         SignInFailure::EmailTaken},
        {ScriptedHttpTransport::Body(403, "<html>accept the terms</html>", QStringLiteral("Forbidden"), "text/html"),
         QStringLiteral("403"), SignInFailure::Other},
        {ScriptedHttpTransport::Body(413, "<html>413 Request Entity Too Large</html>",
                                     QStringLiteral("Request Entity Too Large"), "text/html"),
         QStringLiteral("413"), SignInFailure::Other},
    };
    // Each page is tried for both calls, because registration and sign-in have to read answers in
    // the same way.
    for (const auto& [page, code, failure] : pages) {
        for (const bool registering : {false, true}) {
            // Adds the page and the kind of call to any failure message below, since the checks
            // themselves are the same for each round.
            SCOPED_TRACE(page.Body.toStdString() + (registering ? " (registration)" : " (sign-in)"));
            transport->Enqueue(page);
            try {
                if (registering)
                    client->Register(QStringLiteral("me@example.com"), QStringLiteral("password1"));
                else
                    client->Authenticate(QStringLiteral("me@example.com"), QStringLiteral("x"));
                ADD_FAILURE();
            } catch (const SyncServerException& error) {
                // When no code is expected, an error of this type is already wrong: the comparison
                // with an empty optional fails.
                EXPECT_EQ(std::optional(error.Code()), code);
                // Compares only up to the first closing bracket, for example "Sign-in refused
                // (403)", because the rest depends on the page. A body without a code of its own
                // is reported with the HTTP status as its code.
                EXPECT_EQ(error.Message().left(error.Message().indexOf(u')') + 1),
                          (registering ? QStringLiteral("Registration") : QStringLiteral("Sign-in")) +
                              QStringLiteral(" refused (") + code.value_or(QString()) + u')');
                EXPECT_EQ(SyncAccountRules::FailureOf(std::current_exception()), failure);
            } catch (...) {
                // Any other type of exception is right only for the rows without a code, where the
                // server was not reached.
                EXPECT_EQ(code, std::nullopt);
                EXPECT_EQ(SyncAccountRules::FailureOf(std::current_exception()), failure);
            }
        }
    }
    // The server's own 503 stays its refusal.
    transport->Enqueue(answers.Json(503, R"({"error":"unavailable","message":"Too many connections."})"));
    try {
        client->Authenticate(QStringLiteral("me@example.com"), QStringLiteral("x"));
        ADD_FAILURE();
    } catch (const SyncServerException& error) {
        EXPECT_EQ(error.Code(), QStringLiteral("unavailable"));
    }
    // None of the refusals above may publish a state: a failed sign-in or registration leaves the
    // client as it was.
    EXPECT_TRUE(states.States().isEmpty());

    // Null and empty emails are both refused, and a null password as well. The third value is the
    // parameter the error must name.
    for (const auto& [email, password, name] : {std::tuple{QString(), QStringLiteral("x"), "email"},
                                                std::tuple{QStringLiteral(""), QStringLiteral("x"), "email"},
                                                std::tuple{QStringLiteral("a@b"), QString(), "password"}}) {
        try {
            // There is no Await here on purpose: the arguments are checked in the call itself, so
            // the error is thrown at once and not carried by the future.
            client->RegisterAsync(email, password);
            ADD_FAILURE() << name;
        } catch (const Quillmere::Foundation::ArgumentException& error) {
            EXPECT_EQ(error.ParamName(), QString::fromLatin1(name));
        }
        // Signing in refuses the same arguments, also before a future is handed out.
        EXPECT_THROW(client->AuthenticateAsync(email, password), Quillmere::Foundation::ArgumentException);
    }
}

} // namespace
