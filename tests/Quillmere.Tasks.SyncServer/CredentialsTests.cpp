/*
 * Checks password hashing, session-free token helpers and account ids purely by their results; the
 * tests share no state and can run in any order.
 */
#include "Quillmere.Tasks.SyncServer/Credentials.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::SyncServer;

TEST(CredentialsTests, PasswordsAreKeptAsArgon2idStringsThatVerifyOnlyTheirPassword)
{
    const QString hash = Credentials::HashPassword(QStringLiteral("correct horse ✓"), 1, 8192);
    EXPECT_TRUE(hash.startsWith(u"$argon2id$")) << hash.toStdString();
    EXPECT_FALSE(hash.contains(u"correct horse"));
    EXPECT_TRUE(Credentials::VerifyPassword(hash, QStringLiteral("correct horse ✓")));
    // The same password without its non-ASCII tail: hashing that dropped the ✓ would wrongly
    // accept it.
    EXPECT_FALSE(Credentials::VerifyPassword(hash, QStringLiteral("correct horse")));
    // A malformed stored value must give false, not an exception.
    EXPECT_FALSE(Credentials::VerifyPassword(QStringLiteral("not a hash"), QStringLiteral("correct horse ✓")));
    EXPECT_FALSE(Credentials::VerifyPassword(QString(300, u'x'), QStringLiteral("x")));
}

TEST(CredentialsTests, TokensAre256RandomBitsInBase64UrlAndStoredAsSha256)
{
    const QString a = Credentials::NewToken();
    const QString b = Credentials::NewToken();
    // 256 bits at 6 bits a character: 42 characters hold only 252, so 43 are needed, without =
    // padding.
    EXPECT_EQ(a.size(), 43);
    EXPECT_NE(a, b);
    EXPECT_TRUE(Credentials::IsTokenShaped(a));
    const QByteArray hash = Credentials::TokenHash(a);
    EXPECT_EQ(hash.size(), 32);
    // The hash depends on the token alone, so hashing a token again finds its match.
    EXPECT_EQ(hash, Credentials::TokenHash(a));
    EXPECT_NE(hash, Credentials::TokenHash(b));
    // + and / belong to standard base64; base64url uses - and _ instead.
    for (const char* bad : {"", "abc def", "abc+def", "abc/def", "abc=", "é"})
        EXPECT_FALSE(Credentials::IsTokenShaped(QString::fromUtf8(bad))) << bad;
    // Every character here is allowed, so only the length can cause refusal.
    EXPECT_FALSE(Credentials::IsTokenShaped(QString(513, u'a')));
}

TEST(CredentialsTests, AccountIdsAre32HexDigits)
{
    const QString id = Credentials::NewAccountId();
    EXPECT_EQ(id.size(), 32);
    // Upper-case digits fail too.
    for (QChar c : id)
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << id.toStdString();
    EXPECT_NE(id, Credentials::NewAccountId());
}
