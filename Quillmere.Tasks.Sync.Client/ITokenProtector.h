#pragma once

#include <QByteArray>

namespace Quillmere::Tasks::Sync::Client {

// Protects secrets kept on disk for the current user (the sync token, the sources' stored
// sign-in) so that only this user can read them back. Any thread may call it.
class ITokenProtector {
public:
    virtual ~ITokenProtector() = default;
    // plaintext: not null (ArgumentNullException "plaintext"); empty is valid. Failures:
    // CryptographicException.
    virtual QByteArray Protect(const QByteArray& plaintext) = 0;
    // protectedData: not null (ArgumentNullException "protectedData"). Damaged data, or data
    // protected for another user, fails with CryptographicException.
    virtual QByteArray Unprotect(const QByteArray& protectedData) = 0;
};

} // namespace Quillmere::Tasks::Sync::Client
