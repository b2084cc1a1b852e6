/*
 * Checks that changes made through LogbookActions reach two places: the AppSettings object and the
 * store's own LogbookPolicy. The fixture wires the actions to a test store, its clock and a
 * StoreWriter. Results are awaited before anything is compared, since settings and store are read
 * straight afterwards. The last test builds its own parts and passes null for one argument at a
 * time.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Lists/LogbookActions.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sync::Client::LogbookPolicy;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::ArgumentErrorOf;
using Quillmere::Testing::QueryStore;

namespace {

class LogbookActionsTest : public ::testing::Test {
protected:
    LogbookActionsTest()
        : settings(SettingsFile::FromJson(u"{}")), writer(std::make_shared<StoreWriter>(q.store)),
          actions(&settings, q.store, writer, q.time)
    {
    }
    ~LogbookActionsTest() override { writer->Dispose(); }

    // Members are built in the order they are declared, so the store exists before the writer and
    // the actions that take it. The destructor disposes the writer while the store is still alive.
    QueryStore q;
    AppSettings settings;
    std::shared_ptr<StoreWriter> writer;
    LogbookActions actions;
};

} // namespace

TEST_F(LogbookActionsTest, AModeChangeIsSavedAndGivenToTheStore)
{
    struct Case {
        QString Mode;
        QString Kept;
    };
    // An unknown mode such as "Weekly" is kept as "Daily". It comes last, after "Immediately", so
    // "Daily" cannot be just the previous value left in place.
    const Case cases[] = {{u"Manually"_qs, u"Manually"_qs}, {u"Immediately"_qs, u"Immediately"_qs},
                          {u"Weekly"_qs, u"Daily"_qs}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Quillmere::Foundation::Async::Await(actions.SetModeAsync(c.Mode))) << c.Mode.toStdString();
        EXPECT_EQ(settings.LogbookMoveCompleted(), c.Kept);
        EXPECT_EQ(q.store->LogbookPolicy(), LogbookPolicy(c.Kept, settings.LogbookLoggedThrough));
    }
    // The error comes from the call itself: nothing awaits a result here.
    EXPECT_EQ(ArgumentErrorOf([&] { actions.SetModeAsync(QString()); }), u"mode"_qs);
}

TEST_F(LogbookActionsTest, LogCompletedLogsThroughNow)
{
    q.SetNow(q.Local(2024, 5, 3, 9, 30));
    EXPECT_TRUE(Quillmere::Foundation::Async::Await(actions.LogCompletedAsync()));
    EXPECT_EQ(settings.LogbookLoggedThrough, (OffsetInstant{q.Local(2024, 5, 3, 9, 30), 0}));
    EXPECT_EQ(q.store->LogbookPolicy().LoggedThrough(), settings.LogbookLoggedThrough);
}

TEST(LogbookActions, NeedsItsParts)
{
    QueryStore q;
    AppSettings settings = SettingsFile::FromJson(u"{}");
    auto writer = std::make_shared<StoreWriter>(q.store);
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookActions(nullptr, q.store, writer, q.time); }), u"settings"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookActions(&settings, nullptr, writer, q.time); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookActions(&settings, q.store, nullptr, q.time); }), u"writer"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { LogbookActions(&settings, q.store, writer, nullptr); }), u"time"_qs);
    writer->Dispose();
}
