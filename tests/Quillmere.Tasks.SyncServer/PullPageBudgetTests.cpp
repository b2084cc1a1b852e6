// Pull pages cut at a byte budget: a page of large operations is split, one operation over the
// budget travels alone, the cursor goes on from each page's end, and nothing is lost or repeated.
#include "tests/Quillmere.Tasks.SyncServer/ServerTestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Testing;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::PullResponse;
using Quillmere::Tasks::Sync::Core::StoredOperationDto;
using Quillmere::Tasks::SyncServer::OperationPage;
using Quillmere::Tasks::SyncServer::SqliteServerStore;

namespace {

constexpr std::int64_t Budget = 64 * 1024;

// A note's JSON of the given size plus one, with characters the wire escapes (non-ASCII, "&", "<").
QString Note(qsizetype chars, int seed)
{
    QString text = QStringLiteral("\"%1 ").arg(seed);
    while (text.size() < chars)
        text += QStringLiteral("r\u00E9sum\u00E9 & <notes> ");
    return text.left(chars) + u'"';
}

// The characters of an operation's texts, as the store counts them against the budget.
std::int64_t SizeOf(const Operation& op)
{
    return op.OpId.size() + op.Device.size() + op.Hlc.size() + op.EntityType.size() + op.EntityId.size() +
           op.Field.size() + op.Value.size();
}

// Operations of these value sizes, in order.
QList<Operation> Ops(std::initializer_list<qsizetype> sizes)
{
    QList<Operation> ops;
    int i = 0;
    for (qsizetype size : sizes) {
        ++i;
        ops.append(Op(QStringLiteral("laptop"), 1'700'000'000'000 + i, QStringLiteral("t%1").arg(i),
                      QStringLiteral("notes"), Note(size, i))
                       .ToOperation());
    }
    return ops;
}

TEST(PullPageBudgetStoreTests, PagesEndBeforeTheBudgetAndOneLargeOperationTravelsAlone)
{
    TempFolder folder;
    SqliteServerStore store(folder.File(QStringLiteral("sync.db")));
    const std::int64_t third = Budget / 3;
    // What an operation of these counts beside its value.
    const std::int64_t overhead = SizeOf(Ops({0}).first());
    const struct {
        const char* Name;
        QList<Operation> Ops;
        QList<int> PageSizes; // operations per page, read page after page with limit 100
    } cases[] = {
        {"small ones share a page", Ops({100, 200, 300}), {3}},
        {"three thirds do not fit", Ops({third, third, third, 100}), {2, 2}},
        {"one over the budget alone, at the start", Ops({Budget * 4, 100, 100}), {1, 2}},
        {"one over the budget alone, in the middle", Ops({100, Budget * 2, 100}), {1, 1, 1}},
        {"only large ones", Ops({Budget + 1, Budget + 1, Budget + 1}), {1, 1, 1}},
        {"exactly the budget", Ops({Budget / 2 - overhead, Budget / 2 - overhead, 10}), {2, 1}},
    };
    int account = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString id = QStringLiteral("acct%1").arg(++account);
        ASSERT_TRUE(store.CreateAccount({id, id + QStringLiteral("@example.org"), id, QStringLiteral("hash"), 0}));
        store.Append(id, c.Ops, 0);
        QList<Operation> read;
        QList<int> sizes;
        std::int64_t after = 0;
        for (;;) {
            const OperationPage page = store.ReadPage(id, after, 100, Budget);
            std::int64_t bytes = 0;
            for (const auto& s : page.Operations) {
                EXPECT_EQ(s.Seq, after + 1 + (&s - page.Operations.data()));
                read.append(s.Operation);
                bytes += SizeOf(s.Operation);
            }
            if (page.Operations.size() > 1) {
                EXPECT_LE(bytes, Budget);
            }
            sizes.append(int(page.Operations.size()));
            if (page.Operations.isEmpty())
                break;
            after = page.Operations.last().Seq;
            if (!page.HasMore)
                break;
        }
        EXPECT_EQ(sizes, c.PageSizes);
        EXPECT_EQ(read, c.Ops);
    }
    // The count limit still holds, and 0 keeps pages unbounded in bytes.
    EXPECT_EQ(store.ReadPage(QStringLiteral("acct5"), 0, 2, 0).Operations.size(), 2);
    EXPECT_TRUE(store.ReadPage(QStringLiteral("acct5"), 0, 2, 0).HasMore);
}

