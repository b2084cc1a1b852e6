/*
 * Puts a line edit and a plain text edit behind one set of calls for text, selection, read-only
 * state and character geometry. Of sets exactly one of the two pointers, and the other members
 * test m_line and otherwise use m_plain unchecked, so an adapter must come from Of. It holds raw
 * pointers and owns nothing, so it must not outlive the widget.
 */
#include "Quillmere.Navigation/TextFieldAdapter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace Quillmere::Navigation {

std::optional<TextFieldAdapter> TextFieldAdapter::Of(QWidget* widget)
{
    TextFieldAdapter adapter;
    adapter.m_line = qobject_cast<QLineEdit*>(widget);
    adapter.m_plain = adapter.m_line ? nullptr : qobject_cast<QPlainTextEdit*>(widget);
    if (!adapter.m_line && !adapter.m_plain)
        return std::nullopt;
    return adapter;
}

bool TextFieldAdapter::IsTextBox(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

QWidget* TextFieldAdapter::Widget() const
{
    return m_line ? static_cast<QWidget*>(m_line) : m_plain;
}

QString TextFieldAdapter::Text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void TextFieldAdapter::SetText(const QString& text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

int TextFieldAdapter::SelectionStart() const
{
    // A line edit reports -1 as selectionStart() when nothing is selected, so the caret position
    // stands in for it.
    if (m_line)
        return m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
    return m_plain->textCursor().selectionStart();
}

int TextFieldAdapter::SelectionLength() const
{
    if (m_line)
        return m_line->hasSelectedText() ? static_cast<int>(m_line->selectedText().size()) : 0;
    const QTextCursor cursor = m_plain->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void TextFieldAdapter::Select(int start, int length)
{
    const int size = static_cast<int>(Text().size());
    // Start is clamped first so that size - start cannot be negative: in a text of 5, start 9 and
    // length 3 become 5 and 0, which only places the caret.
    start = std::clamp(start, 0, size);
    length = std::clamp(length, 0, size - start);
    if (m_line) {
        if (length == 0)
            m_line->setCursorPosition(start);
        else
            m_line->setSelection(start, length);
        return;
    }
    QTextCursor cursor = m_plain->textCursor();
    cursor.setPosition(start);
    if (length > 0)
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    // textCursor() handed out a copy, so the selection takes effect only once it is set back.
    m_plain->setTextCursor(cursor);
}

bool TextFieldAdapter::IsReadOnly() const
{
    return m_line ? m_line->isReadOnly() : m_plain->isReadOnly();
}

void TextFieldAdapter::SetReadOnly(bool readOnly)
{
    if (m_line)
        m_line->setReadOnly(readOnly);
    else
        m_plain->setReadOnly(readOnly);
}

bool TextFieldAdapter::AcceptsReturn() const
{
    return m_plain != nullptr;
}

QRectF TextFieldAdapter::RectFromCharacterIndex(int index, bool trailingEdge) const
{
    QWidget* widget = Widget();
    if (!widget->isVisible() || widget->height() <= 0 || widget->width() <= 0)
        return {};
    if (m_line) {
        // One line: every character stands on it.
        const int height = m_line->fontMetrics().height();
        return QRectF(0, 0, 1, height);
    }
    // The line holding a character is the line of the caret before it; its trailing edge is the caret
    // after it, which for the last character of a wrapped last line stays on that line.
    const int length = static_cast<int>(m_plain->document()->characterCount()) - 1;
    QTextCursor cursor(m_plain->document());
    // characterCount() includes the closing paragraph separator, so "abc" gives length 4 - 1 = 3.
    // Index 2 with its trailing edge becomes position 3, and index 7 is held to 3 as well.
    cursor.setPosition(std::clamp(trailingEdge ? index + 1 : index, 0, std::max(length, 0)));
    const QTextBlock block = cursor.block();
    if (!block.layout() || block.layout()->lineCount() == 0)
        return {};
    return QRectF(m_plain->cursorRect(cursor));
}

} // namespace Quillmere::Navigation
