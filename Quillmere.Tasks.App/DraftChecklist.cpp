/*
 * Manages a growing column of line edits, where m_rows holds the order and the widgets live in the
 * panel. AddRow and RemoveRow are the two places that change the list; both then call Update to
 * switch the section and add button and emit Changed. The event filter installed on new rows turns
 * Enter and Backspace into those calls.
 */
#include "Quillmere.Tasks.App/DraftChecklist.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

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
    Update();
}

QLineEdit* DraftChecklist::Row(int index) const
{
    // Returning null for an index out of range lets callers probe without checking first, as the
    // Backspace handling does with index - 1.
    return index >= 0 && index < m_rows.size() ? m_rows[index].data() : nullptr;
}

void DraftChecklist::Start()
{
    if (m_rows.isEmpty())
        AddRow(0);
    if (QLineEdit* first = Row(0))
        first->setFocus(Qt::OtherFocusReason);
}

void DraftChecklist::FocusFirst()
{
    Start();
}

void DraftChecklist::Append(const QString& title)
{
    AddRow(static_cast<int>(m_rows.size()))->setText(title);
}

QList<Core::ClipboardChecklistItem> DraftChecklist::Items() const
{
    QList<Core::ClipboardChecklistItem> items;
    for (const QPointer<QLineEdit>& row : m_rows) {
        // The pointer turns null if the row widget was destroyed elsewhere, for example with its
        // panel.
        if (!row)
            continue;
        const QString title = row->text().trimmed();
        if (!title.isEmpty())
            items.append({title, false});
    }
    return items;
}

QLineEdit* DraftChecklist::AddRow(int index)
{
    auto* row = new QLineEdit(m_panel);
    row->setObjectName(QStringLiteral("ChecklistDraftRow"));
    row->installEventFilter(this);
    m_layout->insertWidget(index, row);
    m_rows.insert(index, row);
    Update();
    Q_EMIT Changed();
    return row;
}

void DraftChecklist::RemoveRow(int index)
{
    QPointer<QLineEdit> row = m_rows.takeAt(index);
    // Deletion must wait for the event loop: the call comes from the row's own key event, and
    // deleting it at once would destroy an object still in use.
    if (row)
        row->deleteLater();
    Update();
    Q_EMIT Changed();
}

void DraftChecklist::Update()
{
    if (m_section)
        m_section->setVisible(!m_rows.isEmpty());
    if (m_add)
        m_add->setVisible(m_rows.isEmpty());
}

bool DraftChecklist::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int index = static_cast<int>(m_rows.indexOf(qobject_cast<QLineEdit*>(watched)));
    if (index < 0)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
        // Enter in row 0 of two inserts at 1, and the old row 1 becomes row 2.
        AddRow(index + 1)->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // In a row with text, Backspace keeps its normal editing effect.
    if (key->key() == Qt::Key_Backspace && m_rows[index] && m_rows[index]->text().isEmpty()) {
        RemoveRow(index);
        // Removing row 2 moves to the end of row 1. Removing row 0 finds no previous row and calls
        // the leave action, even if rows remain below.
        if (QLineEdit* previous = Row(index - 1)) {
            previous->setFocus(Qt::OtherFocusReason);
            previous->setCursorPosition(static_cast<int>(previous->text().size()));
        } else if (m_leave) {
            m_leave();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
