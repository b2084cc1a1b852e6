#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Foundation/TimeProvider.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App::Logging {

class FileLoggerProvider;

using Logger = std::shared_ptr<Foundation::ILogger>;

// The application log: the one file provider of the process and the events of the categories
// "App", "Store", "Settings", "Arrow", "DragDrop", "Card" and "Focus". Each event operation takes the
// logger first, then one value per placeholder of its template; with the null logger (or none) it
// does nothing. Absent texts (std::nullopt) are written "(null)"; enumeration values are passed by
// their member names.
//
// Entries raised before Start are dropped: a logger obtained before Start is the shared null logger
// and stays one, so settings read before the log starts log nothing.
class AppLog {
public:
    // Starts the log once: prunes old files of the folder, then writes every later entry into daily
    // files there (10 MiB parts). Later calls return the same provider and ignore their arguments.
    // The time provider (the system clock when none) must outlive the log.
    static std::shared_ptr<FileLoggerProvider> Start(const QString& folder, Foundation::TimeProvider* time = nullptr);
    // A logger of the category: a file logger once the log has started, the null logger before.
    static Logger For(const QString& category);
    // Puts every queued entry on the disk now; nothing before Start. Never throws.
    static void Flush();
    // The started provider, or none.
    static std::shared_ptr<FileLoggerProvider> Provider();
    // True when the log's last write failed because its disk is full (see Flush for a current answer).
    static bool OutOfSpace();
    // Disposes and forgets the provider, so a test process can start another log.
    static void ResetForTesting();

    // "App"
    static void Started(const Logger& logger, const QString& version, const QString& system, std::int64_t scale,
                        const std::optional<QString>& theme, const QString& language, std::int64_t processId,
                        const QString& data);
    static void CleanExit(const Logger& logger, const QString& data);
    static void Crashed(const Logger& logger, const QString& source, std::exception_ptr error);
    static void ThrownBefore(const Logger& logger, std::exception_ptr error);
    static void UnobservedTask(const Logger& logger, std::exception_ptr error);
    static void NativeCrash(const Logger& logger, const QString& eventTime, const QString& code, const QString& module,
                            const QString& moduleVersion, const QString& offset, const QString& appVersion);
    static void NativeCrashReadFailed(const Logger& logger, const QString& type, std::int64_t code);
    static void NativeCrashTruncated(const Logger& logger, std::int32_t count);
    static void QuickEntryExhausted(const Logger& logger);
    static void QuickEntryDenied(const Logger& logger, const QString& layer);
    static void QuickEntryActivated(const Logger& logger, const QString& layer, bool focused);
    static void QuickEntryIncompleteInput(const Logger& logger, std::int64_t count);
    static void WebLinkRoute(const Logger& logger, const QString& phase);
    static void WebLinkLaunch(const Logger& logger, bool accepted);
    static void UiActionFailed(const Logger& logger, const QString& action, std::exception_ptr error);
    static void PaneToggleFailed(const Logger& logger, std::int32_t hresult, const std::optional<QString>& reason,
                                 const std::optional<QString>& restricted, const QString& state);

    // "Store"
    static void SchemaMigrated(const Logger& logger, std::int64_t from);
    static void StoreFailed(const Logger& logger, const QString& data, std::exception_ptr error);
    static void WriterBehind(const Logger& logger, Foundation::LogDuration timeout);
    static void DailyBackupFailed(const Logger& logger, const QString& errorType);
    static void RestoreFailed(const Logger& logger, const QString& errorType);
    static void RestoreRestartFailed(const Logger& logger, const QString& errorType);
    static void ListRefreshFailed(const Logger& logger, const QString& listKey, std::exception_ptr error);
    static void ListPatchFailed(const Logger& logger, const QString& listKey, std::exception_ptr error);

    // "Settings"
    static void SettingsUnreadable(const Logger& logger, const std::optional<QString>& file);

    // "Arrow"
    static void ListArrow(const Logger& logger, const QString& phase, const QString& sourceType,
                          const QString& focusType, bool result);

    // "DragDrop"
    static void RowDrag(const Logger& logger, const QString& phase, std::int64_t count, bool accepted,
                        const QString& result);

    // "Card"
    static void CardSessionFocus(const Logger& logger, const QString& phase, bool accepted);
    static void CardSessionTransition(const Logger& logger, const QString& command, const QString& phase,
                                      const QString& reason);
    static void CardWindowReturn(const Logger& logger, const QString& phase);
    static void CardSessionModel(const Logger& logger, const QString& command, const QString& phase, bool isNew,
                                 bool dropEdits);
    static void CardRowRebound(const Logger& logger, bool previousExpanded, bool nextExpanded, bool visible);
    static void CardClosingDeadline(const Logger& logger, std::int64_t batchGeneration, Foundation::Instant timestamp);
    static void CardCloseGeometry(const Logger& logger, const QString& step, std::int64_t depth, bool loaded,
                                  bool visible, double width, double height, double slotY, double offsetY);
    static void SidebarDuplicateKey(const Logger& logger, const QString& key);
    static void CardSizeStep(const Logger& logger, const QString& step, bool expanded, bool batchPending,
                             std::int64_t batchGeneration, bool batchActive, bool batchEnded, bool visible,
                             double targetHeight, double actualHeight);

    // "Focus"
    static void FocusActivation(const Logger& logger, const QString& state);
    static void FocusHistoryExport(const Logger& logger, const QString& state);
    static void FocusChange(const Logger& logger, const QString& phase, const QString& element, const QString& owner,
                            const QString& correlationId);
    static void FocusRestore(const Logger& logger, const QString& operation, const QString& caller, std::int64_t index,
                             const QString& reason, bool accepted);
    static void FocusSelection(const Logger& logger, std::int64_t index, std::int64_t count);
    static void FocusNavigation(const Logger& logger, const QString& key, const QString& phase, const QString& owner,
                                const QString& recipient, const QString& command, bool handled);
    static void FocusPopup(const Logger& logger, const QString& source, const QString& phase, const QString& kind);
    static void PaneTransition(const Logger& logger, const QString& phase, bool open, bool requested);
};

} // namespace Quillmere::Tasks::App::Logging
