/*
 * Keeps the lines of an unsaved checklist as row widgets in a panel's layout, and that layout is
 * the one record of their order. Keys and pastes from a row come in through OnKey and
 * OnLinesPasted, which add and remove rows through AddAfter and Remove. A paste also stores
 * snapshots of the list on the undo stack, and ReplayPaste moves such an entry between the undo
 * and redo stacks while it puts rows back or takes them out. Rows taken out by a replay stay
 * hidden children of the panel for as long as an entry names them; Prune deletes the others.
 */
#include "Quillmere.Tasks.App/QuickEntry/DraftChecklist.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <utility>

namespace Quillmere::Tasks::App {

using Controls::ChecklistItemRow;
using Controls::ChecklistKey;

namespace {

// Does nothing for a null row.
void FocusEnd(ChecklistItemRow* row)
{
    if (row)
        row->FocusTitleAt(static_cast<int>(row->TitleBox()->text().size()));
}

} // namespace

DraftChecklist::DraftChecklist(QWidget* rowsPanel, QWidget* section, QPushButton* addButton,
                               std::function<void()> leave, QObject* parent)
    : QObject(parent), m_panel(rowsPanel), m_section(section), m_add(addButton), m_leave(std::move(leave))
{
    m_layout = qobject_cast<QVBoxLayout*>(rowsPanel->layout());
    if (m_layout == nullptr) {
        m_layout = new QVBoxLayout(rowsPanel);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(2);
    }
    ShowSection();
}

QList<ChecklistItemRow*> DraftChecklist::Rows() const
{
    QList<ChecklistItemRow*> rows;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* row = qobject_cast<ChecklistItemRow*>(m_layout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

int DraftChecklist::IndexOf(const ChecklistItemRow* row) const
{
    return static_cast<int>(Rows().indexOf(const_cast<ChecklistItemRow*>(row)));
}

QList<Core::ClipboardChecklistItem> DraftChecklist::Items() const
{
    QList<Core::ClipboardChecklistItem> items;
    // Trimmed here, unlike in Capture, whose exact text the replay compares.
    for (ChecklistItemRow* row : Rows())
        items.append({row->TitleBox()->text().trimmed(), row->Checked()});
    return items;
}

void DraftChecklist::Start()
{
    // The history goes before the new line is added, which lets Prune delete hidden rows that only
    // an old entry still named.
    ClearHistory();
    const QList<ChecklistItemRow*> rows = Rows();
    AddAfter(rows.isEmpty() ? nullptr : rows.last(), QString(), false);
}

void DraftChecklist::FocusFirst()
{
    const QList<ChecklistItemRow*> rows = Rows();
    if (rows.isEmpty())
        Start();
    else
        FocusEnd(rows.first());
}

ChecklistItemRow* DraftChecklist::Append(const QString& text, bool checked)
{
    const QList<ChecklistItemRow*> rows = Rows();
    return AddAfter(rows.isEmpty() ? nullptr : rows.last(), text, checked);
}

void DraftChecklist::Insert(ChecklistItemRow* row, int index)
{
    m_layout->insertWidget(index, row);
    row->show();
}

// Takes the row out of the order but leaves it a child of the panel, so that a replay can insert
// it again and Prune can find it.
void DraftChecklist::Detach(ChecklistItemRow* row)
{
    m_layout->removeWidget(row);
    row->hide();
}

ChecklistItemRow* DraftChecklist::AddAfter(ChecklistItemRow* anchor, const QString& text, bool checked)
{
    auto* row = new ChecklistItemRow(m_panel);
    // The text is set before WatchHistory connects, so filling a new line does not count as an
    // edit that clears the redo stack.
    row->Show(std::nullopt, text, checked);
    connect(row, &ChecklistItemRow::KeyPressed, this, &DraftChecklist::OnKey);
    connect(row, &ChecklistItemRow::LinesPasted, this, &DraftChecklist::OnLinesPasted);
    WatchHistory(row);
    // A null anchor, or one that is not in the layout, puts the row at the end.
    const int at = anchor ? IndexOf(anchor) : -1;
    Insert(row, at >= 0 ? at + 1 : m_layout->count());
    ShowSection();
    FocusEnd(row);
    Q_EMIT Changed();
    return row;
}

void DraftChecklist::Remove(ChecklistItemRow* row)
{
    ClearHistory();
    Detach(row);
    row->disconnect(this);
    // Deleted later because Remove can run inside this row's own KeyPressed signal.
    row->deleteLater();
    ShowSection();
    Q_EMIT Changed();
}

void DraftChecklist::ShowSection()
{
    const bool any = m_layout->count() > 0;
    if (m_section)
        m_section->setVisible(any);
    if (m_add)
        m_add->setVisible(!any);
}

void DraftChecklist::OnKey(ChecklistItemRow* row, ChecklistKey key)
{
    const QList<ChecklistItemRow*> rows = Rows();
    const int index = static_cast<int>(rows.indexOf(row));
    if (index < 0)
        return;
    switch (key) {
    case ChecklistKey::Enter:
        if (!row->TitleBox()->text().trimmed().isEmpty()) {
            ClearHistory();
            AddAfter(row, QString(), false);
        } else {
            // Enter in a blank line ends the list: the line goes and the focus leaves the
            // checklist, even when lines follow it.
            Remove(row);
            if (m_leave)
                m_leave();
        }
        break;
    case ChecklistKey::BackspaceInEmpty:
        Remove(row);
        // There is no line above the first one, so the focus leaves even if other lines remain.
        if (index == 0) {
            if (m_leave)
                m_leave();
        } else {
            FocusEnd(rows[index - 1]);
        }
        break;
    case ChecklistKey::Up:
        if (index > 0)
            FocusEnd(rows[index - 1]);
        break;
    case ChecklistKey::Down:
        if (index + 1 < rows.size())
            FocusEnd(rows[index + 1]);
        break;
    default:
        break;
    }
}

QList<DraftChecklist::DraftRow> DraftChecklist::Capture() const
{
    QList<DraftRow> rows;
    for (ChecklistItemRow* row : Rows())
        rows.append({row, row->TitleBox()->text(), row->Checked()});
    return rows;
}

void DraftChecklist::OnLinesPasted(ChecklistItemRow* row, const Controls::ChecklistPaste& paste)
{
    if (paste.Lines.isEmpty())
        return;
    // The box already holds the first pasted line here, so the snapshot's text for this row is set
    // back to what stood before the paste. Pasting "a" and "b" into an empty only line records one
    // empty line before, and "a" and "b" after.
    QList<DraftRow> before = Capture();
    const auto found = std::find_if(before.begin(), before.end(), [row](const DraftRow& r) { return r.Row == row; });
    if (found == before.end())
        return;
    found->Text = paste.OriginalText;

    const std::optional<bool> firstChecked = paste.Lines.first().Checked;
    // A first line pasted without a check mark keeps the row's own state, while the new lines
    // below start unchecked.
    row->Show(std::nullopt, row->TitleBox()->text().trimmed(), firstChecked.value_or(row->Checked()));
    ChecklistItemRow* previous = row;
    for (qsizetype i = 1; i < paste.Lines.size(); ++i)
        previous = AddAfter(previous, paste.Lines[i].Title, paste.Lines[i].Checked.value_or(false));

    // The snapshot after the paste is taken once all rows exist. A new paste makes the entries
    // waiting for redo obsolete, so they go.
    m_undo.append({row, before, Capture()});
    ClearRedo();
}

void DraftChecklist::WatchHistory(ChecklistItemRow* row)
{
    // An edit by the user ends the chance to redo. The replay's own text changes are left out, or
    // they would empty the stack it is working on.
    connect(row->TitleBox(), &QLineEdit::textChanged, this, [this] {
        if (!m_replaying)
            ClearRedo();
    });
    QPointer<ChecklistItemRow> guard(row);
    row->SetHistoryHandler([this, guard](QKeyEvent* event) { return guard && OnHistoryKey(guard, event); });
}

// True means that the key was used up here; false leaves it to the text box's own undo and redo.
bool DraftChecklist::OnHistoryKey(ChecklistItemRow* row, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = Navigation::CursorNavigation::VirtualKeyOf(*event);
    const Keyboard::ShortcutModifiers modifiers = Keyboard::Shortcuts::ModifiersNow();
    if (Keyboard::Shortcuts::Matches(Keyboard::ShortcutCommand::Undo, key, modifiers))
        return ReplayPaste(row->TitleBox(), false);
    if (Keyboard::Shortcuts::Matches(Keyboard::ShortcutCommand::Redo, key, modifiers))
        return ReplayPaste(row->TitleBox(), true);
    return false;
}

// Takes back or repeats the latest paste in steps that can each refuse: the lines must match the
// snapshot, and the first row's box must be able to step its own text history when the text
// differs. Until those checks pass nothing is changed.
bool DraftChecklist::ReplayPaste(QLineEdit* source, bool redo)
{
    QList<DraftPaste>& from = redo ? m_redo : m_undo;
    QList<DraftPaste>& to = redo ? m_undo : m_redo;
    if (from.isEmpty())
        return false;
    // A copy, because the entry is still needed after it has been removed from its stack.
    const DraftPaste entry = from.last();
    if (Capture() != (redo ? entry.Before : entry.After))
        return false;
    ChecklistItemRow* first = entry.First;
    QLineEdit* own = first->TitleBox();
    // Undo pressed in another line takes back the typing in that line's box first.
    if (!redo && source && source != own && source->isUndoAvailable())
        return false;

    const auto textIn = [first](const QList<DraftRow>& rows) -> std::optional<QString> {
        for (const DraftRow& r : rows)
            if (r.Row == first)
                return r.Text;
        return std::nullopt;
    };
    const std::optional<QString> beforeText = textIn(entry.Before);
    const std::optional<QString> afterText = textIn(entry.After);
    const bool differs = beforeText != afterText;
    if (differs && !(redo ? own->isRedoAvailable() : own->isUndoAvailable()))
        return false;

    const QList<DraftRow>& target = redo ? entry.After : entry.Before;
    const std::optional<QString> targetText = redo ? afterText : beforeText;
    // Clears the flag on each way out, including the early return below.
    struct Replaying {
        bool& flag;
        explicit Replaying(bool& f) : flag(f) { flag = true; }
        ~Replaying() { flag = false; }
    } replaying(m_replaying);

    FocusEnd(first);
    if (differs) {
        if (redo)
            own->redo();
        else
            own->undo();
        if (own->text() != targetText.value_or(QString()))
            return true; // the box's own history went elsewhere: the entry stays
    }

    QSet<ChecklistItemRow*> kept;
    for (const DraftRow& r : target)
        kept.insert(r.Row);
    for (ChecklistItemRow* row : Rows())
        if (!kept.contains(row))
            Detach(row);
    // Target rows are placed from the top, so when row i is inserted the rows before it are
    // already in place. Redoing the paste of "a" and "b" keeps row 0 and inserts the hidden second
    // row at 1.
    for (int i = 0; i < target.size(); ++i) {
        ChecklistItemRow* row = target[i].Row;
        row->Show(std::nullopt, target[i].Text, target[i].Checked);
        if (IndexOf(row) < 0)
            Insert(row, i);
    }
    ShowSection();
    if (redo && !target.isEmpty())
        FocusEnd(target.last().Row);

    from.removeLast();
    to.append(entry);
    Q_EMIT Changed();
    return true;
}

void DraftChecklist::ClearHistory()
{
    // The stacks are emptied first because Prune spares the rows they name.
    m_undo.clear();
    m_redo.clear();
    Prune();
}

void DraftChecklist::ClearRedo()
{
    if (m_redo.isEmpty())
        return;
    m_redo.clear();
    Prune();
}

void DraftChecklist::Prune()
{
    // The layout belongs to the panel and goes with it, so Rows can't be read once the panel is
    // gone.
    if (!m_panel)
        return;
    // A row is kept when it is in the layout or when either stack names it, as a replay would use
    // that pointer again.
    QSet<ChecklistItemRow*> live;
    for (ChecklistItemRow* row : Rows())
        live.insert(row);
    for (const QList<DraftPaste>* stack : {&m_undo, &m_redo})
        for (const DraftPaste& entry : *stack) {
            live.insert(entry.First);
            for (const DraftRow& r : entry.Before)
                live.insert(r.Row);
            for (const DraftRow& r : entry.After)
                live.insert(r.Row);
        }
    for (ChecklistItemRow* row : m_panel->findChildren<ChecklistItemRow*>(Qt::FindDirectChildrenOnly))
        if (!live.contains(row)) {
            row->disconnect(this);
            row->deleteLater();
        }
}

} // namespace Quillmere::Tasks::App
