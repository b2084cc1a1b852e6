/*
 * Keeps one process-wide set of slots for the open store and hands out shared copies of what they
 * hold. Opening runs on a worker, which builds the store, the clock cell, the writer and the undo
 * log and publishes them together once the first writer job has succeeded. Until then the
 * accessors of the store, clock, writer and undo log throw. Close and RestoreAsync copy the slots
 * out, stop the writer before the store, then clear them. One mutex guards these slots and a
 * second guards the source lifetime; neither is recursive, so a function here that takes one must
 * not be called with it held.
 */
#include "Quillmere.Tasks.App/Host/AppData.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Lists/LogbookActions.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatDay.h"
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatInstances.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/InboxUpgrade.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/ProjectionSchema.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"
#include "Quillmere.Tasks.Sync.Client/StoreConnectionOptions.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <mutex>
#include <new>

namespace Quillmere::Tasks::App {

using namespace Sync::Client;
using Foundation::ArgumentNullException;
using Foundation::InvalidOperationException;
using Foundation::TimeProvider;
namespace Log = Logging;

namespace {

// The device clock, made for the store by the first thread that asks for it.
class ClockCell {
public:
    ClockCell(std::shared_ptr<LocalStore> store, std::shared_ptr<TimeProvider> time)
        : m_store(std::move(store)), m_time(std::move(time))
    {
    }
    std::shared_ptr<DeviceClock> Get()
    {
        // Held while the clock is made, so two threads asking at once get the same clock and the
        // store is given only one. This is the cell's own lock; the slot lock is not needed here.
        std::lock_guard lock(m_mutex);
        if (!m_clock) {
            // Above every stamp the journal holds, of any device, so that no edit after a restart
            // falls below one made or taken before it; the store reissues taken ids with this same
            // clock. A correction the server made lasted only while the program ran.
            m_clock = m_store->NewClock(m_time);
            m_store->UseClock(m_clock);
        }
        return m_clock;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<TimeProvider> m_time;
    std::shared_ptr<DeviceClock> m_clock;
};

// The undo log refers to its writer: the holder keeps that writer alive as long as the log.
struct UndoHolder {
    std::shared_ptr<StoreWriter> Writer;
    // Declared after Writer because members are destroyed in reverse order: the log goes first,
    // while the writer it refers to still exists.
    std::unique_ptr<History::UndoLog> Log;
};

// The day work refers to the store and the clock without owning them: the holder owns them.
struct RepeatHolder {
    std::shared_ptr<LocalStore> Store;
    std::shared_ptr<DeviceClock> Clock;
    // Declared last so that it is destroyed first: it was built from the raw pointers of Store and
    // Clock.
    std::unique_ptr<Commands::RepeatInstances> Instances;
};

// Mutex guards the fields from DataPath to Replace, except that WriteFailed is used without it. A
// null pointer means an empty slot; an empty Time or Replace means the default.
struct Slots {
    std::mutex Mutex;
    std::optional<QString> DataPath;
    std::shared_ptr<LocalStore> Store;
    std::shared_ptr<ClockCell> Clock;
    std::shared_ptr<StoreWriter> Writer;
    std::shared_ptr<History::UndoLog> Undo;
    std::shared_ptr<TimeProvider> Time;
    std::function<void(RestoreBackup&)> Replace;
    StoreEvent<std::exception_ptr> WriteFailed;
    // The source slot has its own lock: its events are raised outside it, and a handler may read it.
    std::mutex SourcesMutex;
    std::shared_ptr<SourceLifetime> Sources;
    // The token belongs to the lifetime now in Sources and is 0 when there is none, so both are
    // changed under the same lock.
    StoreEvent<const SourceLifetime*>::Token SourcesSubscription = 0;
};

// The open data as the parts read it: AppData's slots and operations.
class AppDataView final : public OpenData {
public:
    // The calls go to AppData afresh, so the view holds no slot itself and stays usable across a
    // close and a later opening.
    std::shared_ptr<LocalStore> Store() const override { return AppData::Store(); }
    std::shared_ptr<DeviceClock> Clock() const override { return AppData::Clock(); }
    std::shared_ptr<StoreWriter> Writer() const override { return AppData::Writer(); }
    std::shared_ptr<History::UndoLog> Undo() const override { return AppData::Undo(); }
    std::shared_ptr<TimeProvider> Time() const override { return AppData::Time(); }
    bool IsOpen() const override { return AppData::IsOpen(); }
    StoreBackups Backups() const override { return AppData::Backups(); }
    QFuture<bool> BackupDailyAsync(Foundation::Date localDate) const override
    {
        return AppData::BackupDailyAsync(localDate);
    }
    QFuture<bool> SetLogbookModeAsync(const QString& mode) const override { return AppData::SetLogbookModeAsync(mode); }
    QFuture<bool> LogCompletedAsync() const override { return AppData::LogCompletedAsync(); }
    std::unique_ptr<Commands::RepeatDay> NewRepeatDay() const override { return AppData::NewRepeatDay(); }
    std::shared_ptr<ISourceLifetime> Sources() const override { return AppData::Sources(); }
};

// Never destroyed: a writer that overran its limit at exit may still reach it. The first use of
// AppData installs it as the open data the parts read.
Slots& S()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // initialiser must not lead back into S(), since re-entering it during initialisation is
    // undefined.
    static Slots* const slots = [] {
        auto* made = new Slots();
        static const AppDataView* const view = new AppDataView();
        OpenData::Install(view);
        return made;
    }();
    return *slots;
}

std::shared_ptr<TimeProvider> SystemTime()
{
    // The deleter does nothing because the system provider is not owned here; the pointer only
    // gives it the same type as a provider set by a test.
    return std::shared_ptr<TimeProvider>(&TimeProvider::System(), [](TimeProvider*) {});
}

// Takes the slot lock, so it cannot be called from a block that already holds it. The answer is a
// copy and stays valid if the time is replaced afterwards.
std::shared_ptr<TimeProvider> CurrentTime()
{
    std::lock_guard lock(S().Mutex);
    return S().Time ? S().Time : SystemTime();
}

Log::Logger StoreLogger()
{
    return Log::AppLog::For(QStringLiteral("Store"));
}

QString FileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Rethrows the stored exception to find its type. Running out of memory leaves this function as an
// exception instead of becoming a name, and anything not derived from std::exception answers
// "Exception".
QString TypeName(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        return StoreBackups::FailureTypeName(failure);
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

// Classes derived from IOException count as well. Every other failure answers false, running out
// of memory included, because this only classifies and the caller still holds the error.
bool IsInputOutputFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Foundation::IOException&) {
        return true;
    } catch (...) {
        return false;
    }
}

Foundation::OffsetInstant LocalNow(TimeProvider& time)
{
    const Foundation::Instant now = time.UtcNow();
    // The offset is taken for this very instant, so daylight saving time is accounted for. It is
    // kept in whole minutes: 19800 seconds, five and a half hours east, become 330.
    const int offsetSeconds = time.LocalTimeZone().offsetFromUtc(now.ToQDateTime());
    return Foundation::OffsetInstant{now, offsetSeconds / 60};
}

void OnWriteFailed(const std::exception_ptr& error)
{
    // The file name comes from ResolvePath because DataPath() throws until a first opening has
    // published its path, and the inbox job can fail before that.
    Log::AppLog::StoreFailed(StoreLogger(), FileName(AppData::ResolvePath()), error);
    S().WriteFailed.Raise(error, [](std::exception_ptr) {});
}

// Making the folder is inside the try, so its failure is logged and flushed like one of the store
// itself. The error is then rethrown for the opening to pass on.
std::shared_ptr<LocalStore> OpenStore(const QString& path, const std::shared_ptr<TimeProvider>& time)
{
    std::shared_ptr<LocalStore> store;
    try {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw Foundation::IOException(QStringLiteral("Could not create the folder '%1'.").arg(folder));
        store = LocalStore::Open(path, ProjectionSchema::Default(), time, StoreConnectionOptions{true});
    } catch (...) {
        Log::AppLog::StoreFailed(StoreLogger(), FileName(path), std::current_exception());
        Log::AppLog::Flush();
        throw;
    }
    if (const auto& from = store->MigratedFrom()) {
        // A stored version that is not a number is logged as 0 and does not fail the opening.
        bool ok = false;
        const qint64 version = from->toLongLong(&ok);
        Log::AppLog::SchemaMigrated(StoreLogger(), ok ? version : 0);
    }
    return store;
}

// Belongs on a worker: it blocks on the inbox job and again on the daily backup.
void OpenOnWorker(const QString& path, const LogbookPolicy& policy, const std::shared_ptr<TimeProvider>& time)
{
    const std::shared_ptr<LocalStore> store = OpenStore(path, time);
    store->SetLogbookPolicy(policy);
    auto clock = std::make_shared<ClockCell>(store, time);
    std::shared_ptr<StoreWriter> writer;
    try {
        writer = std::make_shared<StoreWriter>(store);
        // Subscribed before the first job is posted, so a failure of the inbox upgrade is reported
        // too.
        writer->Failed().Subscribe(&OnWriteFailed);
        // Awaited before anything is published, so no reader gets the store from the slots before
        // the upgrade is done. The clock is passed as a function and is made only if something
        // asks for it.
        Foundation::Async::Await(writer->Run<int>(
            [store, clock](LocalStore&) { return InboxUpgrade::FillInbox(store, [clock] { return clock->Get(); }); }));
    } catch (...) {
        // Nothing of this run is published: its writer and store close here.
        if (writer)
            writer->Dispose();
        // Comes after the writer's disposal, so that no job of this run is still working when the
        // store closes.
        store->Dispose();
        throw;
    }

    auto holder = std::make_shared<UndoHolder>();
    holder->Writer = writer;
    holder->Log = std::make_unique<History::UndoLog>(
        *writer, store, [clock] { return clock->Get(); }, [] { return true; });
    // This pointer addresses the log but shares the holder's reference count. Anyone keeping the
    // undo log therefore keeps the writer alive too, even after the Writer slot is cleared.
    const std::shared_ptr<History::UndoLog> undo(holder, holder->Log.get());
    {
        // All five slots change under one lock, so a reader cannot find the new store set while
        // the writer is still missing.
        std::lock_guard lock(S().Mutex);
        S().Store = store;
        S().Clock = clock;
        S().Writer = writer;
        S().Undo = undo;
        S().DataPath = path;
    }
    // Must follow the publication, because BackupDailyAsync takes the store, path and writer from
    // the slots. Its false answer is ignored, so an ordinary backup failure does not fail the
    // opening.
    Foundation::Async::Await(AppData::BackupDailyAsync(time->LocalToday()));
}

} // namespace

