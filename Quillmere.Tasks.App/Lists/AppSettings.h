#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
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

// The user's preferences and the window and list state that outlive a run, kept in "settings.json"
// (the host's settings file reads and writes it). A plain mutable object: users change a member and
// call Save right away. Members are in file order.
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

    // The process-wide settings: the keeper's (the settings file's, once the host has installed it at
    // start), else one kept in memory only. UI thread.
    static AppSettings& Current();
    // Hands the whole object to the keeper to write; without a keeper it stays in memory only.
    void Save() const;

    // What keeps the settings: the process-wide object and the save of an object. The host installs
    // the settings file's at start, before any part reads the settings.
    struct Keeper {
        std::function<AppSettings&()> Current;
        std::function<void(const AppSettings&)> Save;
    };
    static void SetKeeper(Keeper keeper);

    bool operator==(const AppSettings&) const = default;

private:
    QString m_logbookMoveCompleted = QStringLiteral("Daily");
};

} // namespace Quillmere::Tasks::App
