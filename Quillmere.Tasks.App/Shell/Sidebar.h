#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/Sidebar.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarEntry.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/StoreChanges.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QScrollArea;
class QVBoxLayout;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App::Views {
class TodoListView;
}
namespace Quillmere::Tasks::App::Views::DragDrop {
class SidebarDrop;
class SidebarReorder;
} // namespace Quillmere::Tasks::App::Views::DragDrop

namespace Quillmere::Tasks::App {

class SidebarItem;

namespace Controls {
class SyncFooterIndicator;
}

// The column of lists at the left of the shell page: FixedEntryCount fixed entries (the seven built-in
// lists with three separators among them), then one row per project without area, per area (followed
// by its projects while it is expanded) and per person. All rows are real widgets (self-painting, so
// even a thousand stay cheap); the rows of a collapsed area are kept out of the list, not destroyed.
//
// Fill brings badges and rows up to date from the store: when the sidebar structure is unchanged it
// only renews progress marks, help texts and area icons in place ("Sidebar.ItemsRetained"); otherwise
// it replaces every row. Which areas are collapsed lives in the setting "collapsed_areas", saved at
// every change. After every settled store write the sidebar asks for a rebuild (RebuildRequested),
// queued onto the UI thread. UI thread only, but for the writer's Settled handler.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    // The seven built-in lists and the separators after Inbox, after Someday and after Trash.
    static constexpr int FixedEntryCount = 10;
    static constexpr char16_t AreaGlyph = 0xE8B7;

    // The store and its writer (AppData's when none is given; no open store: OpenData::NotOpen); the
    // time provider gives today's date for the badges. Subscribes to the writer's Settled.
    Sidebar(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
            std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent = nullptr);
    ~Sidebar() override;

    // Badges, then rows: in place when the structure is unchanged, else all rows replaced. Nothing when the
    // store saw only writes of to-do texts since the last Fill on the same day (they change no badge,
    // progress or row); the last structure again when none of its projects, areas and people was written.
    void Fill();
    // The same over a given structure instead of the store's (the badges still come from the store).
    void FillWith(const Sync::Client::Sidebar& structure);

    // The first item (fixed or row, shown or held out of a collapsed area) whose key equals the key.
    SidebarItem* ItemOf(const QString& key) const;
    // The fixed items, then every row item of the last fill, shown or not.
    QList<SidebarItem*> AllItems() const;
    // The items keyboard region navigation may focus: the shown, enabled fixed items, then the rows
    // that are in the list (not inside a collapsed area), shown and enabled.
    QList<SidebarItem*> VisibleSidebarItems() const;
    // The list's entries in order: fixed items, separators, then the shown rows.
    const QList<QWidget*>& Entries() const { return m_entries; }
    // The row items of the last fill in row order, including those of collapsed areas.
    const QList<SidebarItem*>& RowItems() const { return m_rows; }
    SidebarItem* InboxItem() const { return m_inbox; }
    // The sync indicator at the foot of the list.
    Controls::SyncFooterIndicator* SyncFooter() const { return m_syncFooter; }
    SidebarItem* TodayItem() const { return m_today; }
    // The last structure laid out, none before the first fill.
    const std::optional<Sync::Client::Sidebar>& LastStructure() const { return m_last; }

    // The selected item (none at first). Selecting another item raises SelectionChanged.
    SidebarItem* SelectedItem() const { return m_selected; }
    void SetSelectedItem(SidebarItem* item);

    // The keyboard's moves through the list.
    enum class Step { Previous, Next, First, Last };
    // Moves keyboard focus and the selection (which shows its list) from the item to the one before or
    // after it among VisibleSidebarItems, or to the first or the last: separators and the rows of collapsed
    // areas are no items, so they are passed over. Nothing at an edge, or for an item that is not in the
    // list.
    void Move(SidebarItem* from, Step step);
    // Asks the item for its menu as the menu key does (the list menu of a project or an area row).
    static void RequestMenu(SidebarItem* item);
    // Scrolls the list until the item's row is in sight, with the list's own margin at an edge: for a
    // project held out of a collapsed area, the area's row. While the list is hidden (the pane closed),
    // once it shows again. Nothing for null or an item that has no row in the list.
    void Reveal(SidebarItem* item);