QString AppData::ResolvePath()
{
    if (const auto option = Launch::Option(Launch::DataPath))
        return *option;
    if (const auto variable = Launch::Environment(Launch::DataPathVariable))
        return *variable;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(home).filePath(QStringLiteral("Quillmere/Tasks/tasks.db"));
}

QFuture<void> AppData::OpenAsync(const QString& path, AppSettings* settings)
{
    if (!settings)
        throw ArgumentNullException(QStringLiteral("settings"));
    // Read once and passed along, so the logged-through instant, the store, the clock and the
    // backup date of this opening come from the same provider.
    const std::shared_ptr<TimeProvider> time = CurrentTime();
    if (!settings->LogbookLoggedThrough) {
        settings->LogbookLoggedThrough = Foundation::OffsetInstant{time->UtcNow(), 0};
        settings->Save();
    }
    // The policy is built here and copied into the worker's job, which keeps the settings object
    // off the worker.
    const LogbookPolicy policy(settings->LogbookMoveCompleted(), settings->LogbookLoggedThrough);
    return Foundation::Async::Run<void>([path, policy, time] { OpenOnWorker(path, policy, time); });
}

void AppData::Close()
{
    std::shared_ptr<StoreWriter> writer;
    std::shared_ptr<LocalStore> store;
    {
        // Only the copying is done under the lock. Stopping can take the full 2500 ms, and holding
        // the lock that long would block every accessor.
        std::lock_guard lock(S().Mutex);
        writer = S().Writer;
        store = S().Store;
    }
    bool overran = false;
    if (writer && !writer->Stop(CloseLimit)) {
        overran = true;
        Log::AppLog::WriterBehind(StoreLogger(), Foundation::LogDuration(CloseLimit));
    }
    if (store)
        store->Dispose();
    {
        std::lock_guard lock(S().Mutex);
        // The local copies still hold the writer and the store, so clearing the slots does not
        // destroy either of them under the lock.
        S().Store.reset();
        S().Clock.reset();
        S().Writer.reset();
        S().Undo.reset();
    }
    if (overran) {
        // The writer stays whole until its thread has ended, so a late job still reports through
        // Failed; the waiter joins the thread and then lets the writer go.
        Foundation::Async::Start([writer = std::move(writer)]() mutable {
            writer->Dispose();
            writer.reset();
        });
    }
}

