#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"

#include "Quillmere.Tasks.App/Cards/NotesEditor.h"
#include "Quillmere.Tasks.App/Cards/NotesPasteText.h"
#include "Quillmere.Tasks.App/Cards/NotesTextMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTextCursor>

namespace Quillmere::Tasks::App::Controls {

NotesTextBox::NotesTextBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // The hand cursor over links follows the pointer without a button held.
    viewport()->setMouseTracking(true);
}

void NotesTextBox::SetEditor(NotesEditor* editor)
{
    m_editor = editor;
}

NotesEditor* NotesTextBox::Editor() const
{
    return m_editor.data();
}

void NotesTextBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_editor) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // The box's own paste would insert whatever the clipboard holds; ours takes plain text only.
        event->accept();
        if (!isReadOnly())
            m_editor->PasteAsync();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would put a line separator inside the paragraph; notes know one line break.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), static_cast<quint16>(event->count()));
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    if (!m_editor->KeyPressing(event)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // An edit block of its own keeps the document from merging this key's change into the previous
    // one: every keystroke is one undo step.
    QTextCursor group(document());
    group.beginEditBlock();
    QTextEdit::keyPressEvent(event);
    group.endEditBlock();
}

void NotesTextBox::mousePressEvent(QMouseEvent* event)
{
    m_pressHandled = m_editor && m_editor->PointerPressed(event);
    m_lastPressHandled = m_pressHandled;
    if (m_pressHandled) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void NotesTextBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressHandled) {
        m_pressHandled = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void NotesTextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click on a link the first press opened stays the editor's.
    if (m_lastPressHandled) {
        m_pressHandled = true;
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void NotesTextBox::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    SetOverLink(m_editor && !(event->buttons() & Qt::LeftButton) &&
                m_editor->LinkAt(event->position().toPoint()).has_value());
}

void NotesTextBox::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
    SetOverLink(false);
}

void NotesTextBox::SetOverLink(bool over)
{
    if (over == m_overLink)
        return;
    m_overLink = over;
    viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void NotesTextBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_editor) {
        QTextEdit::contextMenuEvent(event);
        return;
    }
    event->accept();
    m_editor->Menu()->Open(event->globalPos());
}

bool NotesTextBox::canInsertFromMimeData(const QMimeData* source) const
{
    return NotesPasteText::HasText(source);
}

void NotesTextBox::insertFromMimeData(const QMimeData* source)
{
    if (m_editor)
        m_editor->InsertFrom(source);
    else if (const auto text = NotesPasteText::Of(source))
        textCursor().insertText(*text);
}

} // namespace Quillmere::Tasks::App::Controls
