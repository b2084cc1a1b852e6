/*
 * Turns the caret's place in a live text box into the line flags NavigationPolicy needs, by
 * comparing the tops of three character rectangles. Read-only and empty boxes are decided before
 * measuring, so the index length - 1 below is not negative.
 */
#include "Quillmere.Navigation/FieldGeometry.h"

#include "Quillmere.Navigation/TextFieldAdapter.h"

#include <cmath>

namespace Quillmere::Navigation {

NavigationOutcome FieldGeometry::Decide(const TextFieldAdapter& textBox, NavigationInput input)
{
    const bool editing = !textBox.IsReadOnly();
    const QString text = textBox.Text();
    if (!editing || text.isEmpty())
        return NavigationPolicy::Decide(editing, input, false, true, true);

    const int length = static_cast<int>(text.size());
    const int start = textBox.SelectionStart();
    const QRectF first = textBox.RectFromCharacterIndex(0, false);
    const QRectF last = textBox.RectFromCharacterIndex(length - 1, true);
    // A caret behind the last character has no character of its own and borrows that one's
    // trailing edge: with "abc" and start 3, index 2 is measured.
    const QRectF caret = start == length ? textBox.RectFromCharacterIndex(length - 1, true)
                                         : textBox.RectFromCharacterIndex(start, false);
    // a height that is zero or not a number: the field is not laid out, and keeps the key
    for (const QRectF& r : {first, last, caret})
        if (!(r.height() > 0))
            return NavigationOutcome::Stay;
    if (textBox.SelectionLength() != 0)
        return NavigationOutcome::Stay;

    // Half a unit of tolerance absorbs rounding: tops 10.0 and 10.4 are one line, 10.0 and 26.0
    // are two.
    const bool multiLine = std::abs(first.top() - last.top()) > 0.5;
    const bool onFirstLine = std::abs(caret.top() - first.top()) <= 0.5;
    const bool onLastLine = std::abs(caret.top() - last.top()) <= 0.5;
    return NavigationPolicy::Decide(true, input, multiLine, onFirstLine, onLastLine);
}

} // namespace Quillmere::Navigation
