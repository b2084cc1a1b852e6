/*
 * Owns the process's sync connection: it builds client, compactor and HTTP client from the
 * configured address, and publishes their state to the UI as an indicator view. Prepare makes the
 * host current and hooks up its triggers, StartTransport connects, and Stop and Dispose end it.
 * Host fields belong to the UI thread; what other threads need sits in Shared behind a mutex.
 * Workers wait for network and thread stops and return through OnUi, reaching the host by the
 * m_self cell, which Dispose sets to null. State changes flow from the client through OnState and
 * Recompute to the Changed signal.
 */
#include "Quillmere.Tasks.App/Host/SyncHost.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/AsyncAll.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/QtHttpTransport.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/SyncLog.h"
#include "Quillmere.Tasks.App/Platform/SystemEvents.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactionOptions.h"
#include "Quillmere.Tasks.Sync.Client/JournalCompactor.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"
#include "Quillmere.Tasks.Sync.Client/SyncRequestDelay.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerErrors.h"

#include <QPointer>
#include <QPromise>

#include <new>

namespace Quillmere::Tasks::App {

using namespace Sync::Client;
using Foundation::OperationCanceledException;
using Logging::SyncLog;
namespace Async = Foundation::Async;

namespace {

SyncHost* g_current = nullptr; // UI thread only

const QString Http = QStringLiteral("http");

// The code an account failure is logged with: the server's machine code, else the error's type.
QString CodeOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncServerException& refused) {
        return refused.Code().isEmpty() ? Foundation::ErrorTypeName(refused) : refused.Code();
    } catch (const std::exception& other) {
        return Foundation::ErrorTypeName(other);
    } catch (...) {
        return Foundation::ErrorTypeName(std::current_exception());
    }
}

// Stands in for a client's state while there is none, so State() has an answer before the first
// connect, during a reconnect and with an unusable address.
SyncState SignedOutState()
{
    SyncState state;
    state.Status = SyncStatus::SignedOut;
    state.ErrorCode = QStringLiteral("signed_out");
    return state;
}

// Only the environment variable relaxes the address rule; the launch option or the saved setting
// does not do so by itself.
bool UsesInsecureAddresses()
{
    return Launch::Environment(Launch::SyncServerVariable).has_value();
}

SignInResult Failed(SignInFailure failure)
{
    return SignInResult{SignInOutcome::Failed, failure};
}

// The failed answer of a sign-in or registration, logged as event 203.
SignInResult FailedWith(const Logging::Logger& logger, const std::exception_ptr& error)
{
    const SignInFailure kind = SyncAccountRules::FailureOf(error);
    SyncLog::SignInFailed(logger, SignInFailureName(kind), CodeOf(error));
    return Failed(kind);
}

// The view of the application's sync host. One for the process, following whichever host is
// current (a failed restore makes a new one), so the sections' subscriptions stay valid.
class SyncHostView final : public AccountSyncHost {
public:
    // Follows the current host; false when there is none.
    bool Follow()
    {
        SyncHost* host = SyncHost::Current();
        if (host != m_host.data()) {
            // Cuts the old host off first, so its late signals no longer reach the sections. If it
            // was already destroyed, the QPointer is null and Qt has removed the connection.
            if (m_host)
                disconnect(m_host, nullptr, this, nullptr);
            m_host = host;
            if (host)
                connect(host, &SyncHost::Changed, this, &AccountSyncHost::Changed);
        }
        return host != nullptr;
    }

