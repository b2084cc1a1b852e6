/*
 * Obtains an access token for Microsoft To Do, either through an interactive browser sign-in or
 * silently from the stored credential cache. Acquire checks its arguments, runs AcquireCore and
 * translates the errors it expects into Unauthorized, Unreachable or a cancellation. The
 * interactive path redeems the code that comes back on a loopback redirect; the silent path
 * returns the cached token or refreshes it when it is close to expiry. Whenever a new token is
 * fetched, the cache is saved before the token is returned.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoAuthentication.h"

#include "Quillmere.Tasks.Integrations.ToDo/ToDoDiagnostics.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoOAuth.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoTokenCache.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

namespace Quillmere::Tasks::Integrations::ToDo {

using Foundation::FormatException;
using Foundation::OperationCanceledException;
using Sources::Abstractions::ISourceCredentials;
using Sources::Abstractions::SourceException;

namespace {

const QString Unavailable = QStringLiteral("Microsoft To Do authentication service is unavailable.");
const QString InvalidCache = QStringLiteral("Invalid Microsoft To Do credential cache.");

// The diagnostic goes both into the message and into the error's diagnostic code; when it is empty
// the code is not set.
SourceException Failed(const QString& diagnostic = {})
{
    SourceException error(SourceException::Unauthorized,
                          QStringLiteral("Microsoft To Do authentication failed. ") + diagnostic);
    if (!diagnostic.isEmpty())
        error.SetDiagnosticCode(diagnostic);
    return error;
}

// The user's or the caller's end of an interactive sign-in (also its time limit).
class SignInCanceled : public OperationCanceledException {
public:
    SignInCanceled() : OperationCanceledException(QStringLiteral("Microsoft To Do sign-in was canceled.")) {}
};

SignInCanceled Canceled()
{
    return SignInCanceled();
}

// Saves the new cache and zeroes every copy of its bytes.
void Save(ISourceCredentials& credentials, const ToDoAccountTokens& account, std::stop_token cancellation)
{
    QByteArray blob = ToDoTokenCache::Write(account);
    try {
        Foundation::Async::Await(credentials.SaveAsync(blob, cancellation), cancellation);
    } catch (...) {
        blob.fill(0);
        throw;
    }
    blob.fill(0);
}

// Lays a token answer over the account known before. A refresh token or account id missing from
// the answer keeps the earlier value, since a refresh may omit them. The user name changes only
// together with the account id, so the two always come from the same answer.
ToDoAccountTokens FromAnswer(const TokenAnswer& answer, const ToDoAccountTokens& before, Foundation::Instant now)
{
    ToDoAccountTokens account = before;
    account.AccessToken = answer.AccessToken;
    // The answer gives a lifetime in seconds; it is stored as an absolute instant so that a later
    // run can compare it with its own clock.
    account.ExpiresOn = Foundation::Instant::FromTicks(
        now.Ticks() + answer.ExpiresIn.count() * Foundation::Instant::TicksPerSecond);
    if (!answer.RefreshToken.isEmpty())
        account.RefreshToken = answer.RefreshToken;
    if (!answer.HomeAccountId.isEmpty()) {
        account.HomeAccountId = answer.HomeAccountId;
        account.UserName = answer.UserName;
    }
    return account;
}

} // namespace

// The time provider is kept as a pointer, so it must outlive this object. The null check reads the
// member because the parameter has already been moved from.
ToDoAuthentication::ToDoAuthentication(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints,
                                       ToDoBrowser browser, Foundation::TimeProvider& time)
    : m_http(std::move(http)), m_endpoints(std::move(endpoints)), m_browser(std::move(browser)), m_time(&time)
{
    if (!m_http)
        throw Foundation::ArgumentNullException(QStringLiteral("http"));
}

ToDoSignIn ToDoAuthentication::Acquire(const std::shared_ptr<ISourceCredentials>& credentials, bool interactive,
                                       quintptr parentWindow, std::stop_token cancellation) const
{
    if (!credentials)
        throw Foundation::ArgumentNullException(QStringLiteral("credentials"));
    if (cancellation.stop_requested())
        throw OperationCanceledException();
    try {
        return AcquireCore(credentials, interactive, parentWindow, cancellation);
    } catch (const TokenRefusedError& error) {
        const int status = error.Status();
        // Time-out, throttling and server errors may pass, so they are reported as Unreachable.
        // Other refusals, such as 400, become Unauthorized and carry the answer's error codes.
        if (status == 408 || status == 429 || status >= 500)
            throw SourceException(SourceException::Unreachable, Unavailable);
        throw Failed(DiagnosticText(error.ErrorCodes()));
    } catch (const Foundation::HttpRequestError&) {
        throw SourceException(SourceException::Unreachable, Unavailable);
    } catch (const SignInError&) {
        throw Failed();
    } catch (const SignInCanceled&) {
        // This handler must stay ahead of the one for the base class. A sign-in that ran out of
        // time or was declined leaves the caller's token unstopped, and the next handler would
        // report it as Unreachable.
        throw;
    } catch (const OperationCanceledException&) {
        if (cancellation.stop_requested())
            throw;
        throw SourceException(SourceException::Unreachable, Unavailable); // the token request's time-out
    }
}

ToDoSignIn ToDoAuthentication::AcquireCore(const std::shared_ptr<ISourceCredentials>& credentials, bool interactive,
                                           quintptr parentWindow, std::stop_token cancellation) const
{
    if (m_endpoints.ClientId.isEmpty())
        throw SignInError(QStringLiteral("No client id is set."));
    const ToDoOAuthClient client(m_http, m_endpoints);

    if (interactive) {
        // An interactive sign-in starts from an empty cache and never reads the stored blob.
        LoopbackRedirect redirect;
        // Only the challenge goes into the browser's URL. The verifier stays here until RedeemCode
        // sends it, which ties the code to this sign-in.
        const Pkce pkce = Pkce::Create();
        const QByteArray state = RandomToken();
        // The redirect already exists at this point, because its address is part of the URL the
        // browser opens.
        if (!m_browser || !m_browser(client.AuthorizeUrl(redirect.RedirectUri(), pkce.Challenge, state), parentWindow))
            throw SignInError(QStringLiteral("The browser could not be opened."));
        QUrlQuery callback;
        try {
            callback = redirect.Wait(cancellation, m_endpoints.InteractiveTimeout);
        } catch (const OperationCanceledException&) {
            // Rethrown as the distinct type so that Acquire passes it on as a cancellation, even
            // when it was the time limit that ended the wait.
            throw Canceled();
        }
        // Compared before error and code are looked at, so an answer with another state can
        // neither cancel nor complete this sign-in.
        if (callback.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != QString::fromLatin1(state))
            throw SignInError(QStringLiteral("The sign-in answer does not belong to this sign-in."));
        // Declining consent counts as a cancellation. An answer with another error and no code
        // fails at the check below.
        if (callback.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded) == u"access_denied")
            throw Canceled();
        const QString code = callback.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (code.isEmpty())
            throw SignInError(QStringLiteral("The sign-in answer carries no code."));
        // The redirect address must equal the one in the authorize URL, as OAuth requires for
        // redeeming a code.
        const TokenAnswer answer = client.RedeemCode(code, pkce.Verifier, redirect.RedirectUri(), cancellation);
        // There is no earlier account to fall back on here, so without this check FromAnswer would
        // leave the id empty.
        if (answer.HomeAccountId.isEmpty())
            throw SignInError(QStringLiteral("The token answer names no account."));
        const ToDoAccountTokens account = FromAnswer(answer, {}, m_time->UtcNow());
        // If saving fails, its error ends the sign-in and no token is returned.
        Save(*credentials, account, cancellation);
        return ToDoSignIn{account.AccessToken, account.HomeAccountId, account.UserName};
    }

    std::optional<QByteArray> blob;
    try {
        blob = Foundation::Async::Await(credentials->LoadAsync(cancellation), cancellation);
    } catch (const Foundation::CryptographicException&) {
        // A blob the token protector cannot open (damaged, or protected for another user or with
        // a lost key) is as unusable as one that does not read: the user signs in again.
        throw SourceException(SourceException::Unauthorized, InvalidCache);
    }
    std::optional<ToDoAccountTokens> account;
    if (blob) {
        try {
            account = ToDoTokenCache::Read(*blob);
        } catch (const FormatException&) {
            blob->fill(0);
            throw SourceException(SourceException::Unauthorized, InvalidCache);
        } catch (...) {
            blob->fill(0);
            throw;
        }
        blob->fill(0);
    }
    if (!account)
        throw SourceException(SourceException::Unauthorized, QStringLiteral("Microsoft To Do sign-in is required."));
    const Foundation::Instant now = m_time->UtcNow();
    // The margin keeps a token from expiring while the caller is using it: with six minutes left
    // it is returned as it is, with exactly five it is refreshed.
    if (account->ExpiresOn.Ticks() - now.Ticks() > 5 * Foundation::Instant::TicksPerMinute)
        return ToDoSignIn{account->AccessToken, account->HomeAccountId, account->UserName};
    // Acquire turns this into Unauthorized, the same kind of error as for a missing or unreadable
    // cache.
    if (account->RefreshToken.isEmpty())
        throw SignInError(QStringLiteral("The cache holds no refresh token."));
    const TokenAnswer answer = client.Refresh(account->RefreshToken, cancellation);
    // The time was read before the request, so the stored expiry falls slightly early, not late.
    const ToDoAccountTokens renewed = FromAnswer(answer, *account, now);
    Save(*credentials, renewed, cancellation);
    return ToDoSignIn{renewed.AccessToken, renewed.HomeAccountId, renewed.UserName};
}

} // namespace Quillmere::Tasks::Integrations::ToDo
