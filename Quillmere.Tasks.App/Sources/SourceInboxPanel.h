#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Quillmere::Tasks::Sync::Client {
class StoreWriter;
}
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App {
class AppSettings;
class SourceInboxDataHost;
class SourceRowCommands;
struct SourceInboxState;
} // namespace Quillmere::Tasks::App
namespace Quillmere::Tasks::App::Controls {
class HeaderTextsRow;
}

namespace Quillmere::Tasks::App::Views {

class Items;
class ListDefinition;
class SourceInboxExpander;
class SourceInboxNavigation;
class SourceInboxPresentation;
class SourceInboxRowsList;
class SourceInboxSearch;
class TodoListView;

// The incoming panel above the Inbox list: the connected source's waiting items, with a summary, a
// new-items mark, grouping by the source's lists, search, selection, accept (one, the selection or all
// shown, at most 200) and decline with undo, and check now. Shown only while the Inbox is bound and a
// source account is connected; otherwise hidden. Fully usable from the keyboard.
//
// UI thread only. The store's Settled, the sources' change event and the commands' callbacks come from
// other threads and only queue work here, which re-checks that the panel is still loaded and shown.
class SourceInboxPanel : public QWidget {
    Q_OBJECT

public:
    // Opens an item's address; the panel passes only HTTPS addresses and the launcher checks again.
    using Launcher = std::function<bool(const QUrl& url)>;
    // Writes the settings file.
    using SaveFunction = std::function<void()>;

    struct Options {
        AppSettings* Settings = nullptr;                // AppSettings::Current when none
        SaveFunction Save;                              // Settings->Save() when none
        std::shared_ptr<Foundation::TimeProvider> Time; // the system clock when none
        Launcher Launch;                                // the desktop's, HTTPS only, when none
    };

    explicit SourceInboxPanel(QWidget* parent = nullptr);
    SourceInboxPanel(Options options, QWidget* parent = nullptr);
    ~SourceInboxPanel() override;

    // Gives the panel its commands over the list view's undo log, the list view's FocusRows as the
    // focus below, and the accepted callback that hands new to-dos to the list view (as Inbox arrivals
    // and its pending selection) so they show selected and focused.
    static void AttachActions(SourceInboxPanel* panel, TodoListView* listView);
    // The same from parts: the undo log, the focus below, and what runs on the UI thread with the ids of
    // accepted to-dos while the panel is shown.
    void AttachActions(std::shared_ptr<Sync::Client::History::UndoLog> undo, std::function<void()> focusBelow,
                       std::function<void(const QStringList& todoIds)> accepted);

    // Whether a source account is connected: only then has the panel anything to show.
    static bool SourceConnected();

    // Shown only for the Inbox list.
    void ShowFor(ListDefinition* definition);
    void SetShownForInbox(bool shown) { m_shownForInbox = shown; }
    void Close();
    void Refresh();
    // A key (virtual-key code) of the Sources region for the focused element.
    bool Navigate(QWidget* element, std::int32_t key);
    // Entering the Sources region.
    bool FocusEntry();
    Views::Items& Rows() const;

    // Subscribes the change events (the store's writer when open) and refreshes; Unload undoes it. The
    // panel loads when made and unloads when destroyed.
    void Load();
    void Unload();
    bool IsLoaded() const { return m_loaded; }

    // ---- commands (each needs the current source) ----
    void AcceptRow(QObject* row);
    void AcceptAll();
    void DeclineRow(QObject* row);
    void DeclineSelected();
    void SelectAllOrClear();
    void SetGrouping(bool grouping);
    void ActivateEntry(QObject* entry, std::optional<bool> expand);
    void CheckNow();
    void OpenOriginal(QObject* row);