    // The forwards from here on use m_host unchecked, so a current host is their precondition: the
    // provider hands out the view only after Follow returned true.
    bool IsSignedIn() const override { return m_host->IsSignedIn(); }
    Sync::Client::SyncIndicatorView Indicator() const override { return m_host->Indicator(); }
    Sync::Client::SyncStatus Status() const override { return m_host->State().Status; }
    std::optional<QUrl> Server() const override { return m_host->Server(); }
    QString ServerText() const override { return SyncHost::ServerText(); }
    bool ServerFromLaunch() const override { return SyncHost::ServerFromLaunch(); }
    bool SetServer(const QString& text) override { return m_host->SetServer(text); }
    QFuture<SignInResult> SignInAsync(const QString& email, const QString& password,
                                      SyncHost::ConfirmMerge confirmMerge) override
    {
        return m_host->SignInAsync(email, password, std::move(confirmMerge));
    }
    QFuture<SignInResult> RegisterAsync(const QString& email, const QString& password,
                                        SyncHost::ConfirmMerge confirmMerge) override
    {
        return m_host->RegisterAsync(email, password, std::move(confirmMerge));
    }
    QFuture<void> SignOutAsync() override { return m_host->SignOutAsync(); }
    QFuture<std::optional<QList<Sync::Client::DeviceRow>>> DevicesAsync() override { return m_host->DevicesAsync(); }
    QFuture<bool> RevokeDeviceAsync(const QString& deviceId) override { return m_host->RevokeDeviceAsync(deviceId); }
    // The user's "sync now": what is held back goes at once too.
    void RequestSync() override
    {
        // There is no client while no usable server address is set; the request is then dropped.
        if (const auto client = m_host->Client())
            client->RetryHeldBack();
    }
    std::optional<QString> AccountEmail() const override
    {
        return AppData::IsOpen() ? AppData::Store()->AccountEmail() : std::nullopt;
    }
    std::int64_t PendingCount() const override { return AppData::IsOpen() ? AppData::Store()->PendingCount() : 0; }

private:
    QPointer<SyncHost> m_host;
};

} // namespace

// ---- what the other threads share ----

std::shared_ptr<SyncClient> SyncHost::Shared::CurrentClient()
{
    // Hands out a share taken under the lock, so the client stays alive for the caller even if the
    // UI thread replaces it meanwhile, and no client call is made while Mutex is held.
    std::lock_guard lock(Mutex);
    return Client;
}

void SyncHost::Shared::RequestSync()
{
    if (const auto client = CurrentClient()) {
        ++Requests;
        client->RequestSync();
    }
}

void SyncHost::Shared::RetryHeldBack()
{
    if (const auto client = CurrentClient()) {
        ++Requests;
        client->RetryHeldBack();
    }
}

// On the store writer's thread: each settle after an edit of this device's own, with operations
// pending, restarts the quiet second. A settle of the synchronisation's own writes (a pulled page, a
// cursor, acknowledgements, a re-stamp, a set-aside) asks for nothing: after a failed
// synchronisation its pulls would otherwise bring the next push long before the loop's back-off,
// and while all is well the long poll waits for the next change. Operations the client holds back
// for an upload the network breaks do not count either: they go on the client's own schedule.
void SyncHost::Shared::OnStoreSettled()
{
    const auto client = CurrentClient();
    if (!client)
        return;
    const std::int64_t appended = client->Store()->OwnAppends();
    // Swaps in the new count and compares it with the old one in a single step. With 5 seen and 5
    // appended this settle was not an edit; with 5 seen and 7 appended it goes on and 7 is
    // remembered. The count is updated before the sign-in test, so edits made while signed out are
    // marked as seen too.
    if (SeenAppends.exchange(appended) == appended)
        return;
    if (!client->IsSignedIn())
        return;
    // With 3 pending and 3 held back there is nothing new to send; a fourth operation makes it 4
    // against 3 and starts the delay.
    if (client->Store()->PendingCount() <= client->State().HeldBackCount)
        return;
    std::shared_ptr<SyncRequestDelay> delay;
    {
        // Dispose moves Delay out under the same lock, so a share is taken here and poked after
        // the lock is released.
        std::lock_guard lock(Mutex);
        delay = Delay;
    }
    if (delay)
        delay->Poke();
}

