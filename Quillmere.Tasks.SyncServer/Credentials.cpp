/*
 * Turns passwords into argon2id strings and checks them, makes bearer tokens and account ids from
 * random bytes, and hashes and screens token text. The methods share no state beyond the one-time
 * start of libsodium, which those that call the library ensure first. NewToken's text can later be
 * screened by IsTokenShaped and matched through TokenHash.
 */
#include "Quillmere.Tasks.SyncServer/Credentials.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <array>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::SyncServer {

namespace {

// The static is set once even when several threads arrive together. A failed start is remembered,
// so every later call throws too.
void EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw InvalidOperationException(QStringLiteral("libsodium could not be initialised."));
}

// The password's UTF-8 bytes, wiped when they go out of scope.
class SecretBytes {
public:
    explicit SecretBytes(const QString& text) : m_bytes(ToUtf8(text)) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), std::size_t(m_bytes.size())); }
    const char* Data() const { return m_bytes.constData(); }
    unsigned long long Size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

QString Credentials::HashPassword(const QString& password, std::uint64_t opsLimit, std::size_t memLimit)
{
    EnsureSodium();
    const SecretBytes bytes(password);
    std::array<char, crypto_pwhash_STRBYTES> out{};
    // The salt is drawn inside the call and kept in the string with the costs, so VerifyPassword
    // needs neither, and hashing one password twice gives two different strings.
    if (crypto_pwhash_str_alg(out.data(), bytes.Data(), bytes.Size(), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw InvalidOperationException(QStringLiteral("The password could not be hashed (out of memory)."));
    return QString::fromLatin1(out.data());
}

bool Credentials::VerifyPassword(const QString& passwordHash, const QString& password)
{
    EnsureSodium();
    const QByteArray hash = passwordHash.toLatin1();
    // STRBYTES counts the closing zero, so a string this long cannot have come from HashPassword.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const SecretBytes bytes(password);
    return crypto_pwhash_str_verify(hash.constData(), bytes.Data(), bytes.Size()) == 0;
}

QString Credentials::NewToken()
{
    EnsureSodium();
    std::array<unsigned char, 32> random{};
    randombytes_buf(random.data(), random.size());
    const QByteArray raw(reinterpret_cast<const char*>(random.data()), qsizetype(random.size()));
    sodium_memzero(random.data(), random.size());
    // 32 bytes are ten groups of three plus two, giving 40 + 3 = 43 characters. A padding '='
    // would fail IsTokenShaped.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray Credentials::TokenHash(QStringView token)
{
    // Hashes the characters themselves, not the 32 bytes they encode.
    return QCryptographicHash::hash(ToUtf8(token), QCryptographicHash::Sha256);
}

bool Credentials::IsTokenShaped(QStringView token)
{
    if (token.isEmpty() || token.size() > 512)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QString Credentials::NewAccountId()
{
    // Nothing here looks for an id already in use; uniqueness rests on the 128 random bits.
    EnsureSodium();
    std::array<unsigned char, 16> random{};
    randombytes_buf(random.data(), random.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random.data()), qsizetype(random.size())).toHex());
}

} // namespace Quillmere::Tasks::SyncServer