std::shared_ptr<LocalStore> AppData::Store()
{
    std::lock_guard lock(S().Mutex);
    if (!S().Store)
        throw NotOpen();
    return S().Store;
}

std::shared_ptr<DeviceClock> AppData::Clock()
{
    std::shared_ptr<ClockCell> cell;
    {
        std::lock_guard lock(S().Mutex);
        cell = S().Clock;
    }
    if (!cell)
        throw NotOpen();
    // Called after the slot lock is released, because the first call builds the clock from the
    // store. Other accessors need not wait for that.
    return cell->Get();
}

std::shared_ptr<StoreWriter> AppData::Writer()
{
    std::lock_guard lock(S().Mutex);
    if (!S().Writer)
        throw NotOpen();
    return S().Writer;
}

std::shared_ptr<History::UndoLog> AppData::Undo()
{
    std::lock_guard lock(S().Mutex);
    if (!S().Undo)
        throw NotOpen();
    return S().Undo;
}

QString AppData::DataPath()
{
    std::lock_guard lock(S().Mutex);
    if (!S().DataPath)
        throw NotOpen();
    return *S().DataPath;
}

bool AppData::IsOpen()
{
    std::lock_guard lock(S().Mutex);
    return S().Writer != nullptr;
}

StoreBackups AppData::Backups()
{
    return StoreBackups(Store(), DataPath(), StoreLogger());
}

