#include "Quillmere.Tasks.App/Controls/TextFieldEdges.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace Quillmere::Tasks::App {

namespace {

// The top (viewport coordinates) and height of the visual line holding one character.
struct LineBox {
    qreal Top = 0;
    qreal Height = 0;
};

template <typename Box> std::optional<LineBox> LineOf(const Box* box, int index)
{
    QTextDocument* document = box->document();
    const QTextBlock block = document->findBlock(index);
    if (!block.isValid())
        return std::nullopt;
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const QTextLine line = layout->lineForTextPosition(index - block.position());
    if (!line.isValid())
        return std::nullopt;
    // The block's first line starts at the block's position, where the caret rectangle is unambiguous;
    // every other line is placed from it by its offset inside the layout.
    QTextCursor start(document);
    start.setPosition(block.position());
    const qreal blockTop = box->cursorRect(start).top() - layout->lineAt(0).y();
    return LineBox{blockTop + line.y(), line.height()};
}

template <typename Box> bool DocumentEdge(const Box* box, bool last)
{
    const QTextCursor cursor = box->textCursor();
    if (cursor.hasSelection())
        return false;
    // The document's own character count holds one closing paragraph separator.
    const int length = box->document()->characterCount() - 1;
    if (length <= 0)
        return true;
    if (!box->isVisible() || box->width() <= 0 || box->height() <= 0)
        return false;
    const int start = cursor.position();
    // At the text's end the caret belongs to the character before it; elsewhere to the one at it.
    const auto caret = LineOf(box, start >= length ? length - 1 : start);
    const auto edge = LineOf(box, last ? length - 1 : 0);
    if (!caret || !edge || !(caret->Height > 0) || !(edge->Height > 0))
        return false;
    return std::abs(caret->Top - edge->Top) <= 0.5;
}

} // namespace

bool TextFieldEdges::OnFirstVisualLine(const QWidget* textBox)
{
    return OnEdge(textBox, false);
}

bool TextFieldEdges::OnLastVisualLine(const QWidget* textBox)
{
    return OnEdge(textBox, true);
}

bool TextFieldEdges::OnEdge(const QWidget* textBox, bool last)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(textBox)) {
        if (line->hasSelectedText())
            return false;
        if (line->text().isEmpty())
            return true;
        // One line: the caret is on it once the box is laid out.
        return line->isVisible() && line->width() > 0 && line->height() > 0 && line->fontMetrics().height() > 0;
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(textBox))
        return DocumentEdge(plain, last);
    if (const auto* rich = qobject_cast<const QTextEdit*>(textBox))
        return DocumentEdge(rich, last);
    return false;
}

} // namespace Quillmere::Tasks::App
