#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Foundation/Logging.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

// The main window's outer frame in screen pixels. Members missing in the file read as 0.
struct WindowPlacement {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// The read state of one source's incoming items: per item identity whether it was seen, and when all
// were last marked read.
struct SourceInboxReadState {
    QMap<QString, bool> Originals;
    std::optional<Foundation::OffsetInstant> LastViewed;

    bool operator==(const SourceInboxReadState&) const = default;
};

// The user's preferences and the window and list state that outlive a run, kept in "settings.json".
// A plain mutable object: users change a member and call Save right away. Members are in file order.
// A member that a hand-edited file set to null is absent (std::nullopt), even where the default is not;
// a following save leaves it out of the file.
//
// Maps are ordered by their keys (ordinal), so a saved file lists map members in that order.
class AppSettings {
public:
    AppSettings() = default;

    // "Immediately", "Daily" or "Manually". The setter keeps "Immediately" and "Manually" when they match
    // exactly and stores "Daily" for anything else, none included.
    const QString& LogbookMoveCompleted() const { return m_logbookMoveCompleted; }
    void SetLogbookMoveCompleted(const std::optional<QString>& mode);

    std::optional<Foundation::OffsetInstant> LogbookLoggedThrough;
    std::optional<QString> Theme = QStringLiteral("Default");
    std::optional<QString> Language = QStringLiteral("");
    std::optional<WindowPlacement> Window;
    std::optional<QString> SelectedList;
    std::optional<QString> TodaySeenOn;
    std::optional<QString> QuickEntryShortcut = QStringLiteral("Ctrl+Space");
    std::optional<QString> SyncServer;
    std::optional<QStringList> CollapsedAreas = QStringList();
    std::optional<QStringList> RecentAreaIcons = QStringList();
    std::optional<QStringList> HiddenLaterLists = QStringList();
    bool GroupTodayByProjectOrArea = false;
    std::optional<QMap<QString, bool>> SourceInboxGrouping = QMap<QString, bool>();
    std::optional<QMap<QString, QStringList>> SourceInboxCollapsedGroups = QMap<QString, QStringList>();
    std::optional<QMap<QString, SourceInboxReadState>> SourceInboxRead = QMap<QString, SourceInboxReadState>();

    // True when the key is not among HiddenLaterLists (ordinal), or that list is absent.
    bool LaterItemsShown(const QString& key) const;
    // Shown removes every entry equal to the key; hidden appends it unless present. Creates the list
    // when absent. Does not save.
    void SetLaterItemsShown(const QString& key, bool shown);

    // The process-wide settings, loaded from ResolvePath on first access (from the UI thread during
    // start-up) and never reloaded.
    static AppSettings& Current();

    // "--settings-path", else QUILLMERE_SETTINGS_PATH when set and not blank, else
    // "<XDG data home>/Quillmere/Tasks/settings.json"; a relative path is relative to the current folder.
    static QString ResolvePath();

    // Reads the file. No file gives the defaults silently. An unreadable or malformed file gives the
    // defaults and event 120: the file is first copied beside itself as "<name>.unreadable" (replacing an
    // older copy), so the next save does not destroy what the user had. Without a logger the event goes
    // to the "Settings" logger; before the application log has started it is kept and written once
    // when the log is up (ReportPending). Other failures propagate.
    static AppSettings Load(const QString& path, const std::shared_ptr<Foundation::ILogger>& logger = {});

    // Writes the whole object to ResolvePath atomically. Input/output failures and access denials are
    // swallowed (the object keeps its values and the next save tries again); others propagate.
    void Save() const;

    // The file's text: UTF-8 without byte-order mark, two-space indent, "\r\n" line ends.
    QByteArray ToJson() const;
    // Parses the file's text into a new object that starts from the defaults; the JSON literal null
    // gives the defaults. Malformed text or a member of the wrong type throws FormatException.
    static AppSettings FromJson(QStringView text);

    // Writes the event of an unreadable file that was loaded before the application log started, once,
    // as soon as the log is running. Called by the start-up after the log starts, and by Current.
    static void ReportPending();

    bool operator==(const AppSettings&) const = default;

private:
    QString m_logbookMoveCompleted = QStringLiteral("Daily");
};

} // namespace Quillmere::Tasks::App