// An empty slot throws NotOpen straight from this call, not through the future. The job owns its
// copy of the backups object, so it does not read the slots when it runs.
QFuture<bool> AppData::BackupDailyAsync(Foundation::Date localDate)
{
    StoreBackups backups = Backups();
    const std::shared_ptr<StoreWriter> writer = Writer();
    return writer->Run<bool>([backups, localDate](LocalStore&) mutable {
        try {
            backups.CreateDaily(localDate);
            return true;
        } catch (const std::bad_alloc&) {
            // Running out of memory is the one failure that reaches the future; the others are
            // logged by type name and answer false.
            throw;
        } catch (...) {
            Log::AppLog::DailyBackupFailed(StoreLogger(), TypeName(std::current_exception()));
            return false;
        }
    });
}

// A missing copy or a closed store throws directly from the call; failures of the steps on the
// worker arrive through the future. The writer, store and path are taken here once, so those steps
// act on the same objects even if the slots change meanwhile.
QFuture<void> AppData::RestoreAsync(std::shared_ptr<RestoreBackup> prepared)
{
    if (!prepared)
        throw ArgumentNullException(QStringLiteral("prepared"));
    const QString dataPath = DataPath();
    const std::shared_ptr<StoreWriter> writer = Writer();
    const std::shared_ptr<LocalStore> store = Store();
    const std::shared_ptr<TimeProvider> time = CurrentTime();
    std::function<void(RestoreBackup&)> replace;
    {
        std::lock_guard lock(S().Mutex);
        replace = S().Replace;
    }
    if (!replace)
        replace = [](RestoreBackup& copy) { copy.Replace(); };
    // The reopen goes back to the UI thread, the only one that touches the settings.
    const QPointer<QCoreApplication> ui = QCoreApplication::instance();

    // QPromise can only be moved, while the lambdas below are copied, so they share one promise
    // through this pointer.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    Foundation::Async::Start([=] {
        // Tells a failure of the replacement from one of the steps before it. If the
        // before-restore backup fails with an IOException, this is still false and the error is
        // passed on at once; the writer has not been disposed, so there is nothing to reopen.
        bool replacing = false;
        try {
            StoreBackups backups(store, dataPath, StoreLogger());
            // Has to come before the disposal below, since it needs a running writer and an open
            // store.
            Foundation::Async::Await(writer->Run<QString>(
                [backups, time](LocalStore&) mutable { return backups.CreateBeforeRestore(LocalNow(*time)); }));
            // The writer ends first, then the store lets go of the file, and only after both is
            // the file replaced.
            writer->Dispose();
            store->DisposeForReplacement();
            {
                std::lock_guard lock(S().Mutex);
                // The slots are compared before clearing, so a store or writer published by
                // another opening in the meantime is left alone.
                if (S().Store == store)
                    S().Store.reset();
                if (S().Writer == writer) {
                    S().Writer.reset();
                    // The clock is cleared together with the writer it was published with; its
                    // cell would otherwise keep the closed store alive.
                    S().Clock.reset();
                }
            }
            replacing = true;
            replace(*prepared);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Only an IOException raised once the replacement had begun goes on to the reopen. Any
            // other error finishes the future here.
            if (!replacing || !IsInputOutputFailure(error)) {
                fail(error);
                return;
            }
            const auto reopen = [fail, error, dataPath] {
                QFuture<void> reopened;
                try {
                    reopened = OpenAsync(dataPath, &AppSettings::Current());
                } catch (...) {
                    // OpenAsync can also throw before it returns a future. Turning that into a
                    // failed future lets the code below treat both cases alike.
                    reopened = Foundation::Async::FromException<void>(std::current_exception());
                }
                // The wait is moved back to a worker because this lambda runs on the UI thread,
                // which Await would block until the store is open.
                Foundation::Async::Start([reopened, fail, error] {
                    try {
                        Foundation::Async::Await(reopened); // a failed reopen was logged by the opening
                    } catch (...) {
                    }
                    // The caller gets the replacement's error whether or not the reopening worked,
                    // and only after that attempt has ended.
                    fail(error);
                });
            };
            // The QPointer turns null once the application object is destroyed. Then, or when the
            // call cannot be queued, the error is reported without a reopen, so the future does
            // not stay unfinished.
            if (!ui || !QMetaObject::invokeMethod(ui.data(), reopen, Qt::QueuedConnection))
                fail(error);
            return;
        }
        // Reached only after a successful replacement; the failing paths return earlier and finish
        // the promise through fail. The slots stay empty here, as success does not reopen the
        // store.
        promise->finish();
    });
    return future;
}