    // Marks the area of a project key expanded in the settings (the next fill lays it out so).
    void ExpandProjectArea(const QString& key);
    // One focus-trace line: the phase and the focused widget's objectName and class.
    void RecordFocusPhase(const QString& phase);
    // Drag and drop on the rows: to-dos of the list view and the new-to-do button dropped on them,
    // areas and projects reordered (recorded in the list view's undo log). select opens a list by its
    // key. Bound anew to the rows after every fill.
    void AttachDrag(Views::TodoListView* view, std::function<void(const QString&)> select);
    Views::DragDrop::SidebarDrop* Drops() const { return m_drop; }
    Views::DragDrop::SidebarReorder* Reorder() const { return m_reorder; }
    QScrollArea* ScrollArea() const { return m_scroll; }

    // Stops asking for rebuilds; a rebuild already queued does nothing. Idempotent.
    void Stop();
    bool IsStopped() const { return m_stopped->load(); }

    // The badge of an item: its value, hidden at 0; the help text is the count, "" at 0.
    static void SetBadge(SidebarItem* item, long long count);
    // Stores the expansion of an area item in "collapsed_areas" and saves the settings; nothing for a
    // null item or one that is not an area.
    static void RememberExpansion(SidebarItem* item, bool expanded);

Q_SIGNALS:
    void SelectionChanged(Quillmere::Tasks::App::SidebarItem* item);
    // A row was clicked or activated with the keyboard (also when it is selected already).
    void ItemInvoked(Quillmere::Tasks::App::SidebarItem* item);
    // A project or area row asks for its list menu at the global position: the pointer for a right
    // click, the row's bottom-left corner for the menu key.
    void ItemContextMenuRequested(Quillmere::Tasks::App::SidebarItem* item, const QPoint& globalPosition);
    // The store settled after a change; queued onto the UI thread, never after Stop.
    void RebuildRequested();

protected:
    // The list owns its keys: on a row, Up, Down, Home and End move (Move), and Shift+F10 and the menu key
    // open the row's menu (RequestMenu); the scroll area never gets them. A row that takes focus from the
    // keyboard is scrolled into sight.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SidebarItem* AddFixedItem(const QString& listKey);
    void AddSeparator();
    void InsertEntry(int index, QWidget* entry);
    void RemoveEntry(QWidget* entry);
    bool TryRefreshItems(const Sync::Client::Sidebar& structure);
    void RefreshAreaIcons(const QList<Sync::Client::AreaRow>& areas);
    void AddRows(const Sync::Client::Sidebar& structure, const QSet<QString>& collapsed);
    SidebarItem* AreaItem(const Sync::Client::SidebarEntry& row, const QSet<QString>& collapsed);
    SidebarItem* ProjectItem(const Sync::Client::SidebarEntry& row, std::pair<std::int32_t, std::int32_t> progress);
    void PrepareRows();
    void OnExpansionChanged(SidebarItem* item);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    Sync::Client::StoreEvent<>::Token m_settledToken = 0;

    QScrollArea* m_scroll = nullptr;
    Controls::SyncFooterIndicator* m_syncFooter = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_entries;
    QList<SidebarItem*> m_fixed;
    QList<SidebarItem*> m_rows;
    SidebarItem* m_inbox = nullptr;
    SidebarItem* m_today = nullptr;
    SidebarItem* m_selected = nullptr;
    // The item Reveal was asked for while the list was hidden.
    std::optional<QString> m_revealWhenShown; // the key of the row to bring in sight once the list shows
    std::optional<Sync::Client::Sidebar> m_last;
    // Where the store and the day stood at the last Fill (none after a FillWith of another structure).
    std::shared_ptr<StoreChanges> m_changes;
    std::optional<std::pair<StoreChanges::Mark, Foundation::Date>> m_filledAt;
    Views::DragDrop::SidebarReorder* m_reorder = nullptr;
    Views::DragDrop::SidebarDrop* m_drop = nullptr;
};

} // namespace Quillmere::Tasks::App
