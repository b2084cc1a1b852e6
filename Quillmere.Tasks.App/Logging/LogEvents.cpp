/*
 * Holds the log events as one compile-time table and turns an event id with its values into a call
 * on a logger. A row fixes an event's id, name, level, category and message template, and can mark
 * its line for the in-memory focus ring. Get and IsRing find a row by binary search, which depends
 * on the table being sorted by id; a static_assert stops the build when it is not. Raise looks up
 * the row, drops the event if the logger does not take its level, and otherwise hands over an
 * event whose texts point into the table. The table is constant, so threads read it without a
 * lock.
 */
#include "Quillmere.Tasks.App/Logging/LogEvents.h"

#include "Quillmere.Foundation/Errors.h"

#include <algorithm>

namespace Quillmere::Tasks::App::Logging {

namespace {

using Foundation::LogLevel;
// The level of a row decides in Raise whether the event reaches the logger at all, so changing it
// can make an event appear in the log or vanish from it.
constexpr LogLevel Inf = LogLevel::Information;
constexpr LogLevel Wrn = LogLevel::Warning;
constexpr LogLevel Err = LogLevel::Error;
constexpr LogLevel Crt = LogLevel::Critical;
constexpr LogLevel Dbg = LogLevel::Debug;
// Stands as the last value of a row whose line goes to the in-memory ring instead of the log
// files. The focus change 462 carries it; the history export 461 does not, so that one is written
// to a file.
constexpr bool Ring = true;

// Ordered by id. The two card traces have a level the log never writes, so they cost nothing.
constexpr LogEventDefinition Catalogue[] = {
    // "App" and "Store": start, exit, crashes, store opening
    {100, u"Started", Inf, u"App",
     u"Start: Tasks {Version}, {System}, scale {Scale} %, theme {Theme}, language {Language}, pid {ProcessId}, "
     u"data {Data}"},
    {101, u"CleanExit", Inf, u"App", u"Clean exit, data {Data}"},
    {102, u"SchemaMigrated", Inf, u"Store", u"Projection schema {From} rebuilt from the journal to the current one"},
    {103, u"StoreFailed", Err, u"Store", u"The store could not be opened, data {Data}"},
    {104, u"Crashed", Crt, u"App", u"Unhandled exception ({Source})"},
    {105, u"ThrownBefore", Crt, u"App", u"The last exception thrown before it"},
    {106, u"UnobservedTask", Crt, u"App", u"Unobserved task exception, the process goes on"},
    {107, u"WriterBehind", Wrn, u"Store", u"The store's writer did not finish within {Timeout} as the window closed"},
    // native crashes of the previous run
    {111, u"NativeCrash", Crt, u"App",
     u"Previous native crash: event {EventTime}, code {Code}, module {Module} {ModuleVersion}, offset {Offset}, "
     u"app {AppVersion}"},
    {112, u"NativeCrashReadFailed", Wrn, u"App", u"Native crash event read failed: {Type}, code {Code}"},
    {113, u"NativeCrashTruncated", Wrn, u"App", u"Native crash event query limited to {Count} records"},
    // settings, backups, restore, list arrows, row drag
    {120, u"SettingsUnreadable", Wrn, u"Settings", u"Settings {File} unreadable; using defaults"},
    {121, u"DailyBackupFailed", Wrn, u"Store", u"Daily backup failed: {ErrorType}"},
    {122, u"RestoreFailed", Wrn, u"Store", u"Restore failed: {ErrorType}"},
    {123, u"RestoreRestartFailed", Wrn, u"Store", u"Restore restart failed: {ErrorType}"},
    {124, u"ListArrow", Inf, u"Arrow",
     u"List arrow {Phase}: source type {SourceType}, focus type {FocusType}, result {Result}"},
    {127, u"RowDrag", Inf, u"DragDrop", u"Row drag {Phase}: count {Count}, accepted {Accepted}, result {Result}"},
    // sync host
    {200, u"SignedIn", Inf, u"Sync", u"Signed in"},
    {201, u"Registered", Inf, u"Sync", u"Account created"},
    {202, u"SignedOut", Inf, u"Sync", u"Signed out; {Pending} changes not synced"},
    {203, u"SignInFailed", Wrn, u"Sync", u"Sign-in or registration refused: {Failure} ({Code})"},
    {204, u"StopTimedOut", Wrn, u"Sync", u"The sync did not stop within {Limit} as the window closed"},
    {205, u"Started", Inf, u"Sync", u"Sync {State}: server {Configured}"},
    {206, u"ReconnectFailed", Err, u"Sync", u"The sync could not switch to the new server"},
    {207, u"DeclineFailed", Wrn, u"Sync",
     u"A declined sign-in could not be revoked on the server ({Code}); the device stays in that account's list"},
    {208, u"DevicesFailed", Wrn, u"Sync", u"Devices: {Action} failed ({Code})"},
    {209, u"DeviceRevoked", Inf, u"Sync", u"Another device signed out"},
    // raised by the sync client itself through its logger
    {210, u"SignInStepFailed", Wrn, u"Sync", u"Sign-in stored; {Step} failed ({Code})"},
    {211, u"DevicesCacheUnreadable", Wrn, u"Sync", u"The cached device list is unreadable and was ignored"},
    {212, u"InsecureServer", Wrn, u"Sync", u"Sync server {Server} is reached without encryption"},
    {213, u"OperationSetAside", Wrn, u"Sync",
     u"Operation {OpId} ({EntityType} {Field}) set aside on {Direction}: {Reason}; {SetAside} set aside in all"},
    // Operations: the count with its noun ("1 operation", "20 operations")
    {214, u"UploadBroke", Wrn, u"Sync", u"Upload of {Operations} ({Bytes} bytes) {How}: {Message}"},
    {215, u"OperationHeldBack", Wrn, u"Sync",
     u"Operation {OpId} ({Bytes} bytes) held back: {Reason}; {HeldBack} held back in all"},
    {216, u"HeldBackSent", Inf, u"Sync",
     u"Held-back operation {OpId} ({Bytes} bytes) went through; {HeldBack} still held back"},
    {217, u"PushesWaiting", Wrn, u"Sync", u"Pushes wait: {Reason}; {Pending} pending"},
    {218, u"PushesResumed", Inf, u"Sync", u"The server takes this device's changes again; {Pending} pending"},
    // update host
    {300, u"Downloaded", Inf, u"Update", u"Update {Version} downloaded"},
    {301, u"CheckFailed", Inf, u"Update", u"Checking for updates failed"},
    {302, u"Restarting", Inf, u"Update", u"Restarting to apply update {Version}"},
    {303, u"ApplyFailed", Wrn, u"Update", u"Update {Version} could not be applied"},
    // Quick Entry and sources
    {400, u"QuickEntryExhausted", Wrn, u"App", u"Quick Entry keyboard activation exhausted"},
    {401, u"QuickEntryDenied", Wrn, u"App", u"Quick Entry activation layer {Layer} did not acquire foreground"},
    {402, u"QuickEntryActivated", Inf, u"App", u"Quick Entry activation layer {Layer}, title focus {Focused}"},
    {403, u"QuickEntryIncompleteInput", Wrn, u"App", u"Quick Entry Alt activation input incomplete: {Count}"},
    {404, u"Checked", Inf, u"Source", u"Source check: {Code}"},
    {405, u"Failed", Err, u"Source", u"Source lifetime failed: {Failure}"},
    {406, u"CheckResult", Inf, u"Source", u"Source {Provider}: {Count} incoming in {Milliseconds} ms, {Code}"},
    {407, u"Action", Inf, u"Source", u"Source {Provider}: {Action}, item {Id}"},
    {408, u"Connection", Inf, u"Source", u"Source {Provider}: connected={Connected}"},
    {409, u"LinkSkipped", Wrn, u"Source", u"Source {Provider}: the link of to-do {Id} is unreadable; skipped"},
    // links, cards, focus, pane
    {450, u"WebLinkRoute", Inf, u"App", u"Web link keyboard route: {Phase}"},
    {451, u"WebLinkLaunch", Inf, u"App", u"Web link platform launch accepted: {Accepted}"},
    {452, u"CardSessionFocus", Inf, u"Card", u"Card session {Phase}, focus accepted {Accepted}", Ring},
    {453, u"CardSessionTransition", Inf, u"Card", u"Card {Command}: state {Phase}, reason {Reason}", Ring},
    {454, u"CardWindowReturn", Inf, u"Card", u"Card property window {Phase}", Ring},
    {460, u"FocusActivation", Inf, u"Focus", u"Window activation {State}", Ring},
    {461, u"FocusHistoryExport", Inf, u"Focus", u"Focus history export {State}"},
    {462, u"FocusChange", Inf, u"Focus", u"Focus {Phase}: {Element}, owner {Owner}, correlation {CorrelationId}", Ring},
    {463, u"FocusRestore", Inf, u"Focus",
     u"Focus restore {Operation} from {Caller}: row {Index}, {Reason}, accepted {Accepted}", Ring},
    {464, u"FocusSelection", Inf, u"Focus", u"Selection changed: row {Index}, count {Count}", Ring},
    {465, u"FocusNavigation", Inf, u"Focus",
     u"Navigation key {Key} at {Phase}: owner {Owner}, recipient {Recipient}, command {Command}, handled {Handled}",
     Ring},
    {466, u"FocusPopup", Inf, u"Focus", u"Popup {Source} {Phase}: {Kind}", Ring},
    {467, u"PaneToggleFailed", Wrn, u"App",
     u"Pane toggle failed: HRESULT=0x{HResult:X8}; Message={Reason}; RestrictedErrorInfo={Restricted}; {State}"},
    {468, u"PaneTransition", Inf, u"Focus", u"Pane transition {Phase}: open {Open}, requested {Requested}"},
    {469, u"CardSessionModel", Inf, u"Card",
     u"Card model {Command}: state {Phase}, new {IsNew}, discard edits {DropEdits}"},
    {470, u"CardRowRebound", Inf, u"Card",
     u"Card row rebound: previous expanded {PreviousExpanded}, next expanded {NextExpanded}, visible {Visible}"},
    {471, u"CardCloseGeometry", Dbg, u"Card",
     u"Card close geometry {Step}: depth {Depth}, loaded {Loaded}, visible {Visible}, actual {Width},{Height}, "
     u"slotY {SlotY}, offsetY {OffsetY}"},
    {472, u"CardSizeStep", Dbg, u"Card",
     u"Card size {Step}: expanded {Expanded}, batch pending {BatchPending}, generation {BatchGeneration}, active "
     u"{BatchActive}, ended {BatchEnded}, visible {Visible}, target {TargetHeight}, actual {ActualHeight}"},
    {473, u"CardClosingDeadline", Inf, u"Card",
     u"Card closing-deadline: generation {BatchGeneration}, UTC {Timestamp:O}"},
    {474, u"ListRefreshFailed", Wrn, u"Store", u"The list {ListKey} could not be refreshed; its rows stay"},
    {475, u"UiActionFailed", Wrn, u"App", u"The action {Action} failed; the program goes on"},
    {476, u"SidebarDuplicateKey", Wrn, u"App", u"Sidebar row {Key} appears twice; the repeated row is left out"},
    {477, u"ListPatchFailed", Wrn, u"Store",
     u"The list {ListKey} could not put the written to-dos in place; it is read whole"},
    {480, u"TagWriteFailed", Wrn, u"Card", u"Tag picker write failed: {Operation}"},
    {481, u"TagsPaneWriteFailed", Wrn, u"Shell", u"Tags pane write failed: {Operation}"},
    {490, u"SourceInboxSettingsFailed", Wrn, u"Settings",
     u"The incoming panel's settings could not be saved: {ErrorType}; the panel keeps them in memory"},
};

// Checks the order that the binary searches below rely on. The id is the only key: names may
// repeat, as "Started" does for 100 and 205.
constexpr bool OrderedById()
{
    // Starts at 1 because each row is compared with the one before it. Gaps are fine, as from 124
    // to 127, but an equal id fails as well as a smaller one, so passing also proves that no id
    // occurs twice.
    for (std::size_t i = 1; i < std::size(Catalogue); ++i)
        if (Catalogue[i - 1].Id >= Catalogue[i].Id)
            return false;
    return true;
}
// Evaluated while compiling, so a row added in the wrong place or with a used id breaks the build
// rather than a lookup at run time.
static_assert(OrderedById(), "the catalogue is ordered by id, each id once");

} // namespace

// The span refers to the static table itself, in id order, and stays valid as long as the program
// runs.
std::span<const LogEventDefinition> LogEvents::All()
{
    return Catalogue;
}

// For callers that must name an existing event: an unknown id throws instead of returning a
// substitute. The reference points into the static table, so it can be kept.
const LogEventDefinition& LogEvents::Get(int id)
{
    // Finds the first row whose id is not below the wanted one, which is not yet a match: 125
    // lands on 127, and 500 runs past the last row, 490.
    const auto it = std::lower_bound(std::begin(Catalogue), std::end(Catalogue), id,
                                     [](const LogEventDefinition& d, int wanted) { return d.Id < wanted; });
    // The end test comes first because there is no row to read at the end; the id test then
    // refuses a neighbour such as 127 found for 125.
    if (it == std::end(Catalogue) || it->Id != id)
        throw Foundation::ArgumentOutOfRangeException(QStringLiteral("id"));
    return *it;
}

// Runs the same search as Get but answers false for an unknown id instead of throwing.
// FileLoggerProvider::Enqueue asks this for every entry it gets, whatever its event id, and an id
// without a row must still lead to the file queue.
bool LogEvents::IsRing(int id)
{
    const auto it = std::lower_bound(std::begin(Catalogue), std::end(Catalogue), id,
                                     [](const LogEventDefinition& d, int wanted) { return d.Id < wanted; });
    // The id must match before the flag counts: 455 has no row and lands on 460, which is a ring
    // event, and without the comparison its line would go to the ring.
    return it != std::end(Catalogue) && it->Id == id && it->Ring;
}

// The values carry no names, so they must come in the order of the template's placeholders: event
// 464 takes the row index, then the count. Reordering placeholders in the table means reordering
// the values at the callers too. The category of the row is not used here; a FileLogger writes the
// category it was created with, so the caller has to pass a logger of the right one.
void LogEvents::Raise(const std::shared_ptr<Foundation::ILogger>& logger, int id, QVariantList values,
                      std::exception_ptr error)
{
    // Looked up before the logger is tested, so an unknown id throws even when there is no logger.
    const LogEventDefinition& d = Get(id);
    // A missing logger is allowed and drops the event. Events below the logger's level also end
    // here, before an event is built or a message is formatted.
    if (!logger || !logger->IsEnabled(d.Level))
        return;
    Foundation::LogEvent event;
    event.Level = d.Level;
    // The id travels with the event because Enqueue later uses it to choose between the ring and
    // the queue.
    event.EventId = d.Id;
    // the catalogue's texts are static: the event refers to them without a copy
    event.EventName = QString::fromRawData(d.Name.data(), d.Name.size());
    // Still the raw template with its placeholders; FileLogger::Log fills in the values. A text
    // that is not static must not be passed this way, since the QString would point at freed
    // memory once its source is gone.
    event.MessageTemplate = QString::fromRawData(d.Template.data(), d.Template.size());
    // Both arguments were taken by value, so moving them hands the caller's list and exception
    // over without another copy.
    event.Values = std::move(values);
    event.Error = std::move(error);
    // Runs on the calling thread; with a FileLogger the line has been formatted and put in the
    // ring or the queue when this returns, but not necessarily written to disk.
    logger->Log(event);
}

} // namespace Quillmere::Tasks::App::Logging