std::unique_ptr<Commands::RepeatDay> AppData::NewRepeatDay()
{
    auto holder = std::make_shared<RepeatHolder>();
    holder->Store = Store();
    // Asking for the clock makes it if nobody has needed it yet.
    holder->Clock = Clock();
    holder->Instances = std::make_unique<Commands::RepeatInstances>(holder->Store.get(), holder->Clock.get(),
                                                                    CurrentTime()->LocalTimeZone());
    // The pointer to the instances shares the holder's count, so the store and clock behind their
    // raw pointers live at least as long as the instances do.
    return std::make_unique<Commands::RepeatDay>(
        std::shared_ptr<Commands::RepeatInstances>(holder, holder->Instances.get()),
        Log::AppLog::For(QStringLiteral("Day")));
}

InvalidOperationException AppData::NotOpen()
{
    return OpenData::NotOpen();
}

namespace {

// A failing listener must not stop the others nor the thread that raises (a source worker or the
// stop); running out of memory still propagates.
void RaiseSourcesChanged()
{
    OpenData::SourcesChanged().Raise([](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
        }
    });
}

} // namespace

std::shared_ptr<SourceLifetime> AppData::Sources()
{
    std::lock_guard lock(S().SourcesMutex);
    return S().Sources;
}

void AppData::SetSources(std::shared_ptr<SourceLifetime> lifetime)
{
    std::shared_ptr<SourceLifetime> old;
    {
        std::lock_guard lock(S().SourcesMutex);
        // Also covers clearing an already empty slot: no event is raised then.
        if (S().Sources == lifetime)
            return;
        old = std::move(S().Sources);
        // The old lifetime is left before its token is overwritten; otherwise its later changes
        // would still be raised as if it were the current one.
        if (old)
            old->Changed().Unsubscribe(S().SourcesSubscription);
        S().SourcesSubscription = 0;
        S().Sources = lifetime;
        // The handler captures nothing, so the lifetime's own event does not hold a reference that
        // would keep the lifetime alive.
        if (lifetime)
            S().SourcesSubscription =
                lifetime->Changed().Subscribe([](const SourceLifetime*) { RaiseSourcesChanged(); });
    }
    // The old lifetime is released outside the lock: its last owner may be this slot.
    old.reset();
    RaiseSourcesChanged();
}

StoreEvent<>& AppData::SourcesChanged()
{
    return OpenData::SourcesChanged();
}

StoreEvent<std::exception_ptr>& AppData::WriteFailed()
{
    // The reference stays valid for the rest of the process, also across Close, because the slots
    // are never destroyed.
    return S().WriteFailed;
}

void AppData::SetTimeForTesting(std::shared_ptr<TimeProvider> time)
{
    std::lock_guard lock(S().Mutex);
    S().Time = std::move(time);
}

void AppData::SetReplaceForTesting(std::function<void(RestoreBackup&)> replace)
{
    std::lock_guard lock(S().Mutex);
    S().Replace = std::move(replace);
}

QFuture<bool> AppData::SetLogbookModeAsync(const QString& mode)
{
    // The settings, store and writer are fetched on the calling thread, so a closed store throws
    // NotOpen here instead of failing the future.
    return LogbookActions(&AppSettings::Current(), Store(), Writer(), CurrentTime()).SetModeAsync(mode);
}

QFuture<bool> AppData::LogCompletedAsync()
{
    return LogbookActions(&AppSettings::Current(), Store(), Writer(), CurrentTime()).LogCompletedAsync();
}

std::shared_ptr<TimeProvider> AppData::Time()
{
    return CurrentTime();
}

} // namespace Quillmere::Tasks::App