// Runs the action on the UI thread and blocks the calling worker until its result or exception is
// there. Calling it on the UI thread would wait for a queue that this very thread has to empty.
// The action receives null once the host is disposed, so it must check before using the host.
// Because the call waits, actions may capture the caller's locals by reference.
template <typename T>
T SyncHost::OnUi(Platform::UiDispatcher* dispatcher, std::shared_ptr<SyncHost*> self,
                 std::function<T(SyncHost*)> action)
{
    // The promise is failed as cancelled when the queue drops the action without running it.
    struct Call {
        QPromise<T> Promise;
        bool Ran = false;
        ~Call()
        {
            if (!Ran) {
                Promise.setException(std::make_exception_ptr(OperationCanceledException()));
                Promise.finish();
            }
        }
    };
    auto call = std::make_shared<Call>();
    call->Promise.start();
    const QFuture<T> done = call->Promise.future();
    const bool queued = dispatcher->Enqueue([call, self, action] {
        // Set before the action runs, so that the destructor does not try to finish a promise that
        // Complete already deals with.
        call->Ran = true;
        Async::Complete<T>(call->Promise, [&] { return action(*self); });
    });
    // The queue refused the action, so it will not run; the worker sees the same cancellation as
    // for an action dropped later.
    if (!queued)
        throw OperationCanceledException();
    return Async::Await(done);
}

// ---- construction and slots ----

SyncHost::SyncHost(Platform::UiDispatcher* dispatcher, Platform::SystemEvents* systemEvents,
                   std::shared_ptr<Foundation::TimeProvider> time)
    : m_dispatcher(dispatcher), m_systemEvents(systemEvents),
      m_time(time ? std::move(time) : Foundation::TimeProvider::SystemShared()),
      m_logger(Logging::AppLog::For(QStringLiteral("Sync"))), m_self(std::make_shared<SyncHost*>(this)),
      m_lastReconnect(Async::Completed())
{
    // Shared owns the delay and the delay owns this callback; a strong pointer here would close a
    // cycle that keeps both alive.
    const std::weak_ptr<Shared> weak = m_shared;
    m_shared->Delay = std::make_shared<SyncRequestDelay>(
        [weak] {
            if (const auto shared = weak.lock())
                shared->RequestSync();
        },
        m_time);
    // Only created here: Recompute starts and stops it according to the sync status.
    m_timer = m_dispatcher->CreateTimer(std::chrono::seconds(1), [this] { Recompute(false); });
    m_indicator = SyncIndicator::From(State(), Now(), m_history);
}

// Makes the host current and wires its triggers but opens no connection. Until StartTransport
// there is no client, so State() reports signed out while IsSignedIn() reads the stored
// credentials.
std::unique_ptr<SyncHost> SyncHost::Prepare(Platform::UiDispatcher* dispatcher, Platform::SystemEvents* systemEvents,
                                            std::shared_ptr<Foundation::TimeProvider> time)
{
    if (!dispatcher)
        throw Foundation::ArgumentNullException(QStringLiteral("dispatcher"));
    std::unique_ptr<SyncHost> host(new SyncHost(dispatcher, systemEvents, std::move(time)));
    g_current = host.get();
    // The account pages and the sidebar's footer see whichever host is current through one view.
    static const bool viewProvided = [] {
        AccountSyncHost::SetProvider([] {
            // Made once and kept for the process: sections connect to it, and it never outlives the
            // event loop's use.
            static SyncHostView* view = new SyncHostView;
            // Follow runs on each lookup, which is how the one view moves to a newly prepared host
            // and how callers get null while there is none.
            return view->Follow() ? view : nullptr;
        });
        return true;
    }();
    (void)viewProvided;

    const std::shared_ptr<StoreWriter> writer = AppData::Writer();
    const std::weak_ptr<Shared> weak = host->m_shared;
    const auto token = writer->Settled().Subscribe([weak] {
        if (const auto shared = weak.lock())
            shared->OnStoreSettled();
    });
    // Holds the writer weakly, so a pending unsubscribe does not keep it alive; if the writer is
    // gone, so is the subscription.
    host->m_unsubscribeSettled = [writer = std::weak_ptr<StoreWriter>(writer), token] {
        if (const auto w = writer.lock())
            w->Settled().Unsubscribe(token);
    };

    // The network back (or a resume): what was held back for a broken link goes at once.
    host->m_wakeTriggers = WakeTriggers(systemEvents, [weak] {
        if (const auto shared = weak.lock())
            shared->RetryHeldBack();
    });
    return host;
}

