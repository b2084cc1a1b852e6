// The account side of the sync client: the input rules, registration, the two-step sign-in and
// sign-out.
#include "Quillmere.Tasks.Sync.Client/SyncAccount.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.Sync.Client/Commands/Arguments.h"
#include "Quillmere.Tasks.Sync.Client/SecretWipe.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <QHostAddress>

#include <new>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;
using Response = SyncServerRequests::Response;

namespace {

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 24) == 127;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return address == QHostAddress(QHostAddress::LocalHostIPv6);
    return false;
}

bool HasAt(const QString& email)
{
    return email.trimmed().contains(u'@');
}

void RequireSignIn(const PendingSignIn& signIn)
{
    if (signIn.IsEmpty())
        throw ArgumentNullException(QStringLiteral("signIn"));
}

// Posts a JSON body below the server address without any authorisation; the body is wiped after
// sending, since it holds the password.
Response PostAnonymous(const Foundation::HttpClient& http, const QString& path, QByteArray body, std::stop_token token)
{
    Foundation::HttpRequest request;
    request.Method = "POST";
    request.Url = QUrl(path, QUrl::StrictMode);
    request.Redirects = Foundation::HttpRedirects::SameOrigin;
    request.SetHeader("Content-Type", "application/json; charset=utf-8");
    request.Body = body;
    Wipe(body);
    const std::unique_ptr<Foundation::LinkedStopSource> limit =
        Foundation::LinkedStopSource::SystemClock(std::move(token), SyncClient::AccountRequestLimit);
    try {
        Response response = http.Send(request, limit->Token());
        Wipe(request.Body);
        return response;
    } catch (...) {
        Wipe(request.Body);
        throw;
    }
}

// A refusal, read by its status and body whoever wrote it (the server, or a proxy's own 413); a
// gateway's 502, 503 or 504 without the server's time header means the server was not reached, as
// without a connection.
[[noreturn]] void ThrowRefusal(const Response& response, const QString& word)
{
    SyncServerRequests::ThrowIfOutOfReach(response);
    const Core::SyncError error = SyncServerRequests::ReadError(response);
    throw SyncServerException(error.Error, word + QStringLiteral(" refused (") + error.Error + QStringLiteral("): ") +
                                               error.Message);
}

void LogDebug(const std::shared_ptr<Foundation::ILogger>& logger, const QString& name, const QString& message,
              std::exception_ptr error)
{
    if (!logger || !logger->IsEnabled(Foundation::LogLevel::Debug))
        return;
    Foundation::LogEvent event;
    event.Level = Foundation::LogLevel::Debug;
    event.EventName = name;
    event.MessageTemplate = message;
    event.Error = std::move(error);
    logger->Log(event);
}

} // namespace

QString SignInFailureName(SignInFailure failure)
{
    switch (failure) {
    case SignInFailure::InvalidCredentials:
        return QStringLiteral("InvalidCredentials");
    case SignInFailure::TooManyAttempts:
        return QStringLiteral("TooManyAttempts");
    case SignInFailure::InvalidRequest:
        return QStringLiteral("InvalidRequest");
    case SignInFailure::EmailTaken:
        return QStringLiteral("EmailTaken");
    case SignInFailure::Network:
        return QStringLiteral("Network");
    case SignInFailure::Other:
        break;
    }
    return QStringLiteral("Other");
}

// ---- rules ----

