/*
 * Exercises SodiumTokenProtector against real key files in temporary folders. Protect creates the
 * key on first use and returns one blob made of a version byte, a nonce, the ciphertext and a tag,
 * which Unprotect takes apart again. Most tests seal a token, change a single thing, such as a
 * byte, the associated data, the key folder or the file mode, and expect CryptographicException.
 * Because the key lives on disk, separate instances over the same folder can open each other's
 * blobs.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::CryptographicException;
using Quillmere::Testing::TempFolder;

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits, so a regular file's 0100600 compares equal to 0600.
    return info.st_mode & 0777;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(TokenProtector, RoundTripsWithAFreshNonceEachTime)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.File(QStringLiteral("keys")));
    for (const QByteArray& plain : {QByteArray("bearer-token-\xc3\xa9"), QByteArray(""), QByteArray(5000, 'x')}) {
        const QByteArray sealed = protector.Protect(plain);
        // One version byte, a 24-byte nonce, ciphertext as long as the plaintext and a 16-byte
        // tag: 41 bytes for the empty token, 5041 for the longest one.
        EXPECT_EQ(sealed.size(), 1 + 24 + plain.size() + 16);
        EXPECT_EQ(sealed[0], 1);
        // An empty pattern is found in every array, so the empty token has to be exempted.
        EXPECT_FALSE(sealed.contains(plain) && !plain.isEmpty());
        const QByteArray opened = protector.Unprotect(sealed);
        EXPECT_EQ(opened, plain);
        // QByteArray treats null and empty as equal, so the comparison above would miss a null
        // result for the empty token.
        EXPECT_FALSE(opened.isNull());
        EXPECT_NE(protector.Protect(plain).mid(1, 24), sealed.mid(1, 24));
    }
}

TEST(TokenProtector, OneChangedByteAnywhereFails)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.Path());
    // Six plaintext bytes give 47 in all: version at 0, nonce at 1 to 24, ciphertext at 25 to 30,
    // tag at 31 to 46.
    const QByteArray sealed = protector.Protect("secret");
    // version, first and last nonce byte, ciphertext, first and last tag byte
    for (const int at : {0, 1, 24, 25, 30, 31, static_cast<int>(sealed.size()) - 1}) {
        QByteArray damaged = sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        EXPECT_THROW(protector.Unprotect(damaged), CryptographicException) << "byte " << at;
    }
    // Forty bytes is one short of what even an empty plaintext produces.
    EXPECT_THROW(protector.Unprotect(sealed.left(40)), CryptographicException);
    EXPECT_THROW(protector.Unprotect(QByteArray("")), CryptographicException);
}

TEST(TokenProtector, OtherAssociatedDataOrAnotherKeyFails)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.File(QStringLiteral("a")));
    EXPECT_EQ(SodiumTokenProtector::AssociatedData().size(), 43);
    const QByteArray sealed = protector.Protect("secret");
    QByteArray other = SodiumTokenProtector::AssociatedData();
    // Index 42 is the last of the 43 bytes, so the length stays the same and only the content
    // differs.
    other[42] = '!';
    EXPECT_THROW(protector.Unprotect(sealed, other), CryptographicException);
    // Another user's key: the same bytes cannot be read.
    SodiumTokenProtector stranger(temp.File(QStringLiteral("b")));
    // Only Protect makes a key. Without this call the next line would fail for a missing key, not
    // for a different one.
    stranger.Protect("make a key");
    EXPECT_THROW(stranger.Unprotect(sealed), CryptographicException);
}

TEST(TokenProtector, NullArgumentsNameTheirParameter)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.Path());
    try {
        protector.Protect(QByteArray());
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("plaintext"));
    }
    try {
        protector.Unprotect(QByteArray());
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("protectedData"));
    }
}

TEST(TokenProtector, KeyFileIsPrivateMadeOnceAndReused)
{
    TempFolder temp;
    const QString folder = temp.File(QStringLiteral("config/Quillmere/Tasks"));
    SodiumTokenProtector protector(folder);
    EXPECT_FALSE(QFileInfo::exists(protector.KeyFile()));
    // Length and version byte match those of a sealed empty token, so the blob's shape gives no
    // reason to reject it.
    EXPECT_THROW(protector.Unprotect(QByteArray(41, '\x01')), CryptographicException); // Unprotect makes no key
    EXPECT_FALSE(QFileInfo::exists(protector.KeyFile()));

    const QByteArray sealed = protector.Protect("token");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(protector.KeyFile()), 0600u);
    const QByteArray key = ReadAll(protector.KeyFile());
    EXPECT_EQ(key.size(), 32);

    SodiumTokenProtector again(folder); // a new instance, as ForCurrentPlatform gives at every use
    again.Protect("more");
    EXPECT_EQ(ReadAll(protector.KeyFile()), key);
    EXPECT_EQ(again.Unprotect(sealed), QByteArray("token"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1); // no temporary file left behind
}

TEST(TokenProtector, AWrongSizeKeyFileFailsAndIsLeftAsItWas)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.Path());
    QFile file(protector.KeyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(31, 'k'));
    file.close();
    // Owner-only access leaves the size, one byte short of 32, as the reason for the refusal.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_THROW(protector.Protect("token"), CryptographicException);
    EXPECT_EQ(ReadAll(protector.KeyFile()), QByteArray(31, 'k'));
}

TEST(TokenProtector, AKeyFileOthersCanReadIsRefused)
{
    TempFolder temp;
    SodiumTokenProtector protector(temp.Path());
    const QByteArray sealed = protector.Protect("token");
    ASSERT_EQ(::chmod(QFile::encodeName(protector.KeyFile()).constData(), 0644), 0);
    EXPECT_THROW(protector.Unprotect(sealed), CryptographicException);
    EXPECT_EQ(ModeOf(protector.KeyFile()), 0644u); // reported, not silently changed
}

TEST(TokenProtector, ConcurrentFirstUsesAgreeOnOneKey)
{
    TempFolder temp;
    const QString folder = temp.File(QStringLiteral("k"));
    // Sized up front so that each thread writes only its own element. Copying the list while they
    // run would make operator[] detach the shared data concurrently.
    QList<QByteArray> sealed(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { sealed[i] = SodiumTokenProtector(folder).Protect(QByteArray::number(i)); });
    for (auto& t : threads)
        t.join();
    // A blob sealed under a key that lost the race to the file would fail to open here.
    SodiumTokenProtector reader(folder);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(reader.Unprotect(sealed[i]), QByteArray::number(i));
}
