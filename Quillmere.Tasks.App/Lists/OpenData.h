#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class SourceSession;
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

// What the settings' source section and the incoming panel use of the external source that runs:
// its session, its codes, its connection changes and a check now. The host's source lifetime is one.
class ISourceLifetime {
public:
    virtual ~ISourceLifetime() = default;

    virtual const std::shared_ptr<Sync::Client::SourceSession>& Session() const = 0;
    // The failure code if set, else the session's latest check's code, else none.
    virtual std::optional<QString> ErrorCode() const = 0;
    // The diagnostic code of the last failed connection change, or none.
    virtual std::optional<QString> DiagnosticCode() const = 0;
    virtual bool IsStopping() const = 0;
    // Connects (true) or disconnects (false) over the parent window; never fails.
    virtual QFuture<void> ChangeConnectionAsync(bool connect, quintptr parentWindow) = 0;
    // One check now, after the start.
    virtual QFuture<void> CheckNowAsync() = 0;
};

// The open data as the parts read it: the open store, its writer, clock and undo log, the time they
// use, the running source, and the few store operations the settings and the day timer start. The
// host's holder of the open data installs itself here; before that (or without a host) the data is
// closed: the store's accessors fail with NotOpen, IsOpen is false, Time is the system's and Sources
// is none.
//
// Any thread: Current answers the installed data, which lives as long as the process.
class OpenData {
public:
    virtual ~OpenData() = default;

    // The slots; NotOpen when empty.
    virtual std::shared_ptr<Sync::Client::LocalStore> Store() const = 0;
    virtual std::shared_ptr<Sync::Client::DeviceClock> Clock() const = 0;
    virtual std::shared_ptr<Sync::Client::StoreWriter> Writer() const = 0;
    virtual std::shared_ptr<Sync::Client::History::UndoLog> Undo() const = 0;
    // The time the store, the clock and the backups use.
    virtual std::shared_ptr<Foundation::TimeProvider> Time() const = 0;
    // Whether the store is open (its writer runs).
    virtual bool IsOpen() const = 0;

    // The backups of the open store; the daily backup of the date as a writer job (true when it ran).
    virtual Sync::Client::StoreBackups Backups() const = 0;
    virtual QFuture<bool> BackupDailyAsync(Foundation::Date localDate) const = 0;
    // The logbook mode and "log completed now" over the current settings.
    virtual QFuture<bool> SetLogbookModeAsync(const QString& mode) const = 0;
    virtual QFuture<bool> LogCompletedAsync() const = 0;
    // The repeat day work of the shell's day timer over the open store and clock.
    virtual std::unique_ptr<Sync::Client::Commands::RepeatDay> NewRepeatDay() const = 0;

    // The running source, or none.
    virtual std::shared_ptr<ISourceLifetime> Sources() const = 0;

    // The installed data, else the closed one.
    static const OpenData& Current();
    // Installs the data (none: the closed one again). The data must outlive every reader.
    static void Install(const OpenData* data);

    // Raised when the running source is replaced or reports a change, on the thread that did so.
    // One event for the process: the installed data raises it, so a listener that subscribed before
    // the installation still hears it. Subscribers move their work to the UI thread themselves.
    static Sync::Client::StoreEvent<>& SourcesChanged();

    // "The store opens at start (AppData.OpenAsync) before the shell reads it."
    static Foundation::InvalidOperationException NotOpen();
};

} // namespace Quillmere::Tasks::App