class PullPageBudgetTests : public ServerFixture {
protected:
    void SetUp() override
    {
        SyncServerOptions options = SyncServerOptions::ForTests();
        options.MaxPullPageBytes = Budget;
        Start(options);
    }
};

// Through HTTP: every page is the pull message itself (also one written in parts), and the pages
// together hold every operation once, in order.
TEST_F(PullPageBudgetTests, PagesOverHttpAreCutAtTheBudgetAndTogetherHoldEveryOperationOnce)
{
    const QString account = Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    // Forty notes of 10 to 30 KiB, one of 1 MiB (written in parts) among them.
    QList<qsizetype> sizes;
    for (int i = 0; i < 40; ++i)
        sizes.append(i == 17 ? 1024 * 1024 : 10 * 1024 + (i * 7919) % (20 * 1024));
    QList<Operation> ops;
    int n = 0;
    for (qsizetype size : sizes) {
        ++n;
        ops.append(Op(QStringLiteral("laptop"), 1'700'000'000'000 + n, QStringLiteral("t%1").arg(n),
                      QStringLiteral("notes"), Note(size, n))
                       .ToOperation());
    }
    store->Append(account, ops, 0);

    QList<Operation> pulled;
    std::int64_t after = 0;
    int pages = 0;
    for (bool more = true; more; ++pages) {
        ASSERT_LT(pages, 100);
        const HttpResponse r = Pull(token, after, 1000);
        ASSERT_EQ(r.StatusCode, 200);
        const PullResponse page = Read<PullResponse>(r);
        EXPECT_EQ(SyncJsonContext::SerializeUtf8(page), r.Body) << "page " << pages;
        ASSERT_TRUE(page.Operations);
        ASSERT_FALSE(page.Operations->isEmpty());
        std::int64_t bytes = 0;
        for (const StoredOperationDto& s : *page.Operations) {
            EXPECT_EQ(s.Seq, after + 1);
            after = s.Seq;
            pulled.append(s.Operation->ToOperation());
            bytes += SizeOf(pulled.last());
        }
        if (page.Operations->size() > 1) {
            EXPECT_LE(bytes, Budget);
        }
        EXPECT_EQ(page.NextAfter, after);
        more = page.HasMore;
    }
    EXPECT_EQ(pulled, ops);
    EXPECT_GT(pages, 10);
    // The large one (the 18th) comes on a page of its own.
    const HttpResponse alone = Pull(token, 17, 1000);
    const PullResponse page = Read<PullResponse>(alone);
    ASSERT_EQ(page.Operations->size(), 1);
    EXPECT_EQ(page.Operations->first().Seq, 18);
    EXPECT_TRUE(page.HasMore);
    EXPECT_TRUE(alone.Header("Content-Length") == std::nullopt) << "written in parts";
}

// A held long poll woken by a push is answered with a page cut at the budget as well.
TEST_F(PullPageBudgetTests, AWokenLongPollGetsAPageCutAtTheBudget)
{
    Register(QStringLiteral("ada@example.org"));
    const QString token = Login(QStringLiteral("ada@example.org"), QStringLiteral("laptop"));
    QFuture<HttpResponse> held =
        SendAsync("GET", QStringLiteral("/v1/sync/pull?after=0&limit=1000&wait=30"), {}, Bearer(token));
    ASSERT_TRUE(WaitForWaitingPulls(1));
    QList<OperationDto> batch;
    for (int i = 1; i <= 3; ++i)
        batch.append(Op(QStringLiteral("laptop"), NowMs(), QStringLiteral("t%1").arg(i), QStringLiteral("notes"),
                        Note(Budget / 2, i), i));
    ASSERT_EQ(Push(token, batch).StatusCode, 200);
    const HttpResponse r = Quillmere::Foundation::Async::Await(held);
    ASSERT_EQ(r.StatusCode, 200);
    const PullResponse page = Read<PullResponse>(r);
    ASSERT_EQ(page.Operations->size(), 1);
    EXPECT_TRUE(page.HasMore);
    EXPECT_EQ(page.NextAfter, 1);
}

} // namespace
