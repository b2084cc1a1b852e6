#pragma once

#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarDropZone.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarOrderChange.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoEntry.h"

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QBoxLayout;
class QDropEvent;
class QSpacerItem;
class QMimeData;
class QScrollArea;

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}


namespace Quillmere::Tasks::App::Views::DragDrop {

// Reorders the sidebar's areas and projects by dragging them: an area among the areas, a project before
// or after another project or area row, or into an area. While a reorder drag runs the sidebar's column
// takes the drag events; the hovered row is found among the row bounds captured at drag start
// (corrected by how far the sidebar has scrolled since), its zone decides before, inside or after, and a
// 2-pixel line shows where the row would land (an area taking a project is highlighted instead). The
// rows from there on move down to open a gap as tall as the dragged row with the rows shown under it;
// the captured bounds stay as they were, so the moving rows never change the hit under the pointer.
// The drop records one undo entry at once (on the UI thread) and posts the write, planned again against
// the store as it is then, to the store writer, whose job fills the entry's inverse; when that job finds
// nothing to change, the entry is taken off the undo stack again if it is still on top. After the
// sidebar's next fill (and after an undo or redo of such a move) the moved row gets focus.
// UI thread only, but for the writer job.
class SidebarReorder : public QObject {
    Q_OBJECT

public:
    using EntryPtr = std::shared_ptr<Sync::Client::History::UndoEntry>;

    // The package's format; data and dynamic property both hold the drag id.
    static QString Format();
    // "project:" or "area:" keys are entity keys; only their rows start a reorder.
    static bool IsEntityKey(const QString& key);
    // The zone of a pointer y within a row of the given height: the top and bottom 6 pixels mean before
    // and after, an area row's middle means inside, a project row's halves before and after.
    static Sync::Client::Commands::SidebarDropZone Zone(const QString& key, double y, double height);
    // Whether the package is a sidebar reorder (has the property, whatever its value).
    static bool IsDrag(const QMimeData* package);

    // A missing store, writer or undo log fails with OpenData::NotOpen.
    SidebarReorder(Sidebar* sidebar, std::shared_ptr<Sync::Client::LocalStore> store,
                   std::shared_ptr<Sync::Client::StoreWriter> writer,
                   std::shared_ptr<Sync::Client::History::UndoLog> undo, QObject* parent = nullptr);
    ~SidebarReorder() override;

    const QString& DragId() const { return m_dragId; }
    // The list view whose open card closes when a reorder starts (may be none).
    void SetListView(TodoListView* view) { m_view = view; }

    // Makes the entity rows among the items drag sources; then focuses a row a move left pending.
    void Bind(const QList<SidebarItem*>& items);
    void Detach();
    // Ends following undo and redo.
    void Stop();

    // The start of a reorder of the item: the package, or none (not an entity row).
    std::unique_ptr<QMimeData> Starting(SidebarItem* item);
    // A position of the drag over the sidebar, in the coordinates of the sidebar's scroll viewport;
    // answers whether a move is planned there. dropping: the drop, which commits the move.
    bool Route(const QPoint& point, const QMimeData* package, bool dropping);
    // The pointer left the sidebar: the line goes when the point is outside the sidebar.
    void Leave(const QPoint& point);
    // The end of the drag, with QDrag::exec's result.
    void Completed(Qt::DropAction result);
    // Records the move of the dragged row onto the target row as one undo entry and posts its write;
    // the entry, or none when the command layer plans no change now.
    EntryPtr Commit(const QString& draggedKey, const QString& targetKey, Sync::Client::Commands::SidebarDropZone zone,
                    const QSet<QString>& collapsedAreas);

    // The key being dragged (none when idle), the row to focus after the next fill.
    const std::optional<QString>& DraggedKey() const { return m_dragged; }
    const std::optional<QString>& FocusKey() const { return m_focusKey; }
    // The insertion line (hidden unless a move is planned before or after a row).
    QFrame* Line() const { return m_line; }
    // The area row shown as taking the dragged project, or none.
    SidebarItem* Highlighted() const { return m_highlighted; }
    // The row the gap opens at (above it for Before, below it otherwise), none while no gap is open,
    // and the gap's height.
    SidebarItem* PreviewRow() const { return m_previewRow; }
    int PreviewHeight() const { return m_previewHeight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Target {
        QPointer<SidebarItem> Item;
        QRect Bounds;
    };

    void Run(SidebarItem* item);
    void BeginSurface();
    void EndSurface();
    int ScrollOffset() const;
    void Feedback(SidebarItem* item, Sync::Client::Commands::SidebarDropZone zone,
                  const std::optional<Sync::Client::Commands::SidebarOrderChange>& change);
    void ClearIndicator();
    void ShowPreview(SidebarItem* row, Sync::Client::Commands::SidebarDropZone zone);
    void ClearPreview();
    void FocusAfterRefresh(const QString& key);
    std::optional<Sync::Client::Commands::SidebarOrderChange> Plan(const QString& targetKey,
                                                                   Sync::Client::Commands::SidebarDropZone zone) const;
    static QSet<QString> CollapsedAreas();

    QPointer<Sidebar> m_sidebar;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
    QPointer<TodoListView> m_view;
    QString m_dragId;
    QList<QPointer<SidebarItem>> m_items;
    std::optional<QString> m_dragged;
    std::optional<QString> m_focusKey;
    QPointer<QFrame> m_line;
    QPointer<SidebarItem> m_highlighted;
    // The open gap: a fixed spacer in the column's layout beside the row.
    QPointer<SidebarItem> m_previewRow;
    std::optional<Sync::Client::Commands::SidebarDropZone> m_previewZone;
    int m_previewHeight = 0;
    QPointer<QBoxLayout> m_gapLayout;
    QSpacerItem* m_gap = nullptr;
    QList<Target> m_targets;
    int m_startScroll = 0;
    int m_lastHit = -1;
    bool m_lastAccepted = false;
    QPoint m_lastPoint;
    QRect m_lastBounds;
    std::optional<Sync::Client::Commands::SidebarDropZone> m_lastZone;
    QPointer<SidebarItem> m_pressed;
    QPoint m_pressPoint;
    std::uint64_t m_replayingToken = 0;
    bool m_replayingSubscribed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Quillmere::Tasks::App::Views::DragDrop