    // ---- parts (tests and the key routing look at them) ----
    SourceInboxExpander* Expander() const { return m_expander; }
    SourceInboxRowsList* RowsList() const { return m_rowsList; }
    SourceInboxNavigation* Navigation() const { return m_navigation; }
    SourceInboxSearch* Search() const { return m_search; }
    SourceInboxPresentation* Presentation() const { return m_presentation; }
    QPushButton* AcceptAllButton() const { return m_acceptAll; }
    QPushButton* SelectAllButton() const { return m_selectAll; }
    QPushButton* DeclineSelectedButton() const { return m_declineSelected; }
    QPushButton* CheckNowButton() const { return m_checkNow; }
    QPushButton* PlaceholderCheckNowButton() const { return m_placeholderCheckNow; }
    QToolButton* SearchToggle() const { return m_searchToggle; }
    QToolButton* OptionsButton() const { return m_options; }
    QAction* GroupingToggle() const { return m_grouping; }
    QLineEdit* SearchBox() const { return m_searchBox; }
    QWidget* SearchBar() const { return m_searchBar; }
    QLabel* SummaryText() const { return m_summary; }
    QLabel* StatusLine() const { return m_status; }
    QLabel* CheckedText() const { return m_checked; }
    Controls::HeaderTextsRow* HeaderRow() const { return m_headerRow; }
    QLabel* OverflowText() const { return m_overflow; }
    QLabel* NothingFoundText() const { return m_nothingFound; }
    QWidget* NewItemsIndicator() const { return m_newItems; }
    QWidget* LoadingPlaceholder() const { return m_loading; }
    QWidget* UnavailablePlaceholder() const { return m_unavailable; }
    QWidget* EmptyPlaceholder() const { return m_empty; }
    const QList<Sources::Abstractions::SourceItem>& PageItems() const { return m_items; }

private:
    struct Current;
    static std::optional<Current> CurrentSource();
    void Build();
    void RefreshViewed();
    void ShowStatus(const SourceInboxState& state, bool checking, const std::optional<QString>& errorCode,
                    const std::optional<Foundation::OffsetInstant>& lastChecked);
    void SyncRows();
    void SyncEmpty();
    void SyncSelectionActions();
    void Accept(const QList<Sources::Abstractions::SourceItem>& items);
    void QueueRefresh();
    // Runs a step that may save the settings; a failure is logged on "Settings" and the panel goes on.
    bool Guard(const std::function<void()>& step);

    Options m_env;
    std::unique_ptr<SourceInboxDataHost> m_dataHost;
    SourceInboxPresentation* m_presentation = nullptr;
    SourceInboxNavigation* m_navigation = nullptr;
    SourceInboxSearch* m_search = nullptr;
    std::unique_ptr<SourceRowCommands> m_commands;
    std::function<void()> m_focusBelow;
    std::function<void(const QStringList&)> m_accepted;
    QList<Sources::Abstractions::SourceItem> m_items;
    bool m_shownForInbox = false;
    bool m_loaded = false;
    bool m_wantEmpty = false;
    int m_keyRouter = 0;

    std::shared_ptr<std::atomic<bool>> m_alive;
    std::shared_ptr<Sync::Client::StoreWriter> m_subscribedWriter;
    Sync::Client::StoreEvent<>::Token m_settledToken = 0;
    Sync::Client::StoreEvent<>::Token m_sourcesToken = 0;

    SourceInboxExpander* m_expander = nullptr;
    SourceInboxRowsList* m_rowsList = nullptr;
    QPushButton* m_acceptAll = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_declineSelected = nullptr;
    QPushButton* m_checkNow = nullptr;
    QPushButton* m_placeholderCheckNow = nullptr;
    QToolButton* m_searchToggle = nullptr;
    QToolButton* m_options = nullptr;
    QAction* m_grouping = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QAbstractButton* m_searchClose = nullptr;
    QWidget* m_searchBar = nullptr;
    Controls::HeaderTextsRow* m_headerRow = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_checked = nullptr;
    QLabel* m_overflow = nullptr;
    QLabel* m_nothingFound = nullptr;
    QWidget* m_newItems = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_unavailable = nullptr;
    QWidget* m_empty = nullptr;
};

} // namespace Quillmere::Tasks::App::Views