SyncHost::~SyncHost()
{
    Dispose();
}

SyncHost* SyncHost::Current()
{
    return g_current;
}

// The first source that is set wins: launch option, then environment variable, then saved setting.
// With both an option and a setting present, the option is used and the setting stays saved but
// without effect.
QString SyncHost::ServerText()
{
    if (const auto option = Launch::Option(Launch::SyncServer))
        return *option;
    if (const auto variable = Launch::Environment(Launch::SyncServerVariable))
        return *variable;
    if (const auto& setting = AppSettings::Current().SyncServer)
        return *setting;
    return QString(QLatin1String(""));
}

// While this is true SetServer refuses changes, since a saved address would be overridden by
// ServerText anyway.
bool SyncHost::ServerFromLaunch()
{
    return Launch::Option(Launch::SyncServer).has_value() || UsesInsecureAddresses();
}

std::shared_ptr<SyncClient> SyncHost::Client() const
{
    return m_shared->CurrentClient();
}

void SyncHost::SetClient(std::shared_ptr<SyncClient> client)
{
    std::lock_guard lock(m_shared->Mutex);
    m_shared->Client = std::move(client);
}

std::optional<QUrl> SyncHost::Server() const
{
    return m_server;
}

SyncState SyncHost::State() const
{
    const auto client = Client();
    return client ? client->State() : SignedOutState();
}

bool SyncHost::IsSignedIn() const
{
    const auto client = Client();
    if (client)
        return client->IsSignedIn();
    // Without a client the stored credentials decide, so an account whose server address is
    // unusable still counts as signed in.
    return AppData::Store()->LoadCredentials().Found;
}

Foundation::Instant SyncHost::Now() const
{
    return m_time->UtcNow();
}

// ---- transport ----

void SyncHost::Connect()
{
    // Builds a fresh set of parts without stopping an earlier one, so ReconnectAsync must have
    // stopped and cleared the old parts first.
    const QString text = ServerText();
    const bool insecure = UsesInsecureAddresses();
    m_server = SyncAccountRules::ServerAddress(text, insecure);
    // Having no usable address is a normal state: the host stays without a client, and account
    // calls answer with their no-client result.
    if (!m_server) {
        Recompute(false);
        return;
    }
    // Logged only when the plain http address passed because of the relaxed rule, that is, when
    // the strict rule would have refused it.
    if (m_server->scheme().compare(Http, Qt::CaseInsensitive) == 0 && !SyncAccountRules::ServerAddress(text, false))
        SyncLog::InsecureServer(m_logger, m_server->toString());

    auto http = std::make_shared<Foundation::HttpClient>(std::make_shared<Foundation::QtHttpTransport>(), *m_server,
                                                         RequestStallLimit);
    const std::shared_ptr<LocalStore> store = AppData::Store();
    const std::shared_ptr<StoreWriter> writer = AppData::Writer();
    SyncClientOptions options;
    options.Writer = writer;
    auto client = SyncClient::Create(store, http, options, nullptr, nullptr, AppData::Clock(), m_logger);
    // States may be raised off the UI thread, so each is copied and queued. The callback captures
    // the m_self cell instead of the host, so a state that arrives after Dispose finds null and is
    // dropped.
    client->StateChanged().Subscribe([dispatcher = m_dispatcher, self = m_self](const SyncState& state) {
        dispatcher->Enqueue([self, state] {
            if (SyncHost* host = *self)
                host->OnState(state);
        });
    });
    JournalCompactionOptions compaction;
    compaction.Writer = writer;
    auto compactor =
        std::make_shared<JournalCompactor>(store, compaction, nullptr, Logging::AppLog::For(QStringLiteral("Store")));

    m_http = std::move(http);
    // Published before Start, so that a state or store settle caused by the start already finds
    // this client through CurrentClient.
    SetClient(client);
    m_compactor = compactor;
    // When signed out, both parts exist but stay idle; SignInAsync starts them after a successful
    // sign-in.
    if (client->IsSignedIn()) {
        client->Start();
        compactor->Start();
    }
    Recompute(false);
}

