#pragma once

#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.Core/ClipboardText.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitKey.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitResult.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoBatch.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoEntry.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App {

class TodoItem;

// Rows to clipboard text and back, and the structural edits of a stored to-do's checklist that the card's
// checklist editor makes: pasting lines, splitting and joining lines, moving an item up or down. It also
// lets the editor undo or redo its own last paste in step with the text box's undo (PasteOwner).
//
// Every checklist entry made here selects its to-do and is one local action. Public operations run on the
// UI thread; the checklist is read for planning and written on the store writer thread.
class RowClipboard {
public:
    using EntryPtr = std::shared_ptr<Sync::Client::History::UndoEntry>;
    // The token of one checklist paste, compared by identity.
    using Owner = std::shared_ptr<const void>;
    // Writer-thread work after a write, with the store.
    using StoreJob = std::function<void(Sync::Client::LocalStore&)>;

    // A missing undo log fails with ArgumentNullException ("undo"). A failed move or split is logged
    // and shown through show (when given) besides failing its future.
    explicit RowClipboard(std::shared_ptr<Sync::Client::History::UndoLog> undo, UiActionFailure::Show show = {});
    ~RowClipboard();
    RowClipboard(const RowClipboard&) = delete;
    RowClipboard& operator=(const RowClipboard&) = delete;

    // The Markdown task text of the items in order: title, done (a canceled to-do copies as open),
    // notes and checklist. Reads the checklists through the store's read connection.
    QString CopyMarkdown(const QList<TodoItem*>& items) const;

    // Writes all the planned to-dos with their checklists as one local action and one undo entry
    // selecting them; the entry, or none when there is nothing to write.
    EntryPtr PasteTasks(const QList<Sync::Client::Commands::NewTodoBatch>& batches);

    // Pastes lines into the to-do's checklist as one undo entry: the first line replaces the item being
    // edited (existingId), the others follow it; without one they all go after afterId (none: the top).
    // Gives the id of the first pasted item (no lines: existingId or an empty text, nothing written). A
    // line without a box keeps the edited item's check; new items without a box are open. A null item
    // fails with ArgumentNullException ("item").
    QString PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                           const std::optional<QString>& afterId,
                           const QList<Core::ClipboardChecklistLine>& lines, StoreJob afterJob = {});
    // The token of the latest paste that wrote; none before the first.
    const Owner& PasteOwner() const { return m_pasteOwner; }
    // The top entry of the undo (redo false) or redo stack was made by the paste with this very token.
    bool CanReplayChecklist(const Owner& owner, bool redo) const;
    // Undoes (redo false) or redoes that paste when CanReplayChecklist holds; true when it replayed.
    bool ReplayChecklist(const Owner& owner, bool redo);

    // Moves the checklist item one place down or up, saving its text with the move. The future gives
    // whether it moved (false at the edge, leaving no undo entry); it finishes on the UI thread and fails
    // with the planner's or the store's error. A null item fails with ArgumentNullException ("item").
    QFuture<bool> MoveChecklistItem(TodoItem* item, const QString& checklistItemId, const QString& text, bool down,
                                    StoreJob afterJob = {});
    // Applies Enter, Backspace or Delete to a line (itemId none: the drafted line after afterItemId). The
    // future gives the plan the editor shows next; an edit that wrote nothing leaves no undo entry. It
    // finishes on the UI thread and fails with the planner's error (the entry then stays, empty). A null
    // item fails with ArgumentNullException ("item").
    QFuture<Sync::Client::Commands::ChecklistSplitResult>
    SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text, qsizetype selectionStart,
                   qsizetype selectionLength, Sync::Client::Commands::ChecklistSplitKey key,
                   const std::optional<QString>& afterItemId, StoreJob afterJob = {});

private:
    std::shared_ptr<Sync::Client::History::UndoLog> m_undo;
    UiActionFailure::Show m_show;
    Owner m_pasteOwner;
    // Writer jobs hand their outcome to the UI thread through the channel; once this object is gone the
    // channel drops them (their futures end cancelled).
    struct UiChannel;
    std::shared_ptr<UiChannel> m_channel;
    std::unique_ptr<QObject> m_context;
};

} // namespace Quillmere::Tasks::App
