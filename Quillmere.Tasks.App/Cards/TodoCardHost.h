#pragma once

#include "Quillmere.Tasks.Sync.Client/ChecklistRow.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitKey.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitResult.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewChecklistItem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace Quillmere::Tasks::App {
class TodoItem;
}
namespace Quillmere::Tasks::App::Controls {
class PopupHost;
}

namespace Quillmere::Tasks::App::Views {

// The field code the card passes to its host when a field button is used or a field is cleared.
// A stored host treats any value it does not know as Repeat.
enum class CardProperty { When = 0, Deadline = 1, Repeat = 2, Tags = 3, Person = 4 };

// The marker of one replayable checklist paste (or move of a draft's line): an opaque object the host
// hands out and later recognises by identity. A stored host puts the same pointer into its undo entry
// (the entry's replay owner), so it converts to Sync::Client::History::UndoOwner.
using ChecklistPasteToken = std::shared_ptr<const void>;

// What an open to-do card edits through. The list view attaches one to the row model while the row's
// card is open (TodoItem::CardHost); the card and its checklist never write to the store themselves.
// Two hosts exist: the stored host of a list (writes through the list's row commands, row clipboard,
// undo log and store writer; every write is undoable) and the draft of a new to-do (keeps everything in
// memory until the list stores the draft).
//
// Every operation takes the card's row model; a host may refuse an item that is not its own. UI thread
// only. Operations may throw (a planner error, the store not open, a stopped writer); the card catches
// at its slots. The futures of MoveChecklistItem and SplitChecklist may also finish with an exception;
// they finish on any thread, the card continues on its own thread.
class ITodoCardHost {
public:
    virtual ~ITodoCardHost() = default;

    // ---- title, notes, tags ----

    // Stored: the notes of the item's last store row (empty when it has none); draft: the draft's
    // notes. None when the host has nothing for the item.
    virtual std::optional<QString> Notes(TodoItem* item) const = 0;
    // Stored: RowCommands::SetNotes (writes only a change against the stored notes); draft: replaces
    // the draft's notes.
    virtual void SetNotes(TodoItem* item, const QString& notes) = 0;
    // Stored: RowCommands::SetTitle (an empty title or one equal to the item's title writes nothing;
    // sets TodoItem::Title); draft: keeps the title on the draft and sets TodoItem::Title.
    virtual void SetTitle(TodoItem* item, const QString& title) = 0;
    // The titles of the to-do's tags in tag-tree order (stored: the row commands; draft: the tags
    // chosen for the draft).
    virtual QStringList TagTitles(TodoItem* item) const = 0;

    // ---- fields ----

    // Opens the field's picker anchored at the button and answers its popup, or none when nothing
    // opened as a popup (the repeat editor of a stored to-do is a window of its own; a draft has no
    // repeat). The card follows the popup's closed signal; the popup belongs to the host.
    virtual Controls::PopupHost* OpenProperty(TodoItem* item, CardProperty property, QWidget* anchor) = 0;
    // Clears When, Deadline or Person (stored: through the row commands; draft: the draft's choice).
    // Other properties are ignored.
    virtual void ClearProperty(TodoItem* item, CardProperty property) = 0;
    // Asks the owning list view to close the item's card (reason Keyboard).
    virtual void Collapse(TodoItem* item) = 0;

    // ---- checklist ----

    // The to-do's checklist items in display order (rank, then id). Stored: the store's checklist;
    // draft: a copy of the in-memory list.
    virtual QList<Sync::Client::ChecklistRow> Checklist(TodoItem* item) const = 0;
    // Adds an unchecked item after afterId (before the first item without one); the new id is
    // answered at once, the write may follow later.
    virtual QString AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId) = 0;
    virtual void RenameChecklistItem(TodoItem* item, const QString& id, const QString& title) = 0;
    virtual void CheckChecklistItem(TodoItem* item, const QString& id, bool checked) = 0;
    virtual void DeleteChecklistItem(TodoItem* item, const QString& id) = 0;

    // Swaps the item with its neighbour below (down) or above and writes its new place and the given
    // title as one undoable step; finishes with whether it moved (nothing written when it did not). A
    // draft remembers the move as a replayable step under a new paste token.
    virtual QFuture<bool> MoveChecklistItem(TodoItem* item, const QString& id, const QString& text, bool down) = 0;

    // Plans a line edit (Enter, Backspace at the start, Delete at the end) over the current items and
    // writes it as one undoable step; itemId none: the line is a draft after afterId whose text is first
    // stored as an item. Finishes with the plan (its rows are the checklist after the edit). A draft
    // with changes remembers a replayable step under a new paste token.
    virtual QFuture<Sync::Client::Commands::ChecklistSplitResult>
    SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text, qsizetype selectionStart,
                   qsizetype selectionLength, Sync::Client::Commands::ChecklistSplitKey key,
                   const std::optional<QString>& afterId) = 0;

    // Writes pasted lines: the first into existingId (title and checked) or, without one, as a new item
    // after afterId; every further line as a new item after the previous one; one undoable step under a
    // new paste token. Answers the first line's item id (existingId, else a new id chosen at once).
    virtual QString PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                                   const std::optional<QString>& afterId,
                                   const QList<Sync::Client::Commands::NewChecklistItem>& lines) = 0;

    // The token of the last replayable checklist step (none before the first).
    virtual ChecklistPasteToken CurrentPasteToken() const = 0;
    // Whether the step with that token is the one an undo (or redo) would replay now (and, for a
    // draft, whether its list still equals the step's after (or before) list).
    virtual bool CanReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) const = 0;
    // Replays that step (undo, or redo); whether it replayed.
    virtual bool ReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) = 0;
};

} // namespace Quillmere::Tasks::App::Views