void SyncHost::StartTransport()
{
    // A stop or dispose may come before the delayed start; connecting then would leave a running
    // client that nobody stops.
    if (m_stopped || m_disposed)
        return;
    Connect();
    SyncLog::Started(m_logger, IsSignedIn() ? QStringLiteral("signed in") : QStringLiteral("signed out"),
                     m_server.has_value());
}

void SyncHost::OnState(const SyncState& state)
{
    if (m_stopped || m_disposed)
        return;
    // The history has to take in the new state first, because Recompute derives the view from it.
    m_history = m_history.Next(state, Now());
    // Forced, because listeners also read State() and that can have changed while the indicator
    // view stayed equal.
    Recompute(true);
}

void SyncHost::Recompute(bool forced)
{
    const SyncState state = State();
    const SyncIndicatorView view = SyncIndicator::From(state, Now(), m_history);
    // The view depends on the current time as well as on the state, so while syncing or in error
    // it is rebuilt on each tick. Other statuses stop the timer.
    if (m_timer) {
        if (state.Status == SyncStatus::Syncing || state.Status == SyncStatus::Error) {
            if (!m_timer->IsRunning())
                m_timer->Start();
        } else if (m_timer->IsRunning()) {
            m_timer->Stop();
        }
    }
    // Keeps ticks quiet: a tick that yields the same view emits no signal.
    if (!forced && view == m_indicator)
        return;
    m_indicator = view;
    Q_EMIT Changed();
}

// A snapshot taken on the UI thread, so that a worker can stop the parts without reading host
// fields.
struct SyncHost::Parts {
    std::shared_ptr<SyncClient> Client;
    std::shared_ptr<JournalCompactor> Compactor;
    std::shared_ptr<Foundation::HttpClient> Http;
};

QFuture<void> SyncHost::ReconnectAsync()
{
    // Reconnects run one after another, each from the parts the previous one left.
    const QFuture<void> previous = m_lastReconnect;
    // Each call stores its own future as the new tail and waits for the one before. With A running
    // and B and C requested, B waits for A and C for B, so no two replace the parts at the same
    // time.
    m_lastReconnect = Async::Run<void>([dispatcher = m_dispatcher, self = m_self, previous] {
        Async::WaitFinished(previous, {});
        const Parts parts = OnUi<Parts>(dispatcher, self, [](SyncHost* host) {
            return host ? Parts{host->Client(), host->m_compactor, host->m_http} : Parts{};
        });
        if (parts.Client) {
            // The old client is stopped and disposed before Connect builds the next one, so the
            // two do not work on the same store together. The waits happen here on the worker and
            // leave the UI thread free.
            Async::Await(parts.Client->StopAsync());
            parts.Client->Dispose();
        }
        if (parts.Compactor) {
            Async::Await(parts.Compactor->StopAsync());
            parts.Compactor->Dispose();
        }
        OnUi<bool>(dispatcher, self, [parts](SyncHost* host) {
            if (!host)
                return false;
            // Each field is cleared only if it still holds the part that was stopped above.
            if (host->Client() == parts.Client)
                host->SetClient(nullptr);
            if (host->m_compactor == parts.Compactor)
                host->m_compactor.reset();
            if (host->m_http == parts.Http)
                host->m_http.reset();
            // The history describes the old connection. It is reset before Connect, which ends in
            // Recompute and would otherwise show the old past for the new client.
            host->m_history = SyncHistory{};
            host->Connect();
            return true;
        });
    });
    return m_lastReconnect;
}

