#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class RestoreBackup;
class StoreBackups;
class StoreWriter;
namespace Commands {
class RepeatDay;
}
namespace History {
class UndoLog;
}
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class AppSettings;
class SourceLifetime;

// The process-wide holder of the open data: the data file path, the open store, its writer, the undo
// log and the device clock (made on first use). Opens the store at start, closes it at exit with a
// time limit, makes the daily backup and does the store side of a restore.
//
// Every slot is a shared pointer read under one lock: an accessor answers a copy, and a reader keeps
// that copy for as long as its work runs, so Close and RestoreAsync clearing a slot never destroy an
// object under a sync loop, a source poll or a writer job. The accessors of an empty slot fail with
// NotOpen. The store counts as open when the writer slot is set.
class AppData {
public:
    // The writer's time at exit.
    static constexpr std::chrono::milliseconds CloseLimit{2500};

    // "--data-path", else QUILLMERE_DATA_PATH when set and not blank, else
    // "<XDG data home>/Quillmere/Tasks/tasks.db". Used as given (a relative path stays relative).
    static QString ResolvePath();

    // Opens the store of the path. On the calling thread (the UI thread, the only one that touches
    // the settings): a first use stores now as the logbook's logged-through instant and saves the
    // settings. The rest runs on a worker: the store opened (its folder made), the logbook policy set,
    // the writer started, the inbox upgrade run as its first job, the slots published, the undo log
    // made, the data path published, the daily backup made. A failure fails the future and publishes
    // nothing of that run. Missing settings: ArgumentNullException ("settings").
    static QFuture<void> OpenAsync(const QString& path, AppSettings* settings);
    // Stops the writer (at most CloseLimit; event 107 when it overruns), disposes the store anyway,
    // and clears store, clock, writer and undo log. The data path stays. A writer that overran keeps
    // running on its own share of the store until its job ends; a late job fails through WriteFailed.
    static void Close();

    // The slots; NotOpen when empty.
    static std::shared_ptr<Sync::Client::LocalStore> Store();
    static std::shared_ptr<Sync::Client::DeviceClock> Clock();
    static std::shared_ptr<Sync::Client::StoreWriter> Writer();
    static std::shared_ptr<Sync::Client::History::UndoLog> Undo();
    // The time the store, the clock and the backups use: the system's, or the one a test set.
    static std::shared_ptr<Foundation::TimeProvider> Time();
    // The path the store was last opened from; NotOpen before the first opening.
    static QString DataPath();
    // Whether the writer slot is set.
    static bool IsOpen();

    // A new StoreBackups over the open store and the data path.
    static Sync::Client::StoreBackups Backups();
    // The daily backup of the date as a writer job: true when the job ran (copy made or already
    // there), false after a failure, which is logged (event 121) and not passed on.
    static QFuture<bool> BackupDailyAsync(Foundation::Date localDate);
    // The store side of a restore: a before-restore backup as a writer job, the writer and store
    // closed for replacement, the slots store, clock and writer cleared (the undo log stays), the
    // data file replaced on a worker. An input/output failure of the replacement reopens the old
    // file (back on the UI thread, through OpenAsync) and then fails with that error; other failures
    // fail without a reopen. Called on the UI thread. Missing prepared copy: ArgumentNullException
    // ("prepared").
    static QFuture<void> RestoreAsync(std::shared_ptr<Sync::Client::RestoreBackup> prepared);
    // The logbook mode ("Immediately", "Daily" or "Manually"; anything else is "Daily") and "log
    // completed now", over the current settings (LogbookActions). NotOpen before the store is open.
    static QFuture<bool> SetLogbookModeAsync(const QString& mode);
    static QFuture<bool> LogCompletedAsync();
    // The repeat day work of the shell's day timer over the open store and clock (kept alive by it).
    static std::unique_ptr<Sync::Client::Commands::RepeatDay> NewRepeatDay();

    // "The store opens at start (AppData.OpenAsync) before the shell reads it."
    static Foundation::InvalidOperationException NotOpen();

    // The running source lifetime, or none (published by SourceEvents). Any thread: the slot is a
    // shared pointer read and replaced under the lock, so the stop clearing it on a worker never
    // destroys the lifetime under a reader. Close and RestoreAsync leave it as it is.
    static std::shared_ptr<SourceLifetime> Sources();
    // Replaces the slot; the same value does nothing. Otherwise leaves the old lifetime's Changed,
    // stores the new one, re-raises its Changed as SourcesChanged, and raises SourcesChanged once.
    static void SetSources(std::shared_ptr<SourceLifetime> lifetime);
    // Raised on the replacing thread when Sources is replaced, and on the lifetime's thread when the
    // current lifetime reports Changed. Subscribers move their work to the UI thread themselves.
    static Sync::Client::StoreEvent<>& SourcesChanged();

    // Raised after every failed writer job, on the writer thread (or on the thread that posted a job
    // after the writer stopped). Subscribers move their work to the UI thread themselves.
    static Sync::Client::StoreEvent<std::exception_ptr>& WriteFailed();

    // Test seams: the time of the store, the clock and the backups (the system clock by default), and
    // the replacement step of a restore (RestoreBackup::Replace by default). None restores the default.
    static void SetTimeForTesting(std::shared_ptr<Foundation::TimeProvider> time);
    static void SetReplaceForTesting(std::function<void(Sync::Client::RestoreBackup&)> replace);
};

} // namespace Quillmere::Tasks::App
