/*
 * Sets up the process-wide file log and gives each application event a typed method with a fixed
 * id. Start creates one provider, keeps it in a global behind a mutex and installs it as the
 * source of loggers in the Foundation log; Flush and OutOfSpace reach it through Provider. The
 * event methods use none of that shared state: they pack their arguments into a list and pass it,
 * through Raise, to the logger they were given.
 */
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Logging/LogEvents.h"
#include "Quillmere.Tasks.App/Logging/LogFiles.h"

#include <mutex>

namespace Quillmere::Tasks::App::Logging {

namespace {

// Guards g_provider, and is held while the Foundation factory is installed or removed so the two
// change together. It is not recursive: code running under it must not call Provider, Flush or
// OutOfSpace, or the thread deadlocks.
std::mutex g_mutex;
std::shared_ptr<FileLoggerProvider> g_provider;

// An absent text becomes an invalid QVariant, which stays distinct from one holding an empty
// string.
QVariant Text(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}
// On platforms where std::int64_t is long, it is a different type from qint64, which is long long.
// Naming qint64 gives the variant the same stored type everywhere.
QVariant Number(std::int64_t value)
{
    return QVariant::fromValue<qint64>(value);
}

// The common way out for every event method. Values carry no names, only positions, so an argument
// list must keep its order when a method is changed. An event without an exception leaves the
// error null.
void Raise(const Logger& logger, int id, QVariantList values, std::exception_ptr error = {})
{
    LogEvents::Raise(logger, id, std::move(values), std::move(error));
}

} // namespace

// The first successful call decides: later ones return the existing provider and ignore their
// folder and time. The provider gets the clock as a bare pointer, so a caller that passes its own
// time provider must keep it alive while the log uses it.
std::shared_ptr<FileLoggerProvider> AppLog::Start(const QString& folder, Foundation::TimeProvider* time)
{
    std::lock_guard lock(g_mutex);
    if (g_provider)
        return g_provider;
    Foundation::TimeProvider& clock = time ? *time : Foundation::TimeProvider::System();
    // A folder that exists but cannot be listed lists nothing, so pruning is then skipped.
    LogFiles::Prune(folder, clock.UtcNow().UtcDate());
    auto provider =
        std::make_shared<FileLoggerProvider>(std::make_unique<LogFiles>(folder, LogFiles::DefaultSizeLimit), &clock);
    // The factory holds its own reference to the provider, so loggers can still be created from it
    // whatever happens to the global pointer.
    Foundation::AppLog::Install(
        [provider](const QString& category) { return FileLoggerProvider::CreateLogger(provider, category); });
    // Set last, so that an exception in any earlier step leaves the global empty and a later Start
    // tries again.
    g_provider = provider;
    return provider;
}

// Goes through the Foundation log instead of g_provider, so it takes no lock of this class.
Logger AppLog::For(const QString& category)
{
    return Foundation::AppLog::For(category);
}

void AppLog::Flush()
{
    // Provider returns a copy made under the lock and then releases it. The flush therefore runs
    // without blocking other callers, and the copy keeps the provider alive if the global is
    // cleared meanwhile. Before Start there is nothing to flush.
    std::shared_ptr<FileLoggerProvider> provider = Provider();
    if (provider)
        provider->Flush();
}

bool AppLog::OutOfSpace()
{
    std::shared_ptr<FileLoggerProvider> provider = Provider();
    // Before Start there is no provider, and the answer is false.
    return provider && provider->OutOfSpace();
}

std::shared_ptr<FileLoggerProvider> AppLog::Provider()
{
    std::lock_guard lock(g_mutex);
    return g_provider;
}

void AppLog::ResetForTesting()
{
    // Declared outside the locked block so that the provider outlives it: the factory is removed
    // and the global emptied under the lock, then Dispose runs without it. Afterwards Start can
    // set up a new provider.
    std::shared_ptr<FileLoggerProvider> provider;
    {
        std::lock_guard lock(g_mutex);
        Foundation::AppLog::Uninstall();
        provider.swap(g_provider);
    }
    if (provider)
        provider->Dispose();
}

// Event 100 is composed by name: an absent text is written as nothing.
void AppLog::Started(const Logger& logger, const QString& version, const QString& system, std::int64_t scale,
                     const std::optional<QString>& theme, const QString& language, std::int64_t processId,
                     const QString& data)
{
    // Turns a null string into an empty one. An absent theme first becomes a null string through
    // value_or and so ends as empty text, not as the invalid variant that Text would give.
    const auto plain = [](const QString& text) { return text.isNull() ? QStringLiteral("") : text; };
    Raise(logger, 100,
          {plain(version), plain(system), Number(scale), plain(theme.value_or(QString())), plain(language),
           Number(processId), plain(data)});
}

void AppLog::CleanExit(const Logger& logger, const QString& data)
{
    Raise(logger, 101, {data});
}

void AppLog::Crashed(const Logger& logger, const QString& source, std::exception_ptr error)
{
    Raise(logger, 104, {source}, std::move(error));
}

void AppLog::ThrownBefore(const Logger& logger, std::exception_ptr error)
{
    // The empty braces are the value list: this event carries the exception alone.
    Raise(logger, 105, {}, std::move(error));
}

void AppLog::UnobservedTask(const Logger& logger, std::exception_ptr error)
{
    Raise(logger, 106, {}, std::move(error));
}

void AppLog::NativeCrash(const Logger& logger, const QString& eventTime, const QString& code, const QString& module,
                         const QString& moduleVersion, const QString& offset, const QString& appVersion)
{
    // All six values are strings, so the compiler cannot notice two that are swapped, here or at a
    // call.
    Raise(logger, 111, {eventTime, code, module, moduleVersion, offset, appVersion});
}

void AppLog::NativeCrashReadFailed(const Logger& logger, const QString& type, std::int64_t code)
{
    Raise(logger, 112, {type, Number(code)});
}

void AppLog::NativeCrashTruncated(const Logger& logger, std::int32_t count)
{
    // A 32-bit count goes in directly and is stored as int, unlike the 64-bit values that pass
    // through Number.
    Raise(logger, 113, {count});
}

void AppLog::QuickEntryExhausted(const Logger& logger)
{
    Raise(logger, 400, {});
}

void AppLog::QuickEntryDenied(const Logger& logger, const QString& layer)
{
    Raise(logger, 401, {layer});
}

void AppLog::QuickEntryActivated(const Logger& logger, const QString& layer, bool focused)
{
    Raise(logger, 402, {layer, focused});
}

void AppLog::QuickEntryIncompleteInput(const Logger& logger, std::int64_t count)
{
    Raise(logger, 403, {Number(count)});
}

void AppLog::WebLinkRoute(const Logger& logger, const QString& phase)
{
    Raise(logger, 450, {phase});
}

void AppLog::WebLinkLaunch(const Logger& logger, bool accepted)
{
    Raise(logger, 451, {accepted});
}

void AppLog::PaneToggleFailed(const Logger& logger, std::int32_t hresult, const std::optional<QString>& reason,
                              const std::optional<QString>& restricted, const QString& state)
{
    // Reason and restricted may each be absent independently. An absent one still takes its place
    // as an invalid variant, so the state stays fourth.
    Raise(logger, 467, {hresult, Text(reason), Text(restricted), state});
}

void AppLog::SchemaMigrated(const Logger& logger, std::int64_t from)
{
    // Ids do not follow the order of the methods: 102 comes after 467 here. Each method has its
    // own id, so look through all of them before choosing a new one.
    Raise(logger, 102, {Number(from)});
}

void AppLog::StoreFailed(const Logger& logger, const QString& data, std::exception_ptr error)
{
    Raise(logger, 103, {data}, std::move(error));
}

void AppLog::WriterBehind(const Logger& logger, Foundation::LogDuration timeout)
{
    // The duration is stored as its own type rather than as a bare number, so the variant still
    // says that it is a duration.
    Raise(logger, 107, {QVariant::fromValue(timeout)});
}

void AppLog::DailyBackupFailed(const Logger& logger, const QString& errorType)
{
    // Takes only the error's type as text and passes no exception, so nothing else about the
    // failure reaches the event.
    Raise(logger, 121, {errorType});
}

void AppLog::RestoreFailed(const Logger& logger, const QString& errorType)
{
    Raise(logger, 122, {errorType});
}

void AppLog::RestoreRestartFailed(const Logger& logger, const QString& errorType)
{
    Raise(logger, 123, {errorType});
}

void AppLog::UiActionFailed(const Logger& logger, const QString& action, std::exception_ptr error)
{
    Raise(logger, 475, {action}, std::move(error));
}

void AppLog::ListRefreshFailed(const Logger& logger, const QString& listKey, std::exception_ptr error)
{
    Raise(logger, 474, {listKey}, std::move(error));
}

void AppLog::ListPatchFailed(const Logger& logger, const QString& listKey, std::exception_ptr error)
{
    Raise(logger, 477, {listKey}, std::move(error));
}

void AppLog::SettingsUnreadable(const Logger& logger, const std::optional<QString>& file)
{
    Raise(logger, 120, {Text(file)});
}

void AppLog::ListArrow(const Logger& logger, const QString& phase, const QString& sourceType, const QString& focusType,
                       bool result)
{
    Raise(logger, 124, {phase, sourceType, focusType, result});
}

void AppLog::RowDrag(const Logger& logger, const QString& phase, std::int64_t count, bool accepted,
                     const QString& result)
{
    Raise(logger, 127, {phase, Number(count), accepted, result});
}

void AppLog::CardSessionFocus(const Logger& logger, const QString& phase, bool accepted)
{
    Raise(logger, 452, {phase, accepted});
}

void AppLog::CardSessionTransition(const Logger& logger, const QString& command, const QString& phase,
                                   const QString& reason)
{
    Raise(logger, 453, {command, phase, reason});
}

void AppLog::CardWindowReturn(const Logger& logger, const QString& phase)
{
    Raise(logger, 454, {phase});
}

void AppLog::CardSessionModel(const Logger& logger, const QString& command, const QString& phase, bool isNew,
                              bool dropEdits)
{
    Raise(logger, 469, {command, phase, isNew, dropEdits});
}

void AppLog::CardRowRebound(const Logger& logger, bool previousExpanded, bool nextExpanded, bool visible)
{
    // Three flags in a row convert to one another unnoticed; keep them as previous, next, visible
    // in the declaration, here and at the calls.
    Raise(logger, 470, {previousExpanded, nextExpanded, visible});
}

void AppLog::CardClosingDeadline(const Logger& logger, std::int64_t batchGeneration, Foundation::Instant timestamp)
{
    // The generation is stored as a 64-bit number and the timestamp as an Instant, not as
    // formatted text.
    Raise(logger, 473, {Number(batchGeneration), QVariant::fromValue(timestamp)});
}

void AppLog::CardCloseGeometry(const Logger& logger, const QString& step, std::int64_t depth, bool loaded, bool visible,
                               double width, double height, double slotY, double offsetY)
{
    Raise(logger, 471, {step, Number(depth), loaded, visible, width, height, slotY, offsetY});
}

void AppLog::CardSizeStep(const Logger& logger, const QString& step, bool expanded, bool batchPending,
                          std::int64_t batchGeneration, bool batchActive, bool batchEnded, bool visible,
                          double targetHeight, double actualHeight)
{
    // The generation sits between flags, and bool converts silently to an integer and back, so a
    // shifted argument at a call can still compile.
    Raise(logger, 472,
          {step, expanded, batchPending, Number(batchGeneration), batchActive, batchEnded, visible, targetHeight,
           actualHeight});
}

void AppLog::SidebarDuplicateKey(const Logger& logger, const QString& key)
{
    Raise(logger, 476, {key});
}

void AppLog::FocusActivation(const Logger& logger, const QString& state)
{
    Raise(logger, 460, {state});
}

void AppLog::FocusHistoryExport(const Logger& logger, const QString& state)
{
    Raise(logger, 461, {state});
}

void AppLog::FocusChange(const Logger& logger, const QString& phase, const QString& element, const QString& owner,
                         const QString& correlationId)
{
    Raise(logger, 462, {phase, element, owner, correlationId});
}

void AppLog::FocusRestore(const Logger& logger, const QString& operation, const QString& caller, std::int64_t index,
                          const QString& reason, bool accepted)
{
    Raise(logger, 463, {operation, caller, Number(index), reason, accepted});
}

void AppLog::FocusSelection(const Logger& logger, std::int64_t index, std::int64_t count)
{
    // Index first, then count: both are plain 64-bit numbers, and only their position tells them
    // apart.
    Raise(logger, 464, {Number(index), Number(count)});
}

void AppLog::FocusNavigation(const Logger& logger, const QString& key, const QString& phase, const QString& owner,
                             const QString& recipient, const QString& command, bool handled)
{
    Raise(logger, 465, {key, phase, owner, recipient, command, handled});
}

void AppLog::FocusPopup(const Logger& logger, const QString& source, const QString& phase, const QString& kind)
{
    Raise(logger, 466, {source, phase, kind});
}

void AppLog::PaneTransition(const Logger& logger, const QString& phase, bool open, bool requested)
{
    // Open comes before requested; swapping the two flags would compile and reverse what the event
    // reports whenever they differ.
    Raise(logger, 468, {phase, open, requested});
}

} // namespace Quillmere::Tasks::App::Logging
