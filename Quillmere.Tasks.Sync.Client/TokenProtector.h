#pragma once

#include "Quillmere.Tasks.Sync.Client/ITokenProtector.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {

class TokenProtector {
public:
    // A new protector for the current user of this platform (a SodiumTokenProtector over the
    // user's key folder).
    static std::shared_ptr<ITokenProtector> ForCurrentPlatform();
};

// Authenticated encryption (XChaCha20-Poly1305, IETF construction) under a random 32-byte key of
// the user's, kept in the file "token-protection.key" (mode 0600, created once and never replaced)
// in an owner-only folder; by default the program's folder under the user's config folder
// ("~/.config/Quillmere/Tasks"). Output: the version byte 1, a fresh 24-byte nonce, then the
// ciphertext with its 16-byte tag. A fixed 43-byte constant of the program is the associated data:
// it ties the output to this use and is no key material, so a copy of the data alone never reveals
// a secret. Protect makes the key when it is missing; Unprotect never does. A key file that is
// not a regular file of this user, is open to other users or has the wrong size fails with
// CryptographicException and is left as it was. Key and plaintext copies are wiped after use.
class SodiumTokenProtector final : public ITokenProtector {
public:
    // keyFolder: empty for the default folder.
    explicit SodiumTokenProtector(QString keyFolder = {});

    QByteArray Protect(const QByteArray& plaintext) override;
    QByteArray Unprotect(const QByteArray& protectedData) override;

    const QString& KeyFolder() const { return m_keyFolder; }
    QString KeyFile() const;

    static QString DefaultKeyFolder();
    static const QByteArray& AssociatedData();
    static constexpr int KeySize = 32;
    static constexpr int NonceSize = 24;
    static constexpr int TagSize = 16;
    static constexpr char Version = 1;

    // For tests: protect or unprotect with other associated data.
    QByteArray Protect(const QByteArray& plaintext, const QByteArray& associatedData);
    QByteArray Unprotect(const QByteArray& protectedData, const QByteArray& associatedData);

private:
    QString m_keyFolder;
};

} // namespace Quillmere::Tasks::Sync::Client
