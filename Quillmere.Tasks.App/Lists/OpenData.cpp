/*
 * Keeps one process-wide pointer to the open data and answers a closed object while none is set.
 * Current reads the pointer on each call, so a caller meets newly installed data at its next call,
 * while a reference it kept from before still leads to the closed object. The change event belongs
 * to neither object, so installing data leaves its subscribers in place.
 */
#include "Quillmere.Tasks.App/Lists/OpenData.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include <atomic>

namespace Quillmere::Tasks::App {

namespace {

// The data before the host installs its own: nothing is open.
class ClosedData final : public OpenData {
public:
    std::shared_ptr<Sync::Client::LocalStore> Store() const override { throw NotOpen(); }
    std::shared_ptr<Sync::Client::DeviceClock> Clock() const override { throw NotOpen(); }
    std::shared_ptr<Sync::Client::StoreWriter> Writer() const override { throw NotOpen(); }
    std::shared_ptr<Sync::Client::History::UndoLog> Undo() const override { throw NotOpen(); }
    std::shared_ptr<Foundation::TimeProvider> Time() const override { return Foundation::TimeProvider::SystemShared(); }
    bool IsOpen() const override { return false; }
    Sync::Client::StoreBackups Backups() const override { throw NotOpen(); }
    QFuture<bool> BackupDailyAsync(Foundation::Date) const override { throw NotOpen(); }
    QFuture<bool> SetLogbookModeAsync(const QString&) const override { throw NotOpen(); }
    QFuture<bool> LogCompletedAsync() const override { throw NotOpen(); }
    std::unique_ptr<Sync::Client::Commands::RepeatDay> NewRepeatDay() const override { throw NotOpen(); }
    std::shared_ptr<ISourceLifetime> Sources() const override { return nullptr; }
};

// Not owned: Install stores only the address and deletes nothing when it replaces one.
std::atomic<const OpenData*> g_installed{nullptr};

} // namespace

const OpenData& OpenData::Current()
{
    const OpenData* installed = g_installed.load(std::memory_order_acquire);
    if (installed)
        return *installed;
    // Built by the first call that finds nothing installed; C++ guards this initialization, so
    // threads arriving together share one object.
    static const ClosedData closed;
    return closed;
}

void OpenData::Install(const OpenData* data)
{
    // Pairs with the acquire load in Current: a thread that sees the pointer also sees all that
    // was written to the data before it was installed.
    g_installed.store(data, std::memory_order_release);
}

Sync::Client::StoreEvent<>& OpenData::SourcesChanged()
{
    // Never destroyed: a source worker may still raise it while the process ends.
    static auto* const event = new Sync::Client::StoreEvent<>();
    return *event;
}

Foundation::InvalidOperationException OpenData::NotOpen()
{
    return Foundation::InvalidOperationException(
        QStringLiteral("The store opens at start (AppData.OpenAsync) before the shell reads it."));
}

} // namespace Quillmere::Tasks::App
