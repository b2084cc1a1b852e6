/*
 * Checks that sign-in state stored per provider is protected before it reaches the database, comes
 * back intact, and can be replaced or removed. The work goes through the writer's queue and
 * returns futures, so a test waits on one before reading the table directly with Rows. The fake
 * protector sits behind the class under test and records call counts and the last plaintext, which
 * lets a test tell what ran inside a queued job. Each test gets a new folder, store and writer,
 * and the writer is disposed before the members go away.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/ProtectedSourceCredentials.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <future>
#include <mutex>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::CryptographicException;
using Quillmere::Foundation::OperationCanceledException;

namespace {

// Reversible and visibly different from its input; counts its calls and keeps (shares) the last
// plaintext it was given, so a test can see whether that buffer was wiped.
class FakeProtector final : public ITokenProtector {
public:
    QByteArray Protect(const QByteArray& plaintext) override
    {
        ++protects;
        std::lock_guard lock(mutex);
        // Assignment shares the buffer under Qt's implicit sharing. A wipe written straight into
        // that memory shows up here, whereas one that first detached would clear a different
        // buffer and leave this one readable.
        lastPlaintext = plaintext;
        // The prefix keeps the result non-empty even for an empty plaintext and is what Unprotect
        // checks for.
        QByteArray out("v1:");
        for (char c : plaintext)
            out.append(char(c ^ 0x5A));
        return out;
    }
    QByteArray Unprotect(const QByteArray& protectedData) override
    {
        ++unprotects;
        if (!protectedData.startsWith("v1:"))
            throw CryptographicException(u"The data is not protected for this user."_qs);
        // Stays null when the input is just "v1:". QByteArray compares null and empty as equal, so
        // the empty-credentials round trip still matches.
        QByteArray out;
        for (char c : protectedData.mid(3))
            out.append(char(c ^ 0x5A));
        return out;
    }
    std::atomic<int> protects{0};
    std::atomic<int> unprotects{0};
    std::mutex mutex;
    QByteArray lastPlaintext;
};

class ProtectedSourceCredentialsTest : public ::testing::Test {
protected:
    // Runs before any member is destroyed, so the writer is disposed while the store and its
    // folder still exist.
    ~ProtectedSourceCredentialsTest() override { writer->Dispose(); }

    ProtectedSourceCredentials For(const QString& provider)
    {
        return ProtectedSourceCredentials(writer, provider, protector);
    }
    QList<QByteArray> Rows(const QString& provider)
    {
        return store->Query<QByteArray>(u"SELECT protected_data FROM source_credentials WHERE provider=$p"_qs,
                                        [](const Quillmere::Foundation::SqliteStatement& r) { return r.Blob(0); },
                                        {{u"$p"_qs, provider}});
    }

    Quillmere::Testing::TempFolder folder;
    std::shared_ptr<LocalStore> store =
        Quillmere::Testing::OpenStore(folder.File(u"tasks.db"_qs), Quillmere::Testing::MakeFakeTime());
    std::shared_ptr<StoreWriter> writer = std::make_shared<StoreWriter>(store);
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    ProtectedSourceCredentials todo = For(u"todo"_qs);
};

} // namespace

TEST_F(ProtectedSourceCredentialsTest, NoRowGivesNoneWithoutAskingTheProtector)
{
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), std::nullopt);
    EXPECT_EQ(protector->unprotects, 0);
}

TEST_F(ProtectedSourceCredentialsTest, SavesAreProtectedCopiesAndTheLastOneWins)
{
    QByteArray first("first sign-in state");
    // Built from pointer and length to force a deep copy. A plain copy would share the buffer, so
    // a wipe of the caller's bytes would change both sides and the comparison would still pass.
    const QByteArray firstBefore(first.constData(), first.size());
    todo.SaveAsync(first, {}).waitForFinished();
    EXPECT_EQ(first, firstBefore); // the caller's bytes are neither changed nor wiped
    {
        std::lock_guard lock(protector->mutex);
        EXPECT_EQ(protector->lastPlaintext, QByteArray(first.size(), '\0')) << "the private copy was not wiped";
    }
    const QByteArray second("second, longer sign-in state");
    todo.SaveAsync(second, {}).waitForFinished();

    const QList<QByteArray> rows = Rows(u"todo"_qs);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0].contains(second));
    EXPECT_FALSE(rows[0].contains(first));
    EXPECT_EQ(protector->Unprotect(rows[0]), second);
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), second);
}

TEST_F(ProtectedSourceCredentialsTest, ProvidersKeepSeparateRows)
{
    ProtectedSourceCredentials stub = For(u"todo-stub"_qs);
    todo.SaveAsync(QByteArray("real"), {}).waitForFinished();
    stub.SaveAsync(QByteArray("stub"), {}).waitForFinished();
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), QByteArray("real"));
    EXPECT_EQ(stub.LoadAsync({}).takeResult(), QByteArray("stub"));
    stub.DeleteAsync({}).waitForFinished();
    EXPECT_EQ(stub.LoadAsync({}).takeResult(), std::nullopt);
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), QByteArray("real"));
}

TEST_F(ProtectedSourceCredentialsTest, DeleteWithoutARowSucceeds)
{
    int changes = 0;
    store->Changed().Subscribe([&] { ++changes; });
    todo.DeleteAsync({}).waitForFinished();
    EXPECT_TRUE(Rows(u"todo"_qs).isEmpty());
    EXPECT_EQ(changes, 1); // a local-data write signals like any other
}

TEST_F(ProtectedSourceCredentialsTest, AnUnreadableRowFailsTheLoadAndStays)
{
    // Writes the row past the protector. The bytes 00 ff lack the "v1:" prefix, so Unprotect
    // throws when the load reaches it.
    writer
        ->Run<void>([](LocalStore& s) {
            s.WriteLocalData([](Quillmere::Foundation::SqliteConnection& db) {
                db.Execute(u"INSERT INTO source_credentials VALUES('todo', x'00ff')"_qs);
            });
        })
        .waitForFinished();
    EXPECT_THROW(todo.LoadAsync({}).waitForFinished(), CryptographicException);
    EXPECT_EQ(Rows(u"todo"_qs), QList<QByteArray>{QByteArray::fromHex("00ff")});
    todo.SaveAsync(QByteArray("fresh"), {}).waitForFinished();
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), QByteArray("fresh"));
}

TEST_F(ProtectedSourceCredentialsTest, CancellationIsHonouredBeforeQueueingAndWhenTheJobStarts)
{
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(todo.LoadAsync(stopped.get_token()).waitForFinished(), OperationCanceledException);
    EXPECT_THROW(todo.SaveAsync(QByteArray("x"), stopped.get_token()).waitForFinished(), OperationCanceledException);
    EXPECT_THROW(todo.DeleteAsync(stopped.get_token()).waitForFinished(), OperationCanceledException);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Parks the writer on the shared future so the save behind it cannot start. Stopping before
    // release fixes the order: by the time the save's job runs, its token is already stopped.
    writer->Post([released](LocalStore&) { released.wait(); });
    std::stop_source later;
    QFuture<void> save = todo.SaveAsync(QByteArray("queued"), later.get_token());
    later.request_stop();
    release.set_value();
    EXPECT_THROW(save.waitForFinished(), OperationCanceledException);
    EXPECT_TRUE(Rows(u"todo"_qs).isEmpty());
    // Covers both saves above: neither the refused one nor the queued one got as far as protecting
    // its bytes.
    EXPECT_EQ(protector->protects, 0);
}

TEST_F(ProtectedSourceCredentialsTest, ArgumentsAreChecked)
{
    // The null check throws from the call itself, with no wait on the future.
    EXPECT_THROW_MESSAGE(todo.SaveAsync(QByteArray(), {}), ArgumentNullException, u"Value cannot be null."_qs);
    try {
        todo.SaveAsync(QByteArray(), {});
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), u"credentials"_qs);
    }
    todo.SaveAsync(QByteArray(""), {}).waitForFinished(); // empty is a blob, not a missing one
    EXPECT_EQ(todo.LoadAsync({}).takeResult(), QByteArray(""));

    // An empty and a null provider are refused alike, unlike credentials, where empty is accepted.
    const std::pair<QString, std::function<void()>> cases[] = {
        {u"writer"_qs, [&] { (void)ProtectedSourceCredentials(nullptr, u"todo"_qs); }},
        {u"provider"_qs, [&] { (void)ProtectedSourceCredentials(writer, u""_qs); }},
        {u"provider"_qs, [&] { (void)ProtectedSourceCredentials(writer, QString()); }},
    };
    for (const auto& [name, make] : cases) {
        try {
            make();
            ADD_FAILURE() << name.toStdString();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
}