// For callers that do not wait for the reconnect: its failure goes to the log, while running out
// of memory is passed on.
void SyncHost::ReconnectLogged()
{
    const QFuture<void> reconnect = ReconnectAsync();
    Async::Start([reconnect, logger = m_logger] {
        try {
            Async::Await(reconnect);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            SyncLog::ReconnectFailed(logger, std::current_exception());
        }
    });
}

// ---- account operations ----

QFuture<SignInResult> SyncHost::SignInAsync(const QString& email, const QString& password, ConfirmMerge confirmMerge)
{
    // A missing callback is reported through the future rather than thrown, so callers have one
    // place to handle errors.
    if (!confirmMerge)
        return Async::FromException<SignInResult>(
            std::make_exception_ptr(Foundation::ArgumentNullException(QStringLiteral("confirmMerge"))));
    const auto client = Client();
    if (!client)
        return Async::FromResult(Failed(SignInFailure::Network));
    return Async::Run<SignInResult>([dispatcher = m_dispatcher, self = m_self, logger = m_logger, client,
                                     email = email.trimmed(), password, confirmMerge]() -> SignInResult {
        try {
            // Signing in has two steps: this one checks the credentials, and CompleteSignInAsync
            // below adopts the account. The gap between them is where the user can refuse a merge
            // with another account's data.
            const PendingSignIn pending = Async::Await(client->AuthenticateAsync(email, password));
            if (pending.IsOtherAccount()) {
                // The UI action returns the future of the question, not its answer. The UI thread
                // is free again at once and can serve the user's choice while this worker waits
                // for it.
                const QFuture<bool> answer = OnUi<QFuture<bool>>(
                    dispatcher, self, [&confirmMerge, &pending](SyncHost*) { return confirmMerge(pending.Email()); });
                if (!Async::Await(answer)) {
                    try {
                        Async::Await(client->DeclineSignInAsync(pending));
                    } catch (const std::bad_alloc&) {
                        throw;
                    } catch (...) {
                        // A failed decline is only logged; the user said no, so the result stays
                        // Declined.
                        SyncLog::DeclineFailed(logger, CodeOf(std::current_exception()));
                    }
                    return SignInResult{SignInOutcome::Declined, std::nullopt};
                }
            }
            Async::Await(client->CompleteSignInAsync(pending));
            OnUi<bool>(dispatcher, self, [&client, &logger](SyncHost* host) {
                client->Start();
                // A reconnect may have replaced the client while the sign-in ran. The host's
                // compactor then belongs to the newer client and is not started from here.
                if (host && host->Client() == client && host->m_compactor)
                    host->m_compactor->Start();
                SyncLog::SignedIn(logger);
                if (host)
                    host->Recompute(false);
                return true;
            });
            return SignInResult{SignInOutcome::Done, std::nullopt};
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return FailedWith(logger, std::current_exception());
        }
    });
}

QFuture<SignInResult> SyncHost::RegisterAsync(const QString& email, const QString& password, ConfirmMerge confirmMerge)
{
    const auto client = Client();
    if (!client)
        return Async::FromResult(Failed(SignInFailure::Network));
    return Async::Run<SignInResult>([dispatcher = m_dispatcher, self = m_self, logger = m_logger, client, email,
                                     password, confirmMerge]() -> SignInResult {
        try {
            // Registering and signing in are separate steps with separate results: if the sign-in
            // below fails, the account has already been created and the caller gets the sign-in's
            // failure.
            Async::Await(client->RegisterAsync(email.trimmed(), password));
            SyncLog::Registered(logger);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return FailedWith(logger, std::current_exception());
        }
        // SignInAsync reads host fields, so it is entered on the UI thread; its future is then
        // awaited back on the worker.
        const QFuture<SignInResult> signIn = OnUi<QFuture<SignInResult>>(dispatcher, self, [&](SyncHost* host) {
            return host ? host->SignInAsync(email, password, confirmMerge)
                        : Async::FromResult(Failed(SignInFailure::Network));
        });
        return Async::Await(signIn);
    });
}

