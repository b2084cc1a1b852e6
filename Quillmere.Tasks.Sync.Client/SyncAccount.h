#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// How a failed registration or sign-in is shown to the user.
enum class SignInFailure {
    InvalidCredentials = 0,
    TooManyAttempts = 1,
    InvalidRequest = 2,
    EmailTaken = 3,
    Network = 4,
    Other = 5
};

// The member name of the failure ("InvalidCredentials", ..., "Other"), as logs show it.
QString SignInFailureName(SignInFailure failure);

// A login the server accepted that is not stored yet. The token lives only in memory until the
// sign-in is completed (then it is stored protected) or declined (then it revokes that login once
// and is dropped). An empty (default) value stands for no sign-in: the operations that take one
// refuse it as a null argument ("signIn").
class PendingSignIn {
public:
    PendingSignIn() = default;
    PendingSignIn(QString email, QString accountId, QString token, bool isOtherAccount)
        : m_email(std::move(email)), m_accountId(std::move(accountId)), m_token(std::move(token)),
          m_isOtherAccount(isOtherAccount)
    {
    }

    // The e-mail exactly as it was given to the sign-in (never taken from the server); may be null.
    const QString& Email() const { return m_email; }
    // The login response's "account_id".
    const QString& AccountId() const { return m_accountId; }
    // The login response's bearer token.
    const QString& Token() const { return m_token; }
    // The local data belongs to another account (AccountCheck::IsOtherAccount when the login came).
    bool IsOtherAccount() const { return m_isOtherAccount; }
    bool IsEmpty() const { return m_accountId.isEmpty() && m_token.isEmpty(); }

private:
    QString m_email;
    QString m_accountId;
    QString m_token;
    bool m_isOtherAccount = false;
};

// The input rules the account forms and the sync host apply before they talk to the server. Pure
// functions; any thread.
class SyncAccountRules {
public:
    // The server's absolute address, or none when the text is not acceptable: blanks around are
    // ignored; "https" is accepted; "http" only with allowInsecure or for a loopback host
    // ("localhost" in any letter case, 127.0.0.0/8, ::1); any other scheme, a relative text, a
    // query or a fragment gives none. A path is kept.
    static std::optional<QUrl> ServerAddress(const QString& text, bool allowInsecure);
    // The trimmed e-mail contains "@" and the password is not empty.
    static bool CanSignIn(const QString& email, const QString& password);
    // The trimmed e-mail contains "@", the password has at least 8 UTF-16 units and the
    // confirmation equals it ordinally.
    static bool CanRegister(const QString& email, const QString& password, const QString& confirmation);
    // What a failed registration or sign-in is shown as (a null pointer: Other).
    static SignInFailure FailureOf(std::exception_ptr error);
};

class AccountCheck {
public:
    // True when the store's last account is another one than accountId and the store holds data
    // that was synchronised (a pull cursor above 0 or a journal row no longer pending). A null
    // store: ArgumentNullException ("store").
    static bool IsOtherAccount(LocalStore* store, const QString& accountId);
    static bool IsOtherAccount(const std::shared_ptr<LocalStore>& store, const QString& accountId)
    {
        return IsOtherAccount(store.get(), accountId);
    }
};

} // namespace Quillmere::Tasks::Sync::Client
