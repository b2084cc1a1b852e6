/*
 * Tests a source connection through its whole life in the app: prepare, start, connect, check,
 * fail, disconnect and stop, and then how SourceEvents publishes that lifetime through AppData and
 * turns system events into checks. StepSource sits between the SourceLifetime and the FakeSource;
 * it counts calls, throws injected failures and can hold a call at a Step, so a test can look at
 * the state in the middle of an operation. The fixture writes the stub's JSON, builds the lifetime
 * in Make and records its Changed and Failed events. Calls and events may run on other threads, so
 * the counters are atomic and the list of failures has a mutex.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Platform/FakeSystemEvents.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"
#include "Quillmere.Tasks.App/Settings/SourceConnectionAction.h"
#include "Quillmere.Tasks.App/Host/SourceEvents.h"
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::OperationCanceledException;
using Quillmere::Tasks::Sources::Abstractions::ISourceCredentials;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::RunUntil;
namespace Async = Quillmere::Foundation::Async;
using namespace std::chrono_literals;

namespace PollFaults {
// A failure of no known kind: a check does not record it, so it ends the check (and a first check
// ends the polling task) with it.
struct Broken {};
} // namespace PollFaults

namespace {

// A step of the source that waits until the test releases it (or its token stops).
class Step {
public:
    // Counts the arrival before waiting, so the test can learn that a call is being held. Once the
    // step is open, later calls go straight through.
    void Pass(std::stop_token token)
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        // With a stop token the wait returns the value of the condition: false means that a stop
        // was requested while the step was still closed, and the call then ends as cancelled.
        if (!m_changed.wait(lock, token, [&] { return m_open; }))
            throw OperationCanceledException();
    }
    // Opens the step for good; nothing closes it again, so a test that wants to hold another call
    // needs a new Step.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Gives up after 10 seconds and returns false, so a call that never arrives fails the test
    // instead of hanging it.
    bool Entered(int count = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered >= count; });
    }
    int EnteredCount()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    // Guards both the arrival count and the open flag.
    std::mutex m_mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// The stub source with steps the test holds and failures it injects.
class StepSource final : public Quillmere::Tasks::Sources::Abstractions::ISource {
public:
    explicit StepSource(QString path) : inner(std::make_shared<FakeSource>(std::move(path))) {}

    QFuture<SourceConnection> ConnectAsync(quintptr window, std::shared_ptr<ISourceCredentials> credentials,
                                           std::stop_token token) override
    {
        // The order is count, hold, fail, forward. A held call is therefore already counted, and
        // the inner source is not reached when a failure is set. The task uses this object, which
        // must outlive it.
        return Async::Run<SourceConnection>([this, window, credentials, token] {
            ++connects;
            if (connectStep)
                connectStep->Pass(token);
            // Looked at after the step, so a released call can still fail.
            if (connectFailure)
                std::rethrow_exception(connectFailure);
            return Async::Await(inner->ConnectAsync(window, credentials, token));
        });
    }
    QFuture<QList<SourceArea>> ListAreasAsync(std::shared_ptr<ISourceCredentials> credentials,
                                              std::stop_token token) override
    {
        // Takes the same four stages as a connect. The tests read this counter as the number of
        // checks that reached the source.
        return Async::Run<QList<SourceArea>>([this, credentials, token] {
            ++lists;
            if (listStep)
                listStep->Pass(token);
            if (listFailure)
                std::rethrow_exception(listFailure);
            return Async::Await(inner->ListAreasAsync(credentials, token));
        });
    }
    QFuture<QList<SourceItem>> FetchAsync(std::optional<SourceArea> area,
                                          std::shared_ptr<ISourceCredentials> credentials,
                                          std::stop_token token) override
    {
        // Passed straight on: fetches are neither counted nor held, and no failure can be injected
        // into them.
        return inner->FetchAsync(std::move(area), std::move(credentials), std::move(token));
    }

    std::shared_ptr<FakeSource> inner;
    // A null step holds nothing, and a null failure below lets the call through, so a fresh
    // StepSource behaves like the inner one.
    std::shared_ptr<Step> connectStep;
    std::shared_ptr<Step> listStep;
    std::exception_ptr connectFailure;
    std::exception_ptr listFailure;
    std::atomic<int> connects{0};
    std::atomic<int> lists{0};
};

class SourceLifetimeTest : public Quillmere::Testing::OpenStoreFixture {
protected:
    void SetUp() override
    {
        OpenStoreFixture::SetUp();
        // The stub offers one account with one area and one item; the log line about 1 incoming
        // further down comes from this single item.
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"accountId":"acct-1","accountName":"me@example.com","areas":[{"id":"work","name":"Work"}],)"
                   R"("items":[{"areaId":"work","id":"i1","title":"Call back","url":"https://tasks.example/i1"}]})");
    }
    void TearDown() override
    {
        // The lifetime works with AppData's writer, so it is stopped and awaited before the base
        // fixture tears the store down.
        if (lifetime)
            Async::Await(lifetime->DisposeAsync());
        OpenStoreFixture::TearDown();
    }

    std::shared_ptr<SourceLifetime> Make()
    {
        // Each call makes a new lifetime over the same source and replaces the member, so a test
        // that needs the earlier one must keep its own pointer.
        lifetime =
            SourceLifetime::CreateForTesting(SourceLifetime::StubProvider, source, AppData::Writer(), AppData::Clock());
        // Subscribed before the lifetime is handed out, so changes from the first preparation on
        // are counted.
        lifetime->Changed().Subscribe([this](const SourceLifetime*) { ++changes; });
        lifetime->Failed().Subscribe([this](const SourceLifetime*, const std::exception_ptr& error) {
            std::lock_guard lock(failedMutex);
            failed.push_back(error);
        });
        return lifetime;
    }
    // Stores an account as a previous run would have left it, so the start restores it.
    static void StoreAccount()
    {
        SourceConnection connection{u"acct-1"_qs, u"me@example.com"_qs,
                                    SourceConnection::MakeAreas({SourceArea{u"work"_qs, u"Work"_qs}})};
        // The connection is captured by value for the writer's run. Waiting for the result makes
        // sure the account is stored before a lifetime is prepared.
        Async::Await(AppData::Writer()->Run<bool>([connection](LocalStore& store) {
            SourceAccounts::SetSourceAccount(&store, SourceLifetime::StubProvider, connection);
            return true;
        }));
    }
    std::size_t FailedCount()
    {
        std::lock_guard lock(failedMutex);
        return failed.size();
    }

    // Must stay declared before the source, whose initialiser uses this path; members are
    // initialised in order of declaration.
    QString stub = folder.File(u"stub.json"_qs);
    std::shared_ptr<StepSource> source = std::make_shared<StepSource>(stub);
    std::shared_ptr<SourceLifetime> lifetime;
    std::atomic<int> changes{0};
    // Guards the list of failures, which the Failed handler may extend while the test thread reads
    // it.
    std::mutex failedMutex;
    std::vector<std::exception_ptr> failed;
};

} // namespace

TEST_F(SourceLifetimeTest, TheStubPathPicksTheStubProviderWithoutHttpClientAndToDoOtherwise)
{
    // Create chooses by its third argument: a path gives the stub provider, nullopt the real one
    // with its HTTP client.
    const auto stubbed = SourceLifetime::Create(AppData::Writer(), AppData::Clock(), stub);
    EXPECT_EQ(stubbed->Provider(), u"todo-stub"_qs);
    EXPECT_EQ(stubbed->Session()->Provider(), u"todo-stub"_qs);
    EXPECT_FALSE(stubbed->HasHttpClient());

    const auto todo = SourceLifetime::Create(AppData::Writer(), AppData::Clock(), std::nullopt);
    EXPECT_EQ(todo->Provider(), u"todo"_qs);
    EXPECT_TRUE(todo->HasHttpClient());
    // Nothing stored: preparing and starting stay local, and the stop releases the client.
    EXPECT_TRUE(Async::Await(todo->PrepareAsync()));
    Async::Await(todo->StartAsync());
    EXPECT_EQ(todo->ErrorCode(), std::nullopt);
    Async::Await(todo->DisposeAsync());
    EXPECT_FALSE(todo->HasHttpClient());
    Async::Await(stubbed->DisposeAsync());

    // A missing writer is refused at creation, not at first use.
    EXPECT_THROW(SourceLifetime::Create(nullptr, AppData::Clock(), stub), Quillmere::Foundation::ArgumentNullException);
}

TEST_F(SourceLifetimeTest, PreparesOnceAndAnswersFalseOnceStopping)
{
    Make();
    // The second request is made without waiting for the first, so both may be under way together,
    // and still one preparation must serve them.
    const QFuture<bool> first = lifetime->PrepareAsync();
    const QFuture<bool> second = lifetime->PrepareAsync();
    EXPECT_TRUE(Async::Await(first));
    EXPECT_TRUE(Async::Await(second));
    EXPECT_TRUE(Async::Await(lifetime->PrepareAsync()));
    // The session's preparation announces itself once, however often the lifetime was asked.
    EXPECT_EQ(changes.load(), 1);

    const QFuture<void> stop = lifetime->DisposeAsync();
    // Asked without waiting for the stop. The answer has to be ready at once, so the lifetime must
    // already count as stopping when DisposeAsync returns.
    const QFuture<bool> late = lifetime->PrepareAsync();
    EXPECT_TRUE(late.isFinished());
    EXPECT_FALSE(Async::Await(late));
    Async::Await(stop);
    // Once stopping, start, connection changes and checks complete without touching the source.
    Async::Await(lifetime->StartAsync());
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));
    Async::Await(lifetime->CheckNowAsync());
    EXPECT_EQ(source->connects.load(), 0);
    EXPECT_EQ(source->lists.load(), 0);
    EXPECT_TRUE(lifetime->IsStopping());
}

TEST_F(SourceLifetimeTest, ConnectionChangesWaitForTheStartAndRunInOrder)
{
    // Stored before Make so that the preparation finds an account and the start has something to
    // restore and check.
    StoreAccount();
    Make();
    Async::Await(lifetime->PrepareAsync());
    // An earlier refused connect left a diagnostic code.
    SourceException refused(SourceException::Unauthorized, u"Sign-in refused."_qs);
    refused.SetDiagnosticCode(u"AADSTS50058"_qs);
    source->connectFailure = std::make_exception_ptr(refused);
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));
    ASSERT_EQ(lifetime->DiagnosticCode(), u"AADSTS50058"_qs);
    source->connectFailure = nullptr;
    // The refused attempt has already been counted, so later expectations are relative to this
    // number.
    const int refusedConnects = source->connects.load();

    // Both steps are in place before the start, because its first check runs on its own as soon as
    // the account is restored.
    source->listStep = std::make_shared<Step>();
    source->connectStep = std::make_shared<Step>();
    const QFuture<void> start = lifetime->StartAsync();
    ASSERT_TRUE(source->listStep->Entered()); // the restore's first check is held

    // Neither change is awaited here: both must queue behind the held start, and the disconnect
    // behind the connect.
    const QFuture<void> connect = lifetime->ChangeConnectionAsync(true, 0);
    const QFuture<void> disconnect = lifetime->ChangeConnectionAsync(false, 0);
    // Leaves time for a change that wrongly began early to show itself before the state is
    // checked.
    std::this_thread::sleep_for(50ms);
    // Nothing of the change has begun before the start has finished: not even the clearing of the
    // last diagnostic code.
    EXPECT_EQ(source->connects.load(), refusedConnects);
    EXPECT_EQ(lifetime->DiagnosticCode(), u"AADSTS50058"_qs);
    EXPECT_FALSE(connect.isFinished());

    source->listStep->Release();
    Async::Await(start);
    // The connect reaches the source only now that the start is done, and it is held there in
    // turn.
    ASSERT_TRUE(source->connectStep->Entered());
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(disconnect.isFinished()); // the disconnect waits for the connect before it
    source->connectStep->Release();
    Async::Await(connect);
    Async::Await(disconnect);
    // Connected, then disconnected: the disconnect ran last.
    EXPECT_EQ(source->connects.load(), refusedConnects + 1);
    // The code of the earlier refusal is gone, so a change clears it once its turn comes.
    EXPECT_EQ(lifetime->DiagnosticCode(), std::nullopt);
    EXPECT_EQ(lifetime->Session()->Connection(), std::nullopt);
    EXPECT_EQ(lifetime->ErrorCode(), std::nullopt);
    EXPECT_EQ(FailedCount(), 0u);
}

TEST_F(SourceLifetimeTest, ConnectionFailuresSetTheCodesForTheButtonAndASuccessClearsThem)
{
    Make();
    Async::Await(lifetime->PrepareAsync());
    Async::Await(lifetime->StartAsync());

    // Button holds a string key in square brackets, the form these texts have here without a
    // lookup installed. It has no placeholders, so the diagnostic code does not appear in it.
    struct Case {
        const char* Name;
        std::exception_ptr Failure;
        std::optional<QString> Code;
        std::optional<QString> Diagnostic;
        QString Button;
    };
    SourceException refused(SourceException::Unauthorized, u"Sign-in refused."_qs);
    refused.SetDiagnosticCode(u"AADSTS70000"_qs);
    const Case cases[] = {
        {"the user cancels", std::make_exception_ptr(OperationCanceledException()), u"canceled"_qs, std::nullopt,
         u"[SourceSettings_SignInRetry]"_qs},
        {"refused with a diagnostic", std::make_exception_ptr(refused), u"unauthorized"_qs, u"AADSTS70000"_qs,
         u"[SourceSettings_SignInCode]"_qs},
        {"offline", std::make_exception_ptr(SourceException(SourceException::Unreachable, u"Offline."_qs)),
         u"unreachable"_qs, std::nullopt, u"[SourceSettings_Offline]"_qs},
    };
    // The cases share one lifetime and their order matters: the offline case expects no diagnostic
    // right after the refusal set one, which shows that each attempt drops the code of the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        source->connectFailure = c.Failure;
        Async::Await(lifetime->ChangeConnectionAsync(true, 0)); // never fails
        EXPECT_EQ(lifetime->ErrorCode(), c.Code);
        EXPECT_EQ(lifetime->DiagnosticCode(), c.Diagnostic);
        // The flags describe an idle state: a session exists, and nothing is busy, disconnecting
        // or stopping, so the error code decides the text.
        const auto [text, retry] =
            SourceConnectionAction::For(true, false, false, false, lifetime->ErrorCode(), lifetime->DiagnosticCode());
        EXPECT_EQ(text, c.Button);
        EXPECT_TRUE(retry);
    }
    EXPECT_EQ(FailedCount(), 0u); // provider failures and cancellations are no lifetime failures

    // A successful disconnect clears both codes; the session has nothing to report either.
    source->connectFailure = nullptr;
    // No connect has succeeded so far, so there is no account to drop, and the error code must be
    // cleared all the same.
    Async::Await(lifetime->ChangeConnectionAsync(false, 0));
    EXPECT_EQ(lifetime->ErrorCode(), std::nullopt);
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));
    EXPECT_EQ(lifetime->DiagnosticCode(), std::nullopt);
    EXPECT_TRUE(lifetime->Session()->Connection().has_value());
}

TEST_F(SourceLifetimeTest, AStopDuringAConnectShowsNothingAndNeverChecksAfterwards)
{
    // This step is never released, so the stop's token is the one thing that can end the held
    // connect.
    source->connectStep = std::make_shared<Step>();
    Make();
    Async::Await(lifetime->PrepareAsync());
    Async::Await(lifetime->StartAsync());
    const QFuture<void> connect = lifetime->ChangeConnectionAsync(true, 0);
    ASSERT_TRUE(source->connectStep->Entered());

    const QFuture<void> stop = lifetime->DisposeAsync();
    Async::Await(stop); // the held connect ends by the stop's cancellation
    EXPECT_TRUE(connect.isFinished());
    // The held connect ends with the same exception as a cancelled sign-in, which gives the code
    // canceled in the test above. While stopping, no code may be set.
    EXPECT_EQ(lifetime->ErrorCode(), std::nullopt);
    EXPECT_EQ(FailedCount(), 0u);

    // A second stop is the same finished one; a check after the stop reaches nothing.
    EXPECT_TRUE(lifetime->DisposeAsync().isFinished());
    const int lists = source->lists.load();
    Async::Await(lifetime->CheckNowAsync());
    EXPECT_EQ(source->lists.load(), lists);
}

TEST_F(SourceLifetimeTest, FailingChecksReachTheirCallerAndABrokenPollIsReportedAsOther)
{
    Platform::FakeUiDispatcher ui;
    Platform::FakeSystemEvents system;
    // The factory ignores its arguments and returns the fixture's lifetime, so the test can act on
    // the very object that SourceEvents manages.
    SourceEvents events(ui, &system, [this](auto, auto, auto) { return Make(); });
    EXPECT_TRUE(Async::Await(events.PrepareAsync()));
    events.Start(0);
    // Waits for the start to finish, so the connect below runs on a started lifetime.
    Async::Await(events.RunTask());
    Async::Await(lifetime->ChangeConnectionAsync(true, 0)); // polling starts with a good first check
    EXPECT_TRUE(LogHas(u"Source todo-stub: connected=True"_qs));
    EXPECT_TRUE(LogHas(u"Source todo-stub: 1 incoming in"_qs));

    // Broken does not derive from std::exception, so it stands for a failure that a handler for
    // known types would miss.
    source->listFailure = std::make_exception_ptr(PollFaults::Broken());
    EXPECT_THROW(Async::Await(lifetime->CheckNowAsync()), PollFaults::Broken);
    EXPECT_EQ(FailedCount(), 0u); // a check's failure is its caller's, not the lifetime's

    // The check the network's return asks for logs its failure with the short type name.
    system.SetConnectivity(Platform::ConnectivityLevel::Online);
    // The connectivity change has merely queued a request with the dispatcher; the check starts
    // when the queue is run here.
    ui.RunPending();
    EXPECT_TRUE(LogHas(u"Source lifetime failed: Broken"_qs));

    // A new connection whose first check breaks ends the polling task: "other", and the failure
    // logger writes the qualified type.
    Async::Await(lifetime->ChangeConnectionAsync(false, 0));
    // The list failure is still set: the connect itself gets through and the first check after it
    // breaks.
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));
    EXPECT_EQ(lifetime->ErrorCode(), u"other"_qs);
    EXPECT_GE(FailedCount(), 1u);
    // This text and the short form above cannot match each other's line, so both ways of logging
    // are proved separately. Broken sits in a named namespace so that its qualified name is
    // predictable.
    EXPECT_TRUE(LogHas(u"Source lifetime failed: PollFaults::Broken"_qs));
    EXPECT_TRUE(LogHas(u"Source check: other"_qs));
    Async::Await(events.StopAsync());
}

TEST_F(SourceLifetimeTest, APollingTaskThatBreaksIsObserved)
{
    // A restored account whose first check breaks: the start reports it, and so does the observer of
    // the polling task that ended with it.
    StoreAccount();
    source->listFailure = std::make_exception_ptr(PollFaults::Broken());
    Make();
    Async::Await(lifetime->PrepareAsync());
    // The start completes normally even though its first check breaks; the failure shows up in the
    // Failed event and the error code.
    Async::Await(lifetime->StartAsync());
    // The second report may come after the start has returned, so the test waits for it instead of
    // comparing at once.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return FailedCount() == 2; }));
    EXPECT_EQ(lifetime->ErrorCode(), u"other"_qs);
    // Gives an unwanted third report time to arrive before the count is fixed at two.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(failedMutex);
    ASSERT_EQ(failed.size(), 2u);
    for (const auto& error : failed)
        EXPECT_THROW(std::rethrow_exception(error), PollFaults::Broken);
}

TEST_F(SourceLifetimeTest, AFailedStartKeepsTheSourceCode)
{
    StoreAccount();
    // A SourceException is a known kind, unlike Broken above: its own code is kept instead of
    // other, and Failed is not raised.
    source->listFailure = std::make_exception_ptr(SourceException(SourceException::Unauthorized, u"Sign in again."_qs));
    Make();
    Async::Await(lifetime->PrepareAsync());
    Async::Await(lifetime->StartAsync());
    EXPECT_EQ(lifetime->ErrorCode(), u"unauthorized"_qs);
    EXPECT_EQ(FailedCount(), 0u);
}

TEST(SourceConnectionActionTable, AnswersTheButtonTextAndRetryFlag)
{
    // Returns each key in angle brackets so the table can see which one was chosen. The sign-in
    // code text is a pattern: {0} takes the retry text and {1} the diagnostic, giving
    // <SourceSettings_SignInRetry> (AADSTS50058).
    Strings::Use([](const QString& key) {
        if (key == u"SourceSettings_SignInCode"_qs)
            return u"{0} ({1})"_qs;
        return key == u"SourceSettings_Unused"_qs ? QString() : u"<"_qs + key + u">"_qs;
    });
    struct Case {
        bool Session, Busy, Disconnecting, Stopping;
        std::optional<QString> Code, Diagnostic;
        QString Text;
        bool Retry;
    };
    const std::optional<QString> none;
    // The first rows fix the precedence: stopping beats disconnecting, which beats connecting, and
    // all three hide the error code. Disconnecting counts only while busy, as the offline row
    // shows. Retry is offered just in the idle rows that have a session. Codes are matched by
    // exact case, and a diagnostic is shown for unauthorized alone, with an empty one treated as
    // none.
    const Case cases[] = {
        {true, true, true, true, u"other"_qs, none, u"<SourceSettings_Stopped>"_qs, false},
        {true, true, true, false, u"other"_qs, none, u"<SourceSettings_Disconnecting>"_qs, false},
        {true, true, false, false, u"other"_qs, none, u"<SourceSettings_Connecting>"_qs, false},
        {false, false, false, false, u"other"_qs, none, u"<SourceSettings_Update>"_qs, false},
        {true, false, true, false, u"unreachable"_qs, none, u"<SourceSettings_Offline>"_qs, true},
        {true, false, false, false, u"unauthorized"_qs, none, u"<SourceSettings_SignInRetry>"_qs, true},
        {true, false, false, false, u"unauthorized"_qs, u""_qs, u"<SourceSettings_SignInRetry>"_qs, true},
        {true, false, false, false, u"unauthorized"_qs, u"AADSTS50058"_qs,
         u"<SourceSettings_SignInRetry> (AADSTS50058)"_qs, true},
        {true, false, false, false, u"canceled"_qs, u"AADSTS50058"_qs, u"<SourceSettings_SignInRetry>"_qs, true},
        {true, false, false, false, u"Unauthorized"_qs, none, u"<SourceSettings_Retry>"_qs, true}, // ordinal
        {true, false, false, false, u"forbidden"_qs, none, u"<SourceSettings_Retry>"_qs, true},
        {true, false, false, false, none, none, u""_qs, true},
    };
    for (const Case& c : cases) {
        const auto [text, retry] =
            SourceConnectionAction::For(c.Session, c.Busy, c.Disconnecting, c.Stopping, c.Code, c.Diagnostic);
        EXPECT_EQ(text, c.Text) << c.Code.value_or(u"(none)"_qs).toStdString();
        EXPECT_EQ(retry, c.Retry) << c.Text.toStdString();
    }
    // The lookup is shared by the whole process; left in place, it would change the button texts
    // that other tests expect.
    Strings::ResetForTesting();
}

// ---- source events ----

TEST_F(SourceLifetimeTest, ThePartsSeeThePublishedLifetimeAndHearItsChanges)
{
    std::atomic<int> heard{0};
    // Unsubscribes in its destructor, so an ASSERT that leaves the test early cannot leave behind
    // a handler that refers to the dead counter. The counter is declared first and so outlives it.
    struct Listener {
        StoreEvent<>::Token Token;
        ~Listener() { OpenData::SourcesChanged().Unsubscribe(Token); }
    } listener{OpenData::SourcesChanged().Subscribe([&] { ++heard; })};
    Make();
    // Publishing counts as one change, a failure of the published lifetime as the second and the
    // removal as the third.
    AppData::SetSources(lifetime);
    const std::shared_ptr<ISourceLifetime> seen = OpenData::Current().Sources();
    ASSERT_EQ(seen.get(), static_cast<ISourceLifetime*>(lifetime.get()));
    EXPECT_EQ(heard.load(), 1);

    lifetime->ReportFailure(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(heard.load(), 2);
    // A std::runtime_error is not a source failure, so it is reported under the general code.
    EXPECT_EQ(seen->ErrorCode(), std::optional<QString>(SourceException::Other));

    AppData::SetSources(nullptr);
    EXPECT_EQ(OpenData::Current().Sources(), nullptr);
    EXPECT_EQ(heard.load(), 3);
}

class SourceEventsTest : public SourceLifetimeTest {
protected:
    SourceEvents::LifetimeFactory Factory()
    {
        // Each preparation that calls the factory gets a new lifetime, while the source and its
        // counters stay the same.
        return [this](auto, auto, auto) { return Make(); };
    }
    Platform::FakeUiDispatcher ui;
    Platform::FakeSystemEvents system;
};

TEST_F(SourceEventsTest, PreparingNeedsTheOpenStore)
{
    AppData::Close();
    SourceEvents events(ui, &system, Factory());
    // The call itself must not throw: the error travels in the future and appears when that is
    // awaited on the next line.
    const QFuture<bool> prepared = events.PrepareAsync();
    EXPECT_THROW_MESSAGE(Async::Await(prepared), Quillmere::Foundation::InvalidOperationException,
                         u"The store opens at start (AppData.OpenAsync) before the shell reads it."_qs);
    EXPECT_EQ(AppData::Sources(), nullptr);
}

TEST_F(SourceEventsTest, PublishesTheLifetimeAndStopsItOnceUntilTheNextPreparation)
{
    std::atomic<int> announced{0};
    const auto token = AppData::SourcesChanged().Subscribe([&] { ++announced; });
    SourceEvents events(ui, &system, Factory());
    // There is no stop task before the first stop, and a new preparation takes the old one away
    // again, as checked further down.
    EXPECT_FALSE(events.StopTask().has_value());
    EXPECT_TRUE(Async::Await(events.PrepareAsync()));
    EXPECT_EQ(AppData::Sources(), lifetime);
    EXPECT_GE(announced.load(), 2); // the replacement, then the preparation's change re-raised
    events.Start(0);
    Async::Await(events.RunTask());

    const QFuture<void> stop = events.StopAsync();
    Async::Await(stop);
    EXPECT_TRUE(events.StopAsync().isFinished()); // the same stop
    EXPECT_TRUE(events.StopTask().has_value());
    EXPECT_EQ(AppData::Sources(), nullptr);
    EXPECT_TRUE(lifetime->IsStopping());
    // The count is taken after the stop so that a late change can be told from those the stop
    // itself raised.
    const int afterStop = announced.load();
    // A change of the removed lifetime no longer reaches AppData's listeners.
    lifetime->ReportFailure(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(announced.load(), afterStop);

    // Kept because the next preparation runs Make, which overwrites the member.
    const auto first = lifetime;
    EXPECT_TRUE(Async::Await(events.PrepareAsync()));
    EXPECT_FALSE(events.StopTask().has_value());
    EXPECT_NE(AppData::Sources(), first);
    Async::Await(events.StopAsync());
    EXPECT_EQ(AppData::Sources(), nullptr);
    // The handler refers to a local counter, so it has to go before the test returns.
    AppData::SourcesChanged().Unsubscribe(token);
}

TEST_F(SourceEventsTest, TheNetworksReturnAndAResumeAskForACheckUntilTheStop)
{
    SourceEvents events(ui, &system, Factory());
    Async::Await(events.PrepareAsync());
    events.Start(0);
    Async::Await(events.RunTask());
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));
    // Lets the check that follows the connect finish counting first, so the cases below start from
    // a steady number.
    ASSERT_TRUE(RunUntil(&ui, [&] { return source->lists.load() == 1; })); // the first check

    struct Case {
        const char* Name;
        std::function<void()> Act;
        int Checks;
    };
    // Checks is the number of requests an event may cause. Only full internet access and the
    // resume itself ask for one; a weaker connection, none at all or entering suspend do not.
    const Case cases[] = {
        {"local access only", [&] { system.SetConnectivity(Platform::ConnectivityLevel::Local); }, 0},
        {"no profile", [&] { system.SetConnectivity(std::nullopt); }, 0},
        {"internet access", [&] { system.SetConnectivity(Platform::ConnectivityLevel::Online); }, 1},
        {"entering suspend", [&] { system.SetSuspend(Platform::SuspendStatus::Entering); }, 0},
        {"resumed", [&] { system.SetSuspend(Platform::SuspendStatus::Resumed); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = source->lists.load();
        c.Act();
        EXPECT_EQ(ui.PendingCount(), c.Checks); // only a queued request, run on the UI thread
        ui.RunPending();
        EXPECT_TRUE(RunUntil(&ui, [&] { return source->lists.load() == before + c.Checks; }));
        // For the cases that expect no check the wait above is satisfied at once, so this pause is
        // what would catch an extra one.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(source->lists.load(), before + c.Checks);
    }

    Async::Await(events.StopAsync());
    // After the stop the same two events that asked for a check before must not even queue a
    // request.
    system.SetConnectivity(Platform::ConnectivityLevel::Online);
    system.SetSuspend(Platform::SuspendStatus::Resumed);
    EXPECT_EQ(ui.PendingCount(), 0);
}

TEST_F(SourceEventsTest, TheStopOnAWorkerWhileTheUiThreadReadsTheSlot)
{
    SourceEvents events(ui, &system, Factory());
    Async::Await(events.PrepareAsync());
    events.Start(0);
    Async::Await(lifetime->ChangeConnectionAsync(true, 0));

    // The session end stops from a worker while the UI thread keeps reading the slot.
    std::atomic<bool> reading{false};
    std::atomic<bool> stopped{false};
    std::thread worker([&] {
        // Holds the stop back until the loop below has read the slot once, so at least one read is
        // sure to find the lifetime there.
        while (!reading)
            std::this_thread::yield();
        Async::Await(events.StopAsync());
        stopped = true;
    });
    int seen = 0;
    do {
        // The local pointer keeps the lifetime alive for the calls below even if the worker
        // empties the slot in between, so they must also work on one that is stopping.
        if (const auto current = AppData::Sources()) {
            (void)current->ErrorCode();
            (void)current->Session()->State();
            ++seen;
        }
        // Set after the first read, not before it; this order is what makes the expectation that
        // seen is above 0 hold on every run.
        reading = true;
    } while (!stopped);
    worker.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(AppData::Sources(), nullptr);
}
