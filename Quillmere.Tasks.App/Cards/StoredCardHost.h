#pragma once

#include "Quillmere.Tasks.App/Cards/TodoCardHost.h"

#include <functional>
#include <memory>

namespace Quillmere::Tasks::App {
class RowClipboard;
class RowCommands;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}
namespace Quillmere::Tasks::Sync::Client::History {
class UndoLog;
}

namespace Quillmere::Tasks::App::Views {

class ListWindows;
class TodoListView;

// What the open card of a stored to-do of one list edits through: title, notes and checklist items with
// the list's row commands, structural checklist edits (paste, split, move) with a row clipboard of its
// own, fields with the list's picker windows, reads from the view's store. Every write is undoable.
// UI thread only.
class StoredCardHost : public ITodoCardHost {
public:
    // Missing view, commands or undo log fail with ArgumentNullException; windows may be none (no
    // pickers open).
    StoredCardHost(TodoListView* view, RowCommands* commands, ListWindows* windows,
                   std::shared_ptr<Sync::Client::History::UndoLog> undo);
    ~StoredCardHost() override;
    StoredCardHost(const StoredCardHost&) = delete;
    StoredCardHost& operator=(const StoredCardHost&) = delete;

    // The host the card session attaches to a stored row's card.
    ITodoCardHost* Host() { return this; }

    std::optional<QString> Notes(TodoItem* item) const override;
    void SetNotes(TodoItem* item, const QString& notes) override;
    void SetTitle(TodoItem* item, const QString& title) override;
    QStringList TagTitles(TodoItem* item) const override;

    // When, Deadline, Tags and Person open that picker for the item alone and answer its popup (none
    // when it did not open); any other value opens the repeat editor, a dialog of its own: none.
    Controls::PopupHost* OpenProperty(TodoItem* item, CardProperty property, QWidget* anchor) override;
    // When and Deadline through the row commands, Person through the list's pickers (its own undo step).
    void ClearProperty(TodoItem* item, CardProperty property) override;
    void Collapse(TodoItem* item) override;

    QList<Sync::Client::ChecklistRow> Checklist(TodoItem* item) const override;
    QString AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId) override;
    void RenameChecklistItem(TodoItem* item, const QString& id, const QString& title) override;
    void CheckChecklistItem(TodoItem* item, const QString& id, bool checked) override;
    void DeleteChecklistItem(TodoItem* item, const QString& id) override;
    QFuture<bool> MoveChecklistItem(TodoItem* item, const QString& id, const QString& text, bool down) override;
    QFuture<Sync::Client::Commands::ChecklistSplitResult>
    SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text, qsizetype selectionStart,
                   qsizetype selectionLength, Sync::Client::Commands::ChecklistSplitKey key,
                   const std::optional<QString>& afterId) override;
    QString PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                           const std::optional<QString>& afterId,
                           const QList<Sync::Client::Commands::NewChecklistItem>& lines) override;
    ChecklistPasteToken CurrentPasteToken() const override;
    bool CanReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) const override;
    bool ReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) override;

private:
    std::function<void(Sync::Client::LocalStore&)> ExpandedEditJob(TodoItem* item) const;

    TodoListView* m_view = nullptr;
    RowCommands* m_commands = nullptr;
    ListWindows* m_windows = nullptr;
    std::unique_ptr<RowClipboard> m_clipboard;
};

} // namespace Quillmere::Tasks::App::Views
