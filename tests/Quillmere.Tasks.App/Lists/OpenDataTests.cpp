/*
 * Checks the process-wide OpenData slot in two states: with nothing installed, and with a test's
 * own object installed. The fixture empties the slot before each test and restores the earlier
 * object afterwards, so the tests leave other tests' data in place. One test runs the store reads
 * against the empty slot and expects the same error from each, while the state queries still
 * answer. The other swaps an object in and out and watches what Current() returns.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::InvalidOperationException;

namespace {

const QString NotOpenText = QStringLiteral("The store opens at start (AppData.OpenAsync) before the shell reads it.");

// Takes the installed data away for one test and puts it back after.
class ClosedDataTest : public ::testing::Test {
protected:
    void SetUp() override { OpenData::Install(nullptr); }
    void TearDown() override { OpenData::Install(m_installed); }

private:
    // Read while the fixture is constructed, which googletest does before SetUp. Taken any later,
    // it would hold what Current() answers for an empty slot, and TearDown would put that back
    // instead.
    const OpenData* m_installed = &OpenData::Current();
};

} // namespace

TEST_F(ClosedDataTest, WithoutTheHostsDataEveryStoreReadFailsWithTheNotOpenError)
{
    const OpenData& data = OpenData::Current();
    // Each read is wrapped in a lambda so that it runs inside the throw check below, not while
    // this list is built.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"Store", [&] { data.Store(); }},
        {"Clock", [&] { data.Clock(); }},
        {"Writer", [&] { data.Writer(); }},
        {"Undo", [&] { data.Undo(); }},
        {"Backups", [&] { data.Backups(); }},
        {"BackupDailyAsync", [&] { data.BackupDailyAsync(Quillmere::Foundation::Date::MinValue()); }},
        {"SetLogbookModeAsync", [&] { data.SetLogbookModeAsync(QStringLiteral("Daily")); }},
        {"LogCompletedAsync", [&] { data.LogCompletedAsync(); }},
        {"NewRepeatDay", [&] { data.NewRepeatDay(); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        EXPECT_THROW_MESSAGE(read(), InvalidOperationException, NotOpenText);
    }
    // These three answer without throwing even when nothing is open, and the time falls back to
    // the system provider itself, compared by address.
    EXPECT_FALSE(data.IsOpen());
    EXPECT_EQ(data.Sources(), nullptr);
    EXPECT_EQ(data.Time().get(), &Quillmere::Foundation::TimeProvider::System());
}

TEST_F(ClosedDataTest, TheInstalledDataIsTheOneEveryReaderGets)
{
    // IsOpen is true here and false for the empty slot, so it tells the two apart.
    class OpenAnswer final : public OpenData {
    public:
        std::shared_ptr<Quillmere::Tasks::Sync::Client::LocalStore> Store() const override { throw NotOpen(); }
        std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> Clock() const override { throw NotOpen(); }
        std::shared_ptr<Quillmere::Tasks::Sync::Client::StoreWriter> Writer() const override { throw NotOpen(); }
        std::shared_ptr<Quillmere::Tasks::Sync::Client::History::UndoLog> Undo() const override { throw NotOpen(); }
        std::shared_ptr<Quillmere::Foundation::TimeProvider> Time() const override { return nullptr; }
        bool IsOpen() const override { return true; }
        Quillmere::Tasks::Sync::Client::StoreBackups Backups() const override { throw NotOpen(); }
        QFuture<bool> BackupDailyAsync(Quillmere::Foundation::Date) const override { throw NotOpen(); }
        QFuture<bool> SetLogbookModeAsync(const QString&) const override { throw NotOpen(); }
        QFuture<bool> LogCompletedAsync() const override { throw NotOpen(); }
        std::unique_ptr<Quillmere::Tasks::Sync::Client::Commands::RepeatDay> NewRepeatDay() const override
        {
            throw NotOpen();
        }
        std::shared_ptr<ISourceLifetime> Sources() const override { return nullptr; }
    };
    const OpenAnswer open;
    OpenData::Install(&open);
    EXPECT_EQ(&OpenData::Current(), &open);
    EXPECT_TRUE(OpenData::Current().IsOpen());
    // The local object dies when the body ends, before TearDown runs, so it is uninstalled here
    // first.
    OpenData::Install(nullptr);
    EXPECT_FALSE(OpenData::Current().IsOpen());
}
