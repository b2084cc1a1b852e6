#pragma once

class QWidget;

namespace Quillmere::Tasks::App {

// Whether the caret of a text box stands on its first or last visual line, so that Up and Down leave a
// multi-line field only from its edge lines. Wrapped lines count as lines.
//
// Works on a QLineEdit (always one line), a QPlainTextEdit and a QTextEdit. The answer is false with a
// selection and true for an empty text; a box that is not shown and laid out is on neither edge. For a
// document box, the line of a character is the QTextLayout line holding it (lineForTextPosition), so
// the caret at the end of a wrapped line belongs to the line it ends, not to the next one; two lines are
// the same when their tops differ by at most 0.5 pixel. UI thread; changes nothing.
class TextFieldEdges {
public:
    static bool OnFirstVisualLine(const QWidget* textBox);
    static bool OnLastVisualLine(const QWidget* textBox);

private:
    static bool OnEdge(const QWidget* textBox, bool last);
};

} // namespace Quillmere::Tasks::App