QFuture<void> SyncHost::SignOutAsync()
{
    const auto client = Client();
    if (!client)
        return Async::Completed();
    return Async::Run<void>(
        [dispatcher = m_dispatcher, self = m_self, logger = m_logger, client, compactor = m_compactor] {
            // Done in two steps because ReconnectAsync needs the UI thread itself: OnUi only
            // fetches the future, and the wait happens outside the queued action. Waiting inside
            // it would block the thread the reconnect depends on.
            const auto reconnect = [&] {
                Async::Await(OnUi<QFuture<void>>(dispatcher, self, [](SyncHost* host) {
                    return host ? host->ReconnectAsync() : Async::Completed();
                }));
            };
            // Counted before anything is stopped or signed out, so the log entry shows what was
            // unsent at the moment the user asked.
            const std::int64_t pending = client->Store()->PendingCount();
            // Both loops must be at rest before the sign-out touches the account they work for.
            Async::Await(client->StopAsync());
            if (compactor)
                Async::Await(compactor->StopAsync());
            try {
                Async::Await(client->SignOutAsync());
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                // Sync stays on for the account that is still stored; then the page learns the failure.
                const std::exception_ptr failure = std::current_exception();
                // Needed because the client was stopped above. An error of this reconnect is only
                // logged, so the one that reaches the page is the sign-out's own.
                try {
                    reconnect();
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (...) {
                    SyncLog::ReconnectFailed(logger, std::current_exception());
                }
                std::rethrow_exception(failure);
            }
            SyncLog::SignedOut(logger, pending);
            // The stopped client is replaced by a new one that is signed out and idle, ready for
            // the next sign-in.
            reconnect();
        });
}

// No value means there is no client or the request failed, which a caller can tell apart from an
// empty list of devices.
QFuture<std::optional<QList<DeviceRow>>> SyncHost::DevicesAsync()
{
    const auto client = Client();
    if (!client)
        return Async::FromResult(std::optional<QList<DeviceRow>>());
    return Async::Run<std::optional<QList<DeviceRow>>>(
        [logger = m_logger, client]() -> std::optional<QList<DeviceRow>> {
            try {
                return SyncDevices::Rows(Async::Await(client->DevicesAsync()));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                SyncLog::DevicesFailed(logger, QStringLiteral("list"), CodeOf(std::current_exception()));
                return std::nullopt;
            }
        });
}

// False covers both a missing client and a failed request; only the latter is logged.
QFuture<bool> SyncHost::RevokeDeviceAsync(const QString& deviceId)
{
    const auto client = Client();
    if (!client)
        return Async::FromResult(false);
    return Async::Run<bool>([logger = m_logger, client, deviceId] {
        try {
            Async::Await(client->RevokeDeviceAsync(deviceId));
            SyncLog::DeviceRevoked(logger);
            return true;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            SyncLog::DevicesFailed(logger, QStringLiteral("revoke"), CodeOf(std::current_exception()));
            return false;
        }
    });
}

bool SyncHost::SetServer(const QString& text)
{
    // Changing the server under a signed-in account is refused: the user has to sign out first.
    if (IsSignedIn() || ServerFromLaunch())
        return false;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !SyncAccountRules::ServerAddress(text, false))
        return false;
    AppSettings& settings = AppSettings::Current();
    // Blank input removes the setting: a text of three spaces trims to nothing and is stored as no
    // value, not as an empty address.
    settings.SyncServer = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    settings.Save();
    ReconnectLogged();
    // True means accepted and saved; the reconnect may still be running.
    return true;
}

