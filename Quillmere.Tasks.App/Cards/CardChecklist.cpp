#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QCheckBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::ChecklistRow;
using Sync::Client::Commands::ChecklistSplitKey;
using Sync::Client::Commands::ChecklistSplitResult;
using Sync::Client::Commands::NewChecklistItem;

// The panel is the QObject parent and so deletes the checklist with itself. Section, add button
// and the three callbacks may be empty, as each is tested before use; an empty logger falls back
// to the app's "Card" log.
CardChecklist::CardChecklist(QWidget* linesPanel, QWidget* section, QWidget* addButton, CurrentTodo currentTodo,
                             std::function<void()> focusNotes, std::function<bool()> retentionHolds,
                             Logging::Logger logger)
    : QObject(linesPanel), m_panel(linesPanel), m_section(section), m_addButton(addButton),
      m_currentTodo(std::move(currentTodo)), m_focusNotes(std::move(focusNotes)),
      m_retentionHolds(std::move(retentionHolds)),
      m_logger(logger ? std::move(logger) : Logging::AppLog::For(QStringLiteral("Card")))
{
    m_layout = qobject_cast<QVBoxLayout*>(linesPanel->layout());
    if (!m_layout) {
        m_layout = new QVBoxLayout(linesPanel);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
}

// ---- lines ----

QList<ChecklistItemRow*> CardChecklist::Rows() const
{
    // The list is a snapshot, so callers may insert or remove rows while walking it. Other methods
    // take m_layout->count() as the number of rows, so the layout should hold nothing else.
    QList<ChecklistItemRow*> rows;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* row = qobject_cast<ChecklistItemRow*>(m_layout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

int CardChecklist::IndexOf(const ChecklistItemRow* row) const
{
    return static_cast<int>(Rows().indexOf(const_cast<ChecklistItemRow*>(row)));
}

bool CardChecklist::Contains(const ChecklistItemRow* row) const
{
    return row && IndexOf(row) >= 0;
}

void CardChecklist::Insert(ChecklistItemRow* row, int index)
{
    // Taking the row out first lets this serve as a move too, and the index then counts the
    // remaining rows: A moved to 2 in A, B, C gives B, C, A.
    m_layout->removeWidget(row);
    m_layout->insertWidget(qBound(0, index, m_layout->count()), row);
    row->show();
}

std::optional<QString> CardChecklist::AfterId(const ChecklistItemRow* row) const
{
    const QList<ChecklistItemRow*> rows = Rows();
    // Drafts above are skipped, because they have no id to name to the host. For a stored line, a
    // draft and then this row, the result is the stored line's id; none means no stored line
    // stands above.
    for (qsizetype i = rows.indexOf(const_cast<ChecklistItemRow*>(row)) - 1; i >= 0; --i)
        if (rows[i]->Id())
            return rows[i]->Id();
    return std::nullopt;
}

std::optional<CardChecklist::Target> CardChecklist::Current(bool forWrite) const
{
    TodoItem* todo = m_currentTodo ? m_currentTodo() : nullptr;
    if (!todo || !todo->CardHost())
        return std::nullopt;
    // Only callers that ask for writing are stopped by DropEdits(); Reload and ReplayPaste pass
    // false and go on.
    if (forWrite && todo->DropEdits())
        return std::nullopt;
    return Target{todo, todo->CardHost()};
}

// Creates and wires a row but does not place it: the caller has to Insert it, or Rows will not
// find it.
ChecklistItemRow* CardChecklist::NewRow()
{
    auto* row = new ChecklistItemRow(m_panel);
    connect(row, &ChecklistItemRow::Toggled, this, &CardChecklist::OnToggled);
    connect(row, &ChecklistItemRow::TitleLeft, this, &CardChecklist::OnLeft);
    connect(row, &ChecklistItemRow::KeyPressed, this, &CardChecklist::OnKey);
    connect(row, &ChecklistItemRow::LinesPasted, this, &CardChecklist::OnLinesPasted);
    // the paste history: typing outside a replay forgets what could be redone
    connect(row->TitleBox(), &QLineEdit::textEdited, this, [this] {
        // The box's own undo() and redo() emit textEdited too, so without the flag a replay would
        // empty the redo stack it is working with.
        if (!m_replaying)
            m_redo.clear();
    });
    QPointer<ChecklistItemRow> guard(row);
    row->SetHistoryHandler([this, guard](QKeyEvent* event) { return guard && OnHistoryKey(guard, event); });
    return row;
}

// A draft is a row without an id, on screen only until a commit, split or paste stores it. A null
// or no longer listed predecessor puts it at the end.
ChecklistItemRow* CardChecklist::AddDraftAfter(ChecklistItemRow* after, const QString& text)
{
    ChecklistItemRow* row = NewRow();
    row->Show(std::nullopt, text, false);
    const int index = after && Contains(after) ? IndexOf(after) + 1 : m_layout->count();
    Insert(row, index);
    ShowPanel();
    row->FocusTitle(true);
    return row;
}

void CardChecklist::Remove(ChecklistItemRow* row)
{
    if (!row)
        return;
    // The signals are cut before the row is hidden, since hiding a focused title takes its focus
    // away and could otherwise commit a line that is being removed.
    row->disconnect(this);
    row->TitleBox()->disconnect(this);
    row->SetHistoryHandler({});
    if (m_keptEmpty == row)
        m_keptEmpty = nullptr;
    m_layout->removeWidget(row);
    row->hide();
    // Removal can start from one of the row's own signals, as with Backspace in an empty line, so
    // deletion waits for the event loop.
    row->deleteLater();
    ShowPanel();
}

void CardChecklist::ShowPanel()
{
    // Drafts count as well, so starting the first one already swaps the add button for the
    // section.
    const bool any = m_layout->count() > 0;
    if (m_section)
        m_section->setVisible(any);
    if (m_addButton)
        m_addButton->setVisible(!any);
}

void CardChecklist::OrderTabStops()
{
    if (!m_panel)
        return;
    // Inserting into a layout does not change the tab order, so the rows are chained anew behind
    // the nearest widget outside the panel that takes focus. The chain is a ring: arriving back at
    // the panel means there is no such widget, and the order stays as it is.
    QWidget* previous = m_panel->previousInFocusChain();
    while (previous && previous != m_panel &&
           (previous->focusPolicy() == Qt::NoFocus || m_panel->isAncestorOf(previous)))
        previous = previous->previousInFocusChain();
    if (!previous || previous == m_panel)
        return;
    // only the links out of place are moved: a reload that changed nothing costs one walk
    for (ChecklistItemRow* row : Rows()) {
        if (previous->nextInFocusChain() != row->CheckBox())
            QWidget::setTabOrder(previous, row->CheckBox());
        if (row->CheckBox()->nextInFocusChain() != row->TitleBox())
            QWidget::setTabOrder(row->CheckBox(), row->TitleBox());
        previous = row->TitleBox();
    }
}

void CardChecklist::Failed(const QString& operation, std::exception_ptr error)
{
    Logging::AppLog::UiActionFailed(m_logger, QStringLiteral("Checklist ") + operation, error);
}

// ---- card calls ----

void CardChecklist::Clear()
{
    for (ChecklistItemRow* row : Rows())
        Remove(row);
    m_keptEmpty = nullptr;
    m_undo.clear();
    m_redo.clear();
    // The flag falls even while a split or move is under way; its result then finds the row gone
    // from the layout and is not applied.
    m_busy = false;
}

void CardChecklist::Start(const QString& text)
{
    const QList<ChecklistItemRow*> rows = Rows();
    AddDraftAfter(rows.isEmpty() ? nullptr : rows.last(), text);
}

void CardChecklist::CommitEditing()
{
    // Stores the line being typed without waiting for it to lose the focus.
    for (ChecklistItemRow* row : Rows())
        if (row->TitleBox()->hasFocus())
            Commit(row, row->TitleBox()->text().trimmed());
}

std::optional<CardFieldEditor> CardChecklist::EditorFor(QWidget* element) const
{
    if (!element)
        return std::nullopt;
    for (ChecklistItemRow* row : Rows())
        if (row->TitleBox() == element)
            return CardFieldEditor(row->TitleBox());
    return std::nullopt;
}

void CardChecklist::Reload()
{
    // While a split or move runs, the host's list and the rows may be out of step, so code that
    // needs a reload must clear m_busy first.
    if ((m_retentionHolds && m_retentionHolds()) || m_busy)
        return;
    const std::optional<Target> target = Current(false);
    if (!target)
        return;
    QList<ChecklistRow> items;
    try {
        // The list is read before any row is touched, so a failure leaves the rows as they were.
        items = target->Host->Checklist(target->Todo);
    } catch (...) {
        Failed(QStringLiteral("reload"), std::current_exception());
        return;
    }
    // Matching by id lets a line keep its widget, and with it the caret and the box's undo
    // history.
    QHash<QString, ChecklistItemRow*> byId;
    for (ChecklistItemRow* row : Rows())
        if (row->Id())
            byId.insert(*row->Id(), row);
    QSet<ChecklistItemRow*> seen;
    int p = 0;
    for (const ChecklistRow& item : items) {
        ChecklistItemRow* row = byId.value(item.Id);
        // An id listed twice gets a second row instead of taking the first one's.
        if (!row || seen.contains(row))
            row = NewRow();
        row->Show(item.Id, item.Title, item.Checked);
        seen.insert(row);
        const int index = IndexOf(row);
        const int count = m_layout->count();
        if (index < 0)
            Insert(row, qMin(p, count));
        else if (index != p && !row->TitleBox()->hasFocus())
            Insert(row, qMin(p, count - 1));
        // Taken from the row's real place, which differs from p when a focused row stayed put, so
        // the next line still follows it.
        p = IndexOf(row) + 1;
    }
    // Drafts stay because the host does not know them, and a line that vanished from the list
    // stays while it has the focus.
    for (ChecklistItemRow* row : Rows())
        if (!seen.contains(row) && row->Id() && !row->TitleBox()->hasFocus())
            Remove(row);
    ShowPanel();
}

// ---- line events ----

void CardChecklist::OnLeft(ChecklistItemRow* row, const QString& text)
{
    // Enter in an empty draft moves the focus to a new one below. This one loss of focus is
    // swallowed, or Commit would remove the draft just left; the next one counts again.
    if (row && row == m_keptEmpty) {
        m_keptEmpty = nullptr;
        return;
    }
    if ((m_retentionHolds && m_retentionHolds()) || m_busy)
        return;
    Commit(row, text);
}

void CardChecklist::OnToggled(ChecklistItemRow* row, bool checked)
{
    if (!row || !row->Id())
        return;
    const std::optional<Target> target = Current(false);
    if (!target)
        return;
    try {
        target->Host->CheckChecklistItem(target->Todo, *row->Id(), checked);
    } catch (...) {
        Failed(QStringLiteral("check"), std::current_exception());
        // Reload shows the stored state again, so the box does not keep a mark the host refused.
        Reload();
    }
}

// The id and the text decide the outcome: a stored line is renamed, or deleted when the text is
// empty; a draft is added, or dropped when empty. Written follows only after the host call has
// returned, so a failed write is not recorded as stored.
void CardChecklist::Commit(ChecklistItemRow* row, const QString& text)
{
    if (m_busy || !Contains(row))
        return;
    const std::optional<Target> target = Current(true);
    if (!target)
        return;
    try {
        if (row->Id()) {
            const QString id = *row->Id();
            if (!text.isEmpty()) {
                // Text equal to the loaded or the shown title is no edit and causes no rename. If
                // it matches only the loaded one, the row takes on ShownTitle instead of writing
                // the older text back.
                if (text == row->LoadedText().trimmed() || text == row->ShownTitle()) {
                    if (text != row->ShownTitle())
                        row->Written(id, row->ShownTitle());
                    return;
                }
                target->Host->RenameChecklistItem(target->Todo, id, text);
                row->Written(id, text);
            } else {
                // The row itself stays here; a later Reload removes it once its id is no longer
                // listed and it has no focus.
                target->Host->DeleteChecklistItem(target->Todo, id);
            }
        } else if (!text.isEmpty()) {
            const QString id = target->Host->AddChecklistItem(target->Todo, text, AfterId(row));
            row->Written(id, text);
        } else {
            Remove(row);
        }
    } catch (...) {
        Failed(QStringLiteral("commit"), std::current_exception());
    }
}

void CardChecklist::LeaveEmpty(ChecklistItemRow* row)
{
    const QList<ChecklistItemRow*> rows = Rows();
    const qsizetype index = rows.indexOf(row);
    if (index < 0)
        return;
    if (row->Id()) {
        const std::optional<Target> target = Current(true);
        if (!target)
            return;
        try {
            // The host deletes first, and a failure returns with the row in place, so no line
            // disappears that is still stored.
            target->Host->DeleteChecklistItem(target->Todo, *row->Id());
        } catch (...) {
            Failed(QStringLiteral("delete"), std::current_exception());
            return;
        }
    }
    ChecklistItemRow* above = index > 0 ? rows[index - 1] : nullptr;
    Remove(row);
    if (above)
        above->FocusTitle(true);
    else if (m_focusNotes)
        m_focusNotes();
}

void CardChecklist::OnKey(ChecklistItemRow* row, ChecklistKey key)
{
    if (!row)
        return;
    if (key == ChecklistKey::MoveUp || key == ChecklistKey::MoveDown) {
        MoveRow(row, key == ChecklistKey::MoveDown);
        return;
    }
    // A line is real once it is stored or has text, and only then can it be split or merged.
    // BackspaceInEmpty is not part of that test, so it reaches LeaveEmpty for a stored line as
    // well.
    const bool real = row->Id() || !row->TitleBox()->text().trimmed().isEmpty();
    if (real &&
        (key == ChecklistKey::Enter || key == ChecklistKey::BackspaceAtStart || key == ChecklistKey::DeleteAtEnd)) {
        SplitStoredRow(row, key);
        return;
    }
    if (key == ChecklistKey::Enter) {
        if (!Current(false))
            return;
        // Set before the new draft is added, because AddDraftAfter moves the focus and so triggers
        // OnLeft for this row.
        m_keptEmpty = row;
        AddDraftAfter(row, QString());
    } else if (key == ChecklistKey::BackspaceInEmpty) {
        LeaveEmpty(row);
    }
}

// ---- split and merge ----

void CardChecklist::SplitStoredRow(ChecklistItemRow* row, ChecklistKey key)
{
    if (m_busy)
        return;
    const std::optional<Target> target = Current(true);
    if (!target)
        return;
    // Held until the callback ends, so that losing focus or a reload cannot change the lines while
    // the host works on them.
    m_busy = true;
    const ChecklistSplitKey splitKey = key == ChecklistKey::Enter              ? ChecklistSplitKey::Enter
                                       : key == ChecklistKey::BackspaceAtStart ? ChecklistSplitKey::Backspace
                                                                               : ChecklistSplitKey::Delete;
    QLineEdit* box = row->TitleBox();
    const QString text = box->text();
    // Without a selection the caret is sent with length 0; with "bc" selected in "abcd" it is
    // start 1 and length 2. The box text goes along, so unsaved typing needs no commit first.
    const qsizetype start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const qsizetype length = box->hasSelectedText() ? box->selectedText().size() : 0;
    QFuture<ChecklistSplitResult> future;
    try {
        future = target->Host->SplitChecklist(target->Todo, row->Id(), text, start, length, splitKey, AfterId(row));
    } catch (...) {
        // Cleared before Reload, which would otherwise return at once.
        m_busy = false;
        Failed(QStringLiteral("split"), std::current_exception());
        Reload();
        return;
    }
    QPointer<ChecklistItemRow> guard(row);
    QPointer<TodoItem> todo(target->Todo);
    Views::ITodoCardHost* host = target->Host;
    Futures::OnFinished(this, future, [this, guard, todo, host](QFuture<ChecklistSplitResult> done) {
        try {
            // result() rethrows an exception held by the future, so a failed split ends in the
            // catch below.
            const ChecklistSplitResult result = done.result();
            const std::optional<Target> now = Current(false);
            if (now && todo && now->Todo == todo && now->Host == host && !(m_retentionHolds && m_retentionHolds()) &&
                guard && Contains(guard) && (!result.Changes.isEmpty() || result.Draft))
                ApplySplit(guard, *now, result);
            m_busy = false;
        } catch (...) {
            m_busy = false;
            Failed(QStringLiteral("split"), std::current_exception());
            Reload();
        }
    });
}

void CardChecklist::ApplySplit(ChecklistItemRow* row, const Target& target, const ChecklistSplitResult& result)
{
    const QList<ChecklistRow> items = target.Host->Checklist(target.Todo);
    bool kept = false;
    if (row->Id()) {
        for (const ChecklistRow& item : items) {
            if (item.Id == *row->Id()) {
                // Reload may leave the caret's line as it is, so the text the host now holds is
                // put into the row here.
                row->TitleBox()->setText(item.Title);
                row->Written(item.Id, item.Title);
                kept = true;
                break;
            }
        }
    }
    // A draft, or a line whose id is gone from the list, is dropped; Reload creates rows for
    // whatever the host lists instead.
    if (!kept)
        Remove(row);
    // Lifted for this one Reload, then set again so that the focus changes below do not commit a
    // line. The caller clears it at the end, also after an exception.
    m_busy = false;
    Reload();
    m_busy = true;

    ChecklistItemRow* drafted = nullptr;
    if (result.Draft) {
        ChecklistItemRow* after = nullptr;
        for (ChecklistItemRow* line : Rows())
            if (result.Draft->AfterItemId && line->Id() == result.Draft->AfterItemId)
                after = line;
        drafted = AddDraftAfter(after, QString());
        if (!after) {
            // no line to follow: the draft belongs at the top
            Insert(drafted, 0);
        }
    }
    ChecklistItemRow* focus = nullptr;
    // The caret goes to the item the result names, else to the new draft, else to the last draft
    // still listed, and to the notes if there is none.
    if (result.ItemId) {
        for (ChecklistItemRow* line : Rows())
            if (line->Id() == result.ItemId)
                focus = line;
    } else if (drafted) {
        focus = drafted;
    } else {
        for (ChecklistItemRow* line : Rows())
            if (!line->Id())
                focus = line;
    }
    if (focus) {
        focus->TitleBox()->setText(result.Text);
        focus->FocusTitleAt(static_cast<int>(result.Caret));
    } else if (m_focusNotes) {
        m_focusNotes();
    }
}

// ---- move ----

void CardChecklist::MoveRow(ChecklistItemRow* row, bool down)
{
    if (m_busy || !Current(true) || !Contains(row))
        return;
    const int index = IndexOf(row);
    if ((!down && index == 0) || (down && index == m_layout->count() - 1))
        return;
    // The host moves lines by id, so a draft is stored first. An empty draft is removed by that
    // commit and a failed one gets no id; both end the move at the next check.
    if (!row->Id())
        Commit(row, row->TitleBox()->text().trimmed());
    if (!row->Id())
        return;
    const std::optional<Target> target = Current(true);
    if (!target)
        return;
    QLineEdit* box = row->TitleBox();
    const int caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const int selection = box->hasSelectedText() ? static_cast<int>(box->selectedText().size()) : 0;
    const QString id = *row->Id();
    const QString text = box->text();
    QFuture<bool> future;
    try {
        // Compared with the token after the move, to tell whether the move left a new step that
        // can be replayed.
        const Views::ChecklistPasteToken before = target->Host->CurrentPasteToken();
        m_busy = true;
        future = target->Host->MoveChecklistItem(target->Todo, id, text, down);
        QPointer<ChecklistItemRow> guard(row);
        QPointer<TodoItem> todo(target->Todo);
        Views::ITodoCardHost* host = target->Host;
        Futures::OnFinished(this, future, [=, this](QFuture<bool> done) {
            try {
                const bool moved = done.result();
                const std::optional<Target> now = Current(false);
                if (moved && now && todo && now->Todo == todo && now->Host == host &&
                    !(m_retentionHolds && m_retentionHolds()) && guard && Contains(guard)) {
                    // The new place is read from the host's list, not worked out from the
                    // direction.
                    const QList<ChecklistRow> items = host->Checklist(todo);
                    int position = -1;
                    for (int i = 0; i < items.size(); ++i)
                        if (items[i].Id == id)
                            position = i;
                    if (position >= 0)
                        Insert(guard, qMin(position, static_cast<int>(m_layout->count()) - 1));
                    guard->Written(id, guard->TitleBox()->text());
                    guard->FocusTitleAt(caret);
                    // Set after FocusTitleAt, which places the caret and would otherwise undo the
                    // selection.
                    if (selection > 0)
                        guard->TitleBox()->setSelection(caret, selection);
                    const Views::ChecklistPasteToken token = host->CurrentPasteToken();
                    if (token && token != before) {
                        const QString trimmed = guard->TitleBox()->text().trimmed();
                        // Before and after texts are the same, so ReplayPaste leaves the box's own
                        // undo alone and replays only the host's step.
                        m_undo.append(
                            FieldPaste{guard, token, id, id, trimmed, trimmed, guard->Checked(), guard->Checked()});
                    }
                    m_redo.clear();
                }
                m_busy = false;
            } catch (...) {
                m_busy = false;
                Failed(QStringLiteral("move"), std::current_exception());
                Reload();
            }
        });
    } catch (...) {
        m_busy = false;
        Failed(QStringLiteral("move"), std::current_exception());
        Reload();
    }
}

// ---- paste ----

void CardChecklist::OnLinesPasted(ChecklistItemRow* row, const ChecklistPaste& paste)
{
    if ((m_retentionHolds && m_retentionHolds()) || !row || paste.Lines.isEmpty())
        return;
    const std::optional<Target> target = Current(true);
    if (!target)
        return;
    try {
        const QString trimmed = row->TitleBox()->text().trimmed();
        const bool checked = row->Checked();
        const QString before = paste.OriginalText.trimmed();
        // The box already holds the pasted text, so the text from before is committed first and
        // the paste starts from it. An empty one is skipped, since Commit would delete the line.
        if (!before.isEmpty())
            Commit(row, before);
        // Read after the commit, which may just have given a draft its id.
        const std::optional<QString> id = row->Id();
        const std::optional<QString> afterId = AfterId(row);
        QList<NewChecklistItem> items;
        // A line without a mark of its own is unchecked, except the first, which keeps the row's.
        // For a checked row, lines with no mark, no mark and checked give true, false, true.
        for (qsizetype i = 0; i < paste.Lines.size(); ++i)
            items.append(NewChecklistItem{paste.Lines[i].Title, paste.Lines[i].Checked.value_or(i == 0 && checked)});
        const QString firstId = target->Host->PasteChecklist(target->Todo, id, afterId, items);
        // The row stands for the first pasted line from here on; Reload adds rows for the others.
        row->Show(firstId, trimmed, items.first().Checked);
        row->Written(firstId, trimmed);
        if (const Views::ChecklistPasteToken token = target->Host->CurrentPasteToken())
            m_undo.append(FieldPaste{row, token, id, firstId, paste.OriginalText, row->TitleBox()->text(), checked,
                                     items.first().Checked});
        m_redo.clear();
        Reload();
    } catch (...) {
        Failed(QStringLiteral("paste"), std::current_exception());
        Reload();
    }
}

bool CardChecklist::OnHistoryKey(ChecklistItemRow* row, QKeyEvent* event)
{
    if (m_retentionHolds && m_retentionHolds())
        return false;
    const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
    const Keyboard::ShortcutModifiers modifiers = Keyboard::Shortcuts::ModifiersNow();
    if (Keyboard::Shortcuts::Matches(Keyboard::ShortcutCommand::Undo, key, modifiers))
        return ReplayPaste(row->TitleBox(), false);
    if (Keyboard::Shortcuts::Matches(Keyboard::ShortcutCommand::Redo, key, modifiers))
        return ReplayPaste(row->TitleBox(), true);
    return false;
}

// Returns false while nothing has been touched, so the key can still serve the box's own history;
// true means the key is used up, even if the host then refuses.
bool CardChecklist::ReplayPaste(QLineEdit* box, bool redo)
{
    QList<FieldPaste>& stack = redo ? m_redo : m_undo;
    if (stack.isEmpty())
        return false;
    // A copy, because the entry is still needed after removeLast() has dropped it from the stack.
    const FieldPaste entry = stack.last();
    const std::optional<Target> target = Current(false);
    if (!target)
        return false;
    try {
        if (!target->Host->CanReplayChecklistPaste(entry.Token, redo))
            return false;
    } catch (...) {
        Failed(QStringLiteral("replay"), std::current_exception());
        return false;
    }
    ChecklistItemRow* row = entry.Row;
    if (!row || !Contains(row))
        return false;
    QLineEdit* own = row->TitleBox();
    // Text typed since then has to be undone first, so the box must hold exactly the text recorded
    // for this end of the step.
    if (own->text() != (redo ? entry.Before : entry.After))
        return false;
    // Typing in another line that can still be undone goes before the paste.
    if (!redo && box && box != own && box->isUndoAvailable())
        return false;
    const bool differ = entry.Before != entry.After;
    if (differ && !(redo ? own->isRedoAvailable() : own->isUndoAvailable()))
        return false;

    m_replaying = true;
    row->FocusTitle(true);
    if (differ) {
        if (redo)
            own->redo();
        else
            own->undo();
        // One step of the box did not reach the recorded text, so the host is not asked and the
        // entry stays on its stack.
        if (own->text() != (redo ? entry.After : entry.Before)) {
            m_replaying = false;
            return true;
        }
    }
    bool replayed = false;
    try {
        replayed = target->Host->ReplayChecklistPaste(entry.Token, redo);
    } catch (...) {
        Failed(QStringLiteral("replay"), std::current_exception());
    }
    if (replayed) {
        const QString text = (redo ? entry.After : entry.Before).trimmed();
        row->Show(entry.Id, text, redo ? entry.AfterChecked : entry.BeforeChecked);
        row->Written(entry.Id, text);
        // The paste went into a draft, so undoing it makes the row a draft again; without an id,
        // Reload lets it stay.
        if (!redo && !entry.OriginalId)
            row->Show(std::nullopt, entry.Before.trimmed(), entry.BeforeChecked);
        // The entry changes stacks only after the host has replayed it, so it can be replayed the
        // other way next.
        stack.removeLast();
        (redo ? m_undo : m_redo).append(entry);
        Reload();
    }
    m_replaying = false;
    return true;
}

} // namespace Quillmere::Tasks::App::Controls
