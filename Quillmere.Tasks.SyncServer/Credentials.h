#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Quillmere::Tasks::SyncServer {

// Passwords, bearer tokens and ids. Passwords are kept only as libsodium argon2id strings and tokens
// only as their SHA-256; neither ever reaches a log.
class Credentials {
public:
    // The argon2id string of the password (its UTF-8 bytes) at the given cost. Slow by design: call it
    // off the thread that serves connections.
    static QString HashPassword(const QString& password, std::uint64_t opsLimit, std::size_t memLimit);
    // True when the password matches the argon2id string; false for any malformed string.
    static bool VerifyPassword(const QString& passwordHash, const QString& password);

    // 256 random bits as base64url without padding (43 characters).
    static QString NewToken();
    // The SHA-256 of the token's text, the only form in which a token is stored.
    static QByteArray TokenHash(QStringView token);
    // True when the text has the form of a token this server hands out (base64url characters only,
    // 1 to 512 of them); anything else is refused before any lookup.
    static bool IsTokenShaped(QStringView token);

    // A random 128-bit id as 32 lower-case hex digits.
    static QString NewAccountId();
};

} // namespace Quillmere::Tasks::SyncServer
