/*
 * Gives a card access to the stored to-do items, mostly by forwarding. Notes and checklist rows
 * are read from the view's store, simple edits go to RowCommands and property pickers to
 * ListWindows. Moving, splitting and pasting checklist lines goes to a RowClipboard created here
 * on the undo log, together with the expanded edit job that the view's rows supply for the item.
 */
#include "Quillmere.Tasks.App/Cards/StoredCardHost.h"

#include "Quillmere.Tasks.App/Lists/RowClipboard.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QPointer>

namespace Quillmere::Tasks::App::Views {

namespace {

// Turns a null item into an ArgumentNullException before the caller reads its id or puts it in the
// list for a picker.
void Require(const TodoItem* item)
{
    if (!item)
        throw Foundation::ArgumentNullException(QStringLiteral("item"));
}

} // namespace

// The view, the commands and the undo log are required. The windows may be null: OpenProperty then
// returns no popup and ClearProperty leaves the person as it is.
StoredCardHost::StoredCardHost(TodoListView* view, RowCommands* commands, ListWindows* windows,
                               std::shared_ptr<Sync::Client::History::UndoLog> undo)
    : m_view(view), m_commands(commands), m_windows(windows)
{
    if (!m_view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
    if (!m_commands)
        throw Foundation::ArgumentNullException(QStringLiteral("commands"));
    if (!undo)
        throw Foundation::ArgumentNullException(QStringLiteral("undo"));
    // The callback is kept by the clipboard and may fire after the view has been destroyed; the
    // guarded pointer is then null and the message is dropped.
    const QPointer<TodoListView> guarded(view);
    m_clipboard = std::make_unique<RowClipboard>(std::move(undo), [guarded](const QString& title, const QString& message) {
        if (guarded)
            UiActionFailure::OnInfoBar(guarded->FailureBar())(title, message);
    });
}

StoredCardHost::~StoredCardHost() = default;

// Without a job for the item the result is an empty function, not an error. The checklist methods
// below pass it on unchecked, so the clipboard has to expect an empty one.
std::function<void(Sync::Client::LocalStore&)> StoredCardHost::ExpandedEditJob(TodoItem* item) const
{
    const auto job = m_view->Rows().ObserveExpandedEdit(item);
    return job ? *job : std::function<void(Sync::Client::LocalStore&)>();
}

std::optional<QString> StoredCardHost::Notes(TodoItem* item) const
{
    Require(item);
    const auto row = m_view->Store()->TodoById(item->Id());
    // A missing row and a row without notes look the same to the caller: both give an empty
    // string, and the optional always holds a value.
    return row && row->Notes ? *row->Notes : QString();
}

void StoredCardHost::SetNotes(TodoItem* item, const QString& notes)
{
    m_commands->SetNotes(item, notes);
}

void StoredCardHost::SetTitle(TodoItem* item, const QString& title)
{
    m_commands->SetTitle(item, title);
}

QStringList StoredCardHost::TagTitles(TodoItem* item) const
{
    return m_commands->TagTitles(item);
}

// Returns a popup only for the four pickers handled by name, and only when the picker reports that
// it opened. The null cases are therefore no windows, a picker that did not open, and the repeat
// editor.
Controls::PopupHost* StoredCardHost::OpenProperty(TodoItem* item, CardProperty property, QWidget* anchor)
{
    Require(item);
    if (!m_windows)
        return nullptr;
    const QList<TodoItem*> items{item};
    bool opened = false;
    switch (property) {
    case CardProperty::When:
        opened = m_windows->When(items, anchor);
        break;
    case CardProperty::Deadline:
        opened = m_windows->Deadline(items, anchor);
        break;
    case CardProperty::Tags:
        opened = m_windows->Tags(items, anchor);
        break;
    case CardProperty::Person:
        opened = m_windows->Person(items, anchor);
        break;
    default:
        // the repeat editor is a dialog of its own: no popup for the card to follow
        m_windows->Repeat(items, anchor);
        return nullptr;
    }
    // the picker's popup, so that the card relabels its button while it is open and takes the focus
    // back when it closes
    return opened ? m_windows->OpenPopup() : nullptr;
}

// An empty optional clears a date. The person is cleared through the windows, not the commands,
// and needs them to be present. Other properties, tags among them, are left unchanged.
void StoredCardHost::ClearProperty(TodoItem* item, CardProperty property)
{
    Require(item);
    if (property == CardProperty::When)
        m_commands->SetWhen(item, std::nullopt);
    else if (property == CardProperty::Deadline)
        m_commands->SetDeadline(item, std::nullopt);
    else if (property == CardProperty::Person && m_windows)
        m_windows->ClearPerson(item);
}

void StoredCardHost::Collapse(TodoItem* item)
{
    m_view->Collapse(item);
}

QList<Sync::Client::ChecklistRow> StoredCardHost::Checklist(TodoItem* item) const
{
    Require(item);
    return m_view->Store()->Checklist(item->Id());
}

QString StoredCardHost::AddChecklistItem(TodoItem* item, const QString& title, const std::optional<QString>& afterId)
{
    return m_commands->AddChecklistItem(item, title, afterId);
}

void StoredCardHost::RenameChecklistItem(TodoItem* item, const QString& id, const QString& title)
{
    m_commands->RenameChecklistItem(item, id, title);
}

void StoredCardHost::CheckChecklistItem(TodoItem* item, const QString& id, bool checked)
{
    m_commands->CheckChecklistItem(item, id, checked);
}

void StoredCardHost::DeleteChecklistItem(TodoItem* item, const QString& id)
{
    m_commands->DeleteChecklistItem(item, id);
}

// The edit job is fetched at the moment of the call and travels with the line's text, so both
// describe the same state. The future comes from the clipboard as it is.
QFuture<bool> StoredCardHost::MoveChecklistItem(TodoItem* item, const QString& id, const QString& text, bool down)
{
    Require(item);
    return m_clipboard->MoveChecklistItem(item, id, text, down, ExpandedEditJob(item));
}

// An itemId or afterId without a value is handed on as such; the item is the only argument checked
// here.
QFuture<Sync::Client::Commands::ChecklistSplitResult>
StoredCardHost::SplitChecklist(TodoItem* item, const std::optional<QString>& itemId, const QString& text,
                               qsizetype selectionStart, qsizetype selectionLength,
                               Sync::Client::Commands::ChecklistSplitKey key, const std::optional<QString>& afterId)
{
    Require(item);
    return m_clipboard->SplitChecklist(item, itemId, text, selectionStart, selectionLength, key, afterId,
                                       ExpandedEditJob(item));
}

// The command layer and the clipboard use different line types, so title and checked state are
// copied one to one and in order. An empty list is not filtered out and reaches the clipboard as
// an empty list.
QString StoredCardHost::PasteChecklist(TodoItem* item, const std::optional<QString>& existingId,
                                       const std::optional<QString>& afterId,
                                       const QList<Sync::Client::Commands::NewChecklistItem>& lines)
{
    Require(item);
    QList<Core::ClipboardChecklistLine> converted;
    converted.reserve(lines.size());
    for (const auto& line : lines)
        converted.append({line.Title, line.Checked});
    return m_clipboard->PasteChecklist(item, existingId, afterId, converted, ExpandedEditJob(item));
}

// The token to hand back to the two replay methods below, which use it to name the paste they
// mean.
ChecklistPasteToken StoredCardHost::CurrentPasteToken() const
{
    return m_clipboard->PasteOwner();
}

// An empty token answers false without asking the clipboard. The redo flag selects the direction:
// true to redo the paste, false to undo it.
bool StoredCardHost::CanReplayChecklistPaste(const ChecklistPasteToken& token, bool redo) const
{
    return token && m_clipboard->CanReplayChecklist(token, redo);
}

// Applies the same token test as CanReplayChecklistPaste but does not call it, so the clipboard's
// own result decides whether the replay took place.
bool StoredCardHost::ReplayChecklistPaste(const ChecklistPasteToken& token, bool redo)
{
    return token && m_clipboard->ReplayChecklist(token, redo);
}

} // namespace Quillmere::Tasks::App::Views