std::optional<QUrl> SyncAccountRules::ServerAddress(const QString& text, bool allowInsecure)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme.compare(u"https", Qt::CaseInsensitive) != 0) {
        if (scheme.compare(u"http", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (!allowInsecure && !IsLoopbackHost(url.host()))
            return std::nullopt;
    }
    if ((url.hasQuery() && !url.query().isEmpty()) || (url.hasFragment() && !url.fragment().isEmpty()))
        return std::nullopt;
    return url;
}

bool SyncAccountRules::CanSignIn(const QString& email, const QString& password)
{
    return HasAt(email) && !password.isEmpty();
}

bool SyncAccountRules::CanRegister(const QString& email, const QString& password, const QString& confirmation)
{
    return HasAt(email) && password.size() >= 8 && confirmation.compare(password, Qt::CaseSensitive) == 0;
}

SignInFailure SyncAccountRules::FailureOf(std::exception_ptr error)
{
    if (!error)
        return SignInFailure::Other;
    try {
        std::rethrow_exception(error);
    } catch (const SyncServerException& refusal) {
        const QString& code = refusal.Code();
        if (code == u"invalid_credentials")
            return SignInFailure::InvalidCredentials;
        if (code == u"too_many_attempts")
            return SignInFailure::TooManyAttempts;
        if (code == u"invalid_request")
            return SignInFailure::InvalidRequest;
        if (code == u"email_taken")
            return SignInFailure::EmailTaken;
        // The server's own 502 or 503 without an error body (the code made from the status): it
        // cannot serve now, as if out of reach. A gateway's page without the server's time header
        // never gets here (HttpRequestError).
        if (code == u"502" || code == u"503")
            return SignInFailure::Network;
        return SignInFailure::Other;
    } catch (const Foundation::HttpRequestError& failure) {
        const std::optional<int> status = failure.StatusCode();
        if (!status || *status == 502 || *status == 503)
            return SignInFailure::Network;
        return SignInFailure::Other;
    } catch (const Foundation::OperationCanceledException&) {
        return SignInFailure::Network;
    } catch (const Foundation::TimeoutException&) {
        return SignInFailure::Network;
    } catch (...) {
        return SignInFailure::Other;
    }
}

bool AccountCheck::IsOtherAccount(LocalStore* store, const QString& accountId)
{
    if (!store)
        throw ArgumentNullException(QStringLiteral("store"));
    const std::optional<QString> last = store->LastAccountId();
    if (!last || last->compare(accountId, Qt::CaseSensitive) == 0)
        return false;
    return store->HasSyncedData();
}

// ---- the account operations of the sync client ----

QString SyncClient::Register(const QString& email, const QString& password, std::stop_token token)
{
    Commands::Arguments::RequireText(email, QStringLiteral("email"));
    Commands::Arguments::RequireText(password, QStringLiteral("password"));
    const Response response =
        PostAnonymous(*m_http, QStringLiteral("/v1/auth/register"),
                      Core::SyncJsonContext::SerializeUtf8(Core::RegisterRequest{email, password}), std::move(token));
    if (!response.IsSuccess())
        ThrowRefusal(response, QStringLiteral("Registration"));
    return SyncServerRequests::Read<Core::RegisterResponse>(response).AccountId;
}

QFuture<QString> SyncClient::RegisterAsync(QString email, QString password, std::stop_token token)
{
    Commands::Arguments::RequireText(email, QStringLiteral("email"));
    Commands::Arguments::RequireText(password, QStringLiteral("password"));
    return Foundation::Async::Run<QString>([self = Keep(), this, email = std::move(email),
                                            password = std::move(password),
                                            token] { return Register(email, password, token); });
}

PendingSignIn SyncClient::Authenticate(const QString& email, const QString& password, std::stop_token token)
{
    Commands::Arguments::RequireText(email, QStringLiteral("email"));
    Commands::Arguments::RequireText(password, QStringLiteral("password"));
    Core::LoginRequest login{email, password, DeviceId(), m_options.DeviceName};
    const Response response = PostAnonymous(*m_http, QStringLiteral("/v1/auth/login"),
                                            Core::SyncJsonContext::SerializeUtf8(login), std::move(token));
    if (!response.IsSuccess())
        ThrowRefusal(response, QStringLiteral("Sign-in"));
    Core::LoginResponse answer = SyncServerRequests::Read<Core::LoginResponse>(response);
    // A login without an account or a token could be neither stored nor revoked.
    if (answer.AccountId.isEmpty() || answer.Token.isEmpty())
        throw SyncServerException(QString::number(response.StatusCode),
                                  QStringLiteral("The server answered the sign-in without an account or a token."));
    const bool other = AccountCheck::IsOtherAccount(m_store, answer.AccountId);
    return PendingSignIn(email, answer.AccountId, answer.Token, other);
}

QFuture<PendingSignIn> SyncClient::AuthenticateAsync(QString email, QString password, std::stop_token token)
{
    Commands::Arguments::RequireText(email, QStringLiteral("email"));
    Commands::Arguments::RequireText(password, QStringLiteral("password"));
    return Foundation::Async::Run<PendingSignIn>([self = Keep(), this, email = std::move(email),
                                                  password = std::move(password),
                                                  token] { return Authenticate(email, password, token); });
}

void SyncClient::CompleteSignIn(const PendingSignIn& signIn)
{
    RequireSignIn(signIn);
    QByteArray plain = Foundation::ToUtf8(signIn.Token());
    QByteArray protectedToken;
    try {
        protectedToken = m_protector->Protect(plain);
    } catch (...) {
        Wipe(plain);
        throw;
    }
    Wipe(plain);
    const QString accountId = signIn.AccountId();
    const std::optional<QString> email =
        signIn.Email().isEmpty() ? std::nullopt : std::optional<QString>(signIn.Email());
    Write([accountId, email, protectedToken](LocalStore& store) {
        // The kept cursor is a position in the previous account's server journal: the new
        // account's operations at or below it would never be pulled. Pulling again is safe, since
        // operations already known are skipped by id.
        const std::optional<QString> last = store.LastAccountId();
        const bool otherAccount = last && last->compare(accountId, Qt::CaseSensitive) != 0;
        store.SaveAccount(accountId, email, protectedToken, otherAccount);
    });

    // The sign-in is stored: what follows only warms caches the next synchronisation fills anyway,
    // so a failure there must not report the stored sign-in as failed.
    try {
        m_capabilities->Refresh(true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        LogSignInStepFailed(QStringLiteral("capability refresh"), std::current_exception());
    }
    try {
        m_capabilities->Discovery().Refresh({}, true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        LogSignInStepFailed(QStringLiteral("device discovery"), std::current_exception());
    }

    // A new sign-in is a new start of synchronisation: what was set aside for push is offered again.
    m_offerSetAsideAgain = true;
    SyncState idle;
    idle.Status = SyncStatus::Idle;
    idle.LastSuccess = State().LastSuccess;
    idle.PendingCount = m_store->PendingCount();
    idle.SetAsideCount = m_store->SetAsideCount();
    Publish(idle);
    RequestSync();
}

QFuture<void> SyncClient::CompleteSignInAsync(PendingSignIn signIn)
{
    RequireSignIn(signIn);
    return Foundation::Async::Run<void>([self = Keep(), this, signIn = std::move(signIn)] { CompleteSignIn(signIn); });
}

void SyncClient::DeclineSignIn(const PendingSignIn& signIn, std::stop_token token)
{
    RequireSignIn(signIn);
    const Response response =
        m_requests.Send("POST", RevokePath(DeviceId()), std::nullopt, signIn.Token(), std::move(token));
    SyncServerRequests::EnsureSuccess(response, QStringLiteral("Revocation"));
}

QFuture<void> SyncClient::DeclineSignInAsync(PendingSignIn signIn, std::stop_token token)
{
    RequireSignIn(signIn);
    return Foundation::Async::Run<void>(
        [self = Keep(), this, signIn = std::move(signIn), token] { DeclineSignIn(signIn, token); });
}

void SyncClient::SignOut()
{
    // A waiting loop wakes and frees the gate. The loop may take the gate again first (the full
    // synchronisation the wake-up asked for, then its next long poll, which would hold it for the
    // server's whole wait), so the wake-up is repeated until the gate is ours.
    Foundation::AsyncGate::Lease lease;
    for (;;) {
        RequestSync();
        const std::unique_ptr<Foundation::LinkedStopSource> round =
            Foundation::LinkedStopSource::SystemClock({}, SignOutGateRound);
        try {
            lease = m_syncGate->Enter(round->Token());
            break;
        } catch (const Foundation::OperationCanceledException&) {
            if (!round->TimedOut())
                throw;
        }
    }
    // This device's token is revoked at the server first, so that it does not stay valid there
    // after the local sign-out. Best-effort: whatever the server answers, the sign-out goes on.
    try {
        const std::unique_ptr<Foundation::LinkedStopSource> limit =
            Foundation::LinkedStopSource::SystemClock({}, SignOutRevokeLimit);
        const Response response = m_requests.Send("POST", RevokePath(DeviceId()), std::nullopt, limit->Token());
        if (!response.IsSuccess())
            LogDebug(m_logger, QStringLiteral("SignOutRevokeRefused"),
                     QStringLiteral("The server did not revoke this device at sign-out (%1)").arg(response.StatusCode),
                     nullptr);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        LogDebug(m_logger, QStringLiteral("SignOutRevokeFailed"),
                 QStringLiteral("This device could not be revoked at sign-out"), std::current_exception());
    }
    Write([](LocalStore& store) { store.ClearCredentials(); });
    PublishSignedOut();
}

QFuture<void> SyncClient::SignOutAsync()
{
    return Foundation::Async::Run<void>([self = Keep(), this] { SignOut(); });
}

void SyncClient::SetWriteHook(std::function<void()> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_writeHook = std::move(hook);
}

void SyncClient::LogSignInStepFailed(const QString& step, std::exception_ptr error)
{
    if (!m_logger || !m_logger->IsEnabled(Foundation::LogLevel::Warning))
        return;
    QString code;
    try {
        std::rethrow_exception(error);
    } catch (const SyncServerException& failure) {
        code = failure.Code();
    } catch (const SyncSignedOutException& failure) {
        code = failure.Code();
    } catch (const SyncHaltedException& failure) {
        code = failure.Code();
    } catch (...) {
        code = Foundation::ErrorTypeName(error);
    }
    Foundation::LogEvent event;
    event.Level = Foundation::LogLevel::Warning;
    event.EventId = 210;
    event.EventName = QStringLiteral("SignInStepFailed");
    event.MessageTemplate = QStringLiteral("Sign-in stored; {Step} failed ({Code})");
    event.Values = {step, code};
    event.Error = std::move(error);
    m_logger->Log(event);
}

} // namespace Quillmere::Tasks::Sync::Client
