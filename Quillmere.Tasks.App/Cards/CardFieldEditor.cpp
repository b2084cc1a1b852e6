/*
 * Gives three kinds of Qt text widget one interface for text, selection, read-only state and
 * selection colours. Each constructor sets one of the typed pointers, and every operation branches
 * on which one is set. The typed pointers are raw, so m_element, a QPointer to the same widget, is
 * tested first and shows whether they may still be used. Any new method needs the same test before
 * it touches them.
 */
#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"

#include "Quillmere.Tasks.App/Controls/TextFieldEdges.h"
#include "Quillmere.Tasks.Core/NotesText.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace Quillmere::Tasks::App::Controls {

CardFieldEditor::CardFieldEditor(QLineEdit* textBox) : m_element(textBox), m_line(textBox) {}

CardFieldEditor::CardFieldEditor(QPlainTextEdit* textBox) : m_element(textBox), m_plain(textBox) {}

CardFieldEditor::CardFieldEditor(QTextEdit* notesBox, EditWrapper edit)
    : m_element(notesBox), m_rich(notesBox), m_edit(std::move(edit))
{
}

QWidget* CardFieldEditor::Element() const
{
    return m_element.data();
}

// Starts from toRawText because toPlainText would turn no-break spaces into plain ones. Each
// separator is replaced by one character, which keeps the length and so the positions.
QString CardFieldEditor::DocumentText(const QTextDocument* document)
{
    QString text = document->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return Core::NotesText::FromRichEdit(text);
}

QString CardFieldEditor::Text() const
{
    if (!m_element)
        return {};
    if (m_line)
        return m_line->text();
    if (m_plain)
        return m_plain->toPlainText();
    return DocumentText(m_rich->document());
}

// Without a selection this is the caret. QLineEdit reports -1 as the selection start in that case,
// so its cursor position is used instead.
int CardFieldEditor::SelectionStart() const
{
    if (!m_element)
        return 0;
    if (m_line)
        return m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
    const QTextCursor cursor = m_plain ? m_plain->textCursor() : m_rich->textCursor();
    return cursor.selectionStart();
}

int CardFieldEditor::SelectionLength() const
{
    if (!m_element)
        return 0;
    if (m_line)
        return m_line->hasSelectedText() ? m_line->selectionLength() : 0;
    const QTextCursor cursor = m_plain ? m_plain->textCursor() : m_rich->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

// Clamps start first and then the length to the text that is left: on a text of 5 units, Select(4,
// 3) selects one unit from 4. A negative length counts as 0.
void CardFieldEditor::Select(int start, int length)
{
    if (!m_element)
        return;
    const int size = static_cast<int>(Text().size());
    start = std::clamp(start, 0, size);
    length = std::clamp(length, 0, size - start);
    if (m_line) {
        if (length == 0)
            m_line->setCursorPosition(start);
        else
            m_line->setSelection(start, length);
        return;
    }
    QTextCursor cursor = m_plain ? m_plain->textCursor() : m_rich->textCursor();
    // The first call sets anchor and caret, and the second moves only the caret, so the caret ends
    // up at the end of the selection.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    if (m_plain)
        m_plain->setTextCursor(cursor);
    else
        m_rich->setTextCursor(cursor);
}

void CardFieldEditor::ReplaceSelection(const QString& text)
{
    if (!m_element)
        return;
    if (m_line) {
        m_line->insert(text);
        return;
    }
    if (m_plain) {
        m_plain->textCursor().insertText(text);
        return;
    }
    QTextEdit* rich = m_rich;
    // The cursor is fetched inside the action, so it holds the selection as it is when the wrapper
    // runs it. Setting it back leaves the caret after the inserted text.
    const auto replace = [rich, text] {
        QTextCursor cursor = rich->textCursor();
        cursor.insertText(text);
        rich->setTextCursor(cursor);
    };
    if (m_edit)
        m_edit(replace);
    else
        replace();
}

bool CardFieldEditor::OnVisualEdge(bool last) const
{
    if (!m_element)
        return false;
    return last ? TextFieldEdges::OnLastVisualLine(m_element) : TextFieldEdges::OnFirstVisualLine(m_element);
}

bool CardFieldEditor::IsReadOnly() const
{
    if (!m_element)
        return false;
    if (m_line)
        return m_line->isReadOnly();
    return m_plain ? m_plain->isReadOnly() : m_rich->isReadOnly();
}

void CardFieldEditor::SetReadOnly(bool readOnly)
{
    if (!m_element)
        return;
    if (m_line)
        m_line->setReadOnly(readOnly);
    else if (m_plain)
        m_plain->setReadOnly(readOnly);
    else
        m_rich->setReadOnly(readOnly);
}

// Names the Active group outright, so the answer is the same whether or not the field has the
// focus at that moment.
CardFieldEditor::Highlight CardFieldEditor::FocusedHighlight() const
{
    if (!m_element)
        return {};
    const QPalette palette = m_element->palette();
    return {palette.brush(QPalette::Active, QPalette::Highlight),
            palette.brush(QPalette::Active, QPalette::HighlightedText)};
}

CardFieldEditor::Highlight CardFieldEditor::UnfocusedHighlight() const
{
    if (!m_element)
        return {};
    const QPalette palette = m_element->palette();
    return {palette.brush(QPalette::Inactive, QPalette::Highlight),
            palette.brush(QPalette::Inactive, QPalette::HighlightedText)};
}

void CardFieldEditor::SetUnfocusedHighlight(const Highlight& highlight)
{
    if (!m_element)
        return;
    // Changes a copy of the field's own palette, so its other colours and the focused highlight
    // stay as they are.
    QPalette palette = m_element->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, highlight.Background);
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText, highlight.Text);
    m_element->setPalette(palette);
}

} // namespace Quillmere::Tasks::App::Controls