// ---- stop and dispose ----

QFuture<void> SyncHost::StopAsync(std::optional<std::chrono::milliseconds> limit)
{
    return Stop(limit.value_or(DefaultStopLimit));
}

// Waits without a limit, unlike StopAsync, which falls back to DefaultStopLimit when given none.
QFuture<void> SyncHost::StopForReplacementAsync()
{
    return Stop(std::nullopt);
}

QFuture<void> SyncHost::Stop(std::optional<std::chrono::milliseconds> limit)
{
    // From here OnState ignores queued states and StartTransport no longer connects.
    m_stopped = true;
    // The stops hold their own shares of client and compactor and never touch the host, which may
    // be disposed and destroyed while they still run.
    const auto client = Client();
    const auto compactor = m_compactor;
    // Both stops are started before either is waited for, so they run side by side and share one
    // time limit.
    const QFuture<void> clientStop = client ? client->StopAsync() : Async::Completed();
    const QFuture<void> compactorStop = compactor ? compactor->StopAsync() : Async::Completed();
    return Async::Run<void>([dispatcher = m_dispatcher, self = m_self, logger = m_logger, client, compactor, clientStop,
                             compactorStop, limit] {
        const auto stopTimer = [&] {
            // The timer belongs to the UI thread, so the worker queues its stop and does not wait
            // for it; a host disposed by then is skipped.
            dispatcher->Enqueue([self] {
                if (SyncHost* host = *self; host && host->m_timer)
                    host->m_timer->Stop();
            });
        };
        if (!Async::WaitAll({clientStop, compactorStop}, {}, limit)) {
            // This branch is a timeout, which takes a limit to happen, so reading *limit is valid
            // here.
            SyncLog::StopTimedOut(logger, Foundation::LogDuration(*limit));
            // Keeps client and compactor alive until their stops have ended, although the caller's
            // future finishes now.
            Async::Start([client, compactor, clientStop, compactorStop] {
                Async::WaitAll({clientStop, compactorStop});
            });
            stopTimer();
            return;
        }
        stopTimer();
        // Both have ended by now, so these calls do not wait; they pass on a stop's failure, the
        // client's first.
        Async::Await(clientStop);
        Async::Await(compactorStop);
    });
}

void SyncHost::Dispose()
{
    // The destructor calls this again after an explicit Dispose; the second call does nothing.
    if (m_disposed)
        return;
    // Together with clearing the m_self cell this comes first: UI work still in the queue then
    // sees a null host instead of one being taken apart.
    m_disposed = true;
    *m_self = nullptr;
    if (m_unsubscribeSettled)
        std::exchange(m_unsubscribeSettled, {})();
    m_wakeTriggers.Disconnect();
    if (m_timer)
        m_timer->Stop();
    std::shared_ptr<SyncRequestDelay> delay;
    std::shared_ptr<SyncClient> client;
    {
        // Moved out under the lock, so other threads find no client or delay from now on, and
        // disposed after it is released, so a disposal that has to wait for such a thread cannot
        // block on the mutex.
        std::lock_guard lock(m_shared->Mutex);
        delay = std::move(m_shared->Delay);
        client = std::move(m_shared->Client);
    }
    if (delay)
        delay->Dispose();
    if (client)
        client->Dispose();
    if (auto compactor = std::move(m_compactor)) {
        compactor->Dispose();
        // Its destructor joins the loop's thread: that wait belongs on a worker, not here.
        Async::Start([compactor = std::move(compactor)] {});
    }
    m_http.reset();
    // A replacement host may already have been prepared and become current; it must not be cleared
    // by the old one going away.
    if (g_current == this)
        g_current = nullptr;
}

} // namespace Quillmere::Tasks::App
