/*
 * Exercises the account side of LocalStore against a real store opened in a temporary folder, then
 * the fingerprint hash, which needs no store. The account tests write through the typed calls or
 * put raw text in with SetMeta, then read back through the typed getters, so they pin both the
 * behaviour and the meta keys and text forms beneath it. Within a test the steps share one store
 * and build on each other, so their order matters.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LocalStoreFingerprints.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::FormatException;

namespace {

// GoogleTest builds a new fixture for each test, so no state passes between them. The folder must
// be declared before the store: the store's initializer uses it, and reverse destruction drops the
// fixture's hold on the store before the folder goes.
class AccountTest : public ::testing::Test {
protected:
    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<LocalStore> store =
        Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
};

} // namespace

TEST_F(AccountTest, CapabilityFlagsBelongToTheirServer)
{
    EXPECT_EQ(store->LoadCapabilityFlags(u"https://a.example"_qs), u"000"_qs);
    store->SaveCapabilityFlags(u"https://a.example"_qs, u"010"_qs);
    // The server text is matched exactly, so a different letter case is another server. An
    // unknown, empty or null server gets the default "000" instead of an error.
    const std::pair<QString, QString> cases[] = {
        {u"https://a.example"_qs, u"010"_qs},
        {u"https://A.example"_qs, u"000"_qs},
        {u"https://b.example"_qs, u"000"_qs},
        {u""_qs, u"000"_qs},
        {QString(), u"000"_qs},
    };
    for (const auto& [server, flags] : cases)
        EXPECT_EQ(store->LoadCapabilityFlags(server), flags) << server.toStdString();
    // Flags are held for one server at a time: saving for b makes a fall back to "000".
    store->SaveCapabilityFlags(u"https://b.example"_qs, u"111"_qs);
    EXPECT_EQ(store->LoadCapabilityFlags(u"https://a.example"_qs), u"000"_qs);
    EXPECT_EQ(store->LoadCapabilityFlags(u"https://b.example"_qs), u"111"_qs);

    // Saving flags does not choose a server. That is separate state, set by UseCapabilityServer
    // and cleared with nullopt.
    EXPECT_EQ(store->CapabilityServer(), std::nullopt);
    store->UseCapabilityServer(u"https://b.example"_qs);
    EXPECT_EQ(store->CapabilityServer(), u"https://b.example"_qs);
    store->UseCapabilityServer(std::nullopt);
    EXPECT_EQ(store->CapabilityServer(), std::nullopt);
}

TEST_F(AccountTest, AccountValuesSurviveAsTheyShould)
{
    EXPECT_EQ(store->LoadCredentials(), LocalStore::Credentials{});
    EXPECT_EQ(store->LastAccountId(), std::nullopt);
    // The length is given explicitly because the token starts with a zero byte, which would
    // otherwise end the string at once. The 0xff byte checks that the token is kept as bytes, not
    // as text.
    const QByteArray token("\x00\x01secret\xff", 9);
    store->SaveAccount(u"acc-1"_qs, u"me@example.com"_qs, token);
    EXPECT_EQ(store->LoadCredentials(), (LocalStore::Credentials{true, u"acc-1"_qs, token}));
    EXPECT_EQ(store->Meta(u"token_protected"_qs), QString::fromLatin1(token.toBase64()));
    EXPECT_EQ(store->AccountEmail(), u"me@example.com"_qs);
    EXPECT_EQ(store->LastAccountId(), u"acc-1"_qs);

    store->SaveAccount(u"acc-2"_qs, std::nullopt, QByteArray("t"));
    EXPECT_EQ(store->AccountEmail(), std::nullopt); // an older e-mail goes
    EXPECT_EQ(store->LastAccountId(), u"acc-2"_qs);

    // Signing out removes the account id and token but keeps the last account id, so the store can
    // still tell who was signed in before.
    store->ClearCredentials();
    EXPECT_EQ(store->LoadCredentials(), LocalStore::Credentials{});
    EXPECT_EQ(store->LastAccountId(), u"acc-2"_qs);
    EXPECT_EQ(store->Meta(u"account_id"_qs), std::nullopt);

    // without last_account_id the account id answers
    store->SetMeta(u"account_id"_qs, u"acc-3"_qs);
    // With both keys present, last_account_id wins: acc-3 is stored beside it, yet x is returned.
    store->SetMeta(u"last_account_id"_qs, u"x"_qs);
    EXPECT_EQ(store->LastAccountId(), u"x"_qs);

    // the token alone is not found
    store->ClearCredentials();
    // "AAAA" is valid Base64, so the result comes from the missing account id and not from a
    // decoding failure.
    store->SetMeta(u"token_protected"_qs, u"AAAA"_qs);
    EXPECT_FALSE(store->LoadCredentials().Found);
}

TEST_F(AccountTest, SaveAccountChecksItsArgumentsFirst)
{
    const std::pair<QString, QString> bad[] = {{u""_qs, u"accountId"_qs}, {QString(), u"accountId"_qs}};
    for (const auto& [account, param] : bad) {
        try {
            store->SaveAccount(account, u"e"_qs, QByteArray("t"));
            ADD_FAILURE();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), param);
        }
    }
    try {
        store->SaveAccount(u"acc"_qs, u"e"_qs, QByteArray());
        ADD_FAILURE();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"protectedToken"_qs);
    }
    // The rejected calls left neither key behind, so the arguments are checked before the first
    // write.
    EXPECT_EQ(store->Meta(u"account_id"_qs), std::nullopt);
    EXPECT_EQ(store->Meta(u"account_email"_qs), std::nullopt);
}

TEST_F(AccountTest, BrokenTokenTextFailsAsFormat)
{
    // An account id has to be present, or LoadCredentials would report not found before the token
    // text mattered.
    store->SetMeta(u"account_id"_qs, u"acc"_qs);
    // One text has characters outside the alphabet, one has three characters where groups of four
    // are needed, and one has the right length but a non-ASCII letter.
    for (const QString& text : {u"not base64!"_qs, u"AAA"_qs, u"\u00e9AAA"_qs}) {
        store->SetMeta(u"token_protected"_qs, text);
        EXPECT_THROW_MESSAGE(store->LoadCredentials(), FormatException,
                             u"The input is not a valid Base-64 string as it contains a non-base 64 character, more "
                             "than two padding characters, or an illegal character among the padding characters."_qs);
    }
}

TEST_F(AccountTest, PullCursorAndSyncedData)
{
    EXPECT_EQ(store->PullCursor(), 0);
    EXPECT_FALSE(store->HasSyncedData());
    // Surrounding spaces and a plus sign are accepted, and the last entry is the largest 64-bit
    // value. One more, tried below, fails with the range message instead of the format one.
    const std::pair<QString, std::int64_t> good[] = {
        {u"0"_qs, 0}, {u"42"_qs, 42}, {u" +7 "_qs, 7}, {u"9223372036854775807"_qs, 9223372036854775807LL}};
    for (const auto& [text, value] : good) {
        store->SetMeta(u"pull_cursor"_qs, text);
        EXPECT_EQ(store->PullCursor(), value) << text.toStdString();
    }
    EXPECT_TRUE(store->HasSyncedData());
    store->SetMeta(u"pull_cursor"_qs, u"12x"_qs);
    EXPECT_THROW_MESSAGE(store->PullCursor(), FormatException, u"The input string '12x' was not in a correct format."_qs);
    store->SetMeta(u"pull_cursor"_qs, u"9223372036854775808"_qs);
    EXPECT_THROW_MESSAGE(store->PullCursor(), FormatException, u"Value was either too large or too small for an Int64."_qs);
    // A stored cursor of 0 counts as no synced data, just like a missing one, so the true answer
    // after the next step has to come from the applied page.
    store->SetMeta(u"pull_cursor"_qs, u"0"_qs);
    EXPECT_FALSE(store->HasSyncedData());
    store->ApplyRemotePage({Quillmere::Testing::MakeOp(u"todo"_qs, u"t"_qs, u"title"_qs, u"\"r\""_qs,
                                                       Quillmere::Testing::Stamp(1, 0, u"remote"_qs), u"remote"_qs)},
                           0);
    EXPECT_TRUE(store->HasSyncedData()); // an acknowledged journal row counts
}

TEST(LocalStoreFingerprints, RepeatVersionsHashesTheJoinedLines)
{
    // SHA-256 of "" and of "abc"
    EXPECT_EQ(LocalStoreFingerprints::RepeatVersions({}),
              u"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"_qs);
    EXPECT_EQ(LocalStoreFingerprints::RepeatVersions({u"abc"_qs}),
              u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"_qs);
    // Lines are joined with a bare newline, so two entries hash like one entry that already
    // contains the newline. The "abc" hash above also shows that nothing is added after the last
    // line.
    EXPECT_EQ(LocalStoreFingerprints::RepeatVersions({u"a"_qs, u"bc"_qs}),
              LocalStoreFingerprints::RepeatVersions({u"a\nbc"_qs}));
    EXPECT_NE(LocalStoreFingerprints::RepeatVersions({u"\u00e9"_qs}), LocalStoreFingerprints::RepeatVersions({u"e"_qs}));
}
